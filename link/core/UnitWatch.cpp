/*
 * Picks the ports a return watcher asks in each look and classifies each identity answer. NextLook
 * turns a cursor over the other listed ports from look to look. Judge honours the refusals that
 * Decline records.
 */
#include "link/core/UnitWatch.h"

#include <algorithm>

#include "link/core/Identity.h"

namespace vm {

UnitWatch::UnitWatch(UnitId lost, std::string lostPort) : lost_(std::move(lost)), lostPort_(std::move(lostPort)) {}

std::vector<std::string> UnitWatch::NextLook(const std::vector<std::string> &listed) {
  // The lost port always comes first. add skips empty and repeated ports, so an unset successor
  // adds nothing.
  std::vector<std::string> look{lostPort_};
  const auto add = [&look](const std::string &p) {
    if (p.empty() || std::find(look.begin(), look.end(), p) != look.end()) return false;
    look.push_back(p);
    return true;
  };
  add(successor_);
  std::vector<std::string> others;
  for (const std::string &p : listed)
    if (p != lostPort_ && p != successor_) others.push_back(p);
  if (others.empty()) return look;
  // The list can shrink between looks, so a cursor past its end restarts at zero.
  if (next_ >= others.size()) next_ = 0;
  const size_t count = std::min(others.size(), size_t(kWatchOthersPerLook));
  // With others a, b, c and next_ 0, this look asks a and b and sets next_ to 2. The next look
  // asks c and a.
  for (size_t i = 0; i < count; ++i) add(others[(next_ + i) % others.size()]);
  next_ = (next_ + count) % others.size();
  return look;
}

UnitWatch::Verdict UnitWatch::Judge(const std::string &port, const std::optional<UnitId> &answer) const {
  Verdict v;
  v.port = port;
  // An unknown model counts as no answer.
  if (!answer || !IsKnownModel(answer->model)) return v;
  v.unit = *answer;
  if (*answer == lost_) {
    v.kind = Kind::Same;
    return v;
  }
  // A refusal holds only on the port where it was given. The same unit on another port is offered
  // again.
  for (const auto &[p, unit] : declined_)
    if (p == port && unit == *answer) return v;
  v.kind = Kind::Other;
  return v;
}

void UnitWatch::Decline(const Verdict &offer) {
  if (offer.kind == Kind::Other) declined_.emplace_back(offer.port, offer.unit);
}

}  // namespace vm
