// Windows only: the program's UTF-8 names as the wide (UTF-16) names of the system's calls, and the
// system's error codes as the POSIX errors that the rest of the program decides on.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace morvane::detail {

namespace wide_names {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The name as CreateFileW takes it at any length: made absolute and given the "\\?\" prefix
// ("\\?\UNC\" for a share), under which no 260-character limit applies. A device ("NUL", "CON")
// keeps the "\\.\" name that the system gives it.
std::wstring SystemName(const std::string& name);

// The nearest errno value of a Windows error code.
int ErrnoOf(DWORD error);
// errno set from GetLastError().
void SetErrnoFromLastError();

}  // namespace wide_names

}  // namespace morvane::detail
