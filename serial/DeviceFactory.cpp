/*
 * Opens a port's device according to its transport: a local path at once, a server address through
 * NetConnect in the background. Wait and Take report the outcome.
 */
#include "serial/DeviceFactory.h"

#include <cerrno>

#include "serial/NetDevice.h"
#include "serial/SerialDevice.h"

namespace vm::serial {

DeviceOpening::DeviceOpening(const Transport &transport, const std::string &path) {
  switch (transport.kind) {
    case TransportKind::Local:
      local_ = SerialDevice::Open(path, &err_, &lockOwner_, &lockFile_);
      break;
    case TransportKind::Socket:
    case TransportKind::Rfc2217:
      net_ = std::make_unique<NetConnect>(*transport.address);
      break;
    case TransportKind::Malformed:
      err_ = EINVAL;
      why_ = "not a port address: " + transport.fault;
      break;
  }
}

DeviceOpening::~DeviceOpening() = default;

// Local and malformed attempts have already ended, so they report true at once.
bool DeviceOpening::Wait(int waitMs) { return !net_ || net_->Wait(waitMs); }

std::unique_ptr<PortDevice> DeviceOpening::Take(int *err, std::string *why) {
  if (net_) return net_->Take(err, why);
  // When no local device was opened, err_ holds the failure, for example EINVAL for a malformed
  // address.
  if (err) *err = local_ ? 0 : err_;
  if (why) *why = why_;
  return std::move(local_);
}

}  // namespace vm::serial
