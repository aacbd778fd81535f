// Names of parameterized cases for the test list, made from what a case holds: its index, which
// keeps the names unique, then its words, every character that a test name cannot hold made "_".
// A word without a letter or digit ("/?", "") is spelled out instead, and no words at all read
// "none".
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace testnames {

inline std::string SpelledOut(const std::string& word) {
  if (word.empty()) return "empty";
  std::string spelled;
  for (unsigned char c : word) {
    if (!spelled.empty()) spelled += '_';
    switch (c) {
      case '/': spelled += "slash"; break;
      case '?': spelled += "query"; break;
      case ' ': spelled += "space"; break;
      case '-': spelled += "dash"; break;
      case '=': spelled += "equals"; break;
      case '.': spelled += "dot"; break;
      case ':': spelled += "colon"; break;
      default: {
        char code[8];
        std::snprintf(code, sizeof code, "x%02X", c);
        spelled += code;
      }
    }
  }
  return spelled;
}

inline std::string CaseName(std::size_t index, const std::vector<std::string>& words) {
  std::string name = std::to_string(index);
  if (words.empty()) return name + "_none";
  for (const std::string& word : words) {
    if (name.back() != '_') name += '_';
    if (std::none_of(word.begin(), word.end(), [](unsigned char c) { return std::isalnum(c) != 0; })) {
      name += SpelledOut(word);
      continue;
    }
    for (unsigned char c : word) {
      const char kept = std::isalnum(c) ? static_cast<char>(c) : '_';
      if (kept != '_' || name.back() != '_') name += kept;
    }
  }
  while (name.back() == '_') name.pop_back();
  return name;
}

}  // namespace testnames
