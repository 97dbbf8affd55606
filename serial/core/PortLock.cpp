#include "serial/core/PortLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vm::serial {

namespace {

constexpr size_t kMaxLockBytes = 64;

bool Alive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// What the lock file at `path` says. The lock folder is writable by every
// user, so what stands there may be anything: only a regular file is read,
// and only as much as a lock can hold. A link, a FIFO, a device, a folder or
// a file we may not read is a lock we cannot judge: someone else's.
struct LockState {
  bool foreign = false;
  int pid = 0;  // 0: missing, or nothing that names a process (stale)
};

LockState StateOf(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {errno != ENOENT, 0};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {true, 0};
  }
  char text[kMaxLockBytes + 1];
  size_t got = 0;
  while (got < sizeof text) {
    const ssize_t n = ::read(fd, text + got, sizeof text - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  if (got > kMaxLockBytes) return {};  // no lock is that long: stale
  return {false, LockOwner(std::string_view(text, got))};
}

int OwnerOf(const std::string &path) { return StateOf(path).pid; }

// Creates our lock file; the system's error number on failure.
int Create(const std::string &path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%10d\n", int(::getpid()));
  const bool ok = ::write(fd, text, size_t(n)) == n;
  ::close(fd);
  if (ok) return 0;
  ::unlink(path.c_str());
  return EIO;
}

}  // namespace

std::vector<std::string> LockDirs() {
  if (const char *dir = std::getenv("VM5200_LOCK_DIR")) {
    if (!*dir) return {};
    return {dir};
  }
  return {"/var/lock", "/run/lock"};
}

std::string LockFileName(const std::string &devicePath) {
  std::string dev = devicePath;
  if (char *real = ::realpath(devicePath.c_str(), nullptr)) {
    dev = real;
    std::free(real);
  }
  if (dev.rfind("/dev/", 0) == 0) {
    dev.erase(0, 5);
  } else if (auto slash = dev.rfind('/'); slash != std::string::npos) {
    dev.erase(0, slash + 1);
  }
  for (char &c : dev)
    if (c == '/') c = '_';
  return "LCK.." + dev;
}

int LockOwner(std::string_view content) {
  size_t i = 0;
  while (i < content.size() && (content[i] == ' ' || content[i] == '\t')) ++i;
  long long pid = 0;
  size_t digits = 0;
  for (; i < content.size() && content[i] >= '0' && content[i] <= '9'; ++i, ++digits) {
    pid = pid * 10 + (content[i] - '0');
    if (pid > INT_MAX) return 0;
  }
  if (digits > 0) {
    for (; i < content.size(); ++i)
      if (content[i] != '\n' && content[i] != '\r' && content[i] != ' ') return 0;
    return int(pid);
  }
  // The older binary form: the id as a native 4-byte integer.
  if (content.size() == sizeof(int)) {
    int bin = 0;
    std::memcpy(&bin, content.data(), sizeof bin);
    return bin > 0 ? bin : 0;
  }
  return 0;
}

bool PortLock::Take(const std::string &devicePath, const std::vector<std::string> &dirs, int *owner,
                    std::string *lockFile) {
  Release();
  if (dirs.empty()) return true;
  const std::string name = LockFileName(devicePath);
  const int self = int(::getpid());

  // Someone else's live lock in any of the folders refuses the port; stale
  // ones are cleared so they do not stand in our way.
  auto refuse = [&](int pid, const std::string &path) {
    if (owner) *owner = pid;
    if (lockFile) *lockFile = path;
    return false;
  };
  for (const std::string &dir : dirs) {
    const std::string path = dir + "/" + name;
    const LockState lock = StateOf(path);
    if (lock.foreign) return refuse(0, path);
    if (lock.pid != self && Alive(lock.pid)) return refuse(lock.pid, path);
    if (lock.pid != self) ::unlink(path.c_str());
  }

  for (const std::string &dir : dirs) {
    const std::string path = dir + "/" + name;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int err = Create(path);
      if (err == 0) {
        path_ = path;
        return true;
      }
      if (err != EEXIST) break;  // this folder cannot take it: try the next
      // Someone took it between our look and our create.
      const LockState lock = StateOf(path);
      if (lock.foreign) return refuse(0, path);
      if (lock.pid == self) return true;  // held by this process already
      if (Alive(lock.pid)) return refuse(lock.pid, path);
      ::unlink(path.c_str());
    }
  }
  return true;  // no folder would take a lock: go on without one
}

void PortLock::Release() {
  if (path_.empty()) return;
  if (OwnerOf(path_) == int(::getpid())) ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace vm::serial
