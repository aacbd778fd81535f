// How the writers spell numbers: with the layout's fixed digits, or every number in its shortest
// text that reads back to the same double; and the text of a sample that is not a number.
#pragma once

#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/number_format.h"

namespace morvane::detail {

struct NumberSpelling {
  std::string_view notANumber = "#N/A";
  bool exact = false;

  // "%<width>.<precision>g", or the shortest exact text. `out` needs width + numfmt::kGeneralSlack
  // bytes.
  char* General(char* out, double value, int width, int precision) const {
    return exact ? numfmt::FormatShortest(out, value) : numfmt::FormatGeneral(out, value, width, precision);
  }

  // A sample or a time: as General, or the not-a-number text. `out` needs MaxSampleBytes(width).
  char* Sample(char* out, double value, int width, int precision) const {
    if (!std::isnan(value)) return General(out, value, width, precision);
    std::memcpy(out, notANumber.data(), notANumber.size());
    return out + notANumber.size();
  }

  // Sample(out, value, width, 9) of a value that follows the run's last one, such as a time.
  [[gnu::always_inline]] char* NineDigitSample(char* out, numfmt::NineDigitRun& run, double value, int width) const {
    if (exact || std::isnan(value)) return Sample(out, value, width, 9);
    return run.Write(out, value, width);
  }

  std::size_t MaxSampleBytes(int width) const {
    return std::max(static_cast<std::size_t>(width) + numfmt::kGeneralSlack, notANumber.size());
  }
};

}  // namespace morvane::detail
