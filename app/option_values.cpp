/*
 * Turns the text of option values into numbers, ranges and flags, and answers an empty optional
 * for text that does not fit. Whole numbers go through ParseCount, which clamps instead of
 * overflowing; decimals go through ParseScaledDecimal, together with the power of ten that was
 * split off as a prefix. The range parsers cut their text at a colon, read the halves apart and
 * then compare the ends. No state is kept between calls and nothing is printed, so wording a
 * refusal is left to the caller.
 */
#include "app/option_values.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace morvane::cli {

namespace option_values {

namespace {

// A decimal of at least one digit and nothing else, saturated at `largest`.
std::optional<std::int64_t> ParseCount(std::string_view text, std::int64_t largest) {
  // Without this check the loop would not run and an empty text would read as 0.
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Clamping at every digit keeps the product within 64 bits however long the text is. With
    // `largest` 16385, "99999" goes 9, 99, 999, 9999 and then 16385, where further digits leave
    // it.
    value = std::min(largest, value * 10 + (c - '0'));
  }
  return value;
}

constexpr std::int64_t kLargestNumber = std::numeric_limits<std::int32_t>::max();

std::optional<std::int32_t> ParseNumber(std::string_view text) {
  std::optional<std::int64_t> value = ParseCount(text, kLargestNumber);
  // A typed 0 is refused here because NumberRange uses 0 for an open end.
  if (!value || *value < 1) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

// The power of ten of an SI prefix at the end of `text`, which it then leaves out; 0 for none.
int TakePrefix(std::string_view& text) {
  // The micro sign may take several bytes, so prefixes are compared and removed as strings, not as
  // single characters.
  static constexpr std::pair<std::string_view, int> kPrefixes[] = {
      {"p", -12}, {"n", -9}, {"u", -6}, {"\u00b5", -6}, {"m", -3}};
  for (const auto& [prefix, power] : kPrefixes) {
    // The prefix must leave something before it: a lone "m" stays whole and is then refused as a
    // number.
    if (text.size() > prefix.size() && text.ends_with(prefix)) {
      text.remove_suffix(prefix.size());
      return power;
    }
  }
  return 0;
}

// A finite decimal number times ten to `power`, read as one decimal so that "1.5ms" is exactly the
// double of "1.5e-3".
std::optional<double> ParseScaledDecimal(std::string_view text, int power) {
  // One sign at most; from_chars takes a minus alone.
  if (!text.empty() && text.front() == '+') {
    // from_chars takes no plus, so it is dropped here; the next check keeps "+-5" from passing as
    // "-5".
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  const std::size_t e = text.find_first_of("eE");
  std::string_view significand = text.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    const auto [end, error] = std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    // The whole exponent must be consumed: "1e" has none and "1e5x" stops early, so both are
    // refused.
    if (exponentText.empty() || error != std::errc() || end != exponentText.data() + exponentText.size()) {
      return std::nullopt;
    }
  }
  // Digits with at most one point, and at least one digit.
  bool digit = false, point = false;
  // This check also keeps out words such as "inf", which from_chars would accept as a double.
  for (std::size_t i = 0; i < significand.size(); ++i) {
    const char c = significand[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else if (!(c == '-' && i == 0)) {
      return std::nullopt;
    }
  }
  // Refuses "-", "." and "-.", which pass the loop without a digit.
  if (!digit) return std::nullopt;
  // The prefix is added to a written exponent: "2e3" with power -3 becomes "2e0", which is 2.
  const std::string decimal = std::string(significand) + "e" + std::to_string(exponent + power);
  double value = 0;
  const auto [end, error] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  // Out of range: beyond every double, or closer to zero than the least.
  if (error != std::errc() || end != decimal.data() + decimal.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A time: a number, then an optional prefix, then an optional "s".
std::optional<double> ParseTime(std::string_view text) {
  // "10ns" becomes "10n", then "10" with power -9. A lone "s" is kept, so that it fails as a
  // number.
  if (text.size() > 1 && text.back() == 's') text.remove_suffix(1);
  const int power = TakePrefix(text);
  return ParseScaledDecimal(text, power);
}

// A value of the file's units: a number, then an optional prefix, large ones included.
std::optional<double> ParseValue(std::string_view text) {
  // Case matters: "5M" is 5e6 and "5m" is 5e-3. Just one prefix is taken, so "5kM" leaves "5k",
  // which is refused.
  static constexpr std::pair<std::string_view, int> kLargePrefixes[] = {{"k", 3}, {"M", 6}, {"G", 9}};
  for (const auto& [prefix, power] : kLargePrefixes) {
    if (text.size() > prefix.size() && text.ends_with(prefix)) {
      return ParseScaledDecimal(text.substr(0, text.size() - prefix.size()), power);
    }
  }
  const int power = TakePrefix(text);
  return ParseScaledDecimal(text, power);
}

}  // namespace

std::optional<PictureSize> ParsePictureSize(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  // The cap lies one above the limit so that an oversized side still fails `fits`; capped at the
  // limit itself, it would pass as the largest valid side.
  const std::optional<std::int64_t> width = ParseCount(text.substr(0, x), kLargestPictureSide + 1);
  const std::optional<std::int64_t> height = ParseCount(text.substr(x + 1), kLargestPictureSide + 1);
  auto fits = [](const std::optional<std::int64_t>& side) {
    return side && *side >= kSmallestPictureSide && *side <= kLargestPictureSide;
  };
  if (!fits(width) || !fits(height)) return std::nullopt;
  return PictureSize{static_cast<std::int32_t>(*width), static_cast<std::int32_t>(*height)};
}

std::optional<ValueRange> ParseValueRange(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::optional<double> low = ParseValue(text.substr(0, colon));
  const std::optional<double> high = ParseValue(text.substr(colon + 1));
  // Equal ends are refused too, so the range has a width above zero.
  if (!low || !high || !(*low < *high)) return std::nullopt;
  return ValueRange{*low, *high};
}

std::optional<TimeRange> ParseTimeRange(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon != text.rfind(':')) return std::nullopt;
  const std::string_view firstText = text.substr(0, colon);
  const std::string_view lastText = text.substr(colon + 1);
  if (firstText.empty() && lastText.empty()) return std::nullopt;
  // An open end stays infinite: "-500us:" gives -0.0005 to infinity. The comparison below then
  // holds for any END when START is left out.
  TimeRange range{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  if (!firstText.empty()) {
    std::optional<double> first = ParseTime(firstText);
    if (!first) return std::nullopt;
    range.first = *first;
  }
  if (!lastText.empty()) {
    std::optional<double> last = ParseTime(lastText);
    // Equal ends pass, so "1ms:1ms" names a single instant.
    if (!last || *last < range.first) return std::nullopt;
    range.last = *last;
  }
  return range;
}

std::optional<NumberRange> ParseNumberRange(std::string_view text) {
  // The defaults, 1 and 0, already mean from the first to the last one there is.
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
    // With FIRST left out, range.first is still 1, so ":5" gives 1 to 5. "5:3" is refused, while
    // "5:" skips this block and keeps 0 as its open end.
    if (!last || *last < range.first) return std::nullopt;
    range.last = *last;
  }
  return range;
}

std::optional<std::int32_t> ParseOrientation(std::string_view text) {
  static constexpr std::array<std::string_view, 4> kNames = {"rows-up", "rows-down", "columns-up", "columns-down"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    // The position in kNames fixes the number, so reordering the names would change what they
    // select: "columns-up" is third and gives 3.
    const auto orientation = static_cast<std::int32_t>(i + 1);
    if (text == kNames[i] || (text.size() == 1 && text[0] == static_cast<char>('0' + orientation))) {
      return orientation;
    }
  }
  return std::nullopt;
}

std::optional<unsigned> ParseJobCount(std::string_view text) {
  // A larger count becomes the largest unsigned, so the cast below cannot wrap to a small number.
  std::optional<std::int64_t> value = ParseCount(text, std::numeric_limits<unsigned>::max());
  if (!value || *value < 1) return std::nullopt;
  return static_cast<unsigned>(*value);
}

std::optional<std::int32_t> ParsePointStep(std::string_view text) {
  std::optional<std::int64_t> value = ParseCount(text, kLargestNumber);
  if (!value || *value < 1) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<bool> ParseUnixLineEnds(std::string_view text) {
  // Both words give a filled optional, so callers must test the optional before the flag: "crlf"
  // holds false.
  if (text == "lf") return true;
  if (text == "crlf") return false;
  return std::nullopt;
}

}  // namespace option_values

}  // namespace morvane::cli
