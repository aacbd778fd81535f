#include "app/text_escape.h"

#include <cstddef>
#include <cstdio>

namespace text_escape {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `bytes` (overlong forms, surrogates
// and values beyond U+10FFFF are not well-formed), or 0 when there is none. ASCII counts as 1.
std::size_t Utf8SequenceLength(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char lowest = 0x80;
  unsigned char highest = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lowest = 0xA0;
    if (lead == 0xED) highest = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lowest = 0x90;
    if (lead == 0xF4) highest = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (second < lowest || second > highest) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(bytes[i]))) return 0;
  }
  return length;
}

std::string Hex(const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// U+0080 to U+009F: C1 control characters, which some terminals obey.
bool IsC1Control(std::string_view sequence) {
  return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) < 0xA0;
}

// Walks the text and lets `escape` decide for each single byte (ASCII, or not part of valid
// UTF-8); valid multi-byte sequences are copied unless `keep` refuses them, and then their bytes
// are escaped one by one.
template <typename Keep, typename Escape>
std::string Escaped(std::string_view bytes, Keep keep, Escape escape) {
  std::string quoted;
  while (!bytes.empty()) {
    const std::size_t length = Utf8SequenceLength(bytes);
    const std::string_view sequence = bytes.substr(0, length > 1 ? length : 1);
    if (length > 1 && keep(sequence)) {
      quoted.append(sequence);
    } else {
      for (char byte : sequence) escape(quoted, static_cast<unsigned char>(byte));
    }
    bytes.remove_prefix(sequence.size());
  }
  return quoted;
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  auto anySequence = [](std::string_view) { return true; };
  return "\"" + Escaped(bytes, anySequence, [](std::string& out, unsigned char byte) {
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte >= 0x7F) {
      out += Hex("\\u%04x", byte);
    } else {
      out += static_cast<char>(byte);
    }
  }) + "\"";
}

std::string EscapedForTerminal(std::string_view bytes) {
  auto printable = [](std::string_view sequence) { return !IsC1Control(sequence); };
  return Escaped(bytes, printable, [](std::string& out, unsigned char byte) {
    switch (byte) {
      case '"':
      case '\\':
        out += '\\';
        out += static_cast<char>(byte);
        return;
      case '\n':
        out += "\\n";
        return;
      case '\r':
        out += "\\r";
        return;
      case '\t':
        out += "\\t";
        return;
      default:
        break;
    }
    if (byte < 0x20 || byte >= 0x7F) {
      out += Hex("\\x%02x", byte);
    } else {
      out += static_cast<char>(byte);
    }
  });
}

std::string QuotedForTerminal(std::string_view bytes) { return "\"" + EscapedForTerminal(bytes) + "\""; }

}  // namespace text_escape
