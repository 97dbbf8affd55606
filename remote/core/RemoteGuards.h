#pragma once
// Who may use the remote-control port, and what is no script at all.
//
// The port listens on the loopback interface, but every account on the
// machine reaches that: the panel serves only the user running it. The
// kernel names the owner of the client's socket: asked for that one socket
// (sock_diag, an exact match of both ends), or else found in its socket
// tables (/proc/net/tcp and /proc/net/tcp6) as the row whose local end is the
// peer's address and port and whose remote end is ours. The tables list every
// socket of the machine: reading them for each connection would let another
// account's connection flood cost the panel a core, so they are the fallback
// only where the kernel cannot be asked.
//
// A web page can make the browser send to a loopback port as well. What a
// browser sends starts with an HTTP request line and goes on with "Name:
// value" header lines; no instrument line has either form (they begin with
// ":" or "*", or are a header path such as "PULS1:DEL 1e-6").
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm::remote {

struct Endpoint {
  bool v6 = false;
  std::array<uint8_t, 16> address{};  // network order; the first 4 bytes for IPv4
  uint16_t port = 0;
};

// The owner (uid) of the socket in `table` (the text of /proc/net/tcp or
// /proc/net/tcp6) whose local end is `local` and remote end `remote`.
std::optional<uint32_t> SocketOwner(std::string_view table, const Endpoint &local, const Endpoint &remote);

// The owner of the peer's socket of a connection accepted at `self`, looked up
// in the tables of `procNetDir` ("/proc/net"), each read only up to the row
// that names it; an IPv4 peer may also be an IPv6 socket using a mapped
// address. nullopt when no table names it: the connection is then refused
// like a stranger's.
std::optional<uint32_t> PeerOwner(const std::string &procNetDir, const Endpoint &peer, const Endpoint &self);

// The same, asked of the kernel for the one socket. `known` is false where the
// kernel cannot be asked (no sock_diag): the caller falls back on the tables.
std::optional<uint32_t> KernelPeerOwner(const Endpoint &peer, const Endpoint &self, bool *known);

// True for a first line a browser would send: a method word, a blank and a
// target starting with "/" or "*", or anything ending in " HTTP/<version>".
bool LooksLikeHttpRequest(std::string_view firstLine);
// True for a header line "Name: value" (a name of letters, digits and "-",
// then ":" followed by a blank or the end of the line).
bool LooksLikeHeaderLine(std::string_view line);

inline constexpr std::string_view kForbiddenReply = "ERR FORBIDDEN";

}  // namespace vm::remote
