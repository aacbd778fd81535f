#include "platform/file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/input_copy.h"

namespace morvane::detail {

namespace {

// The loop under ReadFromDescriptor and ReadAt, as ReadFromDescriptor describes it;
// `readSome(to, wanted, done)` is one read or pread.
template <typename ReadSome>
std::size_t ReadUntilFailure(void* buffer, std::size_t count, int& failure, ReadSome readSome) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t delivered = 0;
  failure = 0;
  while (delivered < count) {
    ssize_t got = readSome(bytes + delivered, count - delivered, delivered);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    delivered += static_cast<std::size_t>(got);
  }
  return delivered;
}

// Anything but a directory opens for reading: a device is read as a file is. A FIFO waits for its
// writer, as any reader of it does.
int OpenForReading(const char* fileName) {
  int fd = ::open(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    int reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = reason;
    return -1;
  }
  return fd;
}

// A regular file's size or a block device's; -1 for anything else, whose end only a read can find.
std::int64_t LengthOf(int fd, const struct stat& info) {
  if (S_ISREG(info.st_mode)) return info.st_size;
  std::uint64_t deviceBytes = 0;
  if (S_ISBLK(info.st_mode) && ::ioctl(fd, BLKGETSIZE64, &deviceBytes) == 0) {
    return static_cast<std::int64_t>(deviceBytes);
  }
  return -1;
}

}  // namespace

CFile::CFile() = default;
CFile::~CFile() { CloseDescriptor(false); }

bool CFile::Open(const char* fileName, unsigned openFlags, CFileException* error) {
  CloseDescriptor(false);
  int fd;
  if (openFlags & modeWrite) {
    int flags = O_WRONLY | O_CLOEXEC | ((openFlags & modeCreate) ? (O_CREAT | O_TRUNC) : 0);
    fd = ::open(fileName, flags, 0666);
  } else {
    fd = OpenForReading(fileName);
  }
  if (fd < 0) {
    if (error != nullptr) error->Assign(CFileException::FromErrno(errno, fileName));
    return false;
  }
  if ((openFlags & modeWrite) || ::lseek(fd, 0, SEEK_CUR) >= 0) {
    Attach(fd, fileName);
    return true;
  }
  // An input that cannot seek (a pipe, a FIFO, a terminal) is read from a copy of what it delivers.
  std::unique_ptr<InputCopy> copy = InputCopy::Start(fd);
  if (!copy) {
    if (error != nullptr) error->Assign(CFileException::FromErrno(errno, fileName));
    return false;
  }
  fd_ = copy->Descriptor();
  path_ = fileName;
  copy_ = std::move(copy);
  return true;
}

std::size_t CFile::Read(void* buffer, std::size_t count) {
  int failure = 0;
  std::size_t got = ReadFromDescriptor(buffer, count, failure);
  return GotOrRaise(got, failure);
}

void CFile::Write(const void* buffer, std::size_t count) { WriteToDescriptor(buffer, count); }

std::int64_t CFile::Seek(std::int64_t offset, SeekPosition from) {
  int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  return SeekDescriptor(offset, whence);
}

void CFile::Close() { CloseDescriptor(true); }

void CFile::Abort() { CloseDescriptor(false); }

bool CFile::Stat(struct stat& info) const { return fd_ >= 0 && ::fstat(fd_, &info) == 0; }

void CFile::Attach(int fd, std::string path) {
  fd_ = fd;
  path_ = std::move(path);
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  openedLength_ = known ? LengthOf(fd, info) : -1;
  regular_ = known && S_ISREG(info.st_mode);
  openedSeconds_ = known ? info.st_mtim.tv_sec : 0;
  openedNanoseconds_ = known ? info.st_mtim.tv_nsec : 0;
}

std::string CFile::ChangeSinceOpened() const {
  struct stat info {};
  if (!regular_ || fd_ < 0 || ::fstat(fd_, &info) != 0) return {};
  if (info.st_size != openedLength_) {
    return "its size went from " + std::to_string(openedLength_) + " to " + std::to_string(info.st_size) + " bytes";
  }
  if (info.st_mtim.tv_sec != openedSeconds_ || info.st_mtim.tv_nsec != openedNanoseconds_) return "it was modified";
  return {};
}

std::int64_t CFile::LengthUpTo(std::int64_t limit) {
  if (copy_) {
    copy_->Reach(limit);
    return std::min(copy_->Held(), limit);
  }
  return openedLength_ >= 0 && openedLength_ < limit ? openedLength_ : limit;
}

void CFile::Remove(const char* fileName) {
  if (::unlink(fileName) != 0) throw CFileException::FromErrno(errno, fileName);
}

int CFile::CopyAsFarAs(std::int64_t position, std::size_t count) {
  if (!copy_ || position < 0) return 0;
  return copy_->Reach(position + static_cast<std::int64_t>(count));
}

std::size_t CFile::ReadFromDescriptor(void* buffer, std::size_t count, int& failure) {
  const int copyFailure = copy_ ? CopyAsFarAs(::lseek(fd_, 0, SEEK_CUR), count) : 0;
  const std::size_t got = ReadUntilFailure(
      buffer, count, failure, [this](char* to, std::size_t wanted, std::size_t) { return ::read(fd_, to, wanted); });
  if (failure == 0 && got < count) failure = copyFailure;
  return got;
}

std::size_t CFile::ReadAt(void* buffer, std::size_t count, std::int64_t position) {
  if (position < 0) throw CFileException::FromErrno(EINVAL, path_);
  const int copyFailure = CopyAsFarAs(position, count);
  int failure = 0;
  std::size_t got = ReadUntilFailure(buffer, count, failure, [this, position](char* to, std::size_t wanted,
                                                                              std::size_t done) {
    return ::pread(fd_, to, wanted, static_cast<off_t>(position + static_cast<std::int64_t>(done)));
  });
  if (failure == 0 && got < count) failure = copyFailure;
  return GotOrRaise(got, failure);
}

std::size_t CFile::GotOrRaise(std::size_t got, int failure) const {
  if (failure != 0 && got == 0) throw CFileException::FromErrno(failure, path_);
  return got;
}

void CFile::WriteToDescriptor(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  while (count > 0) {
    ssize_t put = ::write(fd_, bytes, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw CFileException::FromErrno(errno, path_);
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
}

std::int64_t CFile::SeekDescriptor(std::int64_t offset, int whence) {
  if (whence == SEEK_SET && offset < 0) throw CFileException::FromErrno(EINVAL, path_);
  // The end of a copy is the end of its input.
  if (whence == SEEK_END && copy_) copy_->Reach(std::numeric_limits<std::int64_t>::max());
  off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (position < 0) throw CFileException::FromErrno(errno, path_);
  return position;
}

void CFile::CloseDescriptor(bool raise) {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  if (copy_) {
    copy_.reset();  // closes the copy and its input
    return;
  }
  if (::close(fd) != 0 && errno != EINTR && raise) throw CFileException::FromErrno(errno, path_);
}

}  // namespace morvane::detail
