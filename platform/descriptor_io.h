// The system's calls on an open file, one each, under the descriptor that the file layer holds: a
// POSIX descriptor, or on Windows a C runtime descriptor over the file's handle. Failures answer -1
// (false, nothing) with errno set to the nearest POSIX error, so that every caller decides on
// errno alone whatever system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/file_identity.h"

namespace morvane::detail {

namespace descriptor_io {

// Anything but a directory opens for reading (a FIFO waits for its writer, as any reader does); a
// directory fails with EISDIR.
int OpenForReading(const char* fileName);
// With `create`, created when missing and emptied when it exists; else an existing file, kept.
int OpenForWriting(const char* fileName, bool create);

// One transfer each: the bytes moved (0 at the end of the file for a read), or -1.
std::ptrdiff_t ReadSome(int fd, void* to, std::size_t wanted);
std::ptrdiff_t ReadSomeAt(int fd, void* to, std::size_t wanted, std::int64_t position);
std::ptrdiff_t WriteSome(int fd, const void* bytes, std::size_t count);
std::ptrdiff_t WriteSomeAt(int fd, const void* bytes, std::size_t count, std::int64_t position);

// SEEK_SET, SEEK_CUR or SEEK_END; the new position or -1.
std::int64_t Seek(int fd, std::int64_t offset, int whence);
// Whether the descriptor can be positioned at all: a pipe or a terminal cannot.
bool Seekable(int fd);
int Close(int fd);

struct Status {
  FileIdentity identity;
  bool regular = false;          // a file that holds its bytes, as opposed to a device or a pipe
  std::int64_t length = -1;      // a regular file's size or a block device's; -1 when unknown
  std::int64_t modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
};
std::optional<Status> StatusOf(int fd);

// Removes the name; false with errno set.
bool RemoveName(const char* fileName);

}  // namespace descriptor_io

}  // namespace morvane::detail
