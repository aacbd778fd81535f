/*
 * Takes the bytes one UTF-8 sequence at a time, copying each showable one whole and putting a
 * single replacement mark in place of each other.
 */
#include "export/picture_text.h"

#include "platform/utf8.h"

namespace morvane::detail {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

}  // namespace

std::string ShowableText(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    const std::size_t length = utf8::SequenceLength(bytes);
    if (length == 0 || IsControl(utf8::Decode(bytes.substr(0, length)))) {
      text += kReplacement;
      // A length of 0 still drops one byte, so the loop ends on any input.
      bytes.remove_prefix(length == 0 ? 1 : length);
    } else {
      text += bytes.substr(0, length);
      bytes.remove_prefix(length);
    }
  }
  return text;
}

}  // namespace morvane::detail
