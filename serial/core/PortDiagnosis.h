#pragma once
// Why a scan found no instrument, port by port, and what the user can do
// about it. Every finding rests on what the system shows: the device node's
// owner and mode against the account's groups, the processes in /proc that
// hold a node, the USB devices and drivers in sysfs, udev's database and rule
// files, and the state of services as systemctl reports it. Where none of it
// explains a failure, nothing is claimed.
//
// All the places looked at are parameters, so tests run against fake trees.
#include <functional>
#include <string>
#include <vector>

namespace vm::serial {

// `systemctl is-active <unit>`: its one-word answer ("active", "inactive",
// ...), or "" where systemd does not run the machine or does not answer.
std::string SystemctlIsActive(const std::string &unit);

// The first line a helper program prints (`args` with its own name first),
// or "" when its output has not ended within `timeoutMs`. It has that long in
// all, its end included: one still running then is killed and reaped.
std::string HelperFirstLine(const std::string &exe, const std::vector<std::string> &args, int timeoutMs);

struct SystemRoots {
  std::string sys = "/sys";
  std::string proc = "/proc";
  std::string dev = "/dev";
  std::string udevData = "/run/udev/data";
  // In udev's order of precedence: a file here hides one of the same name
  // further down.
  std::vector<std::string> udevRules = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                        "/lib/udev/rules.d"};
  std::function<std::string(const std::string &unit)> unitState = SystemctlIsActive;
};

// The account running the program.
struct Account {
  std::string name;
  std::vector<unsigned> sessionGroups;  // what this process has (getgid, getgroups)
  std::vector<unsigned> accountGroups;  // what the group database says now
  static Account Current();
};

// One port the scan tried.
struct ScanCandidate {
  int port = 0;        // the n of "COM<n>"
  std::string device;  // what was opened ("" when the port no longer maps to one)
  int err = 0;         // errno of the failed open; 0 when it opened
  bool lost = false;   // it opened, then went away while being asked
  int lockOwner = 0;   // process holding its lock file, when known
};

// One paragraph per candidate that failed for a reason worth telling, then
// one per USB serial adapter that has no port at all (claimed by another
// program, or without a driver).
std::vector<std::string> DiagnoseScan(const std::vector<ScanCandidate> &candidates, const SystemRoots &roots,
                                      const Account &account);

// The paragraphs under one heading, for the scan report ("" when none).
std::string DiagnosisText(const std::vector<std::string> &paragraphs);

}  // namespace vm::serial
