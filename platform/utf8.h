// UTF-8 as the header texts may hold it: sequences are recognised only when well-formed, so that
// any other byte can be told apart and kept as what it is.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvane::detail {

namespace utf8 {

// The length of the well-formed UTF-8 sequence at the start of `bytes` (overlong forms, surrogates
// and values beyond U+10FFFF are not well-formed), or 0 when there is none. ASCII counts as 1.
std::size_t SequenceLength(std::string_view bytes);

// The code point of a well-formed sequence, SequenceLength of it long.
char32_t Decode(std::string_view sequence);

}  // namespace utf8

}  // namespace morvane::detail
