// The system's side of the two console streams: what reaches a terminal, and how the terminal is
// asked about itself. Text is UTF-8 throughout; a Windows console is given it as UTF-16, so that a
// name in any script shows as it is, while a redirected stream receives the UTF-8 bytes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace morvane::detail {

namespace console_stream {

// Writes `text` to `file` (stdout or stderr) and flushes it; false when the flush failed, errno set.
bool WriteAndFlush(std::FILE* file, std::string_view text);

bool ErrorIsTerminal();
// The error terminal's width in columns; 0 when it cannot tell.
std::size_t ErrorColumns();

// Writes to the error stream with calls that a signal handler (or Windows' console control
// handler) may make, bypassing what stdio holds; false when it failed.
bool WriteErrorNow(std::string_view text);

}  // namespace console_stream

}  // namespace morvane::detail
