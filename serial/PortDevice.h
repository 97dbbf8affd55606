#pragma once
// What TVMComPort needs of an open port, local device or network server alike.
#include <string>

namespace vm::serial {

enum class Handshake { None, Hardware, AssertAll };
enum class Parity { None, Even, Odd };

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  // 8 data bits, 1 stop bit at `baud` with `parity`; modem lines as `hs`.
  // False when the settings could not be applied.
  virtual bool Configure(int baud, Parity parity, Handshake hs) = 0;
  virtual bool HasLineSettings() const = 0;
  // Bytes waiting to be read; -1 on failure.
  virtual int BytesWaiting() const = 0;
  // Up to n waiting bytes without blocking: the count, 0 when none is
  // waiting, -1 on a hard error (errno set).
  virtual int Read(char *buf, int n) = 0;
  // All n bytes, waiting for room at most timeoutMs: the count written, -1
  // on a hard error before anything was written.
  virtual int Write(const char *buf, int n, int timeoutMs) = 0;
  // Discards pending input and output.
  virtual void Flush() = 0;
  enum class Wait { Readable, Timeout, HangUp };
  // Sleeps until bytes arrive, the line hangs up, or timeoutUs passes.
  virtual Wait WaitReadable(int timeoutUs) = 0;
  // Why the device was dropped, when the far end broke the protocol; ""
  // otherwise.
  virtual std::string Failure() const { return {}; }
  // A connection kept across Open while it lasts (a server's). A local
  // device is opened afresh each time: that is how a pulled adapter shows.
  virtual bool Connected() { return false; }
};

}  // namespace vm::serial
