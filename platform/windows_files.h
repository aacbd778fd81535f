// Windows only: files as handles, and handles as the descriptors that the file layer holds.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/file_identity.h"

namespace morvane::detail {

namespace windows_files {

// Every file is opened so that others may read, write, rename or remove it meanwhile, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A descriptor that owns `handle` (flags _O_RDONLY or _O_WRONLY), or -1 with the handle closed and
// errno set; an invalid handle gives -1 with errno from GetLastError().
int DescriptorOf(HANDLE handle, int flags);
HANDLE HandleOf(int fd);

bool IsDisk(HANDLE handle);
bool IsFolder(const std::wstring& path);

// The volume's serial number and the file index of an open file.
std::optional<FileIdentity> IdentityOf(HANDLE handle);
// The same for the file a path names now (a folder too).
std::optional<FileIdentity> IdentityAt(const std::wstring& path);

}  // namespace windows_files

}  // namespace morvane::detail
