/*
 * Opens the communication log only after checking, through the open descriptor, that the file is a
 * regular file of this user with a single name. It then writes each line with CR LF and flushes it
 * at once.
 */
#include "link/core/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vm {

LogFile::~LogFile() { Close(); }

bool LogFile::Create(const std::string &path) {
  Close();
  error_.clear();
  // No O_TRUNC yet: nothing is emptied before it is known to be ours.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    error_ = errno == ELOOP ? "a symbolic link stands at the log file's name" : std::strerror(errno);
    return false;
  }
  struct stat st {};
  // The checks run on the descriptor, not the name, so the name cannot be swapped between the
  // check and the truncate.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
    ::close(fd);
    error_ = "the log file's name is taken by something that is not a file of this user";
    return false;
  }
  if (::ftruncate(fd, 0) != 0 || !(f_ = ::fdopen(fd, "wb"))) {
    error_ = std::strerror(errno);
    ::close(fd);
    return false;
  }
  return true;
}

bool LogFile::WriteLine(std::string_view line) {
  if (!f_) {
    error_ = "log file not open";
    return false;
  }
  errno = 0;
  bool ok = std::fwrite(line.data(), 1, line.size(), f_) == line.size() &&
            std::fwrite("\r\n", 1, 2, f_) == 2 && std::fflush(f_) == 0;
  if (!ok) {
    error_ = errno ? std::strerror(errno) : "write failed";
    // Clears the stream's error flag so that a later line can still be tried.
    std::clearerr(f_);
  }
  return ok;
}

void LogFile::Close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

}  // namespace vm
