/*
 * Explains failed instrument scans to the user from what the proc, sys, dev and udev trees named
 * in SystemRoots show. DiagnoseScan builds one Survey per report, which reads the process list and
 * the ModemManager state at most once and shares them among all candidates. Explain chooses one
 * message per scanned port from its open error and what holds the device, and PortlessAdapters
 * adds one for each USB serial adapter left without a tty. Account::Current supplies the groups
 * that Permission compares a device's group against. HelperFirstLine runs a helper such as
 * systemctl under a time limit and keeps the first line of its output.
 */
#include "serial/core/PortDiagnosis.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

// Passed to posix_spawn so the helper inherits this process's environment.
extern char **environ;

namespace fs = std::filesystem;

namespace vm::serial {

namespace {

// Vendors of the common USB-serial bridges; CDC-ACM devices are known by
// their interface class instead.
constexpr const char *kBridgeVendors[] = {"0403", "10c4", "1a86", "067b"};
// This udev rule file name is both suggested in ModemManagerAdvice and searched for there, to tell
// an installed rule from a missing one.
constexpr char kOwnRule[] = "70-vm5200.rules";

// Returns the first line of a small sysfs or proc file with trailing CR, LF and spaces cut. A file
// that cannot be opened gives an empty result.
std::string ReadLine(const fs::path &p) {
  std::ifstream in(p);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::string ReadAll(const fs::path &p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns only the last component of the target, as for a driver link whose target ends in the
// driver name. Returns empty when the path is not a link.
std::string LinkBase(const fs::path &link) {
  std::error_code ec;
  const fs::path t = fs::read_symlink(link, ec);
  return ec ? std::string() : t.filename().string();
}

// Resolves every link. Returns empty when the path does not exist or cannot be resolved, and
// callers test for that before comparing.
std::string Canonical(const fs::path &p) {
  std::error_code ec;
  const fs::path c = fs::canonical(p, ec);
  return ec ? std::string() : c.string();
}

std::string Quoted(const std::string &s) { return "\"" + s + "\""; }

// Falls back to the number when the database has no entry, so messages never show a blank name.
std::string GroupName(unsigned gid) {
  if (const group *g = ::getgrgid(gid)) return g->gr_name;
  return "number " + std::to_string(gid);
}

std::string UserName(unsigned uid) {
  if (const passwd *p = ::getpwuid(uid)) return p->pw_name;
  return "number " + std::to_string(uid);
}

bool Has(const std::vector<unsigned> &v, unsigned x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// A process id and its short command name, read from the comm file under proc/pid.
struct Process {
  int pid;
  std::string comm;
};

// What the system shows, read once per report.
class Survey {
 public:
  // Keeps references, so the roots and the account must outlive the Survey.
  Survey(const SystemRoots &roots, const Account &account) : r_(roots), account_(account) {}

  std::string Explain(const ScanCandidate &c);
  std::vector<std::string> PortlessAdapters();

 private:
  const std::vector<Process> &Processes();
  std::vector<Process> Holders(const std::string &canonicalTarget, int lockOwner);
  std::string TtyName(const std::string &device);
  bool ModemManagerRunning();
  bool ModemManagerProbes(const std::string &tty);
  std::string AdapterMatch(const std::string &tty);
  std::string ModemManagerAdvice(const std::string &who, const std::string &tty);
  std::string BrlttyAdvice(const std::string &ruleFile);
  std::optional<std::string> BrlttyRuleFor(const std::string &vid, const std::string &pid);
  std::string Permission(const std::string &who, const std::string &device);

  const SystemRoots &r_;
  const Account &account_;
  // Filled on first use and reused for every candidate of the report.
  std::optional<std::vector<Process>> procs_;
  std::optional<bool> mmRunning_;
};

// Only numeric directory names are processes. A listing error ends the scan with what was gathered
// so far.
const std::vector<Process> &Survey::Processes() {
  if (procs_) return *procs_;
  procs_.emplace();
  std::error_code ec;
  for (fs::directory_iterator it(r_.proc, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      continue;
    procs_->push_back({std::atoi(name.c_str()), ReadLine(it->path() / "comm")});
  }
  return *procs_;
}

// Processes with `canonicalTarget` open (only those whose descriptors this
// account may read), and the lock file's owner.
std::vector<Process> Survey::Holders(const std::string &canonicalTarget, int lockOwner) {
  std::vector<Process> out;
  for (const Process &p : Processes()) {
    // The lock owner counts as a holder even when its descriptors cannot be read.
    bool holds = p.pid == lockOwner;
    std::error_code ec;
    const fs::path fds = fs::path(r_.proc) / std::to_string(p.pid) / "fd";
    // A fd directory this account may not list sets ec, and that process is then left out unless
    // it owns the lock.
    for (fs::directory_iterator it(fds, ec), end; !holds && !ec && it != end; it.increment(ec))
      holds = !canonicalTarget.empty() && Canonical(it->path()) == canonicalTarget;
    if (holds) out.push_back(p);
  }
  // A lock owner missing from the process list is still reported, with no command name. A value of
  // 0 or below means there is no lock owner.
  if (lockOwner > 0 && std::none_of(out.begin(), out.end(), [&](const Process &p) { return p.pid == lockOwner; }))
    out.push_back({lockOwner, ""});
  return out;
}

// "ttyUSB0" for a device under the dev root (through any links); "" otherwise.
std::string Survey::TtyName(const std::string &device) {
  // Both sides are resolved. With dev root "/dev", "/dev/serial/by-id/x" leading to "/dev/ttyUSB0"
  // gives "ttyUSB0", while "/dev/pts/3" gives an empty result because a slash remains.
  const std::string c = Canonical(device);
  const std::string dev = Canonical(r_.dev);
  if (c.empty() || dev.empty() || c.size() <= dev.size() + 1 || c.compare(0, dev.size() + 1, dev + "/") != 0)
    return {};
  const std::string rest = c.substr(dev.size() + 1);
  return rest.find('/') == std::string::npos ? rest : std::string();
}

bool Survey::ModemManagerRunning() {
  if (mmRunning_) return *mmRunning_;
  // True when the service manager reports the unit active or a process of that name runs. The
  // answer is cached for the report.
  bool on = r_.unitState && r_.unitState("ModemManager") == "active";
  for (const Process &p : Processes()) on = on || p.comm == "ModemManager";
  mmRunning_ = on;
  return on;
}

// ModemManager looks at every CDC-ACM port that udev does not mark for it to
// leave alone.
bool Survey::ModemManagerProbes(const std::string &tty) {
  if (tty.empty()) return false;
  const fs::path cls = fs::path(r_.sys) / "class" / "tty" / tty;
  // Only ports driven by cdc_acm count as probed.
  if (LinkBase(cls / "device" / "driver") != "cdc_acm") return false;
  // The dev file holds "major:minor". udev's database entry for the character device is "c"
  // followed by that text.
  const std::string devnum = ReadLine(cls / "dev");
  if (!devnum.empty()) {
    std::istringstream db(ReadAll(fs::path(r_.udevData) / ("c" + devnum)));
    for (std::string line; std::getline(db, line);)
      if (line == "E:ID_MM_DEVICE_IGNORE=1") return false;
  }
  // Even an unmarked port is probed only if ModemManager runs at all.
  return ModemManagerRunning();
}

// Characters a udev match may hold as they are: no glob, no quote.
bool PlainForUdev(const std::string &s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
           std::strchr("#+-.:=@_", ch) != nullptr;
  });
}

// The udev match that names this one adapter: its USB serial number, or else
// the /dev/serial/by-id link udev made for it ("" when it has neither).
std::string Survey::AdapterMatch(const std::string &tty) {
  if (tty.empty()) return {};
  const fs::path cls = fs::path(r_.sys) / "class" / "tty" / tty;
  fs::path usb = Canonical(cls / "device");
  // The tty's device is an interface or a node below one, so up to four parents are climbed to
  // reach the USB device that has idVendor.
  for (int up = 0; up < 4 && !usb.empty() && !fs::exists(usb / "idVendor"); ++up) usb = usb.parent_path();
  const std::string vid = usb.empty() ? "" : ReadLine(usb / "idVendor");
  const std::string pid = usb.empty() ? "" : ReadLine(usb / "idProduct");
  const std::string serial = usb.empty() ? "" : ReadLine(usb / "serial");
  // A missing serial number reads empty and fails this test, so the by-id link is used instead.
  if (PlainForUdev(vid) && PlainForUdev(pid) && PlainForUdev(serial))
    return "ATTRS{idVendor}==\"" + vid + "\", ATTRS{idProduct}==\"" + pid + "\", ATTRS{serial}==\"" + serial +
           "\"";
  const std::string node = Canonical(fs::path(r_.dev) / tty);
  std::error_code ec;
  std::vector<std::string> links;
  for (fs::directory_iterator it(fs::path(r_.dev) / "serial" / "by-id", ec), end; !ec && it != end; it.increment(ec))
    if (!node.empty() && Canonical(it->path()) == node) links.push_back(it->path().filename().string());
  // Sorted so the same link is chosen on every run when several lead to the node.
  std::sort(links.begin(), links.end());
  if (!links.empty() && PlainForUdev(links.front()))
    return "SYMLINK==\"serial/by-id/" + links.front() + "\"";
  return {};
}

std::string Survey::ModemManagerAdvice(const std::string &who, const std::string &tty) {
  std::string text = who +
                     ": ModemManager is running and probes this port as a possible modem; for some seconds after "
                     "the adapter appears it holds the port and sends its own commands. ";
  const std::string match = AdapterMatch(tty);
  std::string installed;
  std::error_code ec;
  // Each rules directory is checked for our own rule file holding this exact match; only the first
  // hit is named.
  for (const std::string &d : r_.udevRules) {
    const fs::path f = fs::path(d) / kOwnRule;
    if (installed.empty() && !match.empty() && fs::exists(f, ec) && ReadAll(f).find(match) != std::string::npos)
      installed = f.string();
  }
  // The rule is present, yet the port is still probed, so udev has not applied it to the device
  // since it was added.
  if (!installed.empty()) {
    text += "The rule in " + installed +
            " that keeps it away from this adapter is installed but not applied to it yet: unplug it and plug it "
            "in again.";
  } else if (!match.empty()) {
    const std::string line = "SUBSYSTEM==\"tty\", " + match + ", ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
    text += "A udev rule for this adapter alone keeps it away: install it with \"echo '" + line +
            "' | sudo tee -a /etc/udev/rules.d/" + kOwnRule +
            "\" and \"sudo udevadm control --reload\", then unplug the adapter and plug it in again.";
  }
  return text + " Without a mobile modem you can also stop it: \"sudo systemctl disable --now ModemManager\".";
}

std::string Survey::BrlttyAdvice(const std::string &ruleFile) {
  return "If you use no braille display, remove it: \"sudo apt remove brltty\". Otherwise mask its rule: "
         "\"sudo ln -s /dev/null /etc/udev/rules.d/" +
         (ruleFile.empty() ? std::string("<its rule file>") : fs::path(ruleFile).filename().string()) +
         "\" and \"sudo udevadm control --reload\". Then unplug the adapter and plug it in again.";
}

// The brltty rule file that claims USB id vid:pid, when one is in force (a
// file of the same name earlier in udev's order, or a link to /dev/null,
// masks it).
std::optional<std::string> Survey::BrlttyRuleFor(const std::string &vid, const std::string &pid) {
  auto strip = [](std::string s) {
    // Drops leading zeros but keeps at least one character: "0abc" becomes "abc", and "0000"
    // becomes "0".
    s.erase(0, std::min(s.find_first_not_of('0'), s.size() - 1));
    return s;
  };
  // With vid "0abc" and pid "0012" this is "\"abc/12/". A rule line matches if it contains this
  // text, or if it holds both the idVendor and idProduct tests below.
  const std::string product = "\"" + strip(vid) + "/" + strip(pid) + "/";
  std::vector<std::string> seen;
  // Directories are taken in the order given, with file names sorted within each. A name is read
  // only the first time it is seen, so the first file of that name wins and masks later ones.
  for (const std::string &d : r_.udevRules) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path &f : files) {
      const std::string base = f.filename().string();
      if (base.find("brltty") == std::string::npos || f.extension() != ".rules") continue;
      if (std::find(seen.begin(), seen.end(), base) != seen.end()) continue;
      seen.push_back(base);
      std::istringstream in(ReadAll(f));  // a mask reads empty
      for (std::string line; std::getline(in, line);) {
        // Comment lines cannot claim the adapter.
        if (!line.empty() && line[0] == '#') continue;
        if (line.find(product) != std::string::npos ||
            (line.find("idVendor}==\"" + vid + "\"") != std::string::npos &&
             line.find("idProduct}==\"" + pid + "\"") != std::string::npos))
          return f.string();
      }
    }
  }
  return std::nullopt;
}

std::string Survey::Permission(const std::string &who, const std::string &device) {
  struct stat st {};
  // A device that cannot be stat-ed gets no paragraph.
  if (::stat(device.c_str(), &st) != 0) return {};
  const std::string g = Quoted(GroupName(st.st_gid));
  // The group must have both read and write. Group 0 is handled like a group without access, so
  // the advice goes to the administrator.
  const bool groupMay = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  const bool inSession = Has(account_.sessionGroups, st.st_gid);
  const bool inAccount = Has(account_.accountGroups, st.st_gid);
  if (!groupMay || st.st_gid == 0)
    return who + ": its permissions (owner " + Quoted(UserName(st.st_uid)) + ", group " + g +
           ") let neither your account nor a group it could join read and write it; ask the machine's "
           "administrator.";
  // Session groups are what this process holds now. A matching one that is still refused means
  // something besides the mode bits blocks access.
  if (inSession)
    return who + ": your account is in its group " + g +
           ", yet the system refuses it (an access control list or a security policy).";
  // The group is in the database but not in the session, so it was added after this login.
  if (inAccount)
    return who + ": your account was added to its group " + g +
           " after this login session began, so the program does not have it yet: a new login is needed (log out "
           "and in again).";
  const std::string account = account_.name.empty() ? "your account" : "your account " + Quoted(account_.name);
  return who + ": only the group " + g + " may open it, and " + account + " is not in it. Add it with " +
         "\"sudo usermod -aG " + GroupName(st.st_gid) +
         " $USER\"; a new login is needed before it applies (log out and in again).";
}

std::string Survey::Explain(const ScanCandidate &c) {
  const std::string port = "COM" + std::to_string(c.port);
  const std::string who = c.device.empty() ? port : port + " (" + c.device + ")";
  std::error_code ec;
  const bool isLink = !c.device.empty() && fs::is_symlink(c.device, ec);
  const std::string target = isLink ? fs::read_symlink(c.device, ec).string() : std::string();
  const bool present = !c.device.empty() && fs::exists(c.device, ec);

  // Tests run from most to least specific, and the first that fits gives the only paragraph for
  // this port. An empty result means there is nothing to say.
  if (c.err == ENOTTY)
    return port + " is not a serial device (" + (isLink ? c.device + " leads to " + target : c.device) +
           "); nothing was written to it.";
  // These errors mean no device answers behind the name. If the node still exists, the last test
  // handles it instead.
  const bool gone = c.err == ENOENT || c.err == ENODEV || c.err == ENXIO;
  if (c.lost || (gone && !present)) {
    // A dangling link is told apart from a vanished device, since the remedy differs.
    if (!c.lost && isLink)
      return who + " leads to " + target + ", which does not exist. Plug the adapter in, or point the entry at " +
             "the right device.";
    return who + " vanished while scanning: it was listed, then " +
           (c.lost ? "went away while it was being asked" : "was gone when it was opened") +
           " (unplugged, reset, or taken by another program). Plug it in again, wait a few seconds and scan again.";
  }
  if (c.err == EACCES || c.err == EPERM) return Permission(who, c.device);

  const std::string tty = TtyName(c.device);
  // Busy or locked: the holders are named, and ModemManager or brltty get their own advice as soon
  // as either is seen among them.
  if (c.err == EBUSY || c.err == EWOULDBLOCK) {
    const std::vector<Process> holders = Holders(Canonical(c.device), c.lockOwner);
    std::string names;
    for (const Process &p : holders) {
      if (p.comm == "ModemManager") return ModemManagerAdvice(who, tty);
      if (p.comm == "brltty") return who + " is held by brltty, the braille display service. " + BrlttyAdvice({});
      if (!names.empty()) names += ", ";
      // Gives for example "cat (process 812), process 903" when the second process's name is
      // unknown.
      names += (p.comm.empty() ? std::string("process ") : p.comm + " (process ") + std::to_string(p.pid) +
               (p.comm.empty() ? "" : ")");
    }
    // ModemManager advice takes precedence over a plain list of holders, and also covers the case
    // where no holder could be seen.
    if (ModemManagerProbes(tty)) return ModemManagerAdvice(who, tty);
    if (!names.empty())
      return who + " is held by " + names + (holders.size() > 1 ? ". Close them" : ". Close it") +
             ", then scan again.";
    // Busy, with no holder seen and no probe: there is nothing useful to add.
    return {};
  }
  // The port opened without error, but no identity reply came.
  if (c.err == 0) {
    if (ModemManagerProbes(tty)) return ModemManagerAdvice(who, tty);
    return who + ": it opened, but nothing answered the identity query at any rate. Check that the instrument is "
                 "switched on and connected to this port.";
  }
  if (gone) return who + ": the device node is there, but no device answers behind it (" + std::strerror(c.err) + ").";
  return {};
}

// USB serial adapters that are plugged in but have no tty: something holds
// their interface (brltty's udev rule claims some bridge ids), or no driver
// took them.
std::vector<std::string> Survey::PortlessAdapters() {
  std::vector<std::string> out;
  const fs::path usb = fs::path(r_.sys) / "bus" / "usb" / "devices";
  std::error_code ec;
  std::vector<fs::path> devices;
  for (fs::directory_iterator it(usb, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().find(':') == std::string::npos) devices.push_back(it->path());
  std::sort(devices.begin(), devices.end());
  for (const fs::path &d : devices) {
    const std::string name = d.filename().string();
    const std::string vid = ReadLine(d / "idVendor"), pid = ReadLine(d / "idProduct");
    // A listed bridge vendor, or any interface of class 02 subclass 02, marks the device as a
    // serial adapter.
    bool bridge = std::find(std::begin(kBridgeVendors), std::end(kBridgeVendors), vid) != std::end(kBridgeVendors);
    bool hasTty = false;
    std::vector<std::string> drivers;
    for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string intf = it->path().filename().string();
      // Only this device's own interfaces, whose names start with the device name and a colon.
      if (intf.rfind(name + ":", 0) != 0) continue;
      bridge = bridge || (ReadLine(it->path() / "bInterfaceClass") == "02" &&
                          ReadLine(it->path() / "bInterfaceSubClass") == "02");
      std::error_code e2;
      for (fs::directory_iterator t(it->path(), e2), tend; !e2 && t != tend; t.increment(e2)) {
        const std::string child = t->path().filename().string();
        // A ttyUSB child or a tty directory in any interface means a port exists.
        hasTty = hasTty || child.rfind("ttyUSB", 0) == 0 || child == "tty";
      }
      drivers.push_back(LinkBase(it->path() / "driver"));
    }
    // A serial driver that has taken it is still making its port: nothing to tell.
    const bool unclaimed = std::all_of(drivers.begin(), drivers.end(),
                                       [](const std::string &drv) { return drv.empty() || drv == "usbfs"; });
    // Only bridges with no port and no serial driver are reported. A device with no interfaces has
    // an empty driver list and counts as unclaimed.
    if (!bridge || hasTty || !unclaimed) continue;
    const std::string who = "The USB serial adapter " + vid + ":" + pid + " (USB device " + name + ")";
    const bool usbfs = std::find(drivers.begin(), drivers.end(), "usbfs") != drivers.end();
    std::string brltty;
    // brltty's process ids, mentioned when its rule also matches.
    for (const Process &p : Processes())
      if (p.comm == "brltty") brltty += (brltty.empty() ? "" : ", ") + std::to_string(p.pid);
    // A matching brltty rule is reported first. Otherwise a usbfs claim names the program holding
    // the USB node, and otherwise no driver took it.
    if (const auto rule = BrlttyRuleFor(vid, pid)) {
      out.push_back(who + " has no serial port: brltty, the braille display service, claims adapters with this id " +
                    "(rule " + *rule + ")" + (brltty.empty() ? "" : " and is running (process " + brltty + ")") +
                    ". " + BrlttyAdvice(*rule));
    } else if (usbfs) {
      // The program that claimed it holds its node under <dev>/bus/usb.
      char node[32];
      // Bus and device numbers are zero-padded to three digits: bus 1, device 5 gives
      // "bus/usb/001/005".
      std::snprintf(node, sizeof node, "bus/usb/%03d/%03d", std::atoi(ReadLine(d / "busnum").c_str()),
                    std::atoi(ReadLine(d / "devnum").c_str()));
      std::string names;
      // A lock owner of 0 means only open descriptors count.
      for (const Process &p : Holders(Canonical(fs::path(r_.dev) / node), 0))
        names += (names.empty() ? "" : ", ") + p.comm + " (process " + std::to_string(p.pid) + ")";
      out.push_back(who + " has no serial port: " + (names.empty() ? "another program" : names) +
                    " has claimed it directly. Close that program, then unplug the adapter and plug it in again.");
    } else {
      out.push_back(who + " has no serial port: no driver took it (its kernel module is missing or was removed).");
    }
  }
  return out;
}

}  // namespace

std::string HelperFirstLine(const std::string &exe, const std::vector<std::string> &args, int timeoutMs) {
  int out[2];
  // Close-on-exec keeps both ends out of the child, apart from the copy dup2 makes as its stdout.
  // So EOF arrives once the child closes that copy.
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // posix_spawn takes non-const char pointers, so the arguments are copied into storage that lives
  // past the call. args[0] becomes the child's argv[0].
  std::vector<std::string> owned = args;
  std::vector<char *> argv;
  for (std::string &a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  std::string text;
  if (rc == 0) {
    // A hung bus must not hang the report: the helper has `timeoutMs` in all,
    // for its output and its end alike (it may close its output and linger).
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    };
    bool late = false;  // its output did not end in time: what came is not trusted
    for (;;) {
      pollfd p{out[0], POLLIN, 0};
      const auto ms = left();
      // Any poll result other than readiness, including a passed deadline, counts as late and
      // discards what was read.
      if (ms <= 0 || ::poll(&p, 1, int(ms)) <= 0) {
        late = true;
        text.clear();
        break;
      }
      char buf[128];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      // 0 is EOF: the helper closed its output.
      if (n <= 0) break;
      text.append(buf, size_t(n));
    }
    bool reaped = false;
    // After EOF the child is polled without blocking, sleeping at most 5 ms between tries, until
    // it is reaped or the same deadline passes.
    while (!late && !reaped) {
      const pid_t got = ::waitpid(pid, nullptr, WNOHANG);
      // Any error other than EINTR also ends the wait, since there is no child left to reap.
      if (got == pid || (got < 0 && errno != EINTR)) {
        reaped = true;
      } else if (const auto ms = left(); ms <= 0) {
        late = true;
      } else if (got == 0) {
        ::usleep(useconds_t(std::min<long long>(ms, 5)) * 1000);
      }
    }
    // A late child is killed, then reaped with a blocking wait retried on EINTR, so no zombie is
    // left.
    if (late) ::kill(pid, SIGKILL);
    while (!reaped && ::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(out[0]);
  // Only the first line is kept: "active\n" gives "active".
  const size_t eol = text.find_first_of("\r\n");
  return eol == std::string::npos ? text : text.substr(0, eol);
}

std::string SystemctlIsActive(const std::string &unit) {
  // Only where systemd runs the machine; elsewhere systemctl has nothing to say.
  if (::access("/run/systemd/system", F_OK) != 0) return {};
  // The first executable of the two paths is used, with a 2-second limit.
  for (const char *p : {"/usr/bin/systemctl", "/bin/systemctl"})
    if (::access(p, X_OK) == 0) return HelperFirstLine(p, {"systemctl", "is-active", unit}, 2000);
  return {};
}

// Session groups are those this process holds now; account groups are those the group database
// gives the user. Permission spots a group added after login by its being in the second list only.
Account Account::Current() {
  Account a;
  const uid_t uid = ::geteuid();
  gid_t primary = ::getgid();
  if (const passwd *p = ::getpwuid(uid)) {
    a.name = p->pw_name;
    primary = p->pw_gid;
  }
  // The effective group is added explicitly, since getgroups need not include it.
  a.sessionGroups.push_back(::getegid());
  const int n = ::getgroups(0, nullptr);
  if (n > 0) {
    std::vector<gid_t> g(static_cast<size_t>(n));
    const int got = ::getgroups(n, g.data());
    for (int i = 0; i < got; ++i) a.sessionGroups.push_back(g[size_t(i)]);
  }
  if (!a.name.empty()) {
    // 64 entries are tried first. When that is too few, getgrouplist reports the needed count and
    // is called again with that size.
    int count = 64;
    std::vector<gid_t> g(static_cast<size_t>(count));
    if (::getgrouplist(a.name.c_str(), primary, g.data(), &count) < 0) {
      g.resize(size_t(count));
      ::getgrouplist(a.name.c_str(), primary, g.data(), &count);
    }
    // Trims the list to the count actually filled; a negative count leaves it empty.
    g.resize(size_t(std::max(count, 0)));
    a.accountGroups.assign(g.begin(), g.end());
  }
  return a;
}

std::vector<std::string> DiagnoseScan(const std::vector<ScanCandidate> &candidates, const SystemRoots &roots,
                                      const Account &account) {
  // One Survey serves all candidates, so the process list is read once.
  Survey s(roots, account);
  std::vector<std::string> out;
  for (const ScanCandidate &c : candidates) {
    std::string text = s.Explain(c);
    // Candidates with nothing to explain are skipped. The adapter paragraphs follow those for the
    // ports.
    if (!text.empty()) out.push_back(std::move(text));
  }
  for (std::string &text : s.PortlessAdapters()) out.push_back(std::move(text));
  return out;
}

std::string DiagnosisText(const std::vector<std::string> &paragraphs) {
  // No paragraphs gives an empty result, so callers can show nothing.
  if (paragraphs.empty()) return {};
  std::string text = "Why no instrument was found:\n";
  for (const std::string &p : paragraphs) text += p + "\n";
  return text;
}

}  // namespace vm::serial
