// The progress of the conversions that run on one thread.
#pragma once

#include <cstdint>

namespace morvane {

class ProgressListener {
 public:
  // After each line or block of lines, on the thread that converts: the fraction done and the
  // points (or database cells) written so far.
  virtual void Progress(double fractionDone, std::int64_t pointsDone) = 0;

 protected:
  ~ProgressListener() = default;
};

// Sends the progress of the conversions on the calling thread to `listener` (nullptr: nowhere).
// Answers the listener it replaces.
ProgressListener* ListenToProgress(ProgressListener* listener);

}  // namespace morvane
