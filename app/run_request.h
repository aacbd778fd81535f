// One run as the command line asks for it: the two names, the format, every export setting, and
// how the run reports itself.
#pragma once

#include <cstdint>
#include <string>

#include "app/progress_meter.h"
#include "export/conversion_request.h"

struct RunReporting {
  // The converter form's lines give the system's reason for a failure and leave the standard
  // output to data; the specified form keeps its own lines exactly.
  bool converterLines = false;
  bool quiet = false;  // no progress, name or success lines
  ProgressMode progress = ProgressMode::automatic;
};

// Which ranges the user named, so that a range that the record clips is reported.
struct ClippingNotice {
  bool frames = false;
  bool points = false;
};

struct RunRequest {
  std::string inputName;
  std::string outputName;
  std::int32_t format = 0;     // a code of the format table
  std::string headerFileName;  // where the math layouts put their header values; empty: nowhere
  ExportSettings settings;
  RunReporting reporting;
  ClippingNotice clipping;
  unsigned formattingThreads = 0;  // 0: as many as the machine offers one run
};
