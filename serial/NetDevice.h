#pragma once
// A port behind a serial-device server, reached over TCP: raw bytes
// (socket://) or Telnet with com port control (rfc2217://), where the line
// settings and the purge go to the server's own UART.
#include <memory>
#include <string>

#include "serial/PortDevice.h"
#include "serial/core/NetPort.h"

namespace vm::serial {

class NetDevice;

// One attempt to connect: the name looked up and the connection made on a
// thread of its own, so that the caller can go on with other work (or wait
// in slices, dispatching its events) instead of freezing while a name
// server or a far host does not answer.
class NetConnect {
 public:
  // Longest wait for the name and the server together.
  static constexpr int kTimeoutMs = 3000;

  explicit NetConnect(const PortUrl &url);
  // Abandons an attempt still under way: its thread finishes alone and
  // closes whatever it opened.
  ~NetConnect();
  NetConnect(const NetConnect &) = delete;
  NetConnect &operator=(const NetConnect &) = delete;

  // Waits at most waitMs for the attempt to end; true once it has (success,
  // failure, or its time is over).
  bool Wait(int waitMs);
  // Waits for the end, then: the connected device, or null with the system's
  // error number in *err and a sentence for the user in *why ("connection
  // refused", "no answer within 3 s", an unknown host name).
  std::unique_ptr<NetDevice> Take(int *err, std::string *why);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  PortUrl url_;
};

class NetDevice : public PortDevice {
 public:
  // Unsent bytes held for a server that takes nothing: far beyond the
  // commands and the protocol answers of one exchange.
  static constexpr size_t kMaxUnsent = 64 * 1024;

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
  // Never waits: the bytes join what the socket has not taken yet, sent as
  // it takes them (here and in the waits). -1 once the connection is gone.
  int Write(const char *buf, int n, int timeoutMs) override;
  void Flush() override;
  Wait WaitReadable(int timeoutUs) override;
  std::string Failure() const override { return failure_; }
  bool Connected() override;

 private:
  friend class NetConnect;
  NetDevice(int fd, PortUrl::Kind kind);
  // Takes what the socket holds into the receiver without blocking, never
  // more than it has room for, answering the server's Telnet requests.
  // False once the server has closed, failed or broken the protocol.
  bool Pump() const;
  // Hands the socket what it takes now of the unsent bytes.
  void SendPending() const;
  void Queue(const std::string &bytes) const;
  // The server broke the protocol: the connection is dropped.
  void Fail(const std::string &why) const;
  std::string LineSettings() const;

  int fd_ = -1;
  mutable NetReceiver rx_;
  mutable std::string unsent_;
  mutable bool closed_ = false;
  mutable std::string failure_;
  std::string pendingPurge_;  // the far purge, sent ahead of the next write
  int baud_ = 0;
  Parity parity_ = Parity::None;
};

}  // namespace vm::serial
