#include "platform/number_format.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

namespace numfmt {

namespace {

// printf takes a negative precision as if none were given.
constexpr int kDefaultPrecision = 6;
// The room that kGeneralSlack reserves holds 17 significant digits, which is every digit a double
// has; printf would print more (exact binary expansion), so larger precisions are not supported.
constexpr int kMaxGeneralPrecision = 17;

char* CopyText(char* out, const char* text, std::size_t length) {
  std::memcpy(out, text, length);
  return out + length;
}

// to_chars would write "-nan" for a NaN with the sign bit set; the output formats want "nan".
char* WriteNonFinite(char* out, double value) {
  if (std::isnan(value)) return CopyText(out, "nan", 3);
  return std::signbit(value) ? CopyText(out, "-inf", 4) : CopyText(out, "inf", 3);
}

}  // namespace

char* FormatDecimal(char* out, std::int64_t value) {
  return std::to_chars(out, out + kDecimalCapacity, value).ptr;
}

char* FormatGeneral(char* out, double value, int width, int precision) {
  if (precision < 0) {
    precision = kDefaultPrecision;
  } else if (precision == 0) {
    precision = 1;
  } else if (precision > kMaxGeneralPrecision) {
    assert(precision <= kMaxGeneralPrecision);
    precision = kMaxGeneralPrecision;  // stay inside the caller's room in release builds
  }

  // The text is built apart so that the padding, which depends on its widened length, can go first.
  char text[kGeneralSlack];
  char* end;
  if (std::isfinite(value)) {
    end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision).ptr;
    // Like printf, to_chars writes at least two exponent digits. The only exponent that needs
    // widening is "e+dd" or "e-dd", which always sits in the last four characters.
    if (end - text >= 4 && end[-4] == 'e') {
      end[0] = end[-1];
      end[-1] = end[-2];
      end[-2] = '0';
      ++end;
    }
  } else {
    end = WriteNonFinite(text, value);
  }

  const auto length = static_cast<std::size_t>(end - text);
  if (width > 0 && static_cast<std::size_t>(width) > length) {
    const std::size_t padding = static_cast<std::size_t>(width) - length;
    std::memset(out, ' ', padding);
    out += padding;
  }
  return CopyText(out, text, length);
}

char* FormatFixed(char* out, double value, int precision) {
  if (precision < 0) precision = kDefaultPrecision;
  if (!std::isfinite(value)) return WriteNonFinite(out, value);
  const std::size_t capacity = kFixedIntegerDigits + static_cast<std::size_t>(precision);
  return std::to_chars(out, out + capacity, value, std::chars_format::fixed, precision).ptr;
}

}  // namespace numfmt
