/*
 * Exercises the settings-file helpers as one chain. SplitSettingsFile and ReadTextFile turn raw
 * bytes, in any line ending or byte-order encoding, into lines. ClassifySettingsLine sorts each
 * line into comment, command or refused, and ReplayCommands keeps the lines to send, in file
 * order. SettingsFileText and EncodeTextFile write lines back out. RefusedSettingsLines and
 * SkippedSettingsMessage report what a restore skips, and ReadRegularFile decides which paths may
 * be read at all.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "instrument/core/RegularFile.h"
#include "instrument/core/SettingsFile.h"

using namespace vm;
using Lines = std::vector<std::string>;

// Only a leading // makes a comment. The line with a trailing comment and the http text are left
// out of the replay even so. The empty line is a command and is replayed in its place.
TEST(SettingsFile, CommentRuleAndReplayOrder) {
  const Lines lines{"// 09/12/2026,05:10:00", "*CFG 0 0 0.001 NORM 1 1 1 1",
                    ":SYST:AUT 1 // start on power-up", "", "http://x", ":PULS0:COUN:STAT 0"};
  EXPECT_EQ(ClassifySettingsLine(lines[0]), SettingsLineKind::Comment);
  EXPECT_EQ(ClassifySettingsLine(lines[3]), SettingsLineKind::Command);
  EXPECT_EQ(ReplayCommands(lines),
            (Lines{"*CFG 0 0 0.001 NORM 1 1 1 1", "", ":PULS0:COUN:STAT 0"}));
  // A file of nothing but comments, with or without a space after the slashes, replays nothing.
  EXPECT_TRUE(ReplayCommands({"// a", "//b"}).empty());
}

// Every line ends in CR LF, the last one included; an empty list gives an empty text, not a lone
// line end.
TEST(SettingsFile, WrittenWithCrLfAfterEveryLine) {
  EXPECT_EQ(SettingsFileText({"// a", "*CFG 90 DIS RIS LOW 2.50 DIS"}),
            "// a\r\n*CFG 90 DIS RIS LOW 2.50 DIS\r\n");
  EXPECT_EQ(SettingsFileText({}), "");
}

TEST(SettingsFile, ReadWithAnyLineEnd) {
  // CR LF, LF and a lone CR each end a line. A final terminator adds no empty trailing line, but
  // an empty line between two terminators is kept.
  EXPECT_EQ(SplitSettingsFile("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitSettingsFile("a\r\n"), (Lines{"a"}));
  EXPECT_EQ(SplitSettingsFile("a\r\n\r\nb\r\n"), (Lines{"a", "", "b"}));
  // A lone line end is one empty line, while empty input is no lines at all.
  EXPECT_EQ(SplitSettingsFile("\n"), (Lines{""}));
  EXPECT_TRUE(SplitSettingsFile("").empty());
  // Writing and then splitting gives back the same lines, the empty one included.
  const Lines round{"// x", "", ":SYST:AUT 0"};
  EXPECT_EQ(SplitSettingsFile(SettingsFileText(round)), round);
}

TEST(SettingsFile, ByteOrderMarks) {
  // A leading byte order mark is stripped before splitting.
  EXPECT_EQ(SplitSettingsFile("\xEF\xBB\xBF*RCL 1\r\n"), (Lines{"*RCL 1"}));
  // The explicit length keeps the embedded zero bytes of the UTF-16 text; a plain literal would
  // end at the first zero. The text decodes to the same lines as the narrow form.
  const std::string le("\xFF\xFE*\0R\0C\0L\0 \0" "1\0\r\0\n\0x\0", 20);
  EXPECT_EQ(SplitSettingsFile(le), (Lines{"*RCL 1", "x"}));
  // The big-endian mark is recognised too, and a last line without a terminator is still returned.
  const std::string be("\xFE\xFF\0O\0K", 6);
  EXPECT_EQ(SplitSettingsFile(be), (Lines{"OK"}));
}

TEST(SettingsFile, EncodingKeptOnRewrite) {
  const Lines lines{"// Cal", "*SER 77"};
  // For each encoding, reading back what was encoded reports the same encoding and the same lines,
  // so a rewrite keeps the file's format.
  for (auto enc : {TextEncoding::Ansi, TextEncoding::Utf8Bom, TextEncoding::Utf16LE,
                   TextEncoding::Utf16BE}) {
    const TextFileContent back = ReadTextFile(EncodeTextFile(lines, enc));
    EXPECT_EQ(back.encoding, enc);
    EXPECT_EQ(back.lines, lines);
  }
  // Here the mark is followed by each character, line end included, as two bytes with the low byte
  // first: 2 + 3×2 = 8 bytes.
  EXPECT_EQ(EncodeTextFile({"a"}, TextEncoding::Utf16LE), std::string("\xFF\xFE" "a\0\r\0\n\0", 8));
}

// A restored file can come from anyone: it never does what the access code
// guards, nor sends bytes the command language has no use for. Everything a
// saved file holds goes out as before.
TEST(SettingsFile, RestoreRefusesGuardedAndUnsafeLines) {
  // This is a file as the program saves it. None of its 14 lines is refused, and 11 are replayed:
  // the 3 comment lines are dropped and the empty line is kept.
  const Lines saved{"// 09/12/2026,05:10:00",
                    "// Velmora Model 5208  SW Version: 0.0.4.0 ComPort: 1 Baud: 115200",
                    "*CFG 0 0 0.001 NORM 1 1 1 1",
                    "*CFG 90 DIS RIS LOW 2.50 DIS",
                    ":SYST:AUT 1",
                    ":PULS0:ICL INT",
                    ":PULS0:OCL T0",
                    ":PULS0:COUN:STAT 0",
                    ":PULS0:COUN:SOUR CHA",
                    "*CFG 1 1 0.001 0.0005 ADJ 1 1 1 0 ADJ NORM 5 3 DIS DIS DIS HIGH T0",
                    "// 12:00 \xE5\x8D\x88\xE5\x90\x8E",  // a date in the user's own format
                    "",
                    ":PULS2:DEL 0.00000002500",
                    "*RCL 1"};
  EXPECT_TRUE(RefusedSettingsLines(saved).empty());
  EXPECT_EQ(ReplayCommands(saved).size(), 11u);
  // No refused lines give an empty message.
  EXPECT_EQ(SkippedSettingsMessage({}), "");

  // Each of these is refused: guarded commands in any letter case, a second command after a
  // semicolon, leading blanks, and an embedded NUL, tab, escape or non-ASCII byte. So is a line of
  // 4097 characters.
  const Lines hostile{":SYST:SEC 73952", "*SER 4242", "*BAD 5204", ":PULS1:CAL:DEL 200", "*SAVC",
                      "*SAVC 0", ":PULS0:CAL:EXT:GAIN 3", "*ser 1", ":syst:security 73952",
                      ":PULS1:DEL 0.1;*SAVC", ":PULS1:DEL 1;CAL:DEL 5", "  *BAD 3208",
                      std::string("*RCL 1\0", 7), "*RCL\t1", ":PULS1:DEL 1\x1B[2J", "*RCL \xC3\xA9",
                      std::string(4097, 'A')};
  for (const std::string& l : hostile) EXPECT_EQ(ClassifySettingsLine(l), SettingsLineKind::Refused) << l;
  EXPECT_TRUE(ReplayCommands(hostile).empty());
  // The length limit is inclusive, so 4096 characters still pass.
  EXPECT_EQ(ClassifySettingsLine(std::string(4096, 'A')), SettingsLineKind::Command);
  // *SAV is not the guarded *SAVC, so it stays a command.
  EXPECT_EQ(ClassifySettingsLine("*SAV 3"), SettingsLineKind::Command);

  // The message lists 20 lines by number, then how many more.
  Lines file{"// x"};
  // The file holds one comment and then *SER 0 to *SER 22; all 23 of these are refused.
  for (int i = 0; i < 23; ++i) file.push_back("*SER " + std::to_string(i));
  // The message must show the escape byte written out as text, not sent raw.
  file[2] = "*SER \x1B[2J";
  const std::string msg = SkippedSettingsMessage(RefusedSettingsLines(file));
  EXPECT_NE(msg.find("Line 2: *SER 0\nLine 3: *SER \\x1B[2J\n"), std::string::npos) << msg;
  EXPECT_NE(msg.find("Line 21: *SER 19\nand 3 more\n"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("Line 22"), std::string::npos);

  // A line holding a line break would come back as two lines.
  EXPECT_EQ(SettingsFileText({":PULS0:COUN:SOUR T0\r*SER 4242", ":SYST:AUT 1"}), ":SYST:AUT 1\r\n");
}

// Only a regular file of at most 1 MiB is read; a FIFO must not block.
TEST(SettingsFile, OnlySmallRegularFilesAreRead) {
  // mkdtemp rewrites the X's in place, so the buffer must be writable; afterwards it holds the
  // directory's path.
  char dir[] = "/tmp/vm_regular_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base(dir);
  const std::string fifo = base + "/fifo", small = base + "/small.txt", big = base + "/big.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(small, std::ios::binary) << "*RCL 1\r\n";
  // The big file is one byte over kMaxReplayFileBytes, enough to trip the size refusal.
  std::ofstream(big, std::ios::binary) << std::string(kMaxReplayFileBytes + 1, 'x');

  const FileRead ok = ReadRegularFile(small);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.bytes, "*RCL 1\r\n");
  const FileRead f = ReadRegularFile(fifo);
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error, "it is not a regular file");
  // /dev/zero is a character device, so it gets the same refusal as the FIFO; reading it would
  // never end.
  EXPECT_EQ(ReadRegularFile("/dev/zero").error, "it is not a regular file");
  EXPECT_EQ(ReadRegularFile(big).error, "it is larger than 1 MiB");
  // A missing path fails as well; its message is not pinned.
  EXPECT_FALSE(ReadRegularFile(base + "/missing").ok);
  for (const std::string& p : {fifo, small, big}) std::remove(p.c_str());
  rmdir(dir);
}
