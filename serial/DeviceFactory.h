#pragma once
// Where a port's device comes from: the one factory that turns a transport
// (serial/core/Transport) into an open PortDevice. A new transport is a new
// TransportKind there and a new branch here; the port above, and the layers
// above it, do not change.
#include <memory>
#include <string>

#include "serial/PortDevice.h"
#include "serial/core/Transport.h"

namespace vm::serial {

class NetConnect;

// One attempt to open the device of a transport.
class DeviceOpening {
 public:
  // A local serial device is opened here at once, at `path` (exclusively,
  // with its lock file); a server's address is looked up and connected on a
  // thread of its own (see NetConnect), `path` unused. A malformed address
  // opens nothing.
  DeviceOpening(const Transport &transport, const std::string &path);
  ~DeviceOpening();
  DeviceOpening(const DeviceOpening &) = delete;
  DeviceOpening &operator=(const DeviceOpening &) = delete;

  // Waits at most waitMs for the attempt to end; true once it has.
  bool Wait(int waitMs);
  // Waits for the end, then: the open device, or null with the system's
  // error number in *err and, for a server, a sentence for the user in *why.
  std::unique_ptr<PortDevice> Take(int *err, std::string *why);
  // A local device's lock: the process holding it (0 when none is known)
  // and the lock file that refused ("" when none did).
  int LockOwner() const { return lockOwner_; }
  const std::string &LockFile() const { return lockFile_; }

 private:
  std::unique_ptr<NetConnect> net_;
  std::unique_ptr<PortDevice> local_;
  int err_ = 0;
  std::string why_;
  int lockOwner_ = 0;
  std::string lockFile_;
};

}  // namespace vm::serial
