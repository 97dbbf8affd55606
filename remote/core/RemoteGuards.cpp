#include "remote/core/RemoteGuards.h"

#include <cstring>
#include <fstream>
#include <sstream>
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

std::optional<std::string> ReadTable(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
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
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
    const auto f = Fields(line);
    if (f.size() < 8 || f[0].empty() || f[0].back() != ':') continue;
    const auto l = ParseEnd(f[1]);
    const auto r = ParseEnd(f[2]);
    if (!l || !r || !Same(*l, local) || !Same(*r, remote)) continue;
    uint64_t uid = 0;
    if (f[7].size() > 10) continue;
    bool digits = true;
    for (char c : f[7]) {
      if (!Digit(c)) digits = false;
      uid = uid * 10 + uint64_t(c - '0');
    }
    if (!digits || uid > 0xFFFFFFFFu) continue;
    return uint32_t(uid);
  }
  return std::nullopt;
}

std::optional<uint32_t> PeerOwner(const std::string &procNetDir, const Endpoint &peer, const Endpoint &self) {
  if (!peer.v6) {
    if (const auto t = ReadTable(procNetDir + "/tcp"))
      if (const auto uid = SocketOwner(*t, peer, self)) return uid;
  }
  const auto t6 = ReadTable(procNetDir + "/tcp6");
  if (!t6) return std::nullopt;
  return peer.v6 ? SocketOwner(*t6, peer, self) : SocketOwner(*t6, Mapped(peer), Mapped(self));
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
