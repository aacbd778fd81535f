// One run as the command line asks for it: the library's request (the names, the format and every
// export setting), and how the run reports itself.
#pragma once

#include <cstddef>
#include <string>

#include "app/progress_meter.h"
#include "morvane/export_settings.h"
#include "morvane/request.h"

namespace morvane::cli {

struct RunReporting {
  // The converter form's lines give the system's reason for a failure and leave the standard
  // output to data; the specified form keeps its own lines exactly.
  bool converterLines = false;
  bool quiet = false;  // no progress, name or success lines
  ProgressMode progress = ProgressMode::automatic;
  // Of a batch of two or more: this run's number, from 1, and how many there are; 0 otherwise.
  std::size_t runNumber = 0;
  std::size_t runCount = 0;
};

// Which ranges the user named, so that a range that the record clips is reported.
struct ClippingNotice {
  bool frames = false;
  bool points = false;
  bool times = false;
  std::string timeText;  // --time as it was given
};

struct RunRequest : morvane::Request {
  RunReporting reporting;
  ClippingNotice clipping;
};

}  // namespace morvane::cli
