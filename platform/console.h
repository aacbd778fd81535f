// The two console streams. Every message is written piece by piece, then ended and flushed at once,
// so that the order of lines on a shared terminal is the order in which they were printed.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace morvane::detail {

namespace console {

// `status` carries the lines that announce a run and its success: the standard output, unless
// MoveStatusToErrorStream was called.
enum class Stream { output, error, status };

// Erases the progress line first, if one is shown.
void PrintLine(Stream stream, std::initializer_list<std::string_view> pieces);

// For a run whose output file is the standard output: status lines there would land in the data.
void MoveStatusToErrorStream();

// Flushes and closes the standard output, for a run whose whole answer is printed there: answers 0,
// or the error number of the first write that failed (-1 when the system gave none), so that a full
// disk or a closed pipe is not taken for a complete answer. A standard output that was closed before
// the run is no failure. Nothing may be printed on the standard output afterwards.
int CloseStandardOutput();

// Whether the error stream is a terminal, and how many columns it has (80 when it cannot tell).
bool ErrorIsTerminal();
std::size_t ErrorColumns();

// A progress line on the error stream, without a line end: each call replaces the text shown, and
// the next printed line erases it. One owner holds it at a time; answers false, showing nothing,
// while another does.
bool ShowProgressLine(const void* owner, std::string_view text);
// Erases the owner's progress line and lets it go.
void ClearProgressLine(const void* owner);

// Erases whatever progress line is shown, with async-signal-safe calls only, for a process that is
// about to end by a signal; the line is not let go.
void EraseProgressLineInSignal();

}  // namespace console

}  // namespace morvane::detail
