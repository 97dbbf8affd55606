#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "serial/core/PortList.h"
#include "serial/core/PortLock.h"
#include "serial/core/Terminator.h"
#include "support/PtyPair.h"

namespace fs = std::filesystem;
using namespace vm::serial;

TEST(EndOfResponse, DecodesEscapesAndFallsBackToLiteralText) {
  struct Case {
    std::string text, raw;
  } cases[] = {
      {"#13", "\r"},
      {"#13#10", "\r\n"},
      {"OK#13", "OK\r"},
      {"\r", "\r"},
      {"A#", "A"},
      {"##13", "##13"},       // empty code between the hashes
      {"#13x", "#13x"},       // not a number
      {"#$0D", "\r"},         // hexadecimal
      {"#$0d#$0A", "\r\n"},
      {"#256", "#256"},       // no such byte
      {"#-1", "#-1"},
      {"#0", std::string(1, '\0')},
      {"", ""},
      {"#", ""},
      {"END", "END"},
      {"#13OK", "#13OK"},     // literal text only before the first hash
  };
  for (const auto &c : cases) EXPECT_EQ(DecodeEndOfResponse(c.text), c.raw) << "text: " << c.text;
}

TEST(PortNames, EveryDigitCounts) {
  EXPECT_EQ(ParseComPortNumber("COM7"), 7);
  EXPECT_EQ(ParseComPortNumber("COM12"), 12);
  EXPECT_EQ(ParseComPortNumber("COM123"), 123);
  EXPECT_EQ(ParseComPortNumber("COM2147483647"), 2147483647);
  for (const char *bad : {"COM", "COM0", "COM012", "COM1x", "COM-1", "COM 1", "com1", "LPT1", "COM2147483648",
                          "COM99999999999"})
    EXPECT_FALSE(ParseComPortNumber(bad).has_value()) << bad;
}

TEST(PortDir, ListsComEntriesAscendingByNumber) {
  vmtest::PortDir dir;
  for (int n : {10, 3, 1, 123, 12, 2}) ASSERT_TRUE(dir.addPort(n, "/dev/null-nowhere"));
  for (const char *junk : {"COM", "COMx", "COM0", "COM007", "com5", "README", "COM4.bak"})
    std::ofstream(fs::path(dir.path()) / junk) << "";
  EXPECT_EQ(ListPortDir(dir.path()), (std::vector<int>{1, 2, 3, 10, 12, 123}));
  EXPECT_TRUE(ListPortDir(dir.path() + "/missing").empty());
  EXPECT_TRUE(ListPortDir("").empty());
}

TEST(MachinePorts, NumberingIsFixedPerDriverFamily) {
  EXPECT_EQ(PortNumberForTty("ttyS0"), 1);
  EXPECT_EQ(PortNumberForTty("ttyS31"), 32);
  EXPECT_EQ(PortNumberForTty("ttyUSB0"), 101);
  EXPECT_EQ(PortNumberForTty("ttyACM2"), 203);
  EXPECT_EQ(PortNumberForTty("ttySC1"), 502);  // not ttyS with index "C1"
  EXPECT_FALSE(PortNumberForTty("ttyUSB100").has_value());
  EXPECT_FALSE(PortNumberForTty("tty1").has_value());
  EXPECT_FALSE(PortNumberForTty("ttyS01").has_value());
  EXPECT_FALSE(PortNumberForTty("ptmx").has_value());
  for (int n : {1, 32, 101, 203, 502, 800}) EXPECT_EQ(PortNumberForTty(*TtyForPortNumber(n)), n);
  EXPECT_FALSE(TtyForPortNumber(0).has_value());
  EXPECT_FALSE(TtyForPortNumber(801).has_value());
}

// A fake /sys/class/tty: ttyS0 is the console, ttyS1 a UART that did not
// answer, ttyS2 has no device at all, ttyS3 is real, plus USB adapters.
TEST(MachinePorts, SkipsConsoleAndPhantomUarts) {
  vmtest::PortDir tmp;  // only for a scratch directory
  const fs::path root = fs::path(tmp.path()) / "tty";
  auto tty = [&](const std::string &name, const char *type, bool device) {
    fs::create_directories(root / name);
    if (type) std::ofstream(root / name / "type") << type << "\n";
    if (device) fs::create_directories(root / name / "device");
  };
  tty("console", nullptr, false);
  std::ofstream(root / "console" / "active") << "tty0 ttyS0\n";
  tty("tty0", nullptr, true);
  tty("tty1", nullptr, true);
  tty("ttyS0", "4", true);
  tty("ttyS1", "0", true);
  tty("ttyS2", "4", false);
  tty("ttyS3", "4", true);
  tty("ttyS10", "4", true);
  tty("ttyUSB1", nullptr, true);
  tty("ttyUSB0", nullptr, true);
  tty("ttyACM0", nullptr, true);
  tty("ttyUSB100", nullptr, true);
  std::vector<int> numbers;
  std::vector<std::string> names;
  for (const auto &p : ListMachinePorts(root.string())) {
    numbers.push_back(p.number);
    names.push_back(p.tty);
  }
  EXPECT_EQ(numbers, (std::vector<int>{4, 11, 101, 102, 201}));
  EXPECT_EQ(names, (std::vector<std::string>{"ttyS3", "ttyS10", "ttyUSB0", "ttyUSB1", "ttyACM0"}));
  EXPECT_TRUE(ListMachinePorts((root / "missing").string()).empty());
}

TEST(StableNames, FollowAnAdapterThatCameBackUnderAnotherNumber) {
  vmtest::PortDir tmp;  // only for a scratch directory
  const fs::path dev = fs::path(tmp.path()) / "dev";
  const fs::path byId = dev / "serial" / "by-id";
  fs::create_directories(byId);
  std::ofstream(dev / "ttyUSB1").put('x');
  std::ofstream(dev / "ttyUSB2").put('x');
  const std::string name = "usb-Maker_Adapter_A1B2-if00-port0";
  fs::create_symlink("../../ttyUSB1", byId / name);
  EXPECT_EQ(vm::serial::StableNameForTty(byId.string(), "ttyUSB1"), name);
  EXPECT_EQ(vm::serial::StableNameForTty(byId.string(), "ttyUSB2"), "");
  fs::remove(byId / name);
  EXPECT_EQ(vm::serial::TtyForStableName(byId.string(), name), "");  // unplugged
  fs::create_symlink("../../ttyUSB2", byId / name);
  EXPECT_EQ(vm::serial::TtyForStableName(byId.string(), name), "ttyUSB2");
}

TEST(OpenFailure, NamesTheFixForPermissionProblems) {
  const std::string a = OpenFailureAdvice(EACCES, "/dev/ttyUSB0", "dialout");
  EXPECT_NE(a.find("dialout"), std::string::npos);
  EXPECT_NE(a.find("/dev/ttyUSB0"), std::string::npos);
  EXPECT_NE(OpenFailureAdvice(EACCES, "/dev/ttyS4", "uucp").find("usermod -aG uucp"), std::string::npos);
  // A device owned by root's group: joining root is not the advice to give.
  EXPECT_NE(OpenFailureAdvice(EPERM, "/dev/ttyS4", "root").find("dialout"), std::string::npos);
}

// Lock files: ours while held, another live process's and foreign ones refuse
// the port, stale ones are free, and no usable folder means no lock.
TEST(PortLock, TakesHonoursAndClearsLockFiles) {
  const fs::path dir = fs::temp_directory_path() / ("vm-locks-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path alias = dir / "COM7";
  fs::create_symlink("/dev/null", alias);
  EXPECT_EQ(LockFileName(alias.string()), "LCK..null");
  const std::string file = (dir / "LCK..null").string();
  auto write = [&](const std::string &text) { std::ofstream(file, std::ios::binary) << text; };
  auto read = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  char mine[16];
  std::snprintf(mine, sizeof mine, "%10d\n", int(::getpid()));

  {
    PortLock lock;
    ASSERT_TRUE(lock.Take("/dev/null", {dir.string()}));
    EXPECT_TRUE(lock.HoldsFile());
    EXPECT_EQ(read(), mine);
  }
  EXPECT_FALSE(fs::exists(file));  // released with the lock

  // Held by a live process (our parent): refused, its file left alone.
  write("  " + std::to_string(::getppid()) + "\n");
  PortLock lock;
  int owner = 0;
  EXPECT_FALSE(lock.Take(alias.string(), {dir.string()}, &owner));
  EXPECT_EQ(owner, int(::getppid()));
  EXPECT_TRUE(fs::exists(file));

  // A process that has ended, and a file nobody can read a process from.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  for (const std::string stale : {std::to_string(child) + "\n", std::string("garbage"), std::string()}) {
    write(stale);
    EXPECT_TRUE(lock.Take("/dev/null", {dir.string()})) << stale;
    EXPECT_EQ(read(), mine) << stale;
    lock.Release();
  }
  const int binary = 0x01020304;  // the old binary form: the id as a native int
  EXPECT_EQ(LockOwner(std::string(reinterpret_cast<const char *>(&binary), sizeof binary)), binary);

  // The lock folder is everyone's: what is planted there that is no regular
  // file is a lock we cannot judge. It refuses the port, is named, and is
  // left alone (a FIFO read without O_NONBLOCK would hang here).
  const std::string target = (dir / "elsewhere").string();
  for (int kind = 0; kind < 3; ++kind) {
    fs::remove(file);
    if (kind == 0) ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    if (kind == 1) fs::create_symlink(target, file);  // a link to a free-looking lock
    if (kind == 2) fs::create_directory(file);
    std::string named;
    owner = -1;
    EXPECT_FALSE(lock.Take("/dev/null", {dir.string()}, &owner, &named)) << kind;
    EXPECT_EQ(owner, 0) << kind;
    EXPECT_EQ(named, file) << kind;
    EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << kind;
  }
  fs::remove(file);

  // No folder that takes a lock: the port is still usable, without one.
  EXPECT_TRUE(lock.Take("/dev/null", {(dir / "missing").string()}));
  EXPECT_FALSE(lock.HoldsFile());
  fs::remove_all(dir);
}

// --- Serial-device server addresses and Telnet framing ----------------------------

#include "serial/core/NetPort.h"

TEST(NetPort, AddressesParseAndMalformedOnesSayWhy) {
  using vm::serial::ParsePortUrl;
  auto u = ParsePortUrl("RFC2217://10.0.0.5:2001");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->kind, vm::serial::PortUrl::Kind::Rfc2217);
  EXPECT_EQ(u->host, "10.0.0.5");
  EXPECT_EQ(u->port, 2001);
  u = ParsePortUrl("socket://[::1]:7000");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->host, "::1");
  for (const char *bad : {"socket://host", "socket://:80", "rfc2217://h:0", "rfc2217://h:65536",
                          "socket://h:80/x", "tcp://h:80", "socket://::1:80", "socket://[::1]80"}) {
    std::string why;
    EXPECT_FALSE(ParsePortUrl(bad, &why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

#include "serial/core/Transport.h"

// The one choice of transport: an address is never taken for a local port,
// and only socket:// keeps the far line's speed.
TEST(Transport, ChosenFromThePortName) {
  using vm::serial::TransportFor;
  using K = vm::serial::TransportKind;
  for (const char *local : {"COM3", "/dev/ttyUSB0", ""}) {
    EXPECT_EQ(TransportFor(local).kind, K::Local) << local;
    EXPECT_TRUE(TransportFor(local).CanSetSpeed());
  }
  const auto raw = TransportFor("Socket://h:4001");
  EXPECT_EQ(raw.kind, K::Socket);
  EXPECT_FALSE(raw.CanSetSpeed());
  EXPECT_EQ(raw.address->port, 4001);
  EXPECT_EQ(TransportFor("rfc2217://h:2001").kind, K::Rfc2217);
  EXPECT_TRUE(TransportFor("rfc2217://h:2001").CanSetSpeed());
  const auto bad = TransportFor("tcp://x:1");
  EXPECT_EQ(bad.kind, K::Malformed);
  EXPECT_TRUE(bad.Networked());
  EXPECT_NE(bad.fault.find("socket://"), std::string::npos);
  EXPECT_EQ(vm::serial::AddressTransport("COM3").kind, K::Malformed);
}

TEST(NetPort, TelnetSplitsDataFromProtocolAndNeverLoops) {
  using C = vm::serial::TelnetCodec;
  C codec;
  codec.Greeting();
  std::string data, reply;
  // Data with an escaped 255, an offer of echo (refused), our own offers
  // confirmed (no answer), a com port confirmation cut across two reads.
  const std::string in1 = std::string("A\xff\xff", 3) + "\xff\xfb\x01" + std::string("\xff\xfd\x00", 3) + "\xff\xfd," +
                          std::string("\xff\xfa,e\x00\x00", 6);
  const std::string in2 = std::string("\x25\x80\xff\xf0", 4) + "OK\r";
  codec.Feed(in1, &data, &reply);
  codec.Feed(in2, &data, &reply);
  EXPECT_EQ(data, std::string("A\xff", 2) + "OK\r");
  EXPECT_EQ(reply, "\xff\xfe\x01");  // only the refusal of echo
  EXPECT_TRUE(codec.TakeComPortAccepted());
  EXPECT_FALSE(codec.TakeComPortAccepted());
  // Outgoing: 255 doubled in data and in a command's value.
  EXPECT_EQ(C::Escape(std::string("a\xff", 2)), std::string("a\xff\xff", 3));
  EXPECT_EQ(C::SetBaud(0xff), std::string("\xff\xfa,\x01\x00\x00\x00\xff\xff\xff\xf0", 11));
}
