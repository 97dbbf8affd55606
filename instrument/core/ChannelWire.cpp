/*
 * Turns channel settings into ":PULS<n>" command lines using each setting's descriptor. Header
 * builds the prefix, ValueText formats the value according to the descriptor's format, and
 * ChannelEditValue normalises an edit's value before it is sent.
 */
#include "instrument/core/ChannelWire.h"

namespace vm {

namespace {

// An index outside the list gives an empty word instead of reading past the end.
std::string WordOf(std::span<const char* const> words, int32_t item) {
  return item >= 0 && size_t(item) < words.size() ? std::string(words[size_t(item)]) : std::string();
}

// The value's text as its command carries it.
std::string ValueText(const ChannelDescriptor& d, double value) {
  // Integer formats use the value truncated toward zero, so 3.9 is sent as 3.
  const auto whole = int32_t(value);
  switch (d.format) {
    case ChannelFormat::OnOff: return whole ? "1" : "0";
    case ChannelFormat::Seconds: return FormatF11(value);
    case ChannelFormat::Volts: return FormatF2(value);
    case ChannelFormat::Count: return FormatI(whole);
    case ChannelFormat::Mask: return std::to_string(whole);
    case ChannelFormat::Word:
    case ChannelFormat::OutputMode: return WordOf(d.words, whole);
    case ChannelFormat::ControlMode:
    case ChannelFormat::PhaseSync:
      // A code is always one of the words; anything else is shown as it is.
      return whole >= 0 && size_t(whole) < d.words.size() ? WordOf(d.words, whole)
                                                          : std::to_string(whole);
    case ChannelFormat::SyncName: return GetChCmdName(whole);
  }
  return {};
}

std::string Header(int n, const ChannelDescriptor& d) {
  return ":PULS" + std::to_string(n) + d.header + " ";
}

}  // namespace

std::string ChannelCommand(int n, ChannelSetting s, double value) {
  const ChannelDescriptor& d = Descriptor(s);
  return Header(n, d) + ValueText(d, value);
}

std::string ChannelCaptionCommand(int n, ChannelSetting s, std::string_view caption) {
  const ChannelDescriptor& d = Descriptor(s);
  std::string word;
  // A caption that is not in the list leaves the word empty, so only the header and its blank are
  // returned.
  for (size_t i = 0; i < d.captions.size() && i < d.words.size(); ++i)
    if (caption == d.captions[i]) {
      word = d.words[i];
      break;
    }
  return Header(n, d) + word;
}

double ChannelEditValue(ChannelSetting s, double input) {
  switch (Descriptor(s).format) {
    // Any nonzero input becomes 1, and counts are rounded to a whole number instead of being
    // truncated as ValueText would do.
    case ChannelFormat::OnOff: return input != 0 ? 1 : 0;
    case ChannelFormat::Count: return RoundToInt32(input);
    default: return input;
  }
}

}  // namespace vm
