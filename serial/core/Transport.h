#pragma once
// What carries a port, told from its name: a local serial device ("COM<n>",
// a device path) or a serial-device server, raw TCP ("socket://HOST:PORT")
// or Telnet with com port control ("rfc2217://HOST:PORT"); and what each
// can do. The one place that knows the address forms: TVMComPort opens the
// device a transport names (serial/DeviceFactory), and everyone else asks
// here or asks the port.
#include <optional>
#include <string>
#include <string_view>

#include "serial/core/NetPort.h"

namespace vm::serial {

enum class TransportKind {
  Local,     // a serial device of this machine
  Socket,    // socket://: the bytes as they are
  Rfc2217,   // rfc2217://: Telnet, the line settings sent to the server
  Malformed  // meant as an address, but none (opening it fails, saying why)
};

struct Transport {
  TransportKind kind = TransportKind::Local;
  std::optional<PortUrl> address;  // a server's, parsed
  std::string fault;               // why a malformed address is none

  // Reached over the network: its connection lasts across Open, its line
  // settings change on the open connection, its replies take longer.
  bool Networked() const { return kind != TransportKind::Local; }
  // The far line's speed can be set: not over socket://, where the
  // server's UART keeps its own.
  bool CanSetSpeed() const { return kind != TransportKind::Socket; }
};

// True when `name` is meant as a network address (it has a "://"), whether
// or not it is a valid one: such a name is never taken for a local port.
bool IsAddress(std::string_view name);
// The transport `name` asks for: a server for an address, else the local port.
Transport TransportFor(std::string_view name);
// The transport of a text given as an address: a server, or Malformed (also
// for a text without "://").
Transport AddressTransport(std::string_view address);

}  // namespace vm::serial
