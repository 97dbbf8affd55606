#include "remote/core/RemoteGuards.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace vm::remote {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<uint32_t> Hex32(std::string_view s) {
  if (s.empty() || s.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | uint32_t(d);
  }
  return v;
}

// "0100007F:13A5" (IPv4) or 32 hex digits and a port (IPv6). The kernel
// prints the address as the 32-bit words it holds in memory, in the
// machine's own byte order: copying each word back into memory restores
// the bytes in network order on any machine.
std::optional<Endpoint> ParseEnd(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view addr = text.substr(0, colon);
  if (addr.size() != 8 && addr.size() != 32) return std::nullopt;
  Endpoint e;
  e.v6 = addr.size() == 32;
  for (size_t w = 0; w < addr.size() / 8; ++w) {
    const auto word = Hex32(addr.substr(w * 8, 8));
    if (!word) return std::nullopt;
    std::memcpy(e.address.data() + w * 4, &*word, 4);
  }
  const auto port = Hex32(text.substr(colon + 1));
  if (!port || *port > 0xFFFF) return std::nullopt;
  e.port = uint16_t(*port);
  return e;
}

bool Same(const Endpoint &a, const Endpoint &b) {
  return a.v6 == b.v6 && a.port == b.port && a.address == b.address;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The owner in one row of a table, when the row is the socket from `local`
// to `remote`.
std::optional<uint32_t> RowOwner(std::string_view line, const Endpoint &local, const Endpoint &remote) {
  // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
  const auto f = Fields(line);
  if (f.size() < 8 || f[0].empty() || f[0].back() != ':') return std::nullopt;
  const auto l = ParseEnd(f[1]);
  const auto r = ParseEnd(f[2]);
  if (!l || !r || !Same(*l, local) || !Same(*r, remote)) return std::nullopt;
  if (f[7].size() > 10) return std::nullopt;
  uint64_t uid = 0;
  for (char c : f[7]) {
    if (c < '0' || c > '9') return std::nullopt;
    uid = uid * 10 + uint64_t(c - '0');
  }
  if (uid > 0xFFFFFFFFu) return std::nullopt;
  return uint32_t(uid);
}

// Reads the table at `path` row by row, up to the one that names the socket.
std::optional<uint32_t> TableOwner(const std::string &path, const Endpoint &local, const Endpoint &remote) {
  std::ifstream in(path, std::ios::binary);
  for (std::string line; in && std::getline(in, line);)
    if (const auto uid = RowOwner(line, local, remote)) return uid;
  return std::nullopt;
}

Endpoint Mapped(const Endpoint &v4) {
  Endpoint e;
  e.v6 = true;
  e.port = v4.port;
  e.address[10] = 0xFF;
  e.address[11] = 0xFF;
  std::memcpy(e.address.data() + 12, v4.address.data(), 4);
  return e;
}

bool Upper(char c) { return c >= 'A' && c <= 'Z'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Letter(char c) { return Upper(c) || (c >= 'a' && c <= 'z'); }

}  // namespace

std::optional<uint32_t> SocketOwner(std::string_view table, const Endpoint &local, const Endpoint &remote) {
  while (!table.empty()) {
    const size_t end = table.find('\n');
    const std::string_view line = table.substr(0, end);
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
    if (const auto uid = RowOwner(line, local, remote)) return uid;
  }
  return std::nullopt;
}

std::optional<uint32_t> PeerOwner(const std::string &procNetDir, const Endpoint &peer, const Endpoint &self) {
  if (!peer.v6)
    if (const auto uid = TableOwner(procNetDir + "/tcp", peer, self)) return uid;
  return peer.v6 ? TableOwner(procNetDir + "/tcp6", peer, self)
                 : TableOwner(procNetDir + "/tcp6", Mapped(peer), Mapped(self));
}

std::optional<uint32_t> KernelPeerOwner(const Endpoint &peer, const Endpoint &self, bool *known) {
  *known = false;
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  // The kernel answers while the request is sent; the timeout only guards
  // against a kernel that never does.
  const timeval wait{0, 200 * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  // Without NLM_F_DUMP: the one socket whose ends are exactly these, found by
  // the kernel's own connection lookup. An IPv4 peer on an IPv6 socket (a
  // mapped address) is found by its IPv4 ends as well.
  struct {
    nlmsghdr head;
    inet_diag_req_v2 req;
  } ask{};
  ask.head.nlmsg_len = sizeof ask;
  ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.head.nlmsg_flags = NLM_F_REQUEST;
  ask.head.nlmsg_seq = 1;
  ask.req.sdiag_family = peer.v6 ? AF_INET6 : AF_INET;
  ask.req.sdiag_protocol = IPPROTO_TCP;
  ask.req.idiag_states = ~0u;
  ask.req.id.idiag_sport = htons(peer.port);
  ask.req.id.idiag_dport = htons(self.port);
  std::memcpy(ask.req.id.idiag_src, peer.address.data(), peer.v6 ? 16 : 4);
  std::memcpy(ask.req.id.idiag_dst, self.address.data(), self.v6 ? 16 : 4);
  ask.req.id.idiag_cookie[0] = ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<uint32_t> owner;
  if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel) ==
      ssize_t(sizeof ask)) {
    alignas(nlmsghdr) char buf[4096];
    ssize_t n;
    do {
      n = ::recv(fd, buf, sizeof buf, 0);
    } while (n < 0 && errno == EINTR);
    int len = int(std::max<ssize_t>(n, 0));
    for (auto *h = reinterpret_cast<nlmsghdr *>(buf); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
      if (h->nlmsg_type == NLMSG_ERROR) {
        const auto *e = static_cast<const nlmsgerr *>(NLMSG_DATA(h));
        // No such socket (the peer is gone) is an answer; anything else
        // (no diagnosis for TCP, not allowed) is not.
        *known = h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && e->error == -ENOENT;
        break;
      }
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
      const auto *m = static_cast<const inet_diag_msg *>(NLMSG_DATA(h));
      *known = true;
      if (m->id.idiag_sport == htons(peer.port) && m->id.idiag_dport == htons(self.port)) owner = m->idiag_uid;
      break;
    }
  }
  ::close(fd);
  return owner;
}

bool LooksLikeHttpRequest(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && Upper(line[i])) ++i;
  if (i > 0 && i + 1 < line.size() && line[i] == ' ' && (line[i + 1] == '/' || line[i + 1] == '*'))
    return true;
  // " HTTP/1.1", " HTTP/1.0", " HTTP/2" at the end of the line.
  const size_t at = line.rfind(" HTTP/");
  if (at == std::string_view::npos) return false;
  std::string_view version = line.substr(at + 6);
  if (version.empty() || !Digit(version.front())) return false;
  bool dot = false;
  for (char c : version) {
    if (c == '.' && !dot) {
      dot = true;
    } else if (!Digit(c)) {
      return false;
    }
  }
  return Digit(version.back());
}

bool LooksLikeHeaderLine(std::string_view line) {
  size_t i = 0;
  if (line.empty() || !Letter(line[0])) return false;
  while (i < line.size() && (Letter(line[i]) || Digit(line[i]) || line[i] == '-')) ++i;
  if (i == line.size() || line[i] != ':') return false;
  return i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t';
}

}  // namespace vm::remote
