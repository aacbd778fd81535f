// Convert with a step of the caller's between the checks and the work: `beforeWriting` runs once
// the outputs exist and the input is known to be convertible, so that what it says about the
// input's contents comes after any output that cannot be created. Only the program uses this.
#pragma once

#include <functional>

#include "morvane/request.h"
#include "morvane/waveform_file.h"

namespace morvane::detail {

void ConvertWithStepBeforeWriting(WaveformFile& input, const Request& request,
                                  const std::function<void()>& beforeWriting);

}  // namespace morvane::detail
