/*
 * Messages pass through stdio and are flushed at once, while WriteErrorNow goes straight to the
 * descriptor, because a signal handler may not enter stdio.
 */
#include "platform/console_stream.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace morvane::detail {

namespace console_stream {

bool WriteAndFlush(std::FILE* file, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), file);
  return std::fflush(file) == 0;
}

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::size_t ErrorColumns() {
  winsize size{};
  // A terminal that reports 0 columns thus reads as one that cannot tell.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

bool WriteErrorNow(std::string_view text) { return ::write(STDERR_FILENO, text.data(), text.size()) >= 0; }

}  // namespace console_stream

}  // namespace morvane::detail
