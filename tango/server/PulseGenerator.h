#pragma once
// The Tango device class PulseGenerator: one device per instrument, its
// attributes made from the attribute table (tango/core) and served from the
// device model (tango/DeviceModel.h). This folder is the only one that
// includes tango.h.
#include <tango/tango.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "tango/DeviceModel.h"

namespace vm::tg {

// The model the devices serve; set before the server starts.
void ServeModel(TDeviceModel *model);

class PulseGenerator : public TANGO_BASE_CLASS {
 public:
  PulseGenerator(Tango::DeviceClass *cl, const std::string &name);
  ~PulseGenerator() override;
  void init_device() override;
  void delete_device() override;
  Tango::DevState dev_state() override;
  Tango::ConstDevString dev_status() override;

  TDeviceModel &Model() { return *FModel; }

 private:
  // Pushes the model's changes as change and archive events, and makes the
  // attributes the model's rows ask for; the only thread that pushes.
  void PushLoop();
  void MatchAttributes();
  void Push(const TDeviceModel::Change &change);
  // One value as both its change and its archive event.
  template <class T>
  void PushBoth(const std::string &name, T value) {
    std::string attr = name;
    push_change_event(attr, &value);
    push_archive_event(attr, &value);
  }

  TDeviceModel *FModel = nullptr;
  std::thread FPusher;
  std::atomic<bool> FStop{false};
  uint64_t FVersion = 0;
  std::map<std::string, Attribute> FMade;  // the attributes added, by name
  std::string FStatusText;
};

class PulseGeneratorClass : public Tango::DeviceClass {
 public:
  static PulseGeneratorClass *init(const char *name);
  static PulseGeneratorClass *instance();

 protected:
  explicit PulseGeneratorClass(std::string &name);
  void command_factory() override;
  void attribute_factory(std::vector<Tango::Attr *> &) override {}
  void device_factory(const Tango::DevVarStringArray *devlist) override;

 private:
  static PulseGeneratorClass *FInstance;
};

}  // namespace vm::tg
