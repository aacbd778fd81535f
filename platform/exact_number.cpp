/*
 * Without a precision, to_chars writes the shortest round-trip digits, at most 24 characters for a
 * double.
 */
#include "platform/exact_number.h"

#include <charconv>

namespace morvane::detail {

std::string ExactNumber(double value) {
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general);
  return std::string(text, error == std::errc() ? end : text);
}

}  // namespace morvane::detail
