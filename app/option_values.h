// The values that options take, read from their text. Each answers nothing when the text is not a
// value of its kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "morvane/export_settings.h"

namespace morvane::cli {

struct NumberRange {
  std::int32_t first = 1;
  std::int32_t last = 0;  // 0: up to the last one there is
};

namespace option_values {

// "FIRST:LAST", "N", "FIRST:", ":LAST" or "all"; numbers count from 1 and FIRST is at most LAST.
// Numbers beyond what a request holds become its largest, which any record then clips.
std::optional<NumberRange> ParseNumberRange(std::string_view text);

// "START:END" of times with an optional SI prefix (p, n, u, µ, m) and unit s: "-1ms:2ms",
// "-500us:", ":1.5e-3", "0:10ns"; either end may be left open, not both, and START is at most END.
struct TimeRange {
  double first;
  double last;
};
std::optional<TimeRange> ParseTimeRange(std::string_view text);

// 1 to 4, or its name: rows-up, rows-down, columns-up, columns-down.
std::optional<std::int32_t> ParseOrientation(std::string_view text);

// A count of at least 1.
std::optional<unsigned> ParseJobCount(std::string_view text);

// A step of at least 1 between kept points; steps beyond what a request holds become its largest.
std::optional<std::int32_t> ParsePointStep(std::string_view text);

// "WIDTHxHEIGHT" of a picture in pixels, each from 64 to 16384.
struct PictureSize {
  std::int32_t width;
  std::int32_t height;
};
std::optional<PictureSize> ParsePictureSize(std::string_view text);

// "LOW:HIGH", two numbers with an optional SI prefix (p, n, u, µ, m, k, M, G): "-0.5:1.5", "-5m:5m";
// LOW is below HIGH.
struct ValueRange {
  double low;
  double high;
};
std::optional<ValueRange> ParseValueRange(std::string_view text);

// "lf" or "crlf": whether lines end with LF alone.
std::optional<bool> ParseUnixLineEnds(std::string_view text);

}  // namespace option_values

}  // namespace morvane::cli
