#pragma once
// Reading a file the user chose to replay. The name comes from a dialog, but
// what it names may be a FIFO (open would block the window), a device
// (/dev/zero never ends) or a file of any size: only a regular file up to a
// bound is read.
#include <cstddef>
#include <string>

namespace vm {

inline constexpr size_t kMaxReplayFileBytes = 1024 * 1024;

struct FileRead {
  bool ok = false;
  std::string bytes;  // the whole file when ok
  std::string error;  // why not, for "... could not be read: <error>"
};

// Opens without blocking, then reads only what fstat calls a regular file
// of at most maxBytes (a file that grows past it while being read is
// refused too).
FileRead ReadRegularFile(const std::string &path, size_t maxBytes = kMaxReplayFileBytes);

}  // namespace vm
