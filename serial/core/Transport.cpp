/*
 * Tells what carries a port from its name. A name with "://" is parsed as a server address: Raw
 * becomes Socket and any other parsed kind becomes Rfc2217. A failed parse becomes Malformed, and
 * every other name stays Local.
 */
#include "serial/core/Transport.h"

namespace vm::serial {

bool IsAddress(std::string_view name) { return name.find("://") != std::string_view::npos; }

Transport AddressTransport(std::string_view address) {
  Transport t;
  t.address = ParsePortUrl(address, &t.fault);
  if (!t.address)
    t.kind = TransportKind::Malformed;
  else
    t.kind = t.address->kind == PortUrl::Kind::Raw ? TransportKind::Socket : TransportKind::Rfc2217;
  return t;
}

Transport TransportFor(std::string_view name) { return IsAddress(name) ? AddressTransport(name) : Transport{}; }

}  // namespace vm::serial
