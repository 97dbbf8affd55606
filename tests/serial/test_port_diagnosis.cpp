// The scan's diagnosis against fake sysfs, proc, dev and udev trees.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "serial/core/PortDiagnosis.h"

namespace fs = std::filesystem;
using namespace vm::serial;

namespace {

class FakeSystem : public ::testing::Test {
 protected:
  fs::path root = fs::temp_directory_path() / ("vm-diag-" + std::to_string(::getpid()));
  SystemRoots roots;
  Account account;
  std::string unitState = "inactive";

  void SetUp() override {
    fs::remove_all(root);
    for (const char *d : {"sys/class/tty", "sys/bus/usb/devices", "proc", "dev", "udev", "etc-rules", "lib-rules"})
      fs::create_directories(root / d);
    root = fs::canonical(root);
    roots.sys = (root / "sys").string();
    roots.proc = (root / "proc").string();
    roots.dev = (root / "dev").string();
    roots.udevData = (root / "udev").string();
    roots.udevRules = {(root / "etc-rules").string(), (root / "lib-rules").string()};
    roots.unitState = [this](const std::string &unit) { return unit == "ModemManager" ? unitState : ""; };
    account.name = "alice";
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path Write(const fs::path &rel, const std::string &text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
    return root / rel;
  }
  void Link(const fs::path &rel, const fs::path &target) {
    fs::create_directories((root / rel).parent_path());
    fs::create_symlink(target, root / rel);
  }
  void Process(int pid, const std::string &comm) { Write("proc/" + std::to_string(pid) + "/comm", comm + "\n"); }
  // A USB device in sysfs with one interface bound to `driver` ("" none).
  fs::path UsbDevice(const std::string &name, const std::string &vid, const std::string &pid,
                     const std::string &driver) {
    const fs::path dev = "sys/devices/usb1/" + name;
    Write(dev / "idVendor", vid + "\n");
    Write(dev / "idProduct", pid + "\n");
    Write(dev / (name + ":1.0") / "bInterfaceClass", "ff\n");
    if (!driver.empty()) Link(dev / (name + ":1.0") / "driver", root / "sys/bus/usb/drivers" / driver);
    Link("sys/bus/usb/devices/" + name, root / dev);
    return dev / (name + ":1.0");
  }

  std::string Diagnose(const std::vector<ScanCandidate> &c) {
    std::string all;
    for (const std::string &p : DiagnoseScan(c, roots, account)) all += p + "\n";
    return all;
  }
};

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace

// Permission: the group that owns the node, whether the account is in it
// now or only since this login, and no group advice where the group cannot
// open it either.
TEST_F(FakeSystem, PermissionNamesTheGroupAndTheNewLogin) {
  const fs::path node = Write("dev/ttyUSB0", "");
  fs::permissions(node, fs::perms(0660));
  unsigned gid = ::getegid();
  if (gid == 0) {  // as root: give the node an ordinary group
    const group *serial = ::getgrnam("dialout");
    ASSERT_NE(serial, nullptr);
    gid = serial->gr_gid;
    ASSERT_EQ(::chown(node.c_str(), 0, gid), 0);
  }
  const group *g = ::getgrgid(gid);
  ASSERT_NE(g, nullptr);
  const std::string name = g->gr_name;
  const ScanCandidate c{101, node.string(), EACCES};

  std::string text = Diagnose({c});
  EXPECT_TRUE(Has(text, "only the group \"" + name + "\" may open it")) << text;
  EXPECT_TRUE(Has(text, "\"sudo usermod -aG " + name + " $USER\"")) << text;
  EXPECT_TRUE(Has(text, "a new login is needed")) << text;

  account.accountGroups = {gid};  // added, but this session predates it
  text = Diagnose({c});
  EXPECT_TRUE(Has(text, "after this login session began")) << text;
  EXPECT_FALSE(Has(text, "usermod")) << text;

  fs::permissions(node, fs::perms(0600));
  text = Diagnose({c});
  EXPECT_FALSE(Has(text, "usermod")) << text;
  EXPECT_TRUE(Has(text, "ask the machine's administrator")) << text;
}

// Nodes that are gone, were never there, or are no serial device.
TEST_F(FakeSystem, VanishedMissingAndNonSerialNodes) {
  const std::string usb0 = (root / "dev/ttyUSB0").string();
  Link("ports/COM3", root / "data.txt");
  Write("data.txt", "x");
  Link("ports/COM4", root / "dev/ttyUSB9");
  const std::string pts = Write("dev/pts3", "").string();
  const std::string text = Diagnose({{101, usb0, ENOENT},
                                     {102, pts, 0, true},
                                     {3, (root / "ports/COM3").string(), ENOTTY},
                                     {4, (root / "ports/COM4").string(), ENOENT}});
  EXPECT_TRUE(Has(text, "COM101 (" + usb0 + ") vanished while scanning")) << text;
  EXPECT_TRUE(Has(text, "COM102 (" + pts + ") vanished while scanning")) << text;
  EXPECT_TRUE(Has(text, "COM3 is not a serial device (" + (root / "ports/COM3").string() + " leads to ")) << text;
  EXPECT_TRUE(Has(text, "leads to " + (root / "dev/ttyUSB9").string() + ", which does not exist")) << text;
}

// ModemManager: named only while it runs and udev has not marked the CDC-ACM
// node for it to leave alone; a busy port names the program holding it.
TEST_F(FakeSystem, ModemManagerOnlyWhereItProbes) {
  const fs::path intf = UsbDevice("1-2", "2e8a", "000a", "cdc_acm");
  Write(intf / "bInterfaceClass", "02\n");
  Write(intf / "bInterfaceSubClass", "02\n");
  fs::create_directories(root / intf / "tty/ttyACM0");
  Link("sys/class/tty/ttyACM0/device", root / intf);
  Write("sys/class/tty/ttyACM0/dev", "166:0\n");
  const std::string node = Write("dev/ttyACM0", "").string();
  const ScanCandidate silent{201, node, 0};

  EXPECT_TRUE(Has(Diagnose({silent}), "nothing answered")) << Diagnose({silent});
  unitState = "active";
  std::string text = Diagnose({silent});
  EXPECT_TRUE(Has(text, "ModemManager is running")) << text;
  EXPECT_FALSE(Has(text, "udev rule")) << text;  // nothing names this adapter alone
  EXPECT_TRUE(Has(text, "systemctl disable --now ModemManager")) << text;
  // The one rule line for this adapter, by its serial number, or else by the
  // link udev made for it; a rule for another adapter does not count.
  Link("dev/serial/by-id/usb-Pico_E661-if00", root / "dev/ttyACM0");
  const std::string byId = "SUBSYSTEM==\"tty\", SYMLINK==\"serial/by-id/usb-Pico_E661-if00\", "
                           "ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
  EXPECT_TRUE(Has(Diagnose({silent}), "\"echo '" + byId + "' | sudo tee -a /etc/udev/rules.d/70-vm5200.rules\""));
  Write(intf.parent_path() / "serial", "E661\n");
  const std::string bySerial = "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"2e8a\", ATTRS{idProduct}==\"000a\", "
                               "ATTRS{serial}==\"E661\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
  Write("etc-rules/70-vm5200.rules", byId + "\n");
  text = Diagnose({silent});
  EXPECT_TRUE(Has(text, "echo '" + bySerial + "'")) << text;
  Write("etc-rules/70-vm5200.rules", byId + "\n" + bySerial + "\n");
  EXPECT_TRUE(Has(Diagnose({silent}), "installed but not applied"));
  Write("udev/c166:0", "E:ID_MM_DEVICE_IGNORE=1\n");
  EXPECT_FALSE(Has(Diagnose({silent}), "ModemManager"));

  Process(55, "minicom");
  Link("proc/55/fd/3", node);
  text = Diagnose({{201, node, EBUSY}});
  EXPECT_TRUE(Has(text, "held by minicom (process 55)")) << text;
}

// An adapter without a port: brltty named (with its rule and process) only
// while its rule claims the id unmasked; the adapter with a port is fine.
TEST_F(FakeSystem, BrlttyClaimingAnAdapterUnlessMasked) {
  UsbDevice("1-1", "1a86", "7523", "usbfs");
  const fs::path withPort = UsbDevice("1-3", "0403", "6001", "usbserial_bridge");
  fs::create_directories(root / withPort / "ttyUSB0");
  const fs::path rule = Write("lib-rules/85-brltty.rules",
                              "# ENV{PRODUCT}==\"1a86/7523/*\" commented\n"
                              "ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\"\n");
  Process(77, "brltty");

  std::string text = Diagnose({});
  EXPECT_TRUE(Has(text, "The USB serial adapter 1a86:7523 (USB device 1-1) has no serial port: brltty")) << text;
  EXPECT_TRUE(Has(text, "rule " + rule.string() + ") and is running (process 77)")) << text;
  EXPECT_TRUE(Has(text, "sudo apt remove brltty")) << text;
  EXPECT_TRUE(Has(text, "/dev/null /etc/udev/rules.d/85-brltty.rules")) << text;
  EXPECT_FALSE(Has(text, "0403:6001")) << text;

  Link("etc-rules/85-brltty.rules", "/dev/null");
  text = Diagnose({});
  EXPECT_FALSE(Has(text, "brltty")) << text;
  EXPECT_TRUE(Has(text, "another program has claimed it")) << text;
}

// A helper that closes its output and lingers is killed at its deadline, and
// reaped, instead of holding the report.
TEST(HelperFirstLine, LingeringHelperIsKilledAndReaped) {
  const fs::path pidFile = fs::temp_directory_path() / ("vm-helper-" + std::to_string(::getpid()));
  EXPECT_EQ(HelperFirstLine("/bin/sh", {"sh", "-c", "echo active; echo $$ >" + pidFile.string() +
                                                        "; exec >&-; exec sleep 600"},
                            300),
            "active");
  std::ifstream in(pidFile);
  int pid = 0;
  in >> pid;
  fs::remove(pidFile);
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0);  // neither running nor a zombie left behind
}
