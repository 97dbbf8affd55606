#pragma once
// How each channel setting travels: the command that gives it a value and
// what an edit of its control stores in the cache, both by the setting's
// format (instrument/core/ChannelSettings.h). The reply's field is read in
// ParseChannelBlock (instrument/core/Readback.h).
#include <string>
#include <string_view>
#include <type_traits>

#include "instrument/core/ChannelSettings.h"

namespace vm {

// ":PULS<n><header> <value>" for the value as the cache holds it (seconds,
// volts, count, mask, item index, code or channel number), e.g.
// ChannelCommand(2, ChannelSetting::Delay, 1.5) -> ":PULS2:DEL 1.50000000000".
// A list item without a word sends the header and the blank alone.
std::string ChannelCommand(int n, ChannelSetting s, double value);
// Control mode and phase sync by the list's caption ("" when it has no word).
std::string ChannelCaptionCommand(int n, ChannelSetting s, std::string_view caption);

template <ChannelSetting S, class V>
std::string ChannelCommand(int n, const V& value) {
  if constexpr (std::is_convertible_v<const V&, std::string_view>)
    return ChannelCaptionCommand(n, S, value);
  else
    return ChannelCommand(n, S, double(value));
}

// A plain edit's value as the cache holds it: the control's value (spin
// value, item index or check mark) with a count rounded and a check mark
// as 1 or 0.
double ChannelEditValue(ChannelSetting s, double input);

}  // namespace vm
