/*
 * Replays a settings file onto a copy of the cached settings and compares the result with the
 * caches. Blank lines are skipped, and comment lines feed only the note. "*CFG <block>" records go
 * to their block's parser, other lines to InterpretSetLine, and lines for a larger model are set
 * aside. The remaining lines are listed as unmapped. The other functions write and read "// Note:
 * " lines and tell binary bytes from text.
 */
#include "main/core/SettingsCompare.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "instrument/core/ChannelWire.h"
#include "instrument/core/CommandSet.h"
#include "instrument/core/Readback.h"
#include "instrument/core/SettingChanges.h"
#include "instrument/core/SettingsFile.h"

namespace vm {

namespace {

// "Line <n>: <text>", shown the way refused lines are (bytes escaped, cut).
std::string Listed(int number, std::string_view text) {
  std::string t = RefusedLinesText({{number, std::string(text)}});
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

// The channel a ":PULS<n>..." line addresses, 0 when it addresses none.
int PulseChannel(std::string_view line) {
  constexpr std::string_view kPulse = ":PULS";
  // ":PULS3:DEL ..." gives 3; ":PULS0..." and ":PULS" without a digit after it give 0.
  if (line.substr(0, kPulse.size()) != kPulse || line.size() <= kPulse.size()) return 0;
  const char d = line[kPulse.size()];
  return d >= '1' && d <= '9' ? d - '0' : 0;
}

}  // namespace

SettingsComparison CompareSettingsFile(const std::vector<std::string>& lines,
                                       const ScriptContext& c, bool running) {
  SettingsComparison out;
  const SettingsSnapshot now{c.system, c.channels, running};
  SettingsSnapshot file = now;
  const ScriptContext fileContext{file.system, file.channels, c.limits, c.channelCount,
                                  c.adjustableOutputs};
  std::vector<std::string> note;
  const auto otherModel = [&](std::string why) {
    if (std::find(out.otherModel.begin(), out.otherModel.end(), why) == out.otherModel.end())
      out.otherModel.push_back(std::move(why));
  };
  const std::string moreChannels = "The file sets channels this " + std::to_string(c.channelCount) +
                                   "-channel unit does not have.";
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string_view line = lines[k];
    const int number = int(k) + 1;
    // Comment lines are never counted as mapped or unmapped; those with the note prefix are kept
    // for the note.
    if (ClassifySettingsLine(line) == SettingsLineKind::Comment) {
      if (line.substr(0, kNotePrefix.size()) == kNotePrefix)
        note.emplace_back(line.substr(kNotePrefix.size()));
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    bool mapped = false;
    constexpr std::string_view kRecord = "*CFG ";
    if (line.substr(0, kRecord.size()) == kRecord) {
      const std::string_view rest = line.substr(kRecord.size());
      const size_t blank = rest.find(' ');
      const std::string block(rest.substr(0, blank));
      const std::string_view reply = blank == std::string_view::npos ? "" : rest.substr(blank + 1);
      // Block 0 goes to the system parser, 90 to ParseTrigGateBlock, and 1 to 8 to the channel
      // parser; any other block number leaves the line unmapped.
      if (block == "0") {
        const SystemReadback r = ParseSystemBlock(reply, file.system);
        // Fields that decode are applied even when the record as a whole is not ok, but the line
        // then counts as unmapped.
        if (r.decoded > 0) {
          file.system = r.values;
          if (r.running) file.running = *r.running;
          mapped = r.ok();
        }
      } else if (block == "90") {
        const TrigGateReadback r = ParseTrigGateBlock(reply, file.system);
        if (r.decoded > 0) file.system = r.values;
        mapped = r.decoded > 0 && r.ok();
      } else if (block.size() == 1 && block[0] >= '1' && block[0] <= '8') {
        const int n = block[0] - '0';
        // A channel beyond this unit's count is neither mapped nor unmapped, and its reason is
        // listed once however many lines give it.
        if (n > c.channelCount) {
          otherModel(moreChannels);
          continue;
        }
        const ChannelReadback r =
            ParseChannelBlock(reply, file.channels[size_t(n)], c.adjustableOutputs);
        if (r.decoded > 0) file.channels[size_t(n)] = r.values;
        mapped = r.decoded > 0 && r.ok();
      }
    } else if (const auto s = InterpretSetLine(SettingsReplayLine(line), fileContext)) {
      ApplyScriptSetting(*s, file.system, file.channels, file.running);
      mapped = true;
    } else if (PulseChannel(line) > c.channelCount) {
      otherModel(moreChannels);
      continue;
    } else if (!HasClockGroups(c.channelCount) &&
               (line.substr(0, 11) == ":PULS0:ICL " || line.substr(0, 11) == ":PULS0:OCL ")) {
      otherModel("The file sets clock inputs and outputs, which this " +
                 std::to_string(c.channelCount) + "-channel unit does not have.");
      continue;
    }
    if (mapped)
      ++out.mappedLines;
    else
      out.unmapped.push_back(Listed(number, line));
  }
  // Only the end state is compared, so a setting the file changes and later sets back shows no
  // change.
  for (SnapshotChange& d : CompareSnapshots(now, file, c.channelCount))
    out.changes.push_back({std::move(d.name), std::move(d.before), std::move(d.after)});
  for (const std::string& l : note) out.note += (out.note.empty() ? "" : "\n") + l;
  return out;
}

// A UTF-16 encoding that ReadTextFile reports means text. Otherwise any byte below 0x20 except CR,
// LF, tab and form feed means binary; bytes from 0x20 up pass.
bool LooksBinary(std::string_view bytes) {
  // UTF-16 text has NULs in every other byte; its mark says so.
  if (ReadTextFile(bytes).encoding == TextEncoding::Utf16LE ||
      ReadTextFile(bytes.substr(0, 2)).encoding == TextEncoding::Utf16BE)
    return false;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 && b != '\r' && b != '\n' && b != '\t' && b != '\f') return true;
  }
  return false;
}

// Printable bytes are kept, tabs become blanks and other control bytes are dropped, CR among them.
// "a\n\nb" gives "// Note: a", "// Note: " and "// Note: b".
std::vector<std::string> NoteLines(std::string_view note) {
  std::vector<std::string> out;
  std::string line;
  const auto flush = [&] {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    out.push_back(std::string(kNotePrefix) + line);
    line.clear();
  };
  for (const char ch : note) {
    if (ch == '\n') flush();
    else if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) line += ch;
    else if (ch == '\t') line += ' ';
  }
  flush();
  // An empty note makes one blank line above that is removed here, so it yields no lines.
  const auto blank = [](const std::string& l) { return l.size() == kNotePrefix.size(); };
  while (!out.empty() && blank(out.back())) out.pop_back();
  while (!out.empty() && blank(out.front())) out.erase(out.begin());
  return out;
}

std::vector<std::string> WithNote(std::vector<std::string> lines, std::string_view note) {
  size_t at = 0;
  while (at < lines.size() && at < 5 && lines[at].substr(0, 2) == "//") ++at;
  const std::vector<std::string> add = NoteLines(note);
  lines.insert(lines.begin() + std::ptrdiff_t(at), add.begin(), add.end());
  return lines;
}

// Every prefixed line counts wherever it stands, so notes in several places are joined in file
// order.
std::string NoteOf(const std::vector<std::string>& lines) {
  std::string note;
  for (const std::string& l : lines)
    if (std::string_view(l).substr(0, kNotePrefix.size()) == kNotePrefix)
      note += (note.empty() ? "" : "\n") + l.substr(kNotePrefix.size());
  return note;
}

}  // namespace vm
