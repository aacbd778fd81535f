// Header texts (label, units) are bytes as the scope stored them: any byte may appear, in any
// encoding. These make them safe to show on a terminal and to put in JSON.
#pragma once

#include <string>
#include <string_view>

namespace text_escape {

// A JSON string literal, quotes included: valid UTF-8 passes through; quote, backslash and control
// characters are escaped; every byte that is not part of valid UTF-8 becomes the character of the
// same number (its Latin-1 reading), so nothing is lost and the result is always valid JSON.
std::string JsonString(std::string_view bytes);

// The text for a terminal: valid UTF-8 passes through; quote, backslash, control characters (C1
// ones included) and bytes that are not valid UTF-8 become C escapes ("\n", "\x1b", "\xff").
std::string EscapedForTerminal(std::string_view bytes);
// The same in double quotes.
std::string QuotedForTerminal(std::string_view bytes);

}  // namespace text_escape
