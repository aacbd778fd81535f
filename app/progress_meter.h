// Progress of one conversion on the error stream: percent, points per second and time left, a few
// times a second, erased when the conversion ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "morvane/progress.h"

namespace morvane::cli {

enum class ProgressMode { automatic, forced, off };  // automatic: only when stderr is a terminal

// The status text for a conversion that has done `fractionDone` and written `pointsDone` in
// `elapsedSeconds`, at most `columns` characters wide (the name is shortened to fit). The rate and
// the time left appear once a quarter of a second has gone. `position` ("3/30"), when given, comes
// first: which file of a batch this is.
std::string ProgressText(const std::string& inputName, double fractionDone, std::int64_t pointsDone,
                         double elapsedSeconds, std::size_t columns, std::string_view position = {});

// Shows the progress of one conversion on the error stream while it lives, erased at the end.
// Listens to the writers of the thread that constructs it, so it lives on the thread that runs the
// conversion. Several meters at once (conversions side by side) share the one line: the first one
// shows, the others wait for the line to be free.
class ProgressMeter final : private ProgressListener {
 public:
  struct Timing {
    // A short conversion shows nothing at all; forced progress shows from the start.
    std::chrono::milliseconds firstUpdate{500};
    std::chrono::milliseconds betweenUpdates{250};
  };

  // `inputName` as messages show it: the meter prints it as given; `position` as ProgressText takes it.
  ProgressMeter(ProgressMode mode, std::string inputName, std::string position = {});
  ProgressMeter(ProgressMode mode, std::string inputName, Timing timing, std::string position = {});
  ~ProgressMeter();
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

 private:
  using Clock = std::chrono::steady_clock;

  void Progress(double fractionDone, std::int64_t pointsDone) override;

  static constexpr std::int64_t kMostNoticesBetweenLooks = 1 << 16;

  bool active_;
  std::string inputName_;
  std::string position_;
  Timing timing_;
  Clock::time_point start_;
  Clock::time_point nextUpdate_;
  Clock::time_point lastLook_;  // when Progress last read the clock
  std::int64_t noticesBetweenLooks_ = 1;
  std::int64_t noticesUntilClock_ = 1;
  std::size_t columns_ = 80;
  ProgressListener* previousListener_ = nullptr;
};

}  // namespace morvane::cli
