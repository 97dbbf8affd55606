#pragma once
// Values with their units, as every text of the program shows them: times in
// engineering units (ns, µs, ms, s), volts and counts plainly, always with
// "." and never in exponent form, whatever the locale says. What files and
// the wire carry keeps its own formats (CommandSet.h, the settings file).
#include <functional>
#include <string>
#include <string_view>

namespace vm {

// A time in the first of s, ms, µs, ns (largest first) in which it prints at
// least 1, ns for anything smaller, with `decimals(exponent)` digits after
// the point in that unit (exponent 0, -3, -6, -9). So 999.9999 ns printed
// with three decimals reads "1.000 µs", not "1000.000 ns".
std::string TimeInUnits(double seconds, const std::function<int(int exponent)>& decimals);

// `text` ("1.500 µs", "2.50") with the trailing zeros of its number dropped
// ("1.5 µs", "2.5"); "-0" becomes "0".
std::string WithoutTrailingZeros(std::string_view text);

// A setting's value for messages, tables and file headers: at most
// `decimals` digits after the point in the base unit (the digits its control
// shows), trailing zeros dropped, and never more than 15 significant digits,
// so a sum's binary rounding does not show ("5000.1 s", not
// "5000.099999999999 s"). Seconds in engineering units ("500 µs", "0.25 ns",
// "1.00000000025 s"), other units plain ("2.5 V"); no unit: a bare number ("3").
std::string ValueText(double value, std::string_view unit, int decimals);

}  // namespace vm
