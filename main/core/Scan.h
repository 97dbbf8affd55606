#pragma once
// The scan tool's plan: one numeric setting (T0's or a channel's) stepped
// from a start to a stop value, a dwell at each value, optionally the start
// value again at the end. The plan is checked as a whole before anything is
// sent: every value must be one an edit of that control would send, and the
// first that is not is named. Also the scan log: a CSV file written and
// flushed line by line, so a full disk costs no line already written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/core/ScriptSettings.h"

namespace vm {

// The settings a scan can step: T0's (channel 0) and each channel's numeric ones.
struct ScanTarget {
  int channel = 0;  // 0: T0 and the trigger input; 1..8: channel A..H
  ScriptSetting setting;
  std::string name;  // the panel's words: "Ch B delay", "T0 period"
  std::string unit;  // "s", "V" or "" for a count
};
std::vector<ScanTarget> ScanTargets(int channel);

// The value the caches hold for `t`'s setting.
double CurrentValue(const ScanTarget& t, const TSystemParameters& system,
                    const TChannelTable& channels);

// The command an edit of the control sends for `value` (its value text as
// the wire carries it).
std::string ScanCommand(const ScanTarget& t, double value);

inline constexpr int kMaxScanPoints = 100000;
// A dwell longer than a day is taken for a typing error (and would not fit a timer).
inline constexpr double kMaxDwellSeconds = 86400;

struct ScanPlan {
  ScanTarget target;
  double start = 0;
  double stop = 0;
  bool byPoints = false;  // `points` values from start to stop, else every `step`
  double step = 0;
  int points = 2;
  double dwell = 0.5;  // seconds at each value
  bool returnToStart = false;
};

struct ScanStep {
  double value = 0;
  std::string command;  // what is sent
  std::string sent;     // its value text, as logged
};

struct ScanBuild {
  std::vector<ScanStep> steps;   // empty when refused
  std::optional<ScanStep> back;  // the start value again, when asked for
  std::string error;             // why the plan is refused ("" when it is not)
};

// The steps of `plan`, each checked under the rules an edit of the control
// obeys in `context`; refused with a message naming the first bad value.
ScanBuild BuildScan(const ScanPlan& plan, const ScriptContext& context);

// How a value of `t` reads in messages and the log's header: with the
// digits of its control, in engineering units ("1 µs", "2.5 V", "3").
std::string ScanValueText(const ScanTarget& t, double value, const OperatingLimits& limits);
// The dwell runs on a millisecond timer.
inline constexpr int kDwellDecimals = 3;

// The log's header comment lines ("# ...") and the column line.
struct ScanLogHeader {
  std::string program;   // "VM5200_GUI 1.2.3"
  std::string identity;  // "Velmora Model 5208, serial number 1234, firmware 1.00, FPGA 1.25"
  std::string started;   // ISO time
};
std::vector<std::string> ScanLogHeaderLines(const ScanLogHeader& h, const ScanPlan& plan,
                                            size_t steps, const OperatingLimits& limits);
inline constexpr std::string_view kScanColumns = "ISO time,step,value sent,instrument reply";

// One CSV record: `step` is the step's number (1 ...) or "return". A text
// field a spreadsheet would take for a formula (starting with "=", "+", "-"
// or "@") is written '-prefixed inside quotes ("'=1+2"); a field that reads
// as a number ("-1.25") stays as it is.
std::string ScanLogRecord(std::string_view isoTime, std::string_view step, std::string_view sent,
                          std::string_view reply);

// Seconds left for `remaining` steps at `dwell` each, `exchange` being a
// step's exchange as measured so far.
double ScanSecondsLeft(size_t remaining, double dwell, double exchange);
// "1 h 02 min", "3 min 05 s", "12 s".
std::string DurationText(double seconds);

// The log file: created new (an existing file is never replaced), each line
// written and flushed before the next; after a failed write the file is cut
// back to the last whole line and nothing more is written.
class ScanLog {
 public:
  ScanLog() = default;
  ~ScanLog();
  ScanLog(const ScanLog&) = delete;
  ScanLog& operator=(const ScanLog&) = delete;

  // Creates "<folder>/scan-<stamp>.csv" (or "-2", "-3" ... when taken).
  bool Create(const std::string& folder, const std::string& stamp);
  // Opens `path` as it is (created when missing, its content kept).
  bool Open(const std::string& path);
  bool WriteLine(std::string_view line);
  void Close();

  const std::string& Path() const { return path_; }
  // The system's reason of the last failure ("No space left on device").
  const std::string& Error() const { return error_; }
  int Lines() const { return lines_; }

 private:
  bool Fail(int err);
  int fd_ = -1;
  std::string path_;
  std::string error_;
  long long size_ = 0;
  int lines_ = 0;
};

}  // namespace vm
