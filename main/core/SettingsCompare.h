#pragma once
// What a settings file would change: each of its lines is mapped to the
// settings it sets (a "*CFG <block>" record to every field of the block, a
// set line through InterpretSetLine) and compared with what the caches hold.
// Values are compared as numbers, so "1e-6" and "0.000001000000" are equal.
// Also the note a file was saved with ("// Note: " comment lines).
#include <string>
#include <string_view>
#include <vector>

#include "instrument/core/ScriptSettings.h"

namespace vm {

struct SettingChange {
  std::string setting;  // in the panel's words: "Ch B delay", "T0 period"
  std::string now;      // as the instrument holds it
  std::string fromFile;
};

struct SettingsComparison {
  std::vector<SettingChange> changes;  // only settings that differ
  std::vector<std::string> unmapped;   // "Line <n>: <text>" of lines that set nothing we know
  std::vector<std::string> otherModel; // why the file is for another model; empty when it is not
  std::string note;                    // the file's note, lines joined with "\n"
  int mappedLines = 0;                 // lines that map to settings (changed or not)
  // No line of the file is a setting of ours: another program's text.
  bool NotASettingsFile() const { return mappedLines == 0 && otherModel.empty(); }
};

SettingsComparison CompareSettingsFile(const std::vector<std::string>& lines,
                                       const ScriptContext& now, bool running);

// Bytes no text file of ours holds (NUL, most control bytes): a binary file.
bool LooksBinary(std::string_view bytes);

// The note's comment lines: one "// Note: <line>" per line of `note` (control
// bytes dropped, blank lines at the ends left out); none for an empty note.
std::vector<std::string> NoteLines(std::string_view note);
inline constexpr std::string_view kNotePrefix = "// Note: ";

// `lines` with the note's lines after the leading comment lines (the date and
// identity, at most five), where earlier readers skip them as comments.
std::vector<std::string> WithNote(std::vector<std::string> lines, std::string_view note);

// The note of a file's lines ("" when none).
std::string NoteOf(const std::vector<std::string>& lines);

}  // namespace vm
