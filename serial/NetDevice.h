#pragma once
// A port behind a serial-device server, reached over TCP: raw bytes
// (socket://) or Telnet with com port control (rfc2217://), where the line
// settings and the purge go to the server's own UART.
#include <memory>
#include <string>

#include "serial/PortDevice.h"
#include "serial/core/NetPort.h"

namespace vm::serial {

class NetDevice : public PortDevice {
 public:
  // Longest wait for the server to accept the connection.
  static constexpr int kConnectTimeoutMs = 3000;

  // Connects to `url`. Null on failure, with the system's error number in
  // *err and a sentence for the user in *why ("connection refused", "no
  // answer within 3 s", an unknown host name).
  static std::unique_ptr<NetDevice> Open(const PortUrl &url, int *err, std::string *why);
  ~NetDevice() override;
  NetDevice(const NetDevice &) = delete;
  NetDevice &operator=(const NetDevice &) = delete;

  // Over rfc2217:// the settings are sent to the server without waiting for
  // its confirmation (and sent again once it accepts com port control); DTR
  // and RTS are never touched. Over socket:// the far line keeps its speed.
  bool Configure(int baud, Parity parity, Handshake hs) override;
  bool HasLineSettings() const override { return true; }
  int BytesWaiting() const override;
  int Read(char *buf, int n) override;
  int Write(const char *buf, int n, int timeoutMs) override;
  void Flush() override;
  Wait WaitReadable(int timeoutUs) override;

 private:
  NetDevice(int fd, PortUrl::Kind kind) : fd_(fd), kind_(kind) {}
  bool Telnet() const { return kind_ == PortUrl::Kind::Rfc2217; }
  // Takes what the socket holds into in_ without blocking, answering the
  // server's Telnet requests. False once the server has closed or failed.
  bool Pump() const;
  bool SendAll(const std::string &bytes, int timeoutMs) const;
  std::string LineSettings() const;

  int fd_ = -1;
  PortUrl::Kind kind_;
  mutable TelnetCodec telnet_;
  mutable std::string in_;  // data bytes received, not yet read
  mutable bool closed_ = false;
  std::string pendingPurge_;  // the far purge, sent ahead of the next write
  int baud_ = 0;
  Parity parity_ = Parity::None;
};

}  // namespace vm::serial
