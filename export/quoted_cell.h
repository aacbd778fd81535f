// Texts in the cells of the spreadsheet layouts.
#pragma once

#include <string>
#include <string_view>

namespace morvane::detail {

// A text in quotes, each quote inside doubled, as spreadsheets and CSV readers read a quoted cell.
inline std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace morvane::detail
