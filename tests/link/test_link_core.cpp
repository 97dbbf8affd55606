// Identity reply parsing, log file names and the log writer's error path.
#include <gtest/gtest.h>
#include <signal.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/core/StartSwitches.h"
#include "link/core/Identity.h"
#include "link/core/LogFile.h"
#include "link/core/LogFormat.h"
#include "link/core/ScanReport.h"
#include "link/core/UnitWatch.h"

using vm::InstrumentIdentity;
using vm::ParseIdentityReply;

static InstrumentIdentity Old() {
  InstrumentIdentity id;
  id.CompanyBadge = "OB";
  id.ModelNumber = "OLD";
  id.SerialNumber = 77;
  id.FirmwareVersion = "0.1";
  id.FpgaVersion = "0.2";
  return id;
}

TEST(Identity, FullReplySetsAllFields) {
  InstrumentIdentity id = Old();
  ParseIdentityReply("VM,5204,1234,1.00-1.25", id);
  EXPECT_EQ(id.CompanyBadge, "VM");
  EXPECT_EQ(id.ModelNumber, "5204");
  EXPECT_EQ(id.SerialNumber, 1234);
  EXPECT_EQ(id.FirmwareVersion, "1.00");
  EXPECT_EQ(id.FpgaVersion, "1.25");
}

TEST(Identity, ShortRepliesCountAsNone) {
  for (const char *reply : {"", "VM,5204,12", "0123456789"}) {
    InstrumentIdentity id = Old();
    ParseIdentityReply(reply, id);
    EXPECT_EQ(id.CompanyBadge, "") << reply;
    EXPECT_EQ(id.ModelNumber, "");
    EXPECT_EQ(id.SerialNumber, 0);
    EXPECT_EQ(id.FirmwareVersion, "");
    EXPECT_EQ(id.FpgaVersion, "");
  }
  // Eleven characters are a reply.
  InstrumentIdentity id = Old();
  ParseIdentityReply("VM,5204,1,-", id);
  EXPECT_EQ(id.ModelNumber, "5204");
  EXPECT_EQ(id.SerialNumber, 1);
}

TEST(Identity, BadSerialStopsAfterModelKeepingOldRest) {
  InstrumentIdentity id = Old();
  ParseIdentityReply("VM,5204,12X4,1.00-1.25", id);
  EXPECT_EQ(id.CompanyBadge, "VM");
  EXPECT_EQ(id.ModelNumber, "5204");
  EXPECT_EQ(id.SerialNumber, 77);
  EXPECT_EQ(id.FirmwareVersion, "0.1");
  EXPECT_EQ(id.FpgaVersion, "0.2");
  EXPECT_TRUE(vm::IsKnownModel(id.ModelNumber));
}

TEST(Identity, NoCommaGivesEmptyBadgeAndModel) {
  InstrumentIdentity id = Old();
  ParseIdentityReply("HELLO WORLD 5204", id);
  EXPECT_EQ(id.CompanyBadge, "");
  EXPECT_EQ(id.ModelNumber, "");
  EXPECT_EQ(id.SerialNumber, 77);
}

TEST(Identity, FieldsKeepLeadingBlanksAndLoseTrailingOnes) {
  InstrumentIdentity id = Old();
  ParseIdentityReply("VM , 5204 , 42 ,2.0 -3.1-x", id);
  EXPECT_EQ(id.CompanyBadge, "VM");
  EXPECT_EQ(id.ModelNumber, " 5204");  // not a known model then
  EXPECT_FALSE(vm::IsKnownModel(id.ModelNumber));
  EXPECT_EQ(id.SerialNumber, 42);
  EXPECT_EQ(id.FirmwareVersion, "2.0");
  EXPECT_EQ(id.FpgaVersion, "3.1-x");
}

TEST(Identity, MissingHyphenLeavesFirmwareEmpty) {
  InstrumentIdentity id = Old();
  ParseIdentityReply("VM,5218,99,1.00", id);
  EXPECT_EQ(id.FirmwareVersion, "");
  EXPECT_EQ(id.FpgaVersion, "1.00");
}

TEST(Identity, KnownModelsAreExact) {
  for (const char *m : {"5204", "3204", "5214", "3214", "5208", "3208", "5218", "3218"})
    EXPECT_TRUE(vm::IsKnownModel(m)) << m;
  for (const char *m : {"5209", "52040", "5204 ", "", "3218a"}) EXPECT_FALSE(vm::IsKnownModel(m)) << m;
}

TEST(LogName, UserNameCannotLeaveTheWorkingDirectory) {
  EXPECT_EQ(vm::logfmt::FileName("alice", "03-14-24_09-05-07"),
            "SystemLogFile_alice_03-14-24_09-05-07.txt");
  EXPECT_EQ(vm::logfmt::FileName("", "s"), "SystemLogFile__s.txt");
  for (const char *bad : {"../../etc/x", "a/b", "a\\b", "..", "a\nb", "x\x7f"}) {
    std::string name = vm::logfmt::FileName(bad, "s");
    EXPECT_EQ(name.find('/'), std::string::npos) << bad;
    EXPECT_EQ(name.find('\\'), std::string::npos) << bad;
    EXPECT_EQ(name.find(".."), std::string::npos) << bad;
    for (unsigned char c : name) EXPECT_GE(c, 32) << bad;
  }
  EXPECT_EQ(vm::logfmt::SanitizeUserName("j.doe"), "j.doe");  // a single dot is a name
  EXPECT_LE(vm::logfmt::FileName(std::string(1000, 'u'), "03-14-24_09-05-07").size(), 255u);
}

TEST(LogName, Stamps) {
  EXPECT_EQ(vm::logfmt::StartStamp(2024, 3, 14, 9, 5, 7), "03-14-24_09-05-07");
  EXPECT_EQ(vm::logfmt::TimeStamp(9, 5, 7, 12), "09:05:07.012");
}

TEST(Switches, DashOrSlashAnyCaseWholeWord) {
  auto s = vm::ParseStartSwitches({"-LOG", "/Demo", "pick"});
  EXPECT_TRUE(s.log);
  EXPECT_TRUE(s.demo);
  EXPECT_FALSE(s.pick);  // no leading "-" or "/"
  s = vm::ParseStartSwitches({"/pIcK", "-logx", "--log"});
  EXPECT_TRUE(s.pick);
  EXPECT_FALSE(s.log);
  EXPECT_FALSE(s.demo);
}

static std::string ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(LogFileWriter, EachLineIsOnDiskAtOnceWithCrLf) {
  std::string path = ::testing::TempDir() + "/vm_logfile_test.txt";
  vm::LogFile log;
  ASSERT_TRUE(log.Create(path));
  ASSERT_TRUE(log.WriteLine("first"));
  EXPECT_EQ(ReadAll(path), "first\r\n");  // no close needed
  ASSERT_TRUE(log.WriteLine(""));
  EXPECT_EQ(ReadAll(path), "first\r\n\r\n");
  ASSERT_TRUE(log.Create(path));  // created anew: earlier content gone
  EXPECT_EQ(ReadAll(path), "");
  std::remove(path.c_str());
}

TEST(LogFileWriter, FullDiskIsReportedNotIgnored) {
  // A file-size limit makes writes past it fail like a full disk.
  std::string path = ::testing::TempDir() + "/vm_logfile_full.txt";
  vm::LogFile log;
  ASSERT_TRUE(log.Create(path));
  ASSERT_TRUE(log.WriteLine("header"));
  auto old = signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &small);
  bool ok = log.WriteLine(std::string(200, 'x'));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(log.LastError().empty());
  log.Close();
  std::remove(path.c_str());
}

// The log's name is predictable to the second and its folder may be shared:
// whatever another user planted there is refused and left as it was.
TEST(LogFileWriter, PlantedLinksFifosAndHardLinksAreRefused) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "vm_log_planted";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path victim = dir / "victim.txt", log = dir / "SystemLogFile_x_01-02-03_04-05-06.txt";
  std::ofstream(victim) << "keep me";
  vm::LogFile f;
  fs::create_symlink(victim, log);
  EXPECT_FALSE(f.Create(log.string()));
  fs::remove(log);
  fs::create_hard_link(victim, log);
  EXPECT_FALSE(f.Create(log.string()));
  fs::remove(log);
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  EXPECT_FALSE(f.Create(log.string()));  // neither hangs nor writes
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(ReadAll(victim.string()), "keep me");
  fs::remove(log);
  EXPECT_TRUE(f.Create(log.string()));  // our own file is created anew as before
  fs::remove_all(dir);
}

// Without USERNAME and USER the file name still names the user.
TEST(LogName, UserFallsBackToTheAccountThenTheUid) {
  EXPECT_EQ(vm::logfmt::LogUser("ann", "bob", 0), "ann");
  EXPECT_EQ(vm::logfmt::LogUser("", "bob", 0), "bob");
  const passwd *pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(vm::logfmt::LogUser("", "", ::getuid()), pw->pw_name);
  EXPECT_EQ(vm::logfmt::LogUser("", "", 3999999999u), "3999999999");
}

TEST(LogFileWriter, UnwritableLocationFailsToCreate) {
  vm::LogFile log;
  EXPECT_FALSE(log.Create("/nonexistent-dir/x.txt"));
  EXPECT_FALSE(log.WriteLine("x"));
}

// An instrument's reply reaches the log as text: `cat` must not replay its
// escape sequences, and a CR or LF in it must not start a line of its own.
TEST(LogFormat, ControlBytesAreWrittenEscaped) {
  EXPECT_EQ(vm::logfmt::Received("09:05:07.431", "VM,5204\x1b]0;x\x07\r\nSent    (x): *SAVC\xe9"),
            "Received(09:05:07.431): VM,5204\\x1B]0;x\\x07\\x0D\\x0ASent    (x): *SAVC\\xE9");
  EXPECT_EQ(vm::logfmt::Sent("09:05:07.412", ":PULS1:DEL 1e-6"), "Sent    (09:05:07.412): :PULS1:DEL 1e-6");
}

// Ports the scan could not search are named with the reason, and refused
// ones with the group to join (dialout for root-owned devices).
TEST(ScanReport, RefusalDetailNamesPortsAndGroups) {
  EXPECT_EQ(vm::RefusalDetail({}), "");
  EXPECT_EQ(vm::RefusalDetail({{3, "/dev/ttyS2", ENOENT, 0, ""}}), "");
  const std::string text = vm::RefusalDetail({{101, "/dev/ttyUSB0", EACCES, 0, "root"},
                                              {102, "/dev/ttyUSB1", EBUSY, 4242, "dialout"},
                                              {201, "/dev/ttyACM0", EPERM, 0, "uucp"},
                                              {103, "/dev/ttyUSB2", EBUSY, 0, "dialout", "/run/lock/LCK..ttyUSB2"}});
  EXPECT_NE(text.find("COM101 (/dev/ttyUSB0): permission denied."), std::string::npos) << text;
  EXPECT_NE(text.find("COM102 (/dev/ttyUSB1): in use by another program (process 4242)."),
            std::string::npos);
  EXPECT_NE(text.find("COM103 (/dev/ttyUSB2): in use by another program (lock file /run/lock/LCK..ttyUSB2)."),
            std::string::npos);
  EXPECT_NE(text.find("group \"dialout\""), std::string::npos);
  EXPECT_NE(text.find("sudo usermod -aG uucp $USER"), std::string::npos);
  EXPECT_EQ(text.find("group \"dialout\"", text.find("group \"dialout\"") + 1), std::string::npos);
}

// --- Watching for a lost instrument ---------------------------------------------

TEST(UnitWatch, AsksTheLostPortFirstThenItsSuccessorThenTheRestInTurn) {
  vm::UnitWatch w({"5208", 1234}, "COM3");
  const std::vector<std::string> listed{"COM1", "COM3", "COM4", "COM5"};
  EXPECT_EQ(w.NextLook(listed), (std::vector<std::string>{"COM3", "COM1", "COM4"}));
  EXPECT_EQ(w.NextLook(listed), (std::vector<std::string>{"COM3", "COM5", "COM1"}));
  // A re-enumerated adapter: its new port comes second and only once.
  w.SetSuccessor("COM4");
  EXPECT_EQ(w.NextLook(listed), (std::vector<std::string>{"COM3", "COM4", "COM5", "COM1"}));
  // The lost port is asked even when the list has lost it too; a server's
  // address is the only port asked.
  EXPECT_EQ(w.NextLook({}), (std::vector<std::string>{"COM3", "COM4"}));
  vm::UnitWatch net({"5208", 1234}, "socket://127.0.0.1:4000");
  EXPECT_EQ(net.NextLook({}), (std::vector<std::string>{"socket://127.0.0.1:4000"}));
}

TEST(UnitWatch, OnlyTheSameModelAndSerialIsTakenBackAndDeclinedUnitsAreNotOfferedAgain) {
  using K = vm::UnitWatch::Kind;
  vm::UnitWatch w({"5208", 1234}, "COM3");
  EXPECT_EQ(w.Judge("COM3", std::nullopt).kind, K::Nothing);
  EXPECT_EQ(w.Judge("COM3", vm::UnitId{"", 0}).kind, K::Nothing);       // a garbled reply
  EXPECT_EQ(w.Judge("COM3", vm::UnitId{"9999", 1234}).kind, K::Nothing);  // not an instrument we drive
  EXPECT_EQ(w.Judge("COM3", vm::UnitId{"5208", 1234}).kind, K::Same);
  EXPECT_EQ(w.Judge("COM7", vm::UnitId{"5208", 1234}).kind, K::Same);
  EXPECT_EQ(w.Judge("COM3", vm::UnitId{"5204", 1234}).kind, K::Other);  // same serial, other model
  const auto offer = w.Judge("COM3", vm::UnitId{"5208", 99});
  ASSERT_EQ(offer.kind, K::Other);
  EXPECT_EQ(offer.port, "COM3");
  EXPECT_EQ(offer.unit.serial, 99);
  w.Decline(offer);
  EXPECT_EQ(w.Judge("COM3", vm::UnitId{"5208", 99}).kind, K::Nothing);
  EXPECT_EQ(w.Judge("COM4", vm::UnitId{"5208", 99}).kind, K::Other);
  EXPECT_EQ(w.Judge("COM3", vm::UnitId{"5208", 1234}).kind, K::Same);
}
