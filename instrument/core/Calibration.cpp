/*
 * Builds and checks the service window's calibration data: the order of the readback queries, the
 * lines a readback records, and the checks a calibration file goes through before it is loaded.
 * ClassifyCalFileLine decides which lines of a file may be sent, and CalFileChannelCount picks the
 * channel count those lines are checked against. CompareCalFile walks the same readback steps to
 * list what a load would change, and uses CalLine so that held values and file values are compared
 * the way the readback prints them. The remaining helpers serve the edit handlers: half-even
 * rounding, the width dragged along by a delay change, the serial-number check and the model list.
 */
#include "instrument/core/Calibration.h"

#include <cmath>

#include "base/core/Numbers.h"
#include "base/core/Printable.h"
#include "instrument/core/CommandSet.h"

namespace vm {

// Four system queries come first, then four per channel, so a channelCount of 2 gives 4 + 2×4 = 12
// steps. Each header also serves as the command that sets the value again, which is how CalLine
// and the file checks reuse it.
std::vector<CalStep> CalReadbackSteps(int channelCount) {
  std::vector<CalStep> steps = {
      {CalItem::Serial, 0, kSerialQuery},
      {CalItem::Badge, 0, kModelQuery},
      {CalItem::ExtGain, 0, kCalExtGainQuery},
      {CalItem::ExtOffset, 0, kCalExtOffsetQuery},
  };
  // Channels above 8 are never queried, because TCalibration only holds indexes 1..8.
  for (int n = 1; n <= channelCount && n <= 8; ++n) {
    steps.push_back({CalItem::Width, n, CalWidthQuery(n)});
    steps.push_back({CalItem::Delay, n, CalDelayQuery(n)});
    steps.push_back({CalItem::Gain, n, CalGainQuery(n)});
    steps.push_back({CalItem::Offset, n, CalOffsetQuery(n)});
  }
  return steps;
}

// Serial, badge, width and delay print as whole numbers, and gains and offsets print in FormatG's
// form.
std::string CalLine(const CalStep &step, double value) {
  switch (step.item) {
    case CalItem::Serial:
    case CalItem::Badge:
    case CalItem::Width:
    case CalItem::Delay:
      return step.header + " " + FormatI(value);
    case CalItem::ExtGain:
    case CalItem::ExtOffset:
    case CalItem::Gain:
    case CalItem::Offset:
      return step.header + " " + FormatG(value);
  }
  return {};
}

std::vector<std::string> CalHeaderLines(std::string_view date, std::string_view time,
                                        std::string_view caption, int32_t serialBefore,
                                        std::string_view firmware, std::string_view fpga) {
  return {
      "// " + std::string(date) + "," + std::string(time),
      // The caption and versions come from the instrument's replies: escaped,
      // so a stray CR or escape sequence can neither split a comment into a
      // line of its own nor reach the terminal of whoever reads the file.
      "// " + Printable(caption),
      "// Serial Number: " + std::to_string(serialBefore),
      "// Firmware Version: " + Printable(firmware),
      "// FPGA Version: " + Printable(fpga),
  };
}

namespace {

// Uses the serial-number rule: an optional sign followed by decimal digits only.
bool PlainInteger(std::string_view t) { return ParseSerialNumber(t).has_value(); }

// Decimal with an optional sign, fraction and exponent (FormatG writes
// "1.5E-6" for small values); never "nan", "inf", hexadecimal or an
// overflow such as "1e999".
bool PlainReal(std::string_view t) {
  // The character filter runs before ParseDouble, so words such as "nan" and hexadecimal text
  // never reach it. For example, "1.5E-6" passes the filter and "0x10" fails at the x.
  if (t.empty() || t.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return false;
  const auto v = ParseDouble(t);
  return v && std::isfinite(*v);
}

}  // namespace

CalFileLineKind ClassifyCalFileLine(std::string_view line, int channelCount) {
  // A "//" anywhere on the line makes the whole line a comment, even when it follows a command. An
  // empty line is classed as Command, so it is not refused.
  if (line.find("//") != std::string_view::npos) return CalFileLineKind::Comment;
  if (line.empty()) return CalFileLineKind::Command;
  const size_t blank = line.find(' ');
  // The header ends at the first blank and the argument is everything after it. With two blanks
  // the argument starts with a blank and fails its number check.
  if (blank == std::string_view::npos) return CalFileLineKind::Refused;
  const std::string_view header = line.substr(0, blank), arg = line.substr(blank + 1);
  bool ok = false;
  if (header == kSerialQuery) {
    ok = PlainInteger(arg);
  } else if (header == kModelQuery) {
    // Only the offered model numbers pass, and they must match as exact text.
    ok = ItemForModel(arg) >= 0;
  } else if (header == kCalExtGainQuery || header == kCalExtOffsetQuery) {
    ok = PlainReal(arg);
  } else {
    // Per-channel headers are tried only for the channels the count allows. A channel-5 header is
    // therefore refused when the count is 4.
    for (int n = 1; n <= channelCount && n <= kMaxChannels && !ok; ++n) {
      if (header == CalWidthQuery(n) || header == CalDelayQuery(n)) ok = PlainInteger(arg);
      else if (header == CalGainQuery(n) || header == CalOffsetQuery(n)) ok = PlainReal(arg);
    }
  }
  return ok ? CalFileLineKind::Command : CalFileLineKind::Refused;
}

// The loop does not stop at the first match, so the last "*BAD" that names an offered model
// decides. An unknown model gives item -1, ModelForItem returns nullopt, and the count stays as it
// was.
int CalFileChannelCount(const std::vector<std::string> &lines, int current) {
  const std::string prefix = std::string(kModelQuery) + " ";
  for (const std::string &l : lines)
    if (l.rfind(prefix, 0) == 0)
      if (const auto m = ModelForItem(ItemForModel(std::string_view(l).substr(prefix.size()))))
        current = m->channelCount;
  return current;
}

namespace {

std::string ConstantName(const CalStep &step) {
  const std::string ch = "Ch " + std::to_string(step.channel);
  switch (step.item) {
    case CalItem::Serial: return "Serial number";
    case CalItem::Badge: return "Model";
    case CalItem::ExtGain: return "Trigger gain calibration";
    case CalItem::ExtOffset: return "Trigger offset calibration";
    case CalItem::Width: return ch + " width calibration";
    case CalItem::Delay: return ch + " delay calibration";
    case CalItem::Gain: return ch + " gain calibration";
    case CalItem::Offset: return ch + " offset calibration";
  }
  return {};
}

double HeldValue(const CalStep &step, const CalHeld &h) {
  const TChannelCal &c = h.cal.Channel[size_t(step.channel)];
  switch (step.item) {
    case CalItem::Serial: return h.serial;
    case CalItem::Badge: return h.badge;
    case CalItem::ExtGain: return h.extGain;
    case CalItem::ExtOffset: return h.extOffset;
    case CalItem::Width: return c.WidthCal;
    case CalItem::Delay: return c.DelayCal;
    case CalItem::Gain: return c.AmpGainCal;
    case CalItem::Offset: return c.AmpOffCal;
  }
  return 0;
}

}  // namespace

std::vector<CalChange> CompareCalFile(const std::vector<std::string> &lines, int channels,
                                      const CalHeld &now) {
  // Uses the same steps as a readback, so each accepted line maps to one held constant.
  const std::vector<CalStep> steps = CalReadbackSteps(channels);
  std::vector<std::optional<CalChange>> byStep(steps.size());
  std::vector<size_t> order;  // steps in the order the file first sets them
  std::vector<bool> seen(steps.size());
  for (const std::string &line : lines) {
    // Comment lines, refused lines and empty lines are skipped, so only lines a load would send
    // are compared.
    if (line.empty() || ClassifyCalFileLine(line, channels) != CalFileLineKind::Command) continue;
    const size_t blank = line.find(' ');
    const std::string header = line.substr(0, blank), arg = line.substr(blank + 1);
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].header != header) continue;
      const double held = HeldValue(steps[i], now);
      const double fromFile = ParseDouble(arg).value_or(0);
      const std::string heldLine = CalLine(steps[i], held);
      // The order records only the first appearance, so a step set twice is listed once, at its
      // first position.
      if (!seen[i]) order.push_back(i);
      seen[i] = true;
      // Equal numbers, or equal printed lines, count as no change. A later matching line clears an
      // earlier difference, so the last line wins.
      if (held == fromFile || heldLine == CalLine(steps[i], fromFile))
        byStep[i].reset();
      else
        byStep[i] = CalChange{ConstantName(steps[i]), heldLine.substr(header.size() + 1), arg};
      // Each header belongs to only one step, so the search ends at the first match.
      break;
    }
  }
  std::vector<CalChange> out;
  for (size_t i : order)
    if (byStep[i]) out.push_back(*byStep[i]);
  return out;
}

// Ties go to the even neighbour. For example, 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is
// -3 and fmod gives -1, so the result is -2. NaN and infinities give 0.
double RoundHalfEven(double v) {
  if (!std::isfinite(v)) return 0;
  const double f = std::floor(v);
  const double diff = v - f;
  if (diff < 0.5) return f;
  if (diff > 0.5) return f + 1;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

int32_t WidthAfterDelayChange(int32_t width, int32_t oldDelay, int32_t newDelay, double widthMin,
                              double widthMax) {
  // The sum is computed in 64 bits, so a delay jump near the 32-bit limits cannot overflow. For
  // example, width 100 with delay moved from 40 to 55 gives 115.
  const int64_t moved = int64_t(width) + (int64_t(newDelay) - int64_t(oldDelay));
  // The comparison uses the raw limits, but the clamp returns them rounded to whole numbers. With
  // a widthMax of 110.4, a moved width of 115 becomes 110.
  const double hi = RoundHalfEven(widthMax), lo = RoundHalfEven(widthMin);
  if (double(moved) > widthMax) return int32_t(hi);
  if (double(moved) < widthMin) return int32_t(lo);
  return int32_t(moved);
}

std::optional<int32_t> ParseSerialNumber(std::string_view text) {
  // Decimal digits after an optional sign, nothing else: the general integer
  // reader would also take "$1F" after the sign, and the instrument would
  // get a number the user never typed.
  const std::string_view digits = !text.empty() && (text.front() == '-' || text.front() == '+')
                                      ? text.substr(1)
                                      : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  // Once its form is known, the original text, sign included, is converted by ParseInt32.
  return ParseInt32(text);
}

std::optional<ModelChoice> ModelForItem(int item) {
  // The entries are in the order of the channels/model list, and each pairs a channel count with
  // its badge number.
  static constexpr ModelChoice kChoices[kModelItems] = {{4, 5204}, {4, 3204}, {8, 5208}, {8, 3208}};
  if (item < 0 || item >= kModelItems) return std::nullopt;
  return kChoices[item];
}

int ItemForModel(std::string_view model) {
  for (int i = 0; i < kModelItems; ++i)
    if (model == std::to_string(ModelForItem(i)->badge)) return i;
  return -1;
}

std::string InitializingChannelCals(int n) { return "Initializing Ch " + std::to_string(n) + " Cals"; }

}  // namespace vm
