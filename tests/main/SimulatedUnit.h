#pragma once
// The simulated instrument behind a window test's port, for the tests that
// check what the unit ends up holding (they link vmsim). The port's thread
// and the test read it under one lock.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "main/MainTestUtil.h"
#include "sim/engine/Instrument.h"

namespace vmtest {

class SimulatedUnit {
 public:
  explicit SimulatedUnit(const std::string &model = "5204") : sim_(Config(model)) {}

  // From now on the bench's port is answered by this unit.
  void Serve(FakeInstrument &inst) {
    inst.responder.handler([this](const std::string &line, int) -> std::optional<std::string> {
      std::lock_guard<std::mutex> g(m_);
      received_.push_back(line);
      return sim_.HandleLine(line, 0);
    });
  }
  // A line handed to the unit directly (not through the port).
  std::string Send(const std::string &line) {
    std::lock_guard<std::mutex> g(m_);
    return sim_.HandleLine(line, 0);
  }
  vmsim::Settings Settings() const {
    std::lock_guard<std::mutex> g(m_);
    return sim_.settings();
  }
  bool Running() const {
    std::lock_guard<std::mutex> g(m_);
    return sim_.running();
  }
  // How many lines came through the port so far, and the commands (not the
  // queries) among those from `from` on.
  size_t Received() const {
    std::lock_guard<std::mutex> g(m_);
    return received_.size();
  }
  std::vector<std::string> CommandsSince(size_t from) const {
    std::lock_guard<std::mutex> g(m_);
    std::vector<std::string> out;
    for (size_t i = from; i < received_.size(); ++i)
      if (received_[i].find('?') == std::string::npos) out.push_back(received_[i]);
    return out;
  }

 private:
  static vmsim::InstrumentConfig Config(const std::string &model) {
    vmsim::InstrumentConfig c;
    c.identity.model = model;
    return c;
  }
  mutable std::mutex m_;
  vmsim::Instrument sim_;
  std::vector<std::string> received_;
};

}  // namespace vmtest
