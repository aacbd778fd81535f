#include "platform/console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/console_stream.h"

namespace morvane::detail {

namespace console {

namespace {

bool statusOnErrorStream = false;
int firstOutputError = 0;  // of the standard output; kept because a later line overwrites errno

// The one progress line of the process, shared by every thread that prints.
struct ProgressLine {
  std::mutex mutex;
  const void* owner = nullptr;
  std::size_t shownBytes = 0;  // 0: nothing on the terminal
};

// shownBytes as a signal handler may read it, without the mutex.
std::atomic<std::size_t> shownBytesForSignal{0};

ProgressLine& TheProgressLine() {
  static ProgressLine line;
  return line;
}

// Overwrites what is shown with blanks: no terminal control sequence is needed.
void EraseShown(ProgressLine& line) {
  if (line.shownBytes == 0) return;
  const std::string blank = "\r" + std::string(line.shownBytes, ' ') + "\r";
  console_stream::WriteAndFlush(stderr, blank);
  line.shownBytes = 0;
  shownBytesForSignal.store(0);
}

}  // namespace

void PrintLine(Stream stream, std::initializer_list<std::string_view> pieces) {
  ProgressLine& progress = TheProgressLine();
  std::lock_guard<std::mutex> lock(progress.mutex);
  EraseShown(progress);
  const bool toError = stream == Stream::error || (stream == Stream::status && statusOnErrorStream);
  std::FILE* file = toError ? stderr : stdout;
  std::string line;
  for (std::string_view piece : pieces) line.append(piece);
  line.push_back('\n');
  if (!console_stream::WriteAndFlush(file, line) && file == stdout && firstOutputError == 0) {
    firstOutputError = errno != 0 ? errno : -1;
  }
}

void MoveStatusToErrorStream() { statusOnErrorStream = true; }

int CloseStandardOutput() {
  std::lock_guard<std::mutex> lock(TheProgressLine().mutex);
  const bool failedBefore = std::ferror(stdout) != 0;
  errno = 0;
  const bool closeFailed = std::fclose(stdout) != 0;
  if (firstOutputError != 0) return firstOutputError;
  if (failedBefore) return errno != 0 ? errno : -1;
  // EBADF with nothing written before: the caller started us with the standard output closed.
  if (closeFailed && errno != EBADF) return errno != 0 ? errno : -1;
  return 0;
}

bool ErrorIsTerminal() { return console_stream::ErrorIsTerminal(); }

std::size_t ErrorColumns() {
  const std::size_t columns = console_stream::ErrorColumns();
  return columns > 0 ? columns : 80;
}

bool ShowProgressLine(const void* owner, std::string_view text) {
  ProgressLine& progress = TheProgressLine();
  std::lock_guard<std::mutex> lock(progress.mutex);
  if (progress.owner != nullptr && progress.owner != owner) return false;
  progress.owner = owner;
  std::string line = "\r";
  line.append(text);
  // A shorter text than the last one must not leave the end of it behind.
  if (text.size() < progress.shownBytes) line.append(progress.shownBytes - text.size(), ' ');
  console_stream::WriteAndFlush(stderr, line);
  progress.shownBytes = std::max(text.size(), progress.shownBytes);
  shownBytesForSignal.store(progress.shownBytes);
  return true;
}

void ClearProgressLine(const void* owner) {
  ProgressLine& progress = TheProgressLine();
  std::lock_guard<std::mutex> lock(progress.mutex);
  if (progress.owner != owner) return;
  EraseShown(progress);
  progress.owner = nullptr;
}

void EraseProgressLineInSignal() {
  std::size_t left = shownBytesForSignal.exchange(0);
  if (left == 0) return;
  static const char kBlanks[] = "                                                                ";
  // What stdio still holds of the line is lost with the process; the terminal has the rest.
  if (!console_stream::WriteErrorNow("\r")) return;
  while (left > 0) {
    const std::size_t piece = std::min(left, sizeof kBlanks - 1);
    if (!console_stream::WriteErrorNow(std::string_view(kBlanks, piece))) return;
    left -= piece;
  }
  console_stream::WriteErrorNow("\r");
}

}  // namespace console

}  // namespace morvane::detail
