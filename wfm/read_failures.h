// The reads of a curve that the file refused, as the reading threads meet them: where each failed,
// the system's reason, and the points or cells it cost. A read error is said, not only shown as
// missing values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace morvane::detail {

struct ReadFailure {
  std::int64_t offset = 0;  // the byte of the file at which the read failed
  std::string reason;       // the system's words
  bool cells = false;       // cells of a database, else points of a frame
  std::int64_t frame = 0;   // of points, counted from 0
  std::int64_t first = 0;   // the points of the frame, or the cells in the file's order, counted
  std::int64_t last = 0;    // from 0, that the failure cost
  std::int64_t Lost() const { return last - first + 1; }
};

class ReadFailureLog {
 public:
  // The failures kept for their report; beyond them only counted.
  static constexpr std::size_t kKept = 16;

  void Note(ReadFailure failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    lost_ += failure.Lost();
    kept_.push_back(std::move(failure));
    std::sort(kept_.begin(), kept_.end(), [](const ReadFailure& a, const ReadFailure& b) { return a.offset < b.offset; });
    if (kept_.size() > kKept) kept_.pop_back();
  }

  struct Summary {
    std::vector<ReadFailure> first;  // those at the lowest offsets, in their order
    std::int64_t count = 0;          // of all failures
    std::int64_t lost = 0;           // points or cells they cost
  };
  Summary Read() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {kept_, count_, lost_};
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ReadFailure> kept_;
  std::int64_t count_ = 0;
  std::int64_t lost_ = 0;
};

}  // namespace morvane::detail
