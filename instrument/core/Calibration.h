#pragma once
// Calibration of the instrument as the service window keeps it: per-channel
// delay/width/amplitude constants; the readback order, the lines recorded for
// a calibration file, and the rules of the edit handlers.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

struct TChannelCal {
  int32_t WidthCal = 0;
  int32_t DelayCal = 0;
  double AmpGainCal = 0;
  double AmpOffCal = 0;
};

struct TCalibration {
  std::array<TChannelCal, 9> Channel{};  // indexed 1..8, element 0 unused
};

// One query of the calibration readback, in the order it is asked.
enum class CalItem { Serial, Badge, ExtGain, ExtOffset, Width, Delay, Gain, Offset };
struct CalStep {
  CalItem item;
  int channel;         // 1..8 for the per-channel items, 0 otherwise
  std::string header;  // the query header (without "?")
};
std::vector<CalStep> CalReadbackSteps(int channelCount);

// The line recorded in the calibration list for a step after its value was
// stored: a command that sets that value again.
std::string CalLine(const CalStep &step, double value);

// The five comment lines that open the list.
std::vector<std::string> CalHeaderLines(std::string_view date, std::string_view time,
                                        std::string_view caption, int32_t serialBefore,
                                        std::string_view firmware, std::string_view fpga);

// What a calibration file load does with a line. A file carries only the
// lines a readback records ("*SER <int>", "*BAD <model>", ":PULS0:CAL:EXT:
// GAIN|OFF <number>", ":PULS<n>:CAL:WID|DEL|GAIN|OFF <number>" with n within
// the model), comments and empty lines: exactly one blank before a plain,
// finite number, within 32 bits where the value is an integer. Anything else
// (a run command, a store command, a stray byte) is refused: a load sets
// values and stores nothing.
enum class CalFileLineKind { Comment, Command, Refused };
CalFileLineKind ClassifyCalFileLine(std::string_view line, int channelCount);

// The channels a file's lines are checked against: those of the model its
// last valid "*BAD" line sets, else `current`.
int CalFileChannelCount(const std::vector<std::string> &lines, int current);

// What a calibration file would change, before it is sent: one row per
// constant whose value in the file differs from what the unit holds (the last
// line wins where a file sets one twice). Only lines a load would send count.
// Values are compared as numbers, and a value that prints as the held one
// does (the file records what the readback printed) is no change either.
struct CalHeld {
  TCalibration cal;
  double extGain = 0, extOffset = 0;
  int32_t serial = 0, badge = 0;
};
struct CalChange {
  std::string constant;  // "Serial number", "Ch 2 delay calibration"
  std::string now, fromFile;
};
std::vector<CalChange> CompareCalFile(const std::vector<std::string> &lines, int channels,
                                      const CalHeld &now);

// Whole number nearest to v, halves to the even neighbour.
double RoundHalfEven(double v);

// A delay calibration moved to newDelay drags the width calibration along by
// the same amount, kept within the width control's limits.
int32_t WidthAfterDelayChange(int32_t width, int32_t oldDelay, int32_t newDelay, double widthMin,
                              double widthMax);

// The serial number typed by the user: an optional sign and decimal digits,
// in the signed 32-bit range. nullopt for anything else (blanks included).
std::optional<int32_t> ParseSerialNumber(std::string_view text);

// The channels/model choice.
struct ModelChoice {
  int channelCount;
  int32_t badge;
};
inline constexpr int kModelItems = 4;
std::optional<ModelChoice> ModelForItem(int item);  // 0..3, else nullopt
int ItemForModel(std::string_view model);           // -1 for a model not offered

inline constexpr const char *kServiceCode = "73952";
inline constexpr const char *kCalSaveDialogTitle = "Save calibration parameters";
inline constexpr const char *kInitializingSystemCals = "Initializing System Cals";
std::string InitializingChannelCals(int n);  // "Initializing Ch <n> Cals"

}  // namespace vm
