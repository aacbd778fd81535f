#include "platform/console_stream.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/wide_names.h"

namespace morvane::detail {

namespace console_stream {

namespace {

// The streams carry the program's bytes as they are: no "\n" becomes CR LF on the way, so that a
// redirected stream holds what it holds on every system.
void KeepBytesAsTheyAre() {
  static const bool kept = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
  }();
  (void)kept;
}

HANDLE HandleOf(std::FILE* file) { return GetStdHandle(file == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// A console shows UTF-16 whatever its code page: each name appears in its own script.
bool WriteToConsole(HANDLE console, std::string_view text) {
  const std::wstring wide = wide_names::WideFromUtf8(text);
  DWORD written = 0;
  if (WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) return true;
  wide_names::SetErrnoFromLastError();
  return false;
}

}  // namespace

bool WriteAndFlush(std::FILE* file, std::string_view text) {
  KeepBytesAsTheyAre();
  HANDLE handle = HandleOf(file);
  if (IsConsole(handle)) {
    std::fflush(file);
    return WriteToConsole(handle, text);
  }
  std::fwrite(text.data(), 1, text.size(), file);
  return std::fflush(file) == 0;
}

bool ErrorIsTerminal() { return IsConsole(GetStdHandle(STD_ERROR_HANDLE)); }

std::size_t ErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &information)) return 0;
  return static_cast<std::size_t>(information.srWindow.Right - information.srWindow.Left + 1);
}

bool WriteErrorNow(std::string_view text) {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(handle)) return WriteToConsole(handle, text);
  DWORD written = 0;
  return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}

}  // namespace console_stream

}  // namespace morvane::detail
