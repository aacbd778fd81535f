/*
 * Carries reads, writes and seeks to the descriptor calls, repeats transfers until the count is
 * met and turns errno into a CFileException. An input that can seek is read directly; one that
 * cannot is read through an InputCopy, which must be brought up to the wanted position before a
 * read, or the copy would seem to end early. Attach notes the size and modification time at
 * opening, for ChangeSinceOpened to compare later. Closing goes through CloseDescriptor, which
 * raises only when Close asks for it.
 */
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "platform/descriptor_io.h"
#include "platform/input_copy.h"

namespace morvane::detail {

namespace {

// The loop under ReadFromDescriptor and ReadAt, as ReadFromDescriptor describes it;
// `readSome(to, wanted, done)` is one read or one read at a position.
template <typename ReadSome>
std::size_t ReadUntilFailure(void* buffer, std::size_t count, int& failure, ReadSome readSome) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t delivered = 0;
  failure = 0;
  // A short read is not taken for the end: of 100 bytes wanted, 60 and then 40 take two turns,
  // while 60 and then 0 deliver 60.
  while (delivered < count) {
    std::ptrdiff_t got = readSome(bytes + delivered, count - delivered, delivered);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // The bytes delivered before the failure still count; GotOrRaise weighs the two.
      failure = errno;
      break;
    }
    delivered += static_cast<std::size_t>(got);
  }
  return delivered;
}

}  // namespace

CFile::CFile() = default;
CFile::~CFile() { CloseDescriptor(false); }

bool CFile::Open(const char* fileName, unsigned openFlags, CFileException* error) {
  // An object may be opened again: what it held is closed first, and a failure of that close is
  // not reported.
  CloseDescriptor(false);
  const bool writing = (openFlags & modeWrite) != 0;
  int fd = writing ? descriptor_io::OpenForWriting(fileName, (openFlags & modeCreate) != 0)
                   : descriptor_io::OpenForReading(fileName);
  if (fd < 0) {
    if (error != nullptr) error->Assign(CFileException::FromErrno(errno, fileName));
    return false;
  }
  if (writing || descriptor_io::Seekable(fd)) {
    Attach(fd, fileName);
    return true;
  }
  // An input that cannot seek (a pipe, a FIFO, a terminal) is read from a copy of what it delivers.
  std::unique_ptr<InputCopy> copy = InputCopy::Start(fd);
  if (!copy) {
    if (error != nullptr) error->Assign(CFileException::FromErrno(errno, fileName));
    return false;
  }
  // The descriptor stays the copy's own, so it is released by resetting copy_ and not by closing
  // fd_.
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

std::optional<FileIdentity> CFile::Identity() const {
  if (fd_ < 0) return std::nullopt;
  const std::optional<descriptor_io::Status> status = descriptor_io::StatusOf(fd_);
  if (!status) return std::nullopt;
  return status->identity;
}

void CFile::Attach(int fd, std::string path) {
  fd_ = fd;
  path_ = std::move(path);
  const std::optional<descriptor_io::Status> status = descriptor_io::StatusOf(fd);
  // If the status cannot be had, the length is unknown and regular_ is false, which makes
  // ChangeSinceOpened report nothing.
  openedLength_ = status ? status->length : -1;
  regular_ = status && status->regular;
  openedSeconds_ = status ? status->modifiedSeconds : 0;
  openedNanoseconds_ = status ? status->modifiedNanoseconds : 0;
}

std::string CFile::ChangeSinceOpened() const {
  if (!regular_ || fd_ < 0) return {};
  const std::optional<descriptor_io::Status> now = descriptor_io::StatusOf(fd_);
  if (!now) return {};
  // Size is compared first, so a file that both grew and has a new time is described by its sizes.
  if (now->length != openedLength_) {
    return "its size went from " + std::to_string(openedLength_) + " to " + std::to_string(now->length) + " bytes";
  }
  if (now->modifiedSeconds != openedSeconds_ || now->modifiedNanoseconds != openedNanoseconds_) {
    return "it was modified";
  }
  return {};
}

std::int64_t CFile::LengthUpTo(std::int64_t limit) {
  if (copy_) {
    copy_->Reach(limit);
    return std::min(copy_->Held(), limit);
  }
  // An unknown length answers the limit: with a limit of 1000, a length of 400 gives 400, while
  // 5000 or -1 gives 1000.
  return openedLength_ >= 0 && openedLength_ < limit ? openedLength_ : limit;
}

void CFile::Remove(const char* fileName) {
  if (!descriptor_io::RemoveName(fileName)) throw CFileException::FromErrno(errno, fileName);
}

int CFile::CopyAsFarAs(std::int64_t position, std::size_t count) {
  // A negative position comes from a failed Seek in ReadFromDescriptor; the copy is then left
  // alone.
  if (!copy_ || position < 0) return 0;
  return copy_->Reach(position + static_cast<std::int64_t>(count));
}

std::size_t CFile::ReadFromDescriptor(void* buffer, std::size_t count, int& failure) {
  // Reading starts at the descriptor's own position, so the copy must reach count bytes past it
  // first.
  const int copyFailure = copy_ ? CopyAsFarAs(descriptor_io::Seek(fd_, 0, SEEK_CUR), count) : 0;
  const std::size_t got = ReadUntilFailure(buffer, count, failure, [this](char* to, std::size_t wanted, std::size_t) {
    return descriptor_io::ReadSome(fd_, to, wanted);
  });
  // A failure to extend the copy matters only if the read came up short; bytes already held are
  // delivered without complaint. An error of the read itself takes precedence.
  if (failure == 0 && got < count) failure = copyFailure;
  return got;
}

std::size_t CFile::ReadAt(void* buffer, std::size_t count, std::int64_t position) {
  if (position < 0) throw CFileException::FromErrno(EINVAL, path_);
  const int copyFailure = CopyAsFarAs(position, count);
  int failure = 0;
  std::size_t got = ReadUntilFailure(buffer, count, failure, [this, position](char* to, std::size_t wanted,
                                                                              std::size_t done) {
    // A positioned read does not move the file position, so the bytes already done are added by
    // hand.
    return descriptor_io::ReadSomeAt(fd_, to, wanted, position + static_cast<std::int64_t>(done));
  });
  if (failure == 0 && got < count) failure = copyFailure;
  return GotOrRaise(got, failure);
}

std::size_t CFile::GotOrRaise(std::size_t got, int failure) const {
  // Partial data wins over the failure: 60 of 100 bytes before an error are returned as 60, and an
  // exception comes only when nothing was read.
  if (failure != 0 && got == 0) throw CFileException::FromErrno(failure, path_);
  return got;
}

void CFile::WriteToDescriptor(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  while (count > 0) {
    // The system may take fewer bytes than offered; the rest is offered again from where it
    // stopped.
    std::ptrdiff_t put = descriptor_io::WriteSome(fd_, bytes, count);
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
  const std::int64_t position = descriptor_io::Seek(fd_, offset, whence);
  if (position < 0) throw CFileException::FromErrno(errno, path_);
  return position;
}

void CFile::CloseDescriptor(bool raise) {
  if (fd_ < 0) return;
  int fd = fd_;
  // Cleared before closing, so that an exception from here leaves the object closed and the
  // destructor does not close the same number twice.
  fd_ = -1;
  if (copy_) {
    copy_.reset();  // closes the copy and its input
    return;
  }
  // On Linux the descriptor is gone even when close answers EINTR, so that is neither retried nor
  // raised. The destructor passes false because it must not throw.
  if (descriptor_io::Close(fd) != 0 && errno != EINTR && raise) throw CFileException::FromErrno(errno, path_);
}

}  // namespace morvane::detail
