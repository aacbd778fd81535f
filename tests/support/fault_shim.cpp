// Preloaded into the program by tests that need the system to fail where it rarely does:
//   - every read(2) or pread(2) of the file named by FAULT_SHIM_READ_FILE that would cover byte
//     FAULT_SHIM_READ_OFFSET delivers only the bytes before it, and a read that starts there fails
//     with EIO, as a bad sector does;
//   - the first read(2) or pread(2) of that file that covers byte FAULT_SHIM_GROW_AT_OFFSET appends
//     1024 bytes to it first, as a writer still recording into it would;
//   - FAULT_SHIM_RENAME_ERRNO and FAULT_SHIM_UNLINK_ERRNO, when set, make every rename(2),
//     renameat(2), renameat2(2), unlink(2) and unlinkat(2) fail with that error number;
//   - FAULT_SHIM_FSYNC_ERRNO, when set, makes every fsync(2) fail with that error number;
//   - FAULT_SHIM_NO_UNNAMED_FILES, when set, makes every open(2) or openat(2) of an unnamed file
//     (O_TMPFILE) fail with EOPNOTSUPP, as on a file system that has none.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);
using PositionedReadFunction = ssize_t (*)(int, void*, size_t, off_t);
using RenameFunction = int (*)(const char*, const char*);
using UnlinkFunction = int (*)(const char*);
using OpenFunction = int (*)(const char*, int, ...);
using RenameAtFunction = int (*)(int, const char*, int, const char*);
using RenameAt2Function = int (*)(int, const char*, int, const char*, unsigned);
using UnlinkAtFunction = int (*)(int, const char*, int);
using FsyncFunction = int (*)(int);
using OpenAtFunction = int (*)(int, const char*, int, ...);

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool IsTheFailingFile(int fd) {
  const char* path = std::getenv("FAULT_SHIM_READ_FILE");
  struct stat named {}, open {};
  return path != nullptr && ::stat(path, &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

// Whether a read of `count` bytes at `position` covers the byte that `offsetVariable` names.
bool Covers(const char* offsetVariable, off_t position, size_t count, off_t& offset) {
  const char* offsetText = std::getenv(offsetVariable);
  if (offsetText == nullptr || count == 0 || position < 0) return false;
  offset = static_cast<off_t>(std::strtoll(offsetText, nullptr, 10));
  return position <= offset && offset < position + static_cast<off_t>(count);
}

void GrowOnce(int fd, off_t position, size_t count) {
  static std::atomic<bool> grown{false};
  off_t offset = 0;
  if (grown.load() || !Covers("FAULT_SHIM_GROW_AT_OFFSET", position, count, offset) || !IsTheFailingFile(fd)) return;
  if (grown.exchange(true)) return;
  const int appender = ::open(std::getenv("FAULT_SHIM_READ_FILE"), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (appender < 0) return;
  static const char kMore[1024] = {};
  [[maybe_unused]] const ssize_t written = ::write(appender, kMore, sizeof kMore);
  ::close(appender);
}

// Shortens `count` so that a read at `position` stops before the failing byte; false when the read
// starts on it and must fail.
bool AllowedCount(int fd, off_t position, size_t& count) {
  GrowOnce(fd, position, count);
  off_t failAt = 0;
  if (!Covers("FAULT_SHIM_READ_OFFSET", position, count, failAt) || !IsTheFailingFile(fd)) return true;
  if (position == failAt) return false;
  count = static_cast<size_t>(failAt - position);
  return true;
}

ssize_t PositionedRead(PositionedReadFunction real, int fd, void* buffer, size_t count, off_t position) {
  if (!AllowedCount(fd, position, count)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buffer, count, position);
}

// The error number that `variable` asks for, or 0.
int ForcedError(const char* variable) {
  const char* text = std::getenv(variable);
  return text == nullptr ? 0 : std::atoi(text);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static const auto real = Real<ReadFunction>("read");
  if (!AllowedCount(fd, ::lseek(fd, 0, SEEK_CUR), count)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buffer, count);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t position) {
  static const auto real = Real<PositionedReadFunction>("pread");
  return PositionedRead(real, fd, buffer, count, position);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t position) {
  static const auto real = Real<PositionedReadFunction>("pread64");
  return PositionedRead(real, fd, buffer, count, position);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto real = Real<RenameFunction>("rename");
  if (int error = ForcedError("FAULT_SHIM_RENAME_ERRNO")) {
    errno = error;
    return -1;
  }
  return real(from, to);
}

extern "C" int unlink(const char* path) {
  static const auto real = Real<UnlinkFunction>("unlink");
  if (int error = ForcedError("FAULT_SHIM_UNLINK_ERRNO")) {
    errno = error;
    return -1;
  }
  return real(path);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static const auto real = Real<RenameAtFunction>("renameat");
  if (int error = ForcedError("FAULT_SHIM_RENAME_ERRNO")) {
    errno = error;
    return -1;
  }
  return real(fromFolder, from, toFolder, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  static const auto real = Real<RenameAt2Function>("renameat2");
  if (int error = ForcedError("FAULT_SHIM_RENAME_ERRNO")) {
    errno = error;
    return -1;
  }
  return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int unlinkat(int folder, const char* path, int flags) {
  static const auto real = Real<UnlinkAtFunction>("unlinkat");
  if (int error = ForcedError("FAULT_SHIM_UNLINK_ERRNO")) {
    errno = error;
    return -1;
  }
  return real(folder, path, flags);
}

extern "C" int fsync(int fd) {
  static const auto real = Real<FsyncFunction>("fsync");
  if (int error = ForcedError("FAULT_SHIM_FSYNC_ERRNO")) {
    errno = error;
    return -1;
  }
  return real(fd);
}

namespace {

int Open(OpenFunction real, const char* path, int flags, std::va_list arguments) {
  // The mode is there only for the calls that create.
  const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, int) : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("FAULT_SHIM_NO_UNNAMED_FILES") != nullptr) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  static const auto real = Real<OpenFunction>("open");
  std::va_list arguments;
  va_start(arguments, flags);
  const int fd = Open(real, path, flags, arguments);
  va_end(arguments);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  static const auto real = Real<OpenFunction>("open64");
  std::va_list arguments;
  va_start(arguments, flags);
  const int fd = Open(real, path, flags, arguments);
  va_end(arguments);
  return fd;
}

namespace {

int OpenAt(OpenAtFunction real, int folder, const char* path, int flags, std::va_list arguments) {
  const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, int) : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("FAULT_SHIM_NO_UNNAMED_FILES") != nullptr) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(folder, path, flags, mode);
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
  static const auto real = Real<OpenAtFunction>("openat");
  std::va_list arguments;
  va_start(arguments, flags);
  const int fd = OpenAt(real, folder, path, flags, arguments);
  va_end(arguments);
  return fd;
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
  static const auto real = Real<OpenAtFunction>("openat64");
  std::va_list arguments;
  va_start(arguments, flags);
  const int fd = OpenAt(real, folder, path, flags, arguments);
  va_end(arguments);
  return fd;
}
