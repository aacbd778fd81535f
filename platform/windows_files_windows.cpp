/*
 * Converts between Win32 handles and C runtime descriptors, and identifies a file by its volume
 * serial number and file index, IdentityAt opening a path just long enough to ask IdentityOf.
 */
#include "platform/windows_files.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/wide_names.h"

namespace morvane::detail {

namespace windows_files {

int DescriptorOf(HANDLE handle, int flags) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    wide_names::SetErrnoFromLastError();
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    // A failed _open_osfhandle leaves the handle with us, so it is closed here; after success the
    // descriptor owns it, and _close closes both.
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool IsDisk(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<FileIdentity> IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!IsDisk(handle) || !GetFileInformationByHandle(handle, &information)) return std::nullopt;
  // The two 32-bit halves make one 64-bit index: high 1 and low 2 give 4294967298.
  return FileIdentity{information.dwVolumeSerialNumber,
                      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

std::optional<FileIdentity> IdentityAt(const std::wstring& path) {
  // No access rights are needed to query the identity, and FILE_FLAG_BACKUP_SEMANTICS lets
  // CreateFileW open a folder too.
  HANDLE handle = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity = IdentityOf(handle);
  CloseHandle(handle);
  return identity;
}

}  // namespace windows_files

}  // namespace morvane::detail
