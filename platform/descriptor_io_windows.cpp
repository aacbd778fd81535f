#include "platform/descriptor_io.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/wide_names.h"
#include "platform/windows_files.h"

namespace morvane::detail {

namespace descriptor_io {

namespace {

// Transfers are at most this long: the system's counts are 32-bit.
constexpr std::size_t kLongestTransfer = std::size_t{1} << 30;
using windows_files::DescriptorOf;
using windows_files::HandleOf;
using windows_files::IsDisk;
using windows_files::IsFolder;
using windows_files::kShareAll;

// The process's own standard stream under the name that stands for it, as a handle of its own.
HANDLE StandardHandleFor(const char* fileName) {
  const std::string name = fileName;
  const DWORD which = name == "/dev/stdin"    ? STD_INPUT_HANDLE
                      : name == "/dev/stdout" ? STD_OUTPUT_HANDLE
                      : name == "/dev/stderr" ? STD_ERROR_HANDLE
                                              : 0;
  if (which == 0) return nullptr;
  HANDLE standard = GetStdHandle(which);
  HANDLE own = INVALID_HANDLE_VALUE;
  if (standard == nullptr || standard == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return own;
  }
  // A file gets a handle of its own that reads at positions without moving the shell's.
  if (which == STD_INPUT_HANDLE && IsDisk(standard)) {
    own = ReOpenFile(standard, GENERIC_READ, kShareAll, FILE_FLAG_OVERLAPPED);
    if (own != INVALID_HANDLE_VALUE) return own;
  }
  DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS);
  return own;
}

// The event that this thread's transfers complete on: transfers on one handle from several
// threads at once each wait for their own.
class CompletionEvent {
 public:
  CompletionEvent() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~CompletionEvent() {
    if (event_ != nullptr) CloseHandle(event_);
  }
  CompletionEvent(const CompletionEvent&) = delete;
  CompletionEvent& operator=(const CompletionEvent&) = delete;
  HANDLE Handle() const { return event_; }

 private:
  HANDLE event_;
};

HANDLE ThisThreadsCompletionEvent() {
  thread_local CompletionEvent event;
  return event.Handle();
}

// One transfer at `position` of a file: handles are opened for overlapped transfers, which read
// and write at the offset they are given and leave the file position alone.
std::ptrdiff_t TransferAt(HANDLE handle, bool write, void* bytes, std::size_t count, std::int64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
  at.hEvent = ThisThreadsCompletionEvent();  // the transfer makes it unsignalled first
  if (at.hEvent == nullptr) {
    wide_names::SetErrnoFromLastError();
    return -1;
  }
  const DWORD wanted = static_cast<DWORD>(std::min(count, kLongestTransfer));
  DWORD done = 0;
  BOOL ok = write ? WriteFile(handle, bytes, wanted, nullptr, &at) : ReadFile(handle, bytes, wanted, nullptr, &at);
  if (ok || GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(handle, &at, &done, TRUE);
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  if (error == ERROR_HANDLE_EOF && !write) return 0;
  if (error != ERROR_SUCCESS) {
    errno = wide_names::ErrnoOf(error);
    return -1;
  }
  return static_cast<std::ptrdiff_t>(done);
}

// A transfer at the file position, which then moves past the bytes moved.
std::ptrdiff_t TransferAtPosition(HANDLE handle, bool write, void* bytes, std::size_t count) {
  LARGE_INTEGER here{};
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &here, FILE_CURRENT)) {
    wide_names::SetErrnoFromLastError();
    return -1;
  }
  const std::ptrdiff_t done = TransferAt(handle, write, bytes, count, here.QuadPart);
  if (done > 0) {
    LARGE_INTEGER next{};
    next.QuadPart = here.QuadPart + done;
    SetFilePointerEx(handle, next, nullptr, FILE_BEGIN);
  }
  return done;
}

// A pipe, a console or a device: one plain transfer.
std::ptrdiff_t TransferInOrder(HANDLE handle, bool write, void* bytes, std::size_t count) {
  const DWORD wanted = static_cast<DWORD>(std::min(count, kLongestTransfer));
  DWORD done = 0;
  const BOOL ok = write ? WriteFile(handle, bytes, wanted, &done, nullptr) : ReadFile(handle, bytes, wanted, &done, nullptr);
  if (ok) return static_cast<std::ptrdiff_t>(done);
  const DWORD error = GetLastError();
  if (!write && error == ERROR_BROKEN_PIPE) return 0;  // the writer closed its end: the end of the input
  errno = wide_names::ErrnoOf(error);
  return -1;
}

std::ptrdiff_t Transfer(int fd, bool write, void* bytes, std::size_t count) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  return IsDisk(handle) ? TransferAtPosition(handle, write, bytes, count) : TransferInOrder(handle, write, bytes, count);
}

std::int64_t SecondsOf(const FILETIME& time, long& nanoseconds) {
  const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;  // 100 ns
  nanoseconds = static_cast<long>(ticks % 10000000) * 100;
  return static_cast<std::int64_t>(ticks / 10000000);
}

}  // namespace

int OpenForReading(const char* fileName) {
  if (HANDLE standard = StandardHandleFor(fileName)) return DescriptorOf(standard, _O_RDONLY);
  const std::wstring name = wide_names::SystemName(fileName);
  if (IsFolder(name)) {
    errno = EISDIR;
    return -1;
  }
  return DescriptorOf(CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr),
                      _O_RDONLY);
}

int OpenForWriting(const char* fileName, bool create) {
  if (HANDLE standard = StandardHandleFor(fileName)) return DescriptorOf(standard, _O_WRONLY);
  const std::wstring name = wide_names::SystemName(fileName);
  if (IsFolder(name)) {
    errno = EISDIR;
    return -1;
  }
  return DescriptorOf(CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                  create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED,
                                  nullptr),
                      _O_WRONLY);
}

std::ptrdiff_t ReadSome(int fd, void* to, std::size_t wanted) { return Transfer(fd, false, to, wanted); }

std::ptrdiff_t ReadSomeAt(int fd, void* to, std::size_t wanted, std::int64_t position) {
  return TransferAt(HandleOf(fd), false, to, wanted, position);
}

std::ptrdiff_t WriteSome(int fd, const void* bytes, std::size_t count) {
  return Transfer(fd, true, const_cast<void*>(bytes), count);
}

std::ptrdiff_t WriteSomeAt(int fd, const void* bytes, std::size_t count, std::int64_t position) {
  return TransferAt(HandleOf(fd), true, const_cast<void*>(bytes), count, position);
}

std::int64_t Seek(int fd, std::int64_t offset, int whence) {
  HANDLE handle = HandleOf(fd);
  if (!IsDisk(handle)) {
    errno = ESPIPE;
    return -1;
  }
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER position{};
  const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(handle, distance, &position, method)) {
    wide_names::SetErrnoFromLastError();
    return -1;
  }
  return position.QuadPart;
}

bool Seekable(int fd) { return IsDisk(HandleOf(fd)); }

int Close(int fd) { return _close(fd); }

std::optional<Status> StatusOf(int fd) {
  HANDLE handle = HandleOf(fd);
  BY_HANDLE_FILE_INFORMATION information{};
  // Pipes and consoles are no files: they have no identity to compare, nor a length.
  const std::optional<FileIdentity> identity = windows_files::IdentityOf(handle);
  if (!identity || !GetFileInformationByHandle(handle, &information)) return std::nullopt;
  Status status;
  status.identity = *identity;
  status.regular = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  status.length = status.regular
                      ? static_cast<std::int64_t>((std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow)
                      : -1;
  status.modifiedSeconds = SecondsOf(information.ftLastWriteTime, status.modifiedNanoseconds);
  return status;
}

bool RemoveName(const char* fileName) {
  if (DeleteFileW(wide_names::SystemName(fileName).c_str())) return true;
  wide_names::SetErrnoFromLastError();
  return false;
}

}  // namespace descriptor_io

}  // namespace morvane::detail
