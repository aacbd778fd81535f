// Header texts (label, units) are bytes as the scope stored them: any byte may appear, in any
// encoding. These make them safe to show on a terminal and to put in JSON.
#pragma once

#include <string>
#include <string_view>

namespace morvane::detail {

namespace text_escape {

// A JSON string literal, quotes included: valid UTF-8 passes through; quote, backslash and control
// characters (C1 ones included) are escaped; every byte that is not part of valid UTF-8 becomes
// U+FFFD, so the result is always valid JSON. Such a text is not the bytes it stands for: HexBytes
// gives those exactly.
std::string JsonString(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);
// Two lower-case hexadecimal digits per byte.
std::string HexBytes(std::string_view bytes);

// The text for a terminal: valid UTF-8 passes through; quote, backslash, control characters (C1
// ones included) and bytes that are not valid UTF-8 become C escapes ("\n", "\x1b", "\xff").
std::string EscapedForTerminal(std::string_view bytes);
// The same in double quotes.
std::string QuotedForTerminal(std::string_view bytes);

// A file name for a message: as it is when it holds no control character (C0, DEL, C1), so that
// every ordinary name prints byte for byte; else wholly escaped as EscapedForTerminal does, so that
// no name can move the cursor, ring or start a terminal sequence.
std::string EscapedName(std::string_view bytes);

}  // namespace text_escape

}  // namespace morvane::detail
