// The two console streams. Every message is written piece by piece, then ended and flushed at once,
// so that the order of lines on a shared terminal is the order in which they were printed.
#pragma once

#include <initializer_list>
#include <string_view>

namespace console {

// `status` carries the lines that announce a run and its success: the standard output, unless
// MoveStatusToErrorStream was called.
enum class Stream { output, error, status };

void PrintLine(Stream stream, std::initializer_list<std::string_view> pieces);

// For a run whose output file is the standard output: status lines there would land in the data.
void MoveStatusToErrorStream();

}  // namespace console
