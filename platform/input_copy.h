// An input that cannot seek (a pipe, a FIFO, a terminal) copied to an unnamed temporary file, so
// that it can be read like any file: only as far as it is read, so that what follows the bytes a
// conversion needs (endless zeros, the rest of a stream) is never copied. The copy has no name: it
// goes with its descriptor.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace morvane::detail {

class InputCopy {
 public:
  // Takes `source` over, or answers nullptr with errno set (and `source` closed) when no copy can
  // be made.
  static std::unique_ptr<InputCopy> Start(int source);
  ~InputCopy();
  InputCopy(const InputCopy&) = delete;
  InputCopy& operator=(const InputCopy&) = delete;

  // The copy, to be read at positions; it stays open as long as this object.
  int Descriptor() const { return copy_; }
  // Copies from the source until the copy holds `end` bytes or the source ends. Answers 0, or the
  // errno of a failed read of the source or write of the copy: the copy then holds what came
  // before it. Any thread may call it.
  int Reach(std::int64_t end);
  // The bytes the copy holds.
  std::int64_t Held();

 private:
  InputCopy(int source, int copy) : source_(source), copy_(copy) {}

  std::mutex mutex_;
  int source_;
  int copy_;
  std::vector<char> buffer_;
  std::int64_t copied_ = 0;
  bool ended_ = false;
  int failure_ = 0;
};

}  // namespace morvane::detail
