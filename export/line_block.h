// A block of consecutive exported points as the pipeline's workers read, decode and encode it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "export/text_line.h"

namespace morvane::detail {

struct LineBlock {
  std::int64_t firstLine = 0;  // index of the block's first line in the whole output
  std::int32_t firstPoint = 0;
  std::int32_t pointStep = 1;  // between the points of the frame that the block holds
  std::int32_t count = 0;
  std::vector<unsigned char> bytes;  // the piece as the source read it
  std::size_t delivered = 0;         // points of it that the source delivered
  std::vector<double> times;         // filled when the lines carry times
  std::vector<double> values;        // filled unless the raw samples are used
  std::vector<std::int32_t> raw;     // filled when they are
  TextLine encoded;  // the block's output bytes: text lines with the output's own line ends, or values
};

}  // namespace morvane::detail
