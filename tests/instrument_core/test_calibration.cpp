/*
 * Checks the calibration helpers: the ordered readback steps and the lines CalLine makes from
 * them, the header lines, width dragged by delay, half-even rounding, serial parsing, the model
 * list, and how a calibration file's lines are classified and compared with the held values. Every
 * line the readback writes must classify back as a command, so what the program saves loads again
 * unchanged.
 */
#include <gtest/gtest.h>

#include "instrument/core/Calibration.h"

using namespace vm;

namespace {
std::vector<std::string> Headers(int channels) {
  std::vector<std::string> h;
  for (const CalStep &s : CalReadbackSteps(channels)) h.push_back(s.header);
  return h;
}
}  // namespace

TEST(CalReadback, OrderAndLineCount) {
  const auto four = Headers(4);
  // Four channels: *SER, *BAD, the two external constants and four per channel give 20, and the
  // five header comments make 25; eight channels give 4 + 32 + 5 = 41.
  ASSERT_EQ(four.size() + 5, 25u);  // five comment lines open the list
  EXPECT_EQ(Headers(8).size() + 5, 41u);
  const std::vector<std::string> start = {"*SER", "*BAD", ":PULS0:CAL:EXT:GAIN",
                                          ":PULS0:CAL:EXT:OFF", ":PULS1:CAL:WID", ":PULS1:CAL:DEL",
                                          ":PULS1:CAL:GAIN", ":PULS1:CAL:OFF", ":PULS2:CAL:WID"};
  // Per channel the order is width, delay, gain, offset; channel 0 carries only the external gain
  // and offset.
  EXPECT_EQ(std::vector<std::string>(four.begin(), four.begin() + 9), start);
  EXPECT_EQ(four.back(), ":PULS4:CAL:OFF");
}

TEST(CalReadback, LinesReplayTheValues) {
  const auto steps = CalReadbackSteps(1);
  EXPECT_EQ(CalLine(steps[0], 1234), "*SER 1234");
  EXPECT_EQ(CalLine(steps[1], 5208), "*BAD 5208");
  EXPECT_EQ(CalLine(steps[2], 10.5), ":PULS0:CAL:EXT:GAIN 10.5");
  EXPECT_EQ(CalLine(steps[3], -2), ":PULS0:CAL:EXT:OFF -2");
  EXPECT_EQ(CalLine(steps[4], 25), ":PULS1:CAL:WID 25");
  EXPECT_EQ(CalLine(steps[6], 200), ":PULS1:CAL:GAIN 200");
  const auto head = CalHeaderLines("3/14/24", "10:15:02", "caption", 77, "1.10", "2.01");
  EXPECT_EQ(head[0], "// 3/14/24,10:15:02");
  EXPECT_EQ(head[2], "// Serial Number: 77");
  EXPECT_EQ(head[4], "// FPGA Version: 2.01");
  // A reply's CR would otherwise start a line of its own in the file.
  const auto odd = CalHeaderLines("d", "t", "cap\r*SAVC", 1, "1.1\x1B[2J", "2");
  EXPECT_EQ(odd[1], "// cap\\x0D*SAVC");
  EXPECT_EQ(odd[3], "// Firmware Version: 1.1\\x1B[2J");
}

TEST(CalRules, DelayDragsWidthWithinItsLimits) {
  // Width moves by the delay's change, so 100 becomes 105 when the delay goes from 25 to 30, and
  // is then clamped to the last two arguments: 200 stays 200, and 3 - 15 = -12 gives 0.
  EXPECT_EQ(WidthAfterDelayChange(100, 25, 30, 0, 200), 105);
  EXPECT_EQ(WidthAfterDelayChange(100, 25, 20, 0, 200), 95);
  EXPECT_EQ(WidthAfterDelayChange(200, 25, 26, 0, 200), 200);
  EXPECT_EQ(WidthAfterDelayChange(3, 25, 10, 0, 200), 0);
}

TEST(CalRules, HalvesRoundToEven) {
  EXPECT_EQ(RoundHalfEven(200.5), 200);
  EXPECT_EQ(RoundHalfEven(201.5), 202);
  EXPECT_EQ(RoundHalfEven(200.6), 201);
  EXPECT_EQ(RoundHalfEven(-0.5), 0);
  EXPECT_EQ(RoundHalfEven(-1.5), -2);
}

TEST(CalRules, SerialNumberMustBeAWhole32BitNumber) {
  // One leading sign and leading zeros pass; values above 2147483647, fractions, exponents, hex
  // forms, blanks, a lone sign and a doubled sign give no value.
  EXPECT_EQ(ParseSerialNumber("00000"), 0);
  EXPECT_EQ(ParseSerialNumber("2147483647"), 2147483647);
  EXPECT_EQ(ParseSerialNumber("-5"), -5);
  EXPECT_EQ(ParseSerialNumber("+7"), 7);
  for (const char *bad : {"", "12.5", "2147483648", "12a", "$1F", "1 2", "-$10", "+$1F", "$10", "0x10",
                          " 12", "12 ", "1e3", "-", "+-1"})
    EXPECT_FALSE(ParseSerialNumber(bad).has_value()) << bad;
}

TEST(CalRules, ModelChoice) {
  EXPECT_EQ(ItemForModel("3208"), 3);
  EXPECT_EQ(ItemForModel("5218"), -1);
  EXPECT_EQ(ModelForItem(2)->channelCount, 8);
  EXPECT_FALSE(ModelForItem(-1).has_value());
}

// A calibration file sends only calibration values: what the program writes
// loads as before, anything else is refused.
TEST(CalFile, OnlyCalibrationValuesAreSent) {
  for (int channels : {4, 8}) {
    for (const CalStep &step : CalReadbackSteps(channels)) {
      // The badge gets 5208 because a value such as 1234 is refused below; the other steps use an
      // exponent form and the lowest 32-bit integer, both of which CalLine must write in a form
      // the classifier takes back.
      const double v = step.item == CalItem::Badge ? 5208 : step.item == CalItem::ExtGain ? 1.5e-6 : -2147483648.0;
      const std::string line = CalLine(step, v);
      EXPECT_EQ(ClassifyCalFileLine(line, channels), CalFileLineKind::Command) << line;
    }
  }
  // An empty line is a command that sends nothing, and a comment stays a comment even when it
  // holds a command.
  EXPECT_EQ(ClassifyCalFileLine("", 4), CalFileLineKind::Command);
  EXPECT_EQ(ClassifyCalFileLine("// *SAVC", 4), CalFileLineKind::Comment);
  // Gain may be fractional, unlike width, where 1.5 is refused below.
  EXPECT_EQ(ClassifyCalFileLine(":PULS1:CAL:GAIN 10.5", 4), CalFileLineKind::Command);

  const std::vector<std::string> refused{
      std::string("*SER 1\0", 7), ":PULS1:CAL:DEL 2\x1B", ":PULS1:CAL:GAIN nan",
      ":PULS1:CAL:GAIN inf", ":PULS0:CAL:EXT:OFF 1e999", ":PULS1:CAL:OFF " + std::string(100000, '1') + "e999",
      ":PULS0:STAT ON", "*SAVC", "*SAVC 0", ":SYST:SEC 73952", "*SER 4294967296", "*SER $1F",
      ":PULS1:CAL:WID 1.5", "*BAD 1234", ":PULS5:CAL:DEL 3", ":PULS0:CAL:DEL 3", ":PULS1:CAL:DEL  3",
      ":PULS1:CAL:DEL 3 ", "*ser 5", ":PULS1:CAL:GAIN 0x10", ":PULS1:CAL:GAIN 1,5"};
  // Messages are cut to 40 characters to keep the 100000-digit line out of the log.
  for (const std::string &l : refused)
    EXPECT_EQ(ClassifyCalFileLine(l, 4), CalFileLineKind::Refused) << l.substr(0, 40);

  // The model the file sets decides which channels it may carry.
  EXPECT_EQ(CalFileChannelCount({"*BAD 5208", ":PULS5:CAL:DEL 3"}, 4), 8);
  EXPECT_EQ(CalFileChannelCount({"*BAD 9999"}, 4), 4);
  EXPECT_EQ(ClassifyCalFileLine(":PULS5:CAL:DEL 3", 8), CalFileLineKind::Command);
}

// Only what a load would change is listed: numerically equal values, lines
// that would not be sent and a constant the file sets back are left out.
TEST(CalFile, CompareListsWhatALoadWouldChange) {
  CalHeld now;
  now.serial = 4321;
  now.badge = 5204;
  now.extGain = 10.5;
  now.cal.Channel[2] = {101, 22, 200, -7};
  const std::vector<std::string> file{
      "// *SER 1",           "*SER 4321",          "*BAD 5204",           ":PULS0:CAL:EXT:GAIN 1.05E1",
      ":PULS0:CAL:EXT:OFF 2", ":PULS2:CAL:DEL 30",  ":PULS2:CAL:WID 90",   ":PULS2:CAL:WID 101",
      ":PULS2:CAL:OFF -7.0", ":PULS0:STAT ON",     ":PULS2:CAL:GAIN 200.5"};
  // 1.05E1 equals 10.5 and -7.0 equals -7; width returns to 101, so only its last value counts;
  // the comment and the :PULS0:STAT line are not sent. That leaves external offset 0 to 2, delay
  // 22 to 30 and gain 200 to 200.5.
  const std::vector<CalChange> c = CompareCalFile(file, 4, now);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].constant, "Trigger offset calibration");
  EXPECT_EQ(c[0].now, "0");
  EXPECT_EQ(c[0].fromFile, "2");
  EXPECT_EQ(c[1].constant, "Ch 2 delay calibration");
  EXPECT_EQ(c[1].now, "22");
  EXPECT_EQ(c[2].constant, "Ch 2 gain calibration");
  // An empty line and an unchanged serial give no entries.
  EXPECT_TRUE(CompareCalFile({"*SER 4321", ""}, 4, now).empty());
}
