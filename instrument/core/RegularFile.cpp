/*
 * Reads a whole file into memory up to a size limit and returns either the bytes with ok set, or
 * an error text with no bytes. The file is opened non-blocking so that a FIFO or device opens
 * without waiting, and it is then rejected unless fstat reports a regular file.
 */
#include "instrument/core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vm {

namespace {

// 1048576 gives "1 MiB" and 1000 gives "1000 bytes".
std::string TooLarge(size_t maxBytes) {
  if (maxBytes % (1024 * 1024) == 0)
    return "it is larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MiB";
  return "it is larger than " + std::to_string(maxBytes) + " bytes";
}

}  // namespace

FileRead ReadRegularFile(const std::string &path, size_t maxBytes) {
  FileRead r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    r.error = std::strerror(errno);
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    r.error = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    r.error = "it is not a regular file";
  } else if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
    r.error = TooLarge(maxBytes);
  } else {
    // One byte more than allowed tells a file that grew since fstat.
    r.bytes.resize(maxBytes + 1);
    size_t got = 0;
    for (;;) {
      const ssize_t n = ::read(fd, r.bytes.data() + got, r.bytes.size() - got);
      // An interrupted read is retried.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        r.error = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      got += size_t(n);
      if (got > maxBytes) {
        r.error = TooLarge(maxBytes);
        break;
      }
    }
    if (r.error.empty()) {
      r.bytes.resize(got);
      r.ok = true;
    }
  }
  ::close(fd);
  // A failure never hands back partial content.
  if (!r.ok) r.bytes.clear();
  return r;
}

}  // namespace vm
