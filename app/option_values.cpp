#include "app/option_values.h"

#include <array>
#include <limits>

namespace option_values {

namespace {

// A decimal of at least one digit and nothing else, saturated at `largest`.
std::optional<std::int64_t> ParseCount(std::string_view text, std::int64_t largest) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(largest, value * 10 + (c - '0'));
  }
  return value;
}

constexpr std::int64_t kLargestNumber = std::numeric_limits<std::int32_t>::max();

std::optional<std::int32_t> ParseNumber(std::string_view text) {
  std::optional<std::int64_t> value = ParseCount(text, kLargestNumber);
  if (!value || *value < 1) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

}  // namespace

std::optional<NumberRange> ParseNumberRange(std::string_view text) {
  if (text == "all") return NumberRange{};
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    std::optional<std::int32_t> only = ParseNumber(text);
    if (!only) return std::nullopt;
    return NumberRange{*only, *only};
  }
  const std::string_view firstText = text.substr(0, colon);
  const std::string_view lastText = text.substr(colon + 1);
  if (firstText.empty() && lastText.empty()) return std::nullopt;
  NumberRange range;
  if (!firstText.empty()) {
    std::optional<std::int32_t> first = ParseNumber(firstText);
    if (!first) return std::nullopt;
    range.first = *first;
  }
  if (!lastText.empty()) {
    std::optional<std::int32_t> last = ParseNumber(lastText);
    if (!last || *last < range.first) return std::nullopt;
    range.last = *last;
  }
  return range;
}

std::optional<std::int32_t> ParseOrientation(std::string_view text) {
  static constexpr std::array<std::string_view, 4> kNames = {"rows-up", "rows-down", "columns-up", "columns-down"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const auto orientation = static_cast<std::int32_t>(i + 1);
    if (text == kNames[i] || (text.size() == 1 && text[0] == static_cast<char>('0' + orientation))) {
      return orientation;
    }
  }
  return std::nullopt;
}

std::optional<unsigned> ParseJobCount(std::string_view text) {
  std::optional<std::int64_t> value = ParseCount(text, std::numeric_limits<unsigned>::max());
  if (!value || *value < 1) return std::nullopt;
  return static_cast<unsigned>(*value);
}

std::optional<bool> ParseUnixLineEnds(std::string_view text) {
  if (text == "lf") return true;
  if (text == "crlf") return false;
  return std::nullopt;
}

}  // namespace option_values
