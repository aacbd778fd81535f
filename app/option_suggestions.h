// What a usage error says about an option that the table does not hold: the options an abbreviation
// could stand for, or the option nearest to a misspelt one.
#pragma once

#include <string>
#include <string_view>

namespace morvane::cli {

// For "--fames": "unknown option --fames (did you mean --frames?)"; for "--o": "ambiguous option
// --o (could be --output, --output-dir or --orientation)". `written` is the option as the user wrote
// it, without any "=VALUE"; a single dash ("-frames") is taken for a long option that lost a dash.
std::string UnknownOptionDetail(std::string_view written);

}  // namespace morvane::cli
