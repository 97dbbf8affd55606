// Fuzz entry for the rules that decide which lines of a settings file and of
// a calibration file are sent to the instrument. Arbitrary bytes are read as
// a file; checked for every line:
//  - a settings line that goes out is printable ASCII, at most
//    kMaxReplayLineBytes, and no ";"-part of it has a service, identity or
//    calibration header in any letter case;
//  - a calibration line that goes out is empty or one known header, one
//    blank and a plain finite number (a 32-bit one where it is an integer),
//    and one allowed for four channels is allowed for eight;
//  - the list of refused lines is printable apart from its line ends, and
//    names at most kListedRefusals lines;
//  - writing the lines of a plain file and reading them again gives the
//    same lines.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/core/SettingsFile.h"
#include "instrument/core/Calibration.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char &c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return u;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

void CheckSettingsCommand(const std::string &line) {
  Check(line.size() <= vm::kMaxReplayLineBytes);
  for (char c : line) Check(c >= 0x20 && c < 0x7F);
  const std::string u = Upper(line);
  size_t at = 0;
  while (at <= u.size()) {
    size_t end = u.find(';', at);
    if (end == std::string::npos) end = u.size();
    std::string_view part = std::string_view(u).substr(at, end - at);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    const std::string header(part.substr(0, part.find(' ')));
    for (const char *w : {"*SER", "*BAD", "*SAVC", "CAL", "SEC", ":CAL", ":SEC"})
      Check(!StartsWith(header, w));
    Check(header.find(":CAL") == std::string::npos && header.find(":SEC") == std::string::npos);
    at = end + 1;
  }
}

bool Number(std::string_view arg, bool integer) {
  if (arg.empty() || arg.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return false;
  const std::string s(arg);
  char *end = nullptr;
  errno = 0;
  if (integer) {
    const long long v = std::strtoll(s.c_str(), &end, 10);
    return *end == 0 && errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
  }
  const double v = std::strtod(s.c_str(), &end);
  return *end == 0 && std::isfinite(v);
}

void CheckCalCommand(const std::string &line, int channels) {
  if (line.empty()) return;
  const size_t blank = line.find(' ');
  Check(blank != std::string::npos);
  const std::string header = line.substr(0, blank), arg = line.substr(blank + 1);
  if (header == "*BAD") {
    Check(arg == "5204" || arg == "3204" || arg == "5208" || arg == "3208");
  } else if (header == "*SER") {
    Check(Number(arg, true));
  } else if (header == ":PULS0:CAL:EXT:GAIN" || header == ":PULS0:CAL:EXT:OFF") {
    Check(Number(arg, false));
  } else {
    Check(header.size() > 7 && StartsWith(header, ":PULS") && header.substr(6, 5) == ":CAL:");
    const int n = header[5] - '0';
    Check(n >= 1 && n <= channels);
    const std::string what = header.substr(11);
    Check(what == "WID" || what == "DEL" || what == "GAIN" || what == "OFF");
    Check(Number(arg, what == "WID" || what == "DEL"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const vm::TextFileContent content = vm::ReadTextFile(bytes);
  for (const std::string &line : content.lines) {
    Check(line.find_first_of("\r\n") == std::string::npos);
    const vm::SettingsLineKind s = vm::ClassifySettingsLine(line);
    Check((s == vm::SettingsLineKind::Comment) == (line.find("//") != std::string::npos));
    if (s == vm::SettingsLineKind::Command) CheckSettingsCommand(vm::SettingsReplayLine(line));
    for (int channels : {4, 8}) {
      const vm::CalFileLineKind c = vm::ClassifyCalFileLine(line, channels);
      if (c == vm::CalFileLineKind::Command) CheckCalCommand(line, channels);
      if (channels == 4 && c == vm::CalFileLineKind::Command)
        Check(vm::ClassifyCalFileLine(line, 8) == vm::CalFileLineKind::Command);
    }
  }
  const std::vector<vm::RefusedLine> refused = vm::RefusedSettingsLines(content.lines);
  const std::string listed = vm::RefusedLinesText(refused);
  size_t lineEnds = 0;
  for (char c : listed) {
    Check(c == '\n' || (c >= 0x20 && c < 0x7F));
    lineEnds += c == '\n';
  }
  Check(lineEnds == std::min(refused.size(), vm::kListedRefusals) + (refused.size() > vm::kListedRefusals));
  // (A converted UTF-16 file may begin with a second mark, which a re-read
  // takes as the UTF-8 one: the round trip is about plain files.)
  if (content.encoding == vm::TextEncoding::Ansi)
    Check(vm::SplitSettingsFile(vm::SettingsFileText(content.lines)) == content.lines);
  const int channels = vm::CalFileChannelCount(content.lines, 4);
  Check(channels == 4 || channels == 8);
  return 0;
}
