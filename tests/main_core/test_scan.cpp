#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "main/core/Scan.h"

using namespace vm;

namespace {

struct Scene {
  TSystemParameters system{};
  TChannelTable channels{};
  OperatingLimits limits{};
  ScriptContext context{system, channels, limits, 4, false};
};

ScanTarget TargetNamed(int channel, const std::string& name) {
  for (const ScanTarget& t : ScanTargets(channel))
    if (t.name == name) return t;
  ADD_FAILURE() << "no target " << name;
  return {};
}

std::vector<std::string> Commands(const ScanBuild& b) {
  std::vector<std::string> c;
  for (const ScanStep& s : b.steps) c.push_back(s.command);
  return c;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

// The values a plan makes: a stop on the step grid is reached although the
// division falls just short of a whole number (0.3 / 0.1), a descending scan takes a
// negative step, points end exactly on the stop, and the return is the start.
TEST(Scan, StepsReachTheStopInEitherDirection) {
  Scene s;
  ScanPlan p;
  p.target = TargetNamed(2, "Ch B delay");
  p.start = 0;
  p.stop = 1e-6;
  p.step = 1e-7;
  p.returnToStart = true;
  ScanBuild b = BuildScan(p, s.context);
  ASSERT_EQ(b.error, "");
  ASSERT_EQ(b.steps.size(), 11u);
  EXPECT_EQ(b.steps[3].command, ":PULS2:DEL 0.00000030000");
  EXPECT_EQ(b.steps.back().command, ":PULS2:DEL 0.00000100000");
  EXPECT_EQ(b.steps.back().sent, "0.00000100000");
  ASSERT_TRUE(b.back);
  EXPECT_EQ(b.back->command, ":PULS2:DEL 0.00000000000");

  p.target = TargetNamed(0, "T0 period");
  p.start = 0.003;
  p.stop = 0.001;
  p.step = -0.001;
  p.returnToStart = false;
  b = BuildScan(p, s.context);
  EXPECT_EQ(Commands(b),
            (std::vector<std::string>{":PULS0:PER 0.003000000", ":PULS0:PER 0.002000000",
                                      ":PULS0:PER 0.001000000"}));
  EXPECT_FALSE(b.back);

  p.target = TargetNamed(1, "Ch A amplitude");
  p.byPoints = true;
  p.start = 2;
  p.stop = 3;
  p.points = 3;
  b = BuildScan(p, s.context);
  EXPECT_EQ(Commands(b), (std::vector<std::string>{":PULS1:OUTP:AMPL 2.00", ":PULS1:OUTP:AMPL 2.50",
                                                   ":PULS1:OUTP:AMPL 3.00"}));

  p.byPoints = false;
  p.stop = 2.3;
  p.step = 0.1;  // (2.3 - 2) / 0.1 is 2.9999999999999982
  b = BuildScan(p, s.context);
  ASSERT_EQ(b.steps.size(), 4u);
  EXPECT_EQ(b.steps.back().command, ":PULS1:OUTP:AMPL 2.30");
}

// Plans that must be refused before anything is sent, each with a message
// that says what is wrong; a value the control would not take is named.
TEST(Scan, BadPlansAreRefusedNamingTheFirstBadValue) {
  Scene s;
  ScanPlan p;
  p.target = TargetNamed(1, "Ch A delay");
  p.start = 1999;
  p.stop = 2002;
  p.step = 1;
  const auto error = [&] {
    const ScanBuild b = BuildScan(p, s.context);
    EXPECT_TRUE(b.steps.empty());
    EXPECT_FALSE(b.back);
    return b.error;
  };
  // Beyond the limits: the first value out is named, with its step, at the
  // digits of its control (no binary rounding), and the range it misses.
  EXPECT_EQ(error(), "Step 3: Ch A delay 2001 s is outside 0 s \xE2\x80\xA6 2000 s. Nothing was sent.");
  p.target = TargetNamed(0, "T0 period");
  p.start = 4999.9;
  p.stop = 5000.2;
  p.step = 0.1;
  EXPECT_EQ(error(),
            "Step 3: T0 period 5000.1 s is outside 50 ns \xE2\x80\xA6 5000 s. Nothing was sent.");
  p.target = TargetNamed(1, "Ch A delay");

  p.start = 0;
  p.stop = 1e-6;
  p.step = 0;
  EXPECT_NE(error().find("step of 0"), std::string::npos);
  p.step = -1e-7;
  EXPECT_NE(error().find("negative step"), std::string::npos);
  p.step = 1e-7;
  p.dwell = 0;
  EXPECT_NE(error().find("dwell must be longer than 0 s"), std::string::npos);
  p.dwell = 0.5;
  // Counted before anything is made: no list of billions is built.
  p.stop = 2000;
  p.step = 2.5e-10;
  EXPECT_NE(error().find("at most 100000"), std::string::npos);

  // A count has no fractions: the edit would round 1.5 to 2.
  p.target = TargetNamed(1, "Ch A burst count");
  p.start = 1;
  p.stop = 3;
  p.step = 0.5;
  EXPECT_EQ(error().rfind("Step 2: Ch A burst count 1.5 cannot be sent as it is", 0), 0u)
      << error();
  // Off the delay's resolution (0.25 ns).
  p.target = TargetNamed(1, "Ch A delay");
  p.start = 0;
  p.stop = 3e-10;
  p.step = 1e-10;
  EXPECT_EQ(error(),
            "Step 2: Ch A delay 0.1 ns is not a multiple of the 0.25 ns resolution. Nothing was "
            "sent.");
  // A channel the model lacks.
  p.target = TargetNamed(6, "Ch F delay");
  EXPECT_NE(error().find("no channel F"), std::string::npos);
}

// The log's lines: what came from the instrument cannot break a record or
// a header line into two, and a comma or quote in a reply is quoted.
TEST(Scan, LogLinesHoldTheInstrumentsTextSafely) {
  EXPECT_EQ(ScanLogRecord("2026-01-02T03:04:05.006+00:00", "3", "0.00000100000", "OK"),
            "2026-01-02T03:04:05.006+00:00,3,0.00000100000,OK");
  EXPECT_EQ(ScanLogRecord("t", "4", "1", "ERR \"x\",y\r\n"), "t,4,1,\"ERR \"\"x\"\",y\\x0D\\x0A\"");
  // A reply a spreadsheet would run as a formula is text; a number stays one.
  EXPECT_EQ(ScanLogRecord("t", "5", "-1.25", "=HYPERLINK(\"x\")"),
            "t,5,-1.25,\"'=HYPERLINK(\"\"x\"\")\"");
  EXPECT_EQ(ScanLogRecord("t", "6", "1", "@SUM(A1)"), "t,6,1,\"'@SUM(A1)\"");
  ScanPlan p;
  p.target = TargetNamed(2, "Ch B width");
  p.start = 1e-6;
  p.stop = 2e-6;
  p.step = 1e-7;
  const auto lines =
      ScanLogHeaderLines({"VM5200_GUI 1.0", "Velmora Model 5208\nforged,row", "now"}, p, 11, {});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "# Instrument: Velmora Model 5208\\x0Aforged,row");
  EXPECT_EQ(lines[3],
            "# Scan: Ch B width from 1 \xC2\xB5s to 2 \xC2\xB5s, step 100 ns, 11 points, dwell "
            "500 ms");
  EXPECT_EQ(lines[4], "ISO time,step,value sent,instrument reply");
}

// A full disk: every line written before stays whole, the part of the line
// that did not fit is cut off, nothing more is written, and the reason is
// kept for the message. A file of the same name is never replaced.
TEST(Scan, LogKeepsItsLinesWhenTheDiskFills) {
  char folder[] = "/tmp/scanlogXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  { std::ofstream(std::string(folder) + "/scan-x.csv") << "kept"; }
  ScanLog log;
  ASSERT_TRUE(log.Create(folder, "x"));
  EXPECT_EQ(log.Path(), std::string(folder) + "/scan-x-2.csv");
  EXPECT_EQ(ReadFile(std::string(folder) + "/scan-x.csv"), "kept");

  // A file size limit fails the write the way a full disk does.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 30;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool first = log.WriteLine("line one");   // 9 bytes
  const bool second = log.WriteLine("line two");  // 18
  const bool third = log.WriteLine("a line too long to fit");
  const bool fourth = log.WriteLine("x");
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(first && second);
  EXPECT_FALSE(third);
  EXPECT_FALSE(fourth);
  EXPECT_FALSE(log.Error().empty());
  EXPECT_EQ(ReadFile(log.Path()), "line one\nline two\n");

  ScanLog full;
  ASSERT_TRUE(full.Open("/dev/full"));
  EXPECT_FALSE(full.WriteLine("# header"));
  EXPECT_EQ(full.Error(), std::strerror(ENOSPC));
  std::remove((std::string(folder) + "/scan-x.csv").c_str());
  std::remove(log.Path().c_str());
  rmdir(folder);
}
