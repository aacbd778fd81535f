// Compares two long texts and, when they differ, names the first difference and the bytes around
// it: EXPECT_EQ would print both whole and diff them line by line, which for outputs of tens of
// thousands of lines runs out of memory before it reports.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include <gtest/gtest.h>

namespace testtext {

inline testing::AssertionResult SameText(std::string_view actual, std::string_view expected) {
  if (actual == expected) return testing::AssertionSuccess();
  const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto at = static_cast<std::size_t>(differ.first - actual.begin());
  const std::size_t from = at < 40 ? 0 : at - 40;
  return testing::AssertionFailure() << "the texts differ from byte " << at << " (lengths " << actual.size() << " and "
                                     << expected.size() << ")\n  actual:   \"" << actual.substr(from, 80)
                                     << "\"\n  expected: \"" << expected.substr(from, 80) << "\"";
}

}  // namespace testtext
