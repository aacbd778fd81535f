/*
 * Fills a temporary file from a sequential source on demand. Start pairs the two descriptors in an
 * object that closes both, and Reach appends at copied_ until the requested end is covered. One
 * mutex guards the progress, so concurrent callers extend the copy in turn.
 */
#include "platform/input_copy.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/descriptor_io.h"
#include "platform/scratch_file.h"

namespace morvane::detail {

namespace {

// Writes the bytes at `position`; answers 0 or the errno of the failure.
int WriteAllAt(int fd, const char* bytes, std::size_t count, std::int64_t position) {
  while (count > 0) {
    std::ptrdiff_t put = descriptor_io::WriteSomeAt(fd, bytes, count, position);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    bytes += put;
    position += put;
    count -= static_cast<std::size_t>(put);
  }
  return 0;
}

}  // namespace

std::unique_ptr<InputCopy> InputCopy::Start(int source) {
  const int copy = scratch_files::CreateUnnamed();
  if (copy < 0) {
    // Closing the source may change errno, so the reason is kept across it.
    const int reason = errno;
    descriptor_io::Close(source);
    errno = reason;
    return nullptr;
  }
  return std::unique_ptr<InputCopy>(new InputCopy(source, copy));
}

InputCopy::~InputCopy() {
  descriptor_io::Close(source_);
  descriptor_io::Close(copy_);
}

int InputCopy::Reach(std::int64_t end) {
  std::lock_guard<std::mutex> lock(mutex_);
  // No more than is asked for, in pieces of the size a pipe holds.
  constexpr std::size_t kPiece = 64 * 1024;
  // After an end or a failure, later calls no longer read the source.
  while (copied_ < end && !ended_ && failure_ == 0) {
    buffer_.resize(kPiece);
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(end - copied_, kPiece));
    std::ptrdiff_t got = descriptor_io::ReadSome(source_, buffer_.data(), wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure_ = errno;
    } else if (got == 0) {
      ended_ = true;
    } else {
      failure_ = WriteAllAt(copy_, buffer_.data(), static_cast<std::size_t>(got), copied_);
      // Counted only once the whole piece is written, so Held excludes a partial one.
      if (failure_ == 0) copied_ += got;
    }
  }
  // With 100 bytes copied before a failure, Reach(80) answers 0 and Reach(200) the errno.
  return copied_ < end ? failure_ : 0;
}

std::int64_t InputCopy::Held() {
  std::lock_guard<std::mutex> lock(mutex_);
  return copied_;
}

}  // namespace morvane::detail
