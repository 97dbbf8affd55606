// Line handling of the remote-control port, its entry into the command queue
// and its start switch.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/core/StartSwitches.h"
#include "instrument/core/TaskQueue.h"
#include "remote/core/RemoteGuards.h"
#include "remote/core/RemoteLines.h"

using vm::remote::ClientLines;
using vm::remote::kMaxHeldBytes;
using vm::remote::kMaxLineBytes;
using vm::remote::LineKind;

namespace {

std::vector<vm::remote::Line> Drain(ClientLines &c) {
  std::vector<vm::remote::Line> out;
  while (c.HasLine()) out.push_back(c.TakeLine());
  return out;
}

vm::remote::Endpoint V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  vm::remote::Endpoint e;
  e.address[0] = a, e.address[1] = b, e.address[2] = c, e.address[3] = d;
  e.port = port;
  return e;
}

vm::remote::Endpoint V6Loopback(uint16_t port) {
  vm::remote::Endpoint e;
  e.v6 = true;
  e.address[15] = 1;
  e.port = port;
  return e;
}

// An end as the kernel prints it: each 32-bit word of the address as the
// machine holds it, then the port, in hex.
std::string KernelEnd(const vm::remote::Endpoint &e) {
  std::string out;
  for (int w = 0; w < (e.v6 ? 4 : 1); ++w) {
    uint32_t word;
    std::memcpy(&word, e.address.data() + 4 * w, 4);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", unsigned(word));
    out += buf;
  }
  char port[8];
  std::snprintf(port, sizeof port, ":%04X", unsigned(e.port));
  return out + port;
}

std::string Row(int sl, const vm::remote::Endpoint &local, const vm::remote::Endpoint &remote, int uid) {
  return "   " + std::to_string(sl) + ": " + KernelEnd(local) + " " + KernelEnd(remote) +
         " 01 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) +
         "        0 4711 1 0000000000000000 20 4 30 10 -1\n";
}

const char kTableHead[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

}  // namespace

TEST(RemoteLines, FramesQueriesAndCommandsAcrossFeeds) {
  ClientLines c;
  c.Feed("*IDN");
  EXPECT_FALSE(c.HasLine());
  c.Feed("?\r\n  :PULS2:WIDT 0.001 \n\r\n \n:PULS1:DEL?  \n");
  const auto lines = Drain(c);
  ASSERT_EQ(lines.size(), 3u);  // blank lines give nothing
  EXPECT_EQ(lines[0].kind, LineKind::Query);
  EXPECT_EQ(lines[0].text, "*IDN?");
  EXPECT_EQ(lines[1].kind, LineKind::Command);
  EXPECT_EQ(lines[1].text, ":PULS2:WIDT 0.001");
  EXPECT_EQ(lines[2].kind, LineKind::Query);
  EXPECT_EQ(lines[2].text, ":PULS1:DEL?");
  EXPECT_EQ(c.HeldBytes(), 0u);
}

TEST(RemoteLines, OverlongLineIsRefusedOnceAndTheNextLineSurvives) {
  ClientLines c;
  const std::string limit(kMaxLineBytes - 1, 'A');
  c.Feed(":" + limit + "\r\n");       // exactly the limit, CR LF end
  c.Feed(":" + limit + "\n");         // exactly the limit, LF end
  c.Feed(std::string(3 * kMaxLineBytes, 'B'));  // over, fed in one go ...
  c.Feed(std::string(100, 'B') + "\n*IDN?\n");  // ... and still going
  c.Feed(std::string(kMaxLineBytes, 'C') + "\r\r\n");  // CR inside counts
  const auto lines = Drain(c);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text.size(), kMaxLineBytes);
  EXPECT_EQ(lines[1].text.size(), kMaxLineBytes);
  EXPECT_EQ(lines[2].kind, LineKind::TooLong);
  EXPECT_EQ(lines[3].text, "*IDN?");
  EXPECT_EQ(lines[4].kind, LineKind::TooLong);
  EXPECT_EQ(vm::remote::RefusalReply(LineKind::TooLong), "ERR LENGTH");
}

TEST(RemoteLines, ControlAndNonAsciiBytesAreRefused) {
  ClientLines c;
  // A CR inside a line would become two exchanges on the serial line.
  c.Feed(std::string(":PULS1:DEL 1\r:PULS1:DEL?\n", 26));
  c.Feed(std::string("\0\xff\x01?\n", 5));
  c.Feed("\t*IDN?\t\n");
  const auto lines = Drain(c);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].kind, LineKind::BadCharacters);
  EXPECT_EQ(lines[1].kind, LineKind::BadCharacters);
  EXPECT_EQ(lines[2].text, "*IDN?");
}

TEST(RemoteLines, FastClientIsHeldToTheBound) {
  ClientLines c;
  std::string flood;
  while (flood.size() < 4 * kMaxHeldBytes) flood += ":PULS1:DEL 0.000001\n";
  size_t taken = 0;
  for (int i = 0; i < 10; ++i) taken += c.Feed(std::string_view(flood).substr(taken));
  EXPECT_LE(c.HeldBytes(), kMaxHeldBytes + 1);
  EXPECT_EQ(c.Room(), 0u);
  EXPECT_LT(taken, flood.size());
  c.TakeLine();
  EXPECT_GT(c.Room(), 0u);  // taking a line lets the client go on
  // An overlong line being thrown away costs nothing while it streams.
  ClientLines d;
  for (int i = 0; i < 100; ++i) d.Feed(std::string(kMaxLineBytes, 'x'));
  EXPECT_LE(d.HeldBytes(), 1u);
}

TEST(RemoteQueue, LinesKeepTheirPlaceAmongEditsAndTheirTickets) {
  vm::TaskQueue q;
  q.QueuedCommandToPort(":PULS1:DEL 1", false);
  q.QueueRemoteLine("*IDN?", 7);
  // While commands are disabled the readback's control echoes are dropped,
  EXPECT_FALSE(q.QueuedCommandToPort(":PULS1:DEL 2", true));
  q.QueueRemoteLine(":PULS2:WIDT 1", 8);  // a client's line is not
  q.QueuedCommandToPort(":PULS1:DEL 3", false);
  std::vector<std::pair<std::string, uint64_t>> got;
  while (auto e = q.TakeNextEntry()) got.emplace_back(e->command, e->ticket);
  const std::vector<std::pair<std::string, uint64_t>> want{
      {":PULS1:DEL 1", 0}, {"*IDN?", 7}, {":PULS2:WIDT 1", 8}, {":PULS1:DEL 3", 0}};
  EXPECT_EQ(got, want);
}

TEST(RemoteSwitch, PortFromSwitch) {
  EXPECT_EQ(vm::ParseStartSwitches({"-log"}).remotePort, 0);
  EXPECT_EQ(vm::ParseStartSwitches({"/REMOTE"}).remotePort, 5025);
  EXPECT_EQ(vm::ParseStartSwitches({"-Remote=6000"}).remotePort, 6000);
  EXPECT_EQ(vm::ParseStartSwitches({"-remotely"}).remotePort, 0);
  for (const char *bad : {"-remote=", "-remote=0", "-remote=65536", "-remote=50x", "-remote=-1"})
    EXPECT_EQ(vm::ParseStartSwitches({bad}).remotePort, -1) << bad;
}

// The client's socket is the row whose local end is the peer and whose remote
// end is us; our own accepted socket (the ends the other way round, our uid)
// must not vouch for it. IPv4 peers may be IPv6 sockets on a mapped address.
TEST(RemotePeer, OwnerComesFromTheClientsRowOfTheSocketTables) {
  namespace fs = std::filesystem;
  using vm::remote::PeerOwner;
  const fs::path dir = fs::path(::testing::TempDir()) / "vm_remote_peer_tables";
  fs::remove_all(dir);
  EXPECT_FALSE(PeerOwner(dir.string(), V4(127, 0, 0, 1, 40000), V4(127, 0, 0, 1, 5025)));  // no tables
  fs::create_directories(dir);
  const auto self4 = V4(127, 0, 0, 1, 5025), peer4 = V4(127, 0, 0, 1, 40000);
  const auto self6 = V6Loopback(5025), peer6 = V6Loopback(40001);
  vm::remote::Endpoint mappedPeer = V6Loopback(40002), mappedSelf = V6Loopback(5025);
  for (auto *m : {&mappedPeer, &mappedSelf}) {
    m->address = {};
    m->address[10] = m->address[11] = 0xFF;
    m->address[12] = 127, m->address[15] = 1;
  }
  std::ofstream(dir / "tcp") << kTableHead << Row(0, self4, {}, 1000) << Row(1, self4, peer4, 1000)
                             << Row(2, peer4, self4, 65534) << Row(3, V4(127, 0, 0, 1, 40003), self4, 1000);
  std::ofstream(dir / "tcp6") << kTableHead << Row(0, self6, peer6, 1000) << Row(1, peer6, self6, 0)
                              << Row(2, mappedPeer, mappedSelf, 1001);
  EXPECT_EQ(PeerOwner(dir.string(), peer4, self4), 65534u);
  EXPECT_EQ(PeerOwner(dir.string(), V4(127, 0, 0, 1, 40003), self4), 1000u);
  EXPECT_EQ(PeerOwner(dir.string(), peer6, self6), 0u);
  EXPECT_EQ(PeerOwner(dir.string(), V4(127, 0, 0, 1, 40002), self4), 1001u);
  EXPECT_FALSE(PeerOwner(dir.string(), V4(127, 0, 0, 1, 40009), self4));  // gone: refused
  EXPECT_FALSE(PeerOwner(dir.string(), V4(127, 0, 0, 2, 40000), self4));
  fs::remove_all(dir);
}

// The kernel, asked for the one socket, names the client's owner; a pair of
// ends nobody holds is no one's.
TEST(RemotePeer, KernelNamesTheOwnerOfTheOneSocket) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0), client = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr *>(&at), &len), 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  sockaddr_in mine{};
  len = sizeof mine;
  ASSERT_EQ(::getsockname(client, reinterpret_cast<sockaddr *>(&mine), &len), 0);
  const auto self = V4(127, 0, 0, 1, ntohs(at.sin_port)), peer = V4(127, 0, 0, 1, ntohs(mine.sin_port));
  bool known = false;
  const auto owner = vm::remote::KernelPeerOwner(peer, self, &known);
  ::close(client);
  ::close(server);
  if (!known) GTEST_SKIP() << "the kernel here answers no socket diagnosis";
  EXPECT_EQ(owner, uint32_t(::geteuid()));
  EXPECT_FALSE(vm::remote::KernelPeerOwner(V4(127, 0, 0, 1, 1), self, &known));
  EXPECT_TRUE(known);
}

// What a browser sends makes the client foreign at its first line and drops
// everything held; real instrument lines, whatever their form, pass.
TEST(RemoteLines, BrowserRequestsAreForeignInstrumentLinesAreNot) {
  for (const char *request : {"POST / HTTP/1.1\r\nHost: 127.0.0.1:5025\r\n\r\n:PULS0:STAT ON\n",
                              "OPTIONS * HTTP/1.1\n", "GET /favicon.ico\n", "PUT x HTTP/1.0\n",
                              "*IDN?\n:PULS1:DEL 1e-6\nUser-Agent: Mozilla/5.0\n", "*IDN?\nAccept:\n"}) {
    ClientLines c;
    c.Feed(request);
    c.Feed("*SAVC\n");
    EXPECT_TRUE(c.Foreign()) << request;
    EXPECT_FALSE(c.HasLine()) << request;
    EXPECT_EQ(c.Room(), 0u) << request;
  }
  ClientLines c;
  c.Feed(":PULS1:DEL 1e-6\n*IDN?\n:PULS0:STAT ON\nPULS1:DEL 1e-6\nSYST:BEEP ON\n:SYST:COMM:SER:BAUD 9600\n"
         "*RCL 1\nGET\n");
  EXPECT_FALSE(c.Foreign());
  EXPECT_EQ(Drain(c).size(), 8u);
}
