// The two console streams. Every message is written piece by piece, then ended and flushed at once,
// so that the order of lines on a shared terminal is the order in which they were printed.
#pragma once

#include <initializer_list>
#include <string_view>

namespace console {

enum class Stream { output, error };

void PrintLine(Stream stream, std::initializer_list<std::string_view> pieces);

}  // namespace console
