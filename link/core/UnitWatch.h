#pragma once
// Watching for a lost instrument to come back: which ports to ask in one
// look, and what an answer there means. No clock and no port here; the
// watcher (instrument/ReturnWatcher) asks the ports and feeds the answers in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vm {

// How often the watcher looks, and how long one port may keep it waiting
// for the identity reply (the window is not served meanwhile).
inline constexpr int kWatchIntervalMs = 1000;
inline constexpr int kWatchReplyMs = 120;
// The ports other than the lost one asked in one look: the rest are asked
// at the next looks, so a machine with many silent ports is never held up
// for long at a time.
inline constexpr int kWatchOthersPerLook = 2;

// Who answered: the model and serial number of the identity reply.
struct UnitId {
  std::string model;
  int32_t serial = 0;
  bool operator==(const UnitId &o) const { return model == o.model && serial == o.serial; }
};

class UnitWatch {
 public:
  // `lost` is the unit that went away, `lostPort` the port it was on (its
  // "COM<n>" or its address).
  UnitWatch(UnitId lost, std::string lostPort);

  // The port a stable device name leads to now (a re-enumerated USB
  // adapter), asked right after the lost port; empty for none.
  void SetSuccessor(std::string port) { successor_ = std::move(port); }

  // The ports to ask in this look, in order: the lost port, its successor,
  // then up to kWatchOthersPerLook of `listed` (the ports discovery would
  // scan), taking up where the previous look stopped. No port twice.
  std::vector<std::string> NextLook(const std::vector<std::string> &listed);

  enum class Kind { Nothing, Same, Other };
  struct Verdict {
    Kind kind = Kind::Nothing;
    std::string port;
    UnitId unit;
  };
  // What the answer of `port` means. No reply or an unknown model:
  // Nothing. The lost unit (model and serial number): Same. Another unit of
  // a known model: Other, unless the user chose to keep waiting when this
  // very unit was offered on this port.
  Verdict Judge(const std::string &port, const std::optional<UnitId> &answer) const;
  // Keep waiting: this unit on this port is not offered again.
  void Decline(const Verdict &offer);

  const UnitId &Lost() const { return lost_; }
  const std::string &LostPort() const { return lostPort_; }

 private:
  UnitId lost_;
  std::string lostPort_;
  std::string successor_;
  size_t next_ = 0;  // where the next look goes on in the listed ports
  std::vector<std::pair<std::string, UnitId>> declined_;
};

}  // namespace vm
