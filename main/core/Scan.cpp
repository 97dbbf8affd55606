/*
 * Turns a scan plan into checked commands and writes the scan's CSV log. BuildScan computes every
 * value from the start, renders its command with ScanCommand and runs it back through
 * InterpretSetLine. It refuses the whole plan at the first value the control would not send
 * unchanged. ScanLogHeaderLines and ScanLogRecord make the log's text. ScanLog writes that text to
 * a file descriptor one whole line at a time and cuts the file back to its last whole line when a
 * write fails.
 */
#include "main/core/Scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "base/core/Numbers.h"
#include "base/core/Printable.h"
#include "base/core/UnitText.h"
#include "instrument/core/CommandSet.h"
#include "instrument/core/SettingChanges.h"

namespace vm {

namespace {

// Only the system field is set; the target's channel stays 0, which marks a T0 target.
ScanTarget System(SystemSetting s) {
  ScanTarget t;
  t.setting.systemField = s;
  t.name = SettingName(t.setting);
  t.unit = SettingUnit(t.setting);
  return t;
}

ScanTarget Channel(int n, ChannelSetting s) {
  ScanTarget t;
  t.channel = n;
  t.setting.channel = n;
  t.setting.channelField = s;
  t.name = SettingName(t.setting);
  t.unit = SettingUnit(t.setting);
  return t;
}

// Equal but for the rounding of the value's text.
bool SameValue(double a, double b) {
  // The tolerance is relative (1e-9) plus a small absolute floor: 1e-6 and 1.0000000001e-6 differ
  // by 1e-16, which is under 1e-15 + 1e-15, so they count as equal; the floor lets values at or
  // near zero match.
  return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)) + 1e-15;
}

std::string ValueOfCommand(const std::string& command) {
  const size_t blank = command.find(' ');
  return blank == std::string::npos ? std::string() : command.substr(blank + 1);
}

// The most digits a value is ever shown with: where the control's own would
// hide why it is refused (a part of a nanosecond off a 5 ns grid).
constexpr int kAllDigits = 15;

std::string Refused(size_t index, const ScanTarget& t, const std::string& value,
                    const std::string& why) {
  return "Step " + std::to_string(index + 1) + ": " + t.name + " " + value + " " + why +
         " Nothing was sent.";
}

// Why the edit rules refuse `value`: the range or the grid it misses.
std::string RefusedValue(size_t index, const ScanTarget& t, double value,
                         const OperatingLimits& limits) {
  // The causes are tried in order: outside the setting's range, then off its resolution grid, then
  // a general refusal for anything else.
  const std::optional<ValueRange> r = SettingRange(t.setting, limits);
  const auto text = [&](double v) { return ScanValueText(t, v, limits); };
  if (r && (value < r->min || value > r->max))
    return Refused(index, t, text(value),
                   "is outside " + text(r->min) + " \xE2\x80\xA6 " + text(r->max) + ".");
  // The off-grid value is shown with all digits, since the control's own rounding could make it
  // look like a multiple of the resolution.
  if (r && r->resolution > 0 && !CheckResolution(value, r->resolution))
    return Refused(index, t, ValueText(value, t.unit, kAllDigits),
                   "is not a multiple of the " + ValueText(r->resolution, t.unit, kAllDigits) +
                       " resolution.");
  return Refused(index, t, text(value),
                 "is not accepted: it lies outside the values the control takes.");
}

}  // namespace

std::vector<ScanTarget> ScanTargets(int channel) {
  using S = SystemSetting;
  using C = ChannelSetting;
  // Channel 0 or below gives T0's six settings. Any positive channel gives that channel's seven
  // numeric settings, unchecked against the unit's count, which BuildScan checks.
  if (channel <= 0)
    return {System(S::Period),       System(S::BurstCount), System(S::DutyOnCount),
            System(S::DutyOffCount), System(S::CycleCount), System(S::Threshold)};
  return {Channel(channel, C::Delay),       Channel(channel, C::Width),
          Channel(channel, C::Amplitude),   Channel(channel, C::BurstCount),
          Channel(channel, C::DutyOnCount), Channel(channel, C::DutyOffCount),
          Channel(channel, C::WaitCount)};
}

double CurrentValue(const ScanTarget& t, const TSystemParameters& y,
                    const TChannelTable& channels) {
  SettingsSnapshot now;
  now.system = y;
  now.channels = channels;
  return SettingValue(now, t.setting);
}

std::string ScanCommand(const ScanTarget& t, double v) {
  ScriptSetting s = t.setting;
  s.value = v;
  return SettingCommand(s);
}

std::string ScanValueText(const ScanTarget& t, double value, const OperatingLimits& limits) {
  return ValueText(value, t.unit, SettingDecimals(t.setting, limits));
}

ScanBuild BuildScan(const ScanPlan& plan, const ScriptContext& context) {
  ScanBuild b;
  const ScanTarget& t = plan.target;
  const auto text = [&](double v) { return ScanValueText(t, v, context.limits); };
  // Each refusal returns a copy of the build with steps and the return step cleared, so a refused
  // plan never carries a partial list.
  const auto refuse = [&b](std::string why) {
    b.error = std::move(why);
    b.steps.clear();
    b.back.reset();
    return b;
  };
  if (!std::isfinite(plan.start) || !std::isfinite(plan.stop))
    return refuse("The start and stop must be numbers. Nothing was sent.");
  // Channels map to letters from A: channel 3 on a two-channel unit reads "no channel C".
  if (t.channel > context.channelCount)
    return refuse("This unit has no channel " + std::string(1, char('A' + t.channel - 1)) +
                  ". Nothing was sent.");
  if (!std::isfinite(plan.dwell) || plan.dwell <= 0)
    return refuse(
        "The dwell must be longer than 0 s: a dwell of 0 would step on the moment the "
        "instrument has answered, leaving no time at any value to measure. Nothing was "
        "sent.");
  if (plan.dwell > kMaxDwellSeconds)
    return refuse("The dwell may be at most " + ValueText(kMaxDwellSeconds, "", 0) +
                  " s (one day). Nothing was sent.");
  const double span = plan.stop - plan.start;
  double count = 0;  // of values, counted before any is made
  double step = 0;
  if (plan.byPoints) {
    if (plan.points < 1) return refuse("The scan needs at least one point. Nothing was sent.");
    if (plan.points == 1 && span != 0)
      return refuse(
          "One point cannot go from the start to a different stop: choose 2 points or "
          "more. Nothing was sent.");
    count = plan.points;
    step = plan.points > 1 ? span / (plan.points - 1) : 0;
  } else {
    if (!std::isfinite(plan.step)) return refuse("The step must be a number. Nothing was sent.");
    if (plan.step == 0)
      return refuse("A step of 0 would never leave the start value. Nothing was sent.");
    // A step of the opposite sign to the span would never reach the stop. A span of 0 passes with
    // any nonzero step and gives one value.
    if (span * plan.step < 0)
      return refuse(std::string(plan.step < 0 ? "A negative step" : "A positive step") +
                    " moves away from the stop (" + text(plan.stop) + " lies " +
                    (span > 0 ? "above" : "below") + " the start " + text(plan.start) +
                    "). Nothing was sent.");
    // The 1e-9 margin keeps a stop that rounding puts just short of the grid: going from 0 to 0.9
    // by 0.3, 0.9 / 0.3 = 2.9999999999999996 floors to 3 with the margin, giving 4 values, the
    // last being 0.9.
    step = plan.step;
    // A stop within a rounding of the grid is reached.
    count = std::floor(span / step + 1e-9) + 1;
  }
  // Written as a negated comparison so that an infinite count, from a step tiny next to the span,
  // is also refused before its conversion to size_t.
  if (!(count <= kMaxScanPoints))
    return refuse("The scan would have " + ValueText(count, "", 0) + " points; at most " +
                  std::to_string(kMaxScanPoints) +
                  " are allowed. Choose a larger step or fewer points. Nothing was sent.");
  const size_t n = size_t(count);
  b.steps.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // From the start each time, so rounding does not add up along the scan.
    double v = plan.start + double(i) * step;
    // In points mode the last value is the stop itself: 0 to 1 in 5 points gives 0, 0.25, 0.5,
    // 0.75 and exactly 1.
    if (plan.byPoints && i + 1 == n && n > 1) v = plan.stop;
    // A count that is whole but for the arithmetic's last bit.
    if (t.unit.empty() && std::fabs(v - std::round(v)) < 1e-9) v = std::round(v);
    if (v == 0) v = 0;  // no "-0" in a command
    ScanStep s;
    s.value = v;
    s.command = ScanCommand(t, v);
    // Each command is read back the way an edit of the control would be. A value the edit refuses
    // is explained by RefusedValue; a value the edit takes but changes is refused with the value
    // it would send.
    const auto taken = InterpretSetLine(s.command, context);
    if (!taken) return refuse(RefusedValue(i, t, v, context.limits));
    if (!SameValue(taken->value, v))
      return refuse(Refused(i, t, ValueText(v, t.unit, kAllDigits),
                            "cannot be sent as it is: the control would send " +
                                text(taken->value) + "."));
    s.sent = ValueOfCommand(s.command);
    b.steps.push_back(std::move(s));
  }
  if (plan.returnToStart && !b.steps.empty()) b.back = b.steps.front();
  return b;
}

std::vector<std::string> ScanLogHeaderLines(const ScanLogHeader& h, const ScanPlan& plan,
                                            size_t steps, const OperatingLimits& limits) {
  const ScanTarget& t = plan.target;
  const auto text = [&](double v) { return ScanValueText(t, v, limits); };
  std::string how = plan.byPoints ? std::to_string(plan.points) + " points"
                                  : "step " + text(plan.step) + ", " + std::to_string(steps) +
                                        " points";
  std::string scan = t.name + " from " + text(plan.start) + " to " + text(plan.stop) + ", " +
                     how + ", dwell " + ValueText(plan.dwell, "s", kDwellDecimals);
  if (plan.returnToStart) scan += ", then back to the start value";
  return {"# Scan log of " + Printable(h.program), "# Instrument: " + Printable(h.identity),
          "# Started: " + Printable(h.started), "# Scan: " + scan, std::string(kScanColumns)};
}

std::string ScanLogRecord(std::string_view isoTime, std::string_view step, std::string_view sent,
                          std::string_view reply) {
  // Each field is made printable, then quoted by CSV rules. "=1+2" is not a number, so it becomes
  // '=1+2 and is quoted. a"b becomes "a""b". -1.25 parses as a number and stays bare.
  const auto field = [](std::string_view raw) {
    std::string t = Printable(raw);
    // A spreadsheet would run it as a formula; the quote makes it text.
    const bool formula =
        !t.empty() && std::string_view("=+-@").find(t.front()) != std::string_view::npos &&
        !ParseDouble(t);
    if (formula) t.insert(0, 1, '\'');
    if (!formula && t.find_first_of(",\"") == std::string::npos &&
        (t.empty() || (t.front() != ' ' && t.back() != ' ')))
      return t;
    std::string q = "\"";
    for (char c : t) {
      if (c == '"') q += '"';
      q += c;
    }
    return q + "\"";
  };
  return field(isoTime) + "," + field(step) + "," + field(sent) + "," + field(reply);
}

double ScanSecondsLeft(size_t remaining, double dwell, double exchange) {
  return double(remaining) * (dwell + std::max(0.0, exchange));
}

std::string DurationText(double seconds) {
  // Rounds up to whole seconds, and zero or negative gives 0: 12.2 gives "13 s", 185 gives "3 min
  // 05 s", and 3725 gives "1 h 02 min" with the seconds dropped.
  const long long s = seconds > 0 ? (long long)std::ceil(seconds) : 0;
  const auto two = [](long long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + two(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + two(s / 60 % 60) + " min";
}

// ---- the log file -------------------------------------------------------------

ScanLog::~ScanLog() { Close(); }

// O_EXCL makes an attempt on a taken name fail with EEXIST, so the loop moves on from
// scan-<stamp>.csv to -2, and so on up to -100. Any other error stops at once with that path and
// the system's reason.
bool ScanLog::Create(const std::string& folder, const std::string& stamp) {
  Close();
  error_.clear();
  const std::string base =
      folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "scan-" + stamp;
  for (int k = 1; k <= 100; ++k) {
    const std::string path = base + (k == 1 ? "" : "-" + std::to_string(k)) + ".csv";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      fd_ = fd;
      path_ = path;
      size_ = 0;
      lines_ = 0;
      return true;
    }
    if (errno != EEXIST) {
      path_ = path;
      error_ = std::strerror(errno);
      return false;
    }
  }
  path_ = base + ".csv";
  error_ = "every name for the log is taken";
  return false;
}

// Unlike Create, an existing file is kept and written after its end. size_ starts at the file's
// length, so a failed write later cuts back no further than the old content.
bool ScanLog::Open(const std::string& path) {
  Close();
  error_.clear();
  path_ = path;
  lines_ = 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(errno);
  fd_ = fd;
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  size_ = end > 0 ? end : 0;
  return true;
}

// After Fail the descriptor is closed, so every later call returns false, and the first failure's
// reason is kept because this text is set only when none is.
bool ScanLog::WriteLine(std::string_view line) {
  if (fd_ < 0) {
    if (error_.empty()) error_ = "the log is not open";
    return false;
  }
  std::string bytes(line);
  bytes += '\n';
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    // A write returning 0 sets no errno of its own and is reported as a full disk.
    if (w <= 0) return Fail(w < 0 ? errno : ENOSPC);
    done += size_t(w);
  }
  // Counted only after the whole line is out, so size_ marks the end of the last whole line.
  size_ += (long long)bytes.size();
  ++lines_;
  return true;
}

// Cuts the file back to size_, the end of the last whole line, then closes it; returns false so
// callers can pass its result on.
bool ScanLog::Fail(int err) {
  error_ = std::strerror(err);
  if (fd_ >= 0) {
    // The lines written before stay; a part of this one does not.
    if (::ftruncate(fd_, off_t(size_)) != 0) {
    }
    ::close(fd_);
    fd_ = -1;
  }
  return false;
}

// Leaves path_ and error_ as they were, so both can still be read after closing; a second call
// does nothing.
void ScanLog::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace vm
