#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/input_copy.h"

namespace {

// Anything but a directory opens for reading: a device is read as a file is, and an input that
// cannot seek (a pipe, a FIFO, a terminal) is read from a copy of what it delivers. A FIFO waits
// for its writer, as any reader of it does.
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
  if (::lseek(fd, 0, SEEK_CUR) >= 0) return fd;
  int copy = CopyToUnnamedFile(fd);
  int reason = errno;
  ::close(fd);
  errno = reason;
  return copy;
}

}  // namespace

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
  Attach(fd, fileName);
  return true;
}

std::size_t CFile::Read(void* buffer, std::size_t count) {
  int failure = 0;
  std::size_t got = ReadFromDescriptor(buffer, count, failure);
  if (failure != 0 && got == 0) throw CFileException::FromErrno(failure, path_);
  return got;
}

void CFile::Write(const void* buffer, std::size_t count) { WriteToDescriptor(buffer, count); }

std::int64_t CFile::Seek(std::int64_t offset, SeekPosition from) {
  int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  return SeekDescriptor(offset, whence);
}

void CFile::Close() { CloseDescriptor(true); }

void CFile::Abort() { CloseDescriptor(false); }

bool CFile::IsSameFileAs(const char* path) const {
  struct stat open {}, named {};
  if (fd_ < 0 || ::fstat(fd_, &open) != 0 || ::stat(path, &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void CFile::Remove(const char* fileName) {
  if (::unlink(fileName) != 0) throw CFileException::FromErrno(errno, fileName);
}

std::size_t CFile::ReadFromDescriptor(void* buffer, std::size_t count, int& failure) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t delivered = 0;
  failure = 0;
  while (delivered < count) {
    ssize_t got = ::read(fd_, bytes + delivered, count - delivered);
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

std::size_t CFile::ReadAt(void* buffer, std::size_t count, std::int64_t position) {
  if (position < 0) throw CFileException::FromErrno(EINVAL, path_);
  auto* bytes = static_cast<char*>(buffer);
  std::size_t delivered = 0;
  while (delivered < count) {
    ssize_t got = ::pread(fd_, bytes + delivered, count - delivered,
                          static_cast<off_t>(position + static_cast<std::int64_t>(delivered)));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // The bytes before a failure are good: they are delivered, and a read from there raises.
      if (delivered > 0) break;
      throw CFileException::FromErrno(errno, path_);
    }
    delivered += static_cast<std::size_t>(got);
  }
  return delivered;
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
  off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (position < 0) throw CFileException::FromErrno(errno, path_);
  return position;
}

void CFile::CloseDescriptor(bool raise) {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR && raise) throw CFileException::FromErrno(errno, path_);
}
