/*
 * Maps the file layer's calls onto Linux system calls, leaving errno as the system set it.
 * Transfers are not repeated here: a short count or EINTR goes back to the caller, which has to
 * loop.
 */
#include "platform/descriptor_io.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace morvane::detail {

namespace descriptor_io {

namespace {

// A regular file's size or a block device's; -1 for anything else, whose end only a read can find.
std::int64_t LengthOf(int fd, const struct stat& info) {
  if (S_ISREG(info.st_mode)) return info.st_size;
  std::uint64_t deviceBytes = 0;
  // fstat gives no size for a block device, so the device itself is asked for its bytes.
  if (S_ISBLK(info.st_mode) && ::ioctl(fd, BLKGETSIZE64, &deviceBytes) == 0) {
    return static_cast<std::int64_t>(deviceBytes);
  }
  return -1;
}

}  // namespace

int OpenForReading(const char* fileName) {
  // O_NOCTTY keeps a terminal opened by name from becoming the controlling one; O_CLOEXEC keeps
  // the descriptor out of programs started later.
  int fd = ::open(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    // When fstat failed, info is still all zero and is no directory, so errno is the reason taken.
    int reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    // Set again because close may have overwritten it.
    errno = reason;
    return -1;
  }
  return fd;
}

int OpenForWriting(const char* fileName, bool create) {
  return ::open(fileName, O_WRONLY | O_CLOEXEC | (create ? (O_CREAT | O_TRUNC) : 0), 0666);
}

std::ptrdiff_t ReadSome(int fd, void* to, std::size_t wanted) { return ::read(fd, to, wanted); }

std::ptrdiff_t ReadSomeAt(int fd, void* to, std::size_t wanted, std::int64_t position) {
  return ::pread(fd, to, wanted, static_cast<off_t>(position));
}

std::ptrdiff_t WriteSome(int fd, const void* bytes, std::size_t count) { return ::write(fd, bytes, count); }

std::ptrdiff_t WriteSomeAt(int fd, const void* bytes, std::size_t count, std::int64_t position) {
  return ::pwrite(fd, bytes, count, static_cast<off_t>(position));
}

std::int64_t Seek(int fd, std::int64_t offset, int whence) { return ::lseek(fd, static_cast<off_t>(offset), whence); }

// Moving by 0 from the current position changes nothing, yet fails on a pipe.
bool Seekable(int fd) { return ::lseek(fd, 0, SEEK_CUR) >= 0; }

int Close(int fd) { return ::close(fd); }

std::optional<Status> StatusOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  Status status;
  // An inode number is unique only within its device, so both make up the identity.
  status.identity = FileIdentity{info.st_dev, info.st_ino};
  status.regular = S_ISREG(info.st_mode);
  status.length = LengthOf(fd, info);
  status.modifiedSeconds = info.st_mtim.tv_sec;
  status.modifiedNanoseconds = info.st_mtim.tv_nsec;
  return status;
}

bool RemoveName(const char* fileName) { return ::unlink(fileName) == 0; }

}  // namespace descriptor_io

}  // namespace morvane::detail
