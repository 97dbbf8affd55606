/*
 * Serves the device model as a single PulseGenerator device on Tango. Each row from the model
 * becomes a SettingAttr, six ModelCommands forward to the model's Run, and State and Status come
 * from the model. ServeModel must set the shared model before the device is built, because
 * init_device reads it. init_device picks the port (the database property Port, then VM5200_PORT,
 * else discovery), starts the model, waits briefly for it to settle, makes the attributes and
 * starts PushLoop. PushLoop is a thread that turns the model's changes into events and rebuilds
 * the attributes on a layout change; delete_device stops and joins it.
 */
#include "tango/server/PulseGenerator.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>

namespace vm::tg {

namespace {

// Set by ServeModel; every attribute and command reaches the model through this pointer rather
// than through a device.
TDeviceModel *gModel = nullptr;

const char kOrigin[] = "PulseGenerator";

// throw_exception raises DevFailed, which Tango hands back to the client, so this function never
// returns.
[[noreturn]] void Refuse(const std::string &reason, const std::string &why, const std::string &where) {
  Tango::Except::throw_exception(reason, why, std::string(kOrigin) + "::" + where);
}

long TangoType(AttrType t) {
  switch (t) {
    case AttrType::Double: return Tango::DEV_DOUBLE;
    case AttrType::Enum: return Tango::DEV_ENUM;
    case AttrType::Bool: return Tango::DEV_BOOLEAN;
    case AttrType::Long: return Tango::DEV_LONG64;
    case AttrType::Text: return Tango::DEV_STRING;
  }
  return Tango::DEV_DOUBLE;
}

// The shortest text that reads back as exactly `v`.
std::string Exact(double v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// Compares everything the Tango attribute is built from except the name (the map key) and the
// description. A row that is equal here is kept; any other is removed and made again.
bool SameRow(const Attribute &a, const Attribute &b) {
  return a.type == b.type && a.writable == b.writable && a.min == b.min && a.max == b.max &&
         a.resolution == b.resolution && a.unit == b.unit && a.format == b.format && a.labels == b.labels;
}

// One attribute of the table: reads the model's copy, writes through the
// model (which answers once the instrument has, or refuses).
class SettingAttr : public Tango::Attr {
 public:
  // Min and max go to Tango as text only on writable numbers, so Tango itself refuses out-of-range
  // writes. Counts are printed whole (4e9 as "4000000000") and doubles exactly.
  explicit SettingAttr(const Attribute &row)
      : Tango::Attr(row.name.c_str(), TangoType(row.type), row.writable ? Tango::READ_WRITE : Tango::READ),
        FName(row.name),
        FType(row.type) {
    Tango::UserDefaultAttrProp p;
    p.set_description(row.description.c_str());
    if (row.type == AttrType::Double || row.type == AttrType::Long) {
      if (!row.unit.empty()) p.set_unit(row.unit.c_str());
      if (!row.format.empty()) p.set_format(row.format.c_str());
      if (row.writable) {
        const bool whole = row.type == AttrType::Long;
        p.set_min_value((whole ? std::to_string((long long)row.min) : Exact(row.min)).c_str());
        p.set_max_value((whole ? std::to_string((long long)row.max) : Exact(row.max)).c_str());
      }
    }
    if (row.type == AttrType::Enum) {
      std::vector<std::string> labels = row.labels;
      p.set_enum_labels(labels);
    }
    set_default_properties(p);
    // PushLoop pushes these events itself; false leaves out the library's check of change
    // criteria.
    set_change_event(true, false);
    set_archive_event(true, false);
  }

  void read(Tango::DeviceImpl *, Tango::Attribute &att) override {
    const auto v = gModel->Read(FName);
    if (!v) Refuse("PulseGenerator_NoSuchAttribute", FName + " is no attribute of this unit", "read");
    switch (FType) {
      // The values live in members because set_value keeps only the address, which must stay valid
      // after read returns.
      case AttrType::Double: FDouble = v->number; att.set_value(&FDouble); break;
      case AttrType::Enum: FShort = Tango::DevShort(v->number); att.set_value(&FShort); break;
      case AttrType::Bool: FBool = v->number != 0; att.set_value(&FBool); break;
      case AttrType::Long: FLong = Tango::DevLong64(v->number); att.set_value(&FLong); break;
      case AttrType::Text:
        FText = v->text;
        FTextPtr = const_cast<char *>(FText.c_str());
        att.set_value(&FTextPtr);
        break;
    }
  }

  // Turns the Tango write value into the double that the model checks: a list index, 0/1 for a
  // flag, a count, or seconds or volts.
  void write(Tango::DeviceImpl *, Tango::WAttribute &att) override {
    double value = 0;
    switch (FType) {
      case AttrType::Double: {
        Tango::DevDouble d;
        att.get_write_value(d);
        value = d;
        break;
      }
      case AttrType::Enum: {
        Tango::DevShort s;
        att.get_write_value(s);
        value = s;
        break;
      }
      case AttrType::Bool: {
        Tango::DevBoolean b;
        att.get_write_value(b);
        value = b ? 1 : 0;
        break;
      }
      case AttrType::Long: {
        Tango::DevLong64 l;
        att.get_write_value(l);
        value = double(l);
        break;
      }
      // Text rows are read-only; Refuse throws, so this case never falls through to the Write
      // below.
      case AttrType::Text: Refuse("PulseGenerator_ReadOnly", FName + " is read-only", "write");
    }
    // A refusal goes back to the client as DevFailed, carrying the model's own words.
    const TDeviceModel::Answer a = gModel->Write(FName, value);
    if (!a.ok) Refuse("PulseGenerator_WriteRefused", a.error, "write " + FName);
  }

 private:
  std::string FName;
  AttrType FType;
  Tango::DevDouble FDouble = 0;
  Tango::DevShort FShort = 0;
  Tango::DevBoolean FBool = false;
  Tango::DevLong64 FLong = 0;
  std::string FText;
  Tango::DevString FTextPtr = nullptr;
};

class ModelCommand : public Tango::Command {
 public:
  ModelCommand(const char *name, Tango::CmdArgType in, Tango::CmdArgType out, TDeviceModel::Command what,
               const char *inText, const char *outText, Tango::DispLevel level = Tango::OPERATOR)
      : Tango::Command(name, in, out, inText, outText), FWhat(what), FIn(in), FOut(out) {
    set_disp_level(level);
  }

  // Only DEV_SHORT and DEV_STRING inputs are read; for void commands, number stays 0 and line
  // stays empty, and a null string also becomes empty.
  CORBA::Any *execute(Tango::DeviceImpl *, const CORBA::Any &in) override {
    int number = 0;
    std::string line;
    if (FIn == Tango::DEV_SHORT) {
      Tango::DevShort s;
      extract(in, s);
      number = s;
    } else if (FIn == Tango::DEV_STRING) {
      Tango::DevString s;
      extract(in, s);
      line = s ? s : "";
    }
    const TDeviceModel::Answer a = gModel->Run(FWhat, number, line);
    if (!a.ok) Refuse("PulseGenerator_CommandRefused", a.error, get_name());
    // Only SendCommand has a string output, and it carries the instrument's reply.
    if (FOut == Tango::DEV_STRING) return insert(a.reply.c_str());
    return insert();
  }

 private:
  TDeviceModel::Command FWhat;
  Tango::CmdArgType FIn, FOut;
};

Tango::DevState TangoState(DeviceState s) {
  switch (s) {
    case DeviceState::Init: return Tango::INIT;
    case DeviceState::On: return Tango::ON;
    case DeviceState::Running: return Tango::RUNNING;
    case DeviceState::Alarm: return Tango::ALARM;
    case DeviceState::Fault: return Tango::FAULT;
  }
  return Tango::UNKNOWN;
}

bool gStarted = false;  // the instrument is started once, not at every Init

}  // namespace

// Must be called before the server creates its device.
void ServeModel(TDeviceModel *model) { gModel = model; }

// --- The device ------------------------------------------------------------------

PulseGenerator::PulseGenerator(Tango::DeviceClass *cl, const std::string &name)
    : TANGO_BASE_CLASS(cl, name.c_str()) {
  init_device();
}

PulseGenerator::~PulseGenerator() { delete_device(); }

// Runs at construction and again on the Init command, after delete_device. Only the first call
// starts the model; later calls ask it for Refresh.
void PulseGenerator::init_device() {
  FModel = gModel;
  std::string port;
  if (Tango::Util::_UseDb) {
    Tango::DbData data;
    data.push_back(Tango::DbDatum("Port"));
    get_db_device()->get_property(data);
    // An empty property leaves port empty, so the environment variable is tried next.
    if (!data[0].is_empty()) data[0] >> port;
  }
  if (port.empty())
    if (const char *env = std::getenv("VM5200_PORT")) port = env;
  if (!gStarted) {
    gStarted = true;
    std::cout << "VM5200_TANGO: " << get_name() << " on "
              << (port.empty() ? std::string("the first instrument found") : port) << std::endl;
    FModel->Start(QString::fromStdString(port));
  } else {
    FModel->Run(TDeviceModel::Command::Refresh);
  }
  // Pushed by hand from Push, so detection is off.
  set_change_event("State", true, false);
  set_change_event("Status", true, false);
  // The attributes of the unit that answers, where it answers soon: the
  // database's polling and event settings are applied to what exists now.
  FModel->WaitSettled(std::chrono::seconds(5));
  MatchAttributes();
  FStop = false;
  // delete_device has joined any earlier pusher and FStop is reset just above, so at most one
  // pusher runs at a time.
  FPusher = std::thread([this] { PushLoop(); });
}

void PulseGenerator::delete_device() {
  FStop = true;
  if (FPusher.joinable()) FPusher.join();
}

// set_state keeps the state Tango stores equal to the model's answer.
Tango::DevState PulseGenerator::dev_state() {
  const Tango::DevState s = TangoState(FModel->State());
  set_state(s);
  return s;
}

// Kept in a member so that the returned pointer stays valid after this call returns.
Tango::ConstDevString PulseGenerator::dev_status() {
  FStatusText = FModel->Status();
  return FStatusText.c_str();
}

// Runs at init and on each Layout change; a version equal to the last one seen leaves everything
// as it is. Attributes that are gone or changed are removed first. Then every row missing from
// FMade is added, so a changed row comes back with its new limits or labels. For example, a unit
// found to have eight channels instead of four keeps its shared rows and gains the rows for E to
// H.
void PulseGenerator::MatchAttributes() {
  uint64_t version = 0;
  const std::vector<Attribute> rows = FModel->Rows(&version);
  if (version == FVersion) return;
  FVersion = version;
  for (auto it = FMade.begin(); it != FMade.end();) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Attribute &r) { return r.name == it->first; });
    if (row == rows.end() || !SameRow(*row, it->second)) {
      std::string name = it->first;
      try {
        // The database keeps its configuration (polling, event settings).
        remove_attribute(name, true, false);
      } catch (const Tango::DevFailed &) {
      }
      it = FMade.erase(it);
    } else {
      ++it;
    }
  }
  for (const Attribute &r : rows) {
    if (FMade.count(r.name)) continue;
    add_attribute(new SettingAttr(r));
    FMade.emplace(r.name, r);
  }
}

// A State change pushes both State and Status. A name missing from FMade (a row not made yet) is
// skipped, and any other value is cast to its row's Tango type.
void PulseGenerator::Push(const TDeviceModel::Change &c) {
  try {
    if (c.kind == TDeviceModel::Change::State) {
      push_change_event("State");
      push_change_event("Status");
      return;
    }
    const auto row = FMade.find(c.name);
    if (row == FMade.end()) return;
    switch (row->second.type) {
      case AttrType::Double: PushBoth(c.name, Tango::DevDouble(c.value.number)); break;
      case AttrType::Enum: PushBoth(c.name, Tango::DevShort(c.value.number)); break;
      case AttrType::Bool: PushBoth(c.name, Tango::DevBoolean(c.value.number != 0)); break;
      case AttrType::Long: PushBoth(c.name, Tango::DevLong64(c.value.number)); break;
      case AttrType::Text: PushBoth(c.name, Tango::DevString(const_cast<char *>(c.value.text.c_str()))); break;
    }
  } catch (const Tango::DevFailed &e) {
    // No subscriber, or a client that vanished: nothing to tell.
  }
}

// ensure_self registers this thread with omniORB, as Tango calls need. Events wait until the
// server has finished starting, and changes are taken in batches with a 100 ms wait, so FStop is
// checked again between batches.
void PulseGenerator::PushLoop() {
  omni_thread::ensure_self self;
  Tango::Util *tg = Tango::Util::instance();
  while (!FStop && tg->is_svr_starting()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  while (!FStop) {
    const auto changes = FModel->TakeChanges(std::chrono::milliseconds(100));
    for (const TDeviceModel::Change &c : changes) {
      if (FStop) return;
      if (c.kind == TDeviceModel::Change::Layout) {
        // The device monitor keeps client requests out while attributes are removed and added.
        Tango::AutoTangoMonitor guard(this);
        MatchAttributes();
      } else {
        Push(c);
      }
    }
  }
}

// --- The class -------------------------------------------------------------------

PulseGeneratorClass *PulseGeneratorClass::FInstance = nullptr;

PulseGeneratorClass::PulseGeneratorClass(std::string &name) : Tango::DeviceClass(name) {}

// A singleton: later calls return the first instance, whatever name they give.
PulseGeneratorClass *PulseGeneratorClass::init(const char *name) {
  if (!FInstance) {
    std::string n(name);
    FInstance = new PulseGeneratorClass(n);
  }
  return FInstance;
}

PulseGeneratorClass *PulseGeneratorClass::instance() { return FInstance; }

void PulseGeneratorClass::command_factory() {
  using C = TDeviceModel::Command;
  // SendCommand alone is EXPERT level and so is kept out of operator views; the bin ranges appear
  // only in these texts.
  command_list.push_back(new ModelCommand("Start", Tango::DEV_VOID, Tango::DEV_VOID, C::Start, "", "Starts the outputs"));
  command_list.push_back(new ModelCommand("Stop", Tango::DEV_VOID, Tango::DEV_VOID, C::Stop, "", "Stops the outputs"));
  command_list.push_back(
      new ModelCommand("Refresh", Tango::DEV_VOID, Tango::DEV_VOID, C::Refresh, "", "Reads every setting again"));
  command_list.push_back(new ModelCommand("RecallBin", Tango::DEV_SHORT, Tango::DEV_VOID, C::RecallBin,
                                          "Storage bin (0 to 6)", "The settings of the bin are read back"));
  command_list.push_back(new ModelCommand("SaveBin", Tango::DEV_SHORT, Tango::DEV_VOID, C::SaveBin,
                                          "Storage bin (1 to 6)", "The settings are stored in the bin"));
  command_list.push_back(new ModelCommand("SendCommand", Tango::DEV_STRING, Tango::DEV_STRING, C::SendCommand,
                                          "One instrument command or query", "The instrument's reply",
                                          Tango::EXPERT));
}

// Only the first device name is served, since one model drives one instrument; the others are
// reported on stderr and skipped. With a real database the device is exported under its own name;
// otherwise the name is given explicitly.
void PulseGeneratorClass::device_factory(const Tango::DevVarStringArray *devlist) {
  for (CORBA::ULong i = 0; i < devlist->length(); ++i) {
    if (i > 0) {
      std::cerr << "VM5200_TANGO: one server serves one instrument; " << (*devlist)[i].in() << " is left out"
                << std::endl;
      continue;
    }
    auto *dev = new PulseGenerator(this, (*devlist)[i].in());
    device_list.push_back(dev);
    if (Tango::Util::_UseDb && !Tango::Util::_FileDb)
      export_device(dev);
    else
      export_device(dev, dev->get_name().c_str());
  }
}

}  // namespace vm::tg

// The entry point through which Tango registers the server's classes; PulseGenerator is the only
// class registered.
void Tango::DServer::class_factory() { add_class(vm::tg::PulseGeneratorClass::init("PulseGenerator")); }
