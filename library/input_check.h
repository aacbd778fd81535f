// Whether an opened waveform is one we can convert. A header that was refused, or one describing no
// data that the reader can convert, would otherwise become an output of zeros reported as success.
#pragma once

#include <optional>
#include <string>

#include "wfm/quen_wfm.h"

namespace morvane::detail {

// What is wrong with the input, naming it, or nothing when it can be converted.
std::optional<std::string> DescribeUnconvertibleInput(const QuenWfm& waveform, const std::string& inputName);

}  // namespace morvane::detail
