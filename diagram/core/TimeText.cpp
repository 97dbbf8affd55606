/*
 * Converts between seconds and readable time text. Formatting goes through TimeInUnits, with a
 * decimal count chosen per unit; parsing accepts a number with an optional unit suffix and returns
 * seconds.
 */
#include "diagram/core/TimeText.h"

#include <algorithm>
#include <cmath>

#include "base/core/Numbers.h"
#include "base/core/UnitText.h"
#include "controls/core/SpinModel.h"

namespace vm {

std::string FormatTimeDigits(double seconds, int decimalsInSeconds) {
  // The callback adds TimeInUnits' exponent to the decimal count, never going below zero.
  return TimeInUnits(seconds, [&](int e) { return std::max(0, decimalsInSeconds + e); });
}

std::string FormatTimeShort(double seconds) {
  return WithoutTrailingZeros(TimeInUnits(seconds, [](int) { return 3; }));
}

std::optional<double> ParseTimeText(std::string_view text) {
  std::string t;
  for (char c : text)
    if (c != ' ' && c != ',') t += c;
  // The unit starts at the first character that is not a digit, sign or point: "250us" splits into
  // "250" and "us", giving 250 / 1e6 = 2.5e-4 s.
  const size_t unitAt = t.find_first_not_of("-.0123456789");
  const std::string unit = unitAt == std::string::npos ? "" : t.substr(unitAt);
  const std::string number = t.substr(0, unitAt);
  // Dividing by the exact power of ten keeps "100 ns" the double nearest
  // 1e-7, which multiplying by 1e-9 does not.
  double per = 0;
  if (unit.empty() || unit == "s") per = 1;
  else if (unit == "ms") per = 1e3;
  else if (unit == "us" || unit == "\xC2\xB5s") per = 1e6;
  else if (unit == "ns") per = 1e9;
  else if (unit == "ps") per = 1e12;
  // An unknown unit, no digits, or a lone minus yields nullopt.
  if (per == 0 || number.empty() || number == "-") return std::nullopt;
  const std::optional<double> v = SpinModel::StrToFloatBase(ToU16(number), 10);
  if (!v) return std::nullopt;
  return *v / per;
}

}  // namespace vm
