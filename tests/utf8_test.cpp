// Well-formed UTF-8 sequences and what they stand for; anything else is no sequence.
#include <string_view>

#include <gtest/gtest.h>

#include "platform/utf8.h"

using namespace morvane::detail;

namespace {

struct Sequence {
  std::string_view bytes;
  std::size_t length;  // 0: not well-formed
  char32_t point;
};

TEST(Utf8, RecognisesWellFormedSequencesAndDecodesThem) {
  const Sequence cases[] = {
      {"A", 1, U'A'},
      {"\xC3\xA9x", 2, U'\u00E9'},
      {"\xE2\x82\xAC", 3, U'\u20AC'},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
      {"\xFF", 0, 0},
      {"\xC0\xAF", 0, 0},          // overlong
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xE2\x82", 0, 0},          // cut short
      {"\x80", 0, 0},              // a continuation alone
  };
  for (const Sequence& c : cases) {
    EXPECT_EQ(utf8::SequenceLength(c.bytes), c.length) << c.bytes;
    if (c.length > 0) {
      EXPECT_EQ(utf8::Decode(c.bytes.substr(0, c.length)), c.point) << c.bytes;
    }
  }
}

}  // namespace
