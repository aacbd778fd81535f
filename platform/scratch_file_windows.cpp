#include "platform/scratch_file.h"

#include <fcntl.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/wide_names.h"
#include "platform/windows_files.h"

namespace morvane::detail {

namespace scratch_files {

// A file in the user's temporary folder that the system deletes when its handle closes, however the
// run ends; others may not open it meanwhile. It is read and written at positions.
int CreateUnnamed() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    errno = ENOENT;
    return -1;
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = std::wstring(folder, length) + L".morvane-scratch-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) +
                              L"-" + std::to_wstring(attempt);
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
    return windows_files::DescriptorOf(handle, _O_RDWR);
  }
  errno = EEXIST;
  return -1;
}

}  // namespace scratch_files

}  // namespace morvane::detail
