/*
 * Turns arbitrary bytes into text for JSON, terminals and messages. Escaped does the walking and
 * leaves the spelling of C1 controls and single bytes to two callbacks, so the JSON and terminal
 * forms differ only in what they pass to it. EscapedName runs the same walk merely to look for
 * control characters and drops its output.
 */
#include "platform/text_escape.h"

#include <cstddef>
#include <cstdio>

#include "platform/utf8.h"

namespace morvane::detail {

namespace text_escape {

namespace {


std::string Hex(const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// U+0080 to U+009F: C1 control characters, which some terminals obey.
bool IsC1Control(std::string_view sequence) {
  // C2 85 is U+0085 and matches; C2 A0 is U+00A0, the first character past the controls, and does
  // not.
  return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) < 0xA0;
}

// Walks the text: valid multi-byte sequences are copied, except C1 controls, which go to
// `escapeControl` whole; every single byte (ASCII, or a byte that is not part of valid UTF-8) goes
// to `escapeByte`.
template <typename EscapeControl, typename EscapeByte>
std::string Escaped(std::string_view bytes, EscapeControl escapeControl, EscapeByte escapeByte) {
  std::string quoted;
  while (!bytes.empty()) {
    const std::size_t length = utf8::SequenceLength(bytes);
    // A length of 0 still takes one byte, so the loop advances and the next byte gets a test of
    // its own.
    const std::string_view sequence = bytes.substr(0, length > 1 ? length : 1);
    if (IsC1Control(sequence)) {
      escapeControl(quoted, sequence);
    } else if (length > 1) {
      quoted.append(sequence);
    } else {
      escapeByte(quoted, static_cast<unsigned char>(sequence[0]), length == 1);
    }
    bytes.remove_prefix(sequence.size());
  }
  return quoted;
}

// A byte that is a control character on its own: C0, DEL, and C1 read as Latin-1.
bool IsControlByte(unsigned char byte) { return byte < 0x20 || (byte >= 0x7F && byte < 0xA0); }

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length = utf8::SequenceLength(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string HexBytes(std::string_view bytes) {
  std::string hex;
  // Without the cast, a signed char of 0xff would widen to ffffffff.
  for (char byte : bytes) hex += Hex("%02x", static_cast<unsigned char>(byte));
  return hex;
}

std::string JsonString(std::string_view bytes) {
  auto control = [](std::string& out, std::string_view sequence) {
    out += Hex("\\u%04x", static_cast<unsigned char>(sequence[1]));
  };
  return "\"" + Escaped(bytes, control, [](std::string& out, unsigned char byte, bool valid) {
    if (!valid) {
      // One replacement per byte: a text ending in the cut-off sequence E2 82 gets two.
      out += "\\ufffd";
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += Hex("\\u%04x", byte);
    } else {
      out += static_cast<char>(byte);
    }
  }) + "\"";
}

std::string EscapedForTerminal(std::string_view bytes) {
  auto control = [](std::string& out, std::string_view sequence) {
    // Both bytes are spelled out: C2 9B becomes \xc2\x9b.
    for (char byte : sequence) out += Hex("\\x%02x", static_cast<unsigned char>(byte));
  };
  return Escaped(bytes, control, [](std::string& out, unsigned char byte, bool) {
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
    // A byte from 0x80 up gets here only when it is not part of valid UTF-8, as Escaped deals with
    // longer sequences itself.
    if (byte < 0x20 || byte >= 0x7F) {
      out += Hex("\\x%02x", byte);
    } else {
      out += static_cast<char>(byte);
    }
  });
}

std::string QuotedForTerminal(std::string_view bytes) { return "\"" + EscapedForTerminal(bytes) + "\""; }

std::string EscapedName(std::string_view bytes) {
  bool control = false;
  // A stray 0x9B counts as a control but a stray 0xE9 does not, so a Latin-1 name with only such
  // letters stays as it is.
  Escaped(
      bytes, [&](std::string&, std::string_view) { control = true; },
      [&](std::string&, unsigned char byte, bool) { control = control || IsControlByte(byte); });
  return control ? EscapedForTerminal(bytes) : std::string(bytes);
}

}  // namespace text_escape

}  // namespace morvane::detail
