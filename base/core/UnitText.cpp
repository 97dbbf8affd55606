/*
 * Turns numbers into display text. TimeInUnits steps from s down to ns and keeps the first unit
 * with a nonzero integer part. ValueText limits decimals to 15 significant digits and drops
 * trailing zeros.
 */
#include "base/core/UnitText.h"

#include <algorithm>
#include <cmath>

#include "base/core/Numbers.h"

namespace vm {

namespace {

struct Unit {
  const char* symbol;
  int exponent;
};
constexpr Unit kTimeUnits[] = {{"s", 0}, {"ms", -3}, {"\xC2\xB5s", -6}, {"ns", -9}};

// Digits after the point that keep `v` within 15 significant digits.
int Decimals(double v, int wanted) {
  const double magnitude = std::fabs(v);
  // Magnitudes below 1, NaN and infinities keep the wanted digits. For 5000.1 the integer part has
  // 4 digits, so at most 11 decimals are allowed.
  if (!(magnitude >= 1) || !std::isfinite(magnitude)) return wanted;
  return std::clamp(15 - (int(std::floor(std::log10(magnitude))) + 1), 0, wanted);
}

}  // namespace

std::string TimeInUnits(double seconds, const std::function<int(int exponent)>& decimals) {
  for (const Unit& u : kTimeUnits) {
    const std::string digits =
        FormatFixed(seconds * std::pow(10.0, -u.exponent), decimals(u.exponent));
    const std::string magnitude = digits[0] == '-' ? digits.substr(1) : digits;
    // "0.25" in ms fails because its first nonzero digit comes after the point, while "250" in µs
    // passes; ns takes whatever is left.
    if (u.exponent == -9 || magnitude.find_first_not_of("0.") < magnitude.find('.') ||
        (magnitude.find('.') == std::string::npos && magnitude != "0"))
      return digits + " " + u.symbol;
  }
  return "";
}

std::string WithoutTrailingZeros(std::string_view text) {
  const size_t blank = std::min(text.find(' '), text.size());
  std::string number(text.substr(0, blank));
  if (number.find('.') != std::string::npos) {
    // Only numbers with a point lose zeros, so "500" stays 500.
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.') number.pop_back();
  }
  if (number == "-0") number = "0";
  return number + std::string(text.substr(blank));
}

std::string ValueText(double value, std::string_view unit, int decimals) {
  decimals = std::max(0, decimals);
  if (unit == "s") {
    // Nothing is no smaller unit's business.
    if (FormatFixed(value, decimals).find_first_not_of("-0.") == std::string::npos) return "0 s";
    return WithoutTrailingZeros(TimeInUnits(value, [&](int e) {
      // Decimals in unit 10^e are the base decimals plus e: eleven in s give 5 in µs and 2 in ns.
      return Decimals(value * std::pow(10.0, -e), std::max(0, decimals + e));
    }));
  }
  std::string t = WithoutTrailingZeros(FormatFixed(value, Decimals(value, decimals)));
  if (!unit.empty()) t += " " + std::string(unit);
  return t;
}

}  // namespace vm
