#include "platform/replacement_file.h"

#include <fcntl.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "platform/descriptor_io.h"
#include "platform/interrupt_cleanup.h"
#include "platform/text_escape.h"
#include "platform/wide_names.h"
#include "platform/windows_files.h"

namespace morvane::detail {

namespace {

using windows_files::kShareAll;

// A temporary file's name in the target's folder: the maker's process id and six random letters.
std::string TemporaryName() {
  static thread_local std::mt19937 letters{std::random_device{}()};
  std::string name = ".morvane-" + std::to_string(GetCurrentProcessId()) + "-";
  for (int i = 0; i < 6; ++i) name.push_back(static_cast<char>('a' + letters() % 26));
  return name;
}

// What a plain open for writing says of a name that ends in a separator: it never opens a file.
int SeparatorEndedNameError(const std::string& name) {
  const DWORD attributes = GetFileAttributesW(wide_names::SystemName(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND ? EISDIR : ENOENT;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : ENOTDIR;
}

// Marks an open file for deletion when its last handle closes, or takes the mark back.
bool MarkForDeletion(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Empties the open file from its start.
bool Empty(HANDLE handle) { return SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) && SetEndOfFile(handle); }

CFileException LastError(const std::string& outputName) {
  return CFileException::FromErrno(wide_names::ErrnoOf(GetLastError()), outputName);
}

}  // namespace

bool ReplacementFile::Create(const char* targetName, CFileException* error, bool textMode) {
  auto fail = [&](int osError) {
    if (error != nullptr) error->Assign(CFileException::FromErrno(osError, targetName));
    return false;
  };
  Reset();
  outputName_ = targetName;
  if (outputName_.empty()) return fail(ENOENT);
  // The standard streams are written where the shell connected them, appending where it appends.
  if (outputName_ == "/dev/stdout" || outputName_ == "/dev/stderr") {
    const int fd = descriptor_io::OpenForWriting(targetName, false);
    if (fd < 0) return fail(errno);
    way_ = Way::direct;
    AttachForWriting(fd, outputName_, textMode);
    return true;
  }
  if (outputName_.back() == '/' || outputName_.back() == '\\') return fail(SeparatorEndedNameError(outputName_));
  const int answer = TryCreate(textMode);
  return answer == 0 ? true : fail(answer);
}

int ReplacementFile::TryCreate(bool textMode) {
  if (int error = location_.Resolve(outputName_)) return error;
  const DWORD attributes = GetFileAttributesW(location_.Path().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  // Read-only denies writing to anyone, an administrator included, whatever the file system lets.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
  // Whatever a plain open for writing refuses (a read-only file, one that another program holds
  // without sharing) is refused here; nothing is emptied yet.
  HANDLE existing = CreateFileW(location_.Path().c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? CreateNew(textMode) : wide_names::ErrnoOf(error);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const bool disk = windows_files::IsDisk(existing) && GetFileInformationByHandle(existing, &information);
  const int fd = windows_files::DescriptorOf(existing, _O_WRONLY);
  if (fd < 0) return errno;
  if (!disk) {
    // A console, a pipe or a device such as NUL, decided on the file that was opened.
    way_ = Way::direct;
    AttachForWriting(fd, outputName_, textMode);
    return 0;
  }
  return ReplaceExisting(fd, information.nNumberOfLinks, textMode);
}

int ReplacementFile::CreateNew(bool textMode) { return CreateTemporary(textMode); }

int ReplacementFile::ReplaceExisting(int existing, unsigned links, bool textMode) {
  replaced_ = windows_files::IdentityOf(windows_files::HandleOf(existing));
  // A rename would part the name from the file's other links: it is written in place.
  if (links > 1 || !replaced_) {
    way_ = Way::inPlace;
    AttachForWriting(existing, outputName_, textMode);
    return 0;
  }
  descriptor_io::Close(existing);
  return CreateTemporary(textMode);
}

int ReplacementFile::CreateTemporary(bool textMode) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName();
    const std::wstring path = location_.PathOf(name);
    interrupt_cleanup::SignalsHeld held;  // from creation to arming, an interruption must wait
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return wide_names::ErrnoOf(GetLastError());
    }
    // Until Commit the file goes with its handle, whatever ends the run; a file system that cannot
    // mark it leaves it to the interruption handler and to Discard.
    MarkForDeletion(handle, true);
    temporary_ = windows_files::IdentityOf(handle).value_or(FileIdentity{});
    const int fd = windows_files::DescriptorOf(handle, _O_WRONLY);
    if (fd < 0) return errno;
    temporaryName_ = name;
    armedSlot_ = interrupt_cleanup::Arm(path, temporary_, interrupt_cleanup::OnInterrupt::remove);
    way_ = Way::namedTemporary;
    AttachForWriting(fd, outputName_, textMode);
    return 0;
  }
  return EEXIST;
}

void ReplacementFile::SetAsideRoom(std::int64_t bytes) {
  if (way_ != Way::namedTemporary || bytes <= 0) return;
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW((location_.FolderPath() + L"\\").c_str(), &available, nullptr, nullptr)) return;
  if (static_cast<unsigned long long>(bytes) > available.QuadPart / 2) return;
  // Only the allocation grows; the size stays what was written, and the system gives back what
  // lies beyond it when the file is closed.
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = written_ + bytes;
  setAside_ = SetFileInformationByHandle(windows_files::HandleOf(fd_), FileAllocationInfo, &allocation,
                                         sizeof allocation) != 0 ||
              setAside_;
}

void ReplacementFile::EmptyInPlaceTarget() {
  interrupt_cleanup::SignalsHeld held;
  if (armedSlot_ < 0) {
    armedSlot_ = interrupt_cleanup::Arm(location_.Path(), *replaced_, interrupt_cleanup::OnInterrupt::removeOrEmpty,
                                        text_escape::EscapedName(outputName_).c_str());
  }
  if (!Empty(windows_files::HandleOf(fd_))) throw LastError(outputName_);
  emptied_ = true;
}

void ReplacementFile::KeepTheTemporary() {
  if (!MarkForDeletion(windows_files::HandleOf(fd_), false)) throw LastError(outputName_);
}

void ReplacementFile::Commit() {
  if (way_ == Way::inPlace && !emptied_) EmptyInPlaceTarget();
  Flush();
  HANDLE handle = windows_files::HandleOf(fd_);
  if (syncOnCommit_ && windows_files::IsDisk(handle) && !FlushFileBuffers(handle)) throw LastError(outputName_);
  if (way_ == Way::namedTemporary) KeepTheTemporary();
  Close();
  if (way_ == Way::inPlace) interrupt_cleanup::Disarm(std::exchange(armedSlot_, -1));
  if (!temporaryName_.empty()) PutInPlace();
  way_ = Way::none;
}

// The temporary file takes the target's name: over the file that was opened, or as a new name that
// nothing took meanwhile.
void ReplacementFile::PutInPlace() {
  const std::wstring temporary = location_.PathOf(temporaryName_);
  const std::wstring& target = location_.Path();
  const DWORD moveFlags = syncOnCommit_ ? MOVEFILE_WRITE_THROUGH : 0;
  if (replaced_ && windows_files::IdentityAt(target)) {
    RequireTheReplacedFileInPlace();
    if (!ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      throw LastError(outputName_);
    }
  } else if (!MoveFileExW(temporary.c_str(), target.c_str(), moveFlags)) {
    // Without MOVEFILE_REPLACE_EXISTING: a file that took the name meanwhile is not ours to replace.
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) throw ChangedDuringTheRun("appeared");
    throw CFileException::FromErrno(wide_names::ErrnoOf(error), outputName_);
  }
  interrupt_cleanup::Disarm(std::exchange(armedSlot_, -1));
  temporaryName_.clear();
}

// The name may have been given to another file during the conversion: that file is not ours to replace.
void ReplacementFile::RequireTheReplacedFileInPlace() const {
  const std::optional<FileIdentity> now = windows_files::IdentityAt(location_.Path());
  if (now && now != replaced_) throw ChangedDuringTheRun("was replaced");
}

// A failed run leaves no part of its output: the file is emptied, so that its other links do not
// keep a part that looks whole, and removed, or only emptied where it cannot be, which is then said.
void ReplacementFile::RemoveInPlaceTarget() {
  const bool empty = Empty(windows_files::HandleOf(fd_));
  int failed = EEXIST;
  if (NameHolds(location_.Name(), *replaced_)) {
    failed = DeleteFileW(location_.Path().c_str()) ? 0 : wide_names::ErrnoOf(GetLastError());
  }
  Abort();
  interrupt_cleanup::Disarm(std::exchange(armedSlot_, -1));
  way_ = Way::none;
  if (failed == 0) return;
  throw CFileException(CFileException::genericException, failed, outputName_,
                       std::string(std::strerror(failed)) + (empty ? "; it was emptied instead" : ""));
}

bool ReplacementFile::NameHolds(const std::string& name, const FileIdentity& identity) const {
  return windows_files::IdentityAt(location_.PathOf(name)) == identity;
}

void ReplacementFile::RemoveTemporary() {
  if (temporaryName_.empty()) return;
  const std::string name = std::exchange(temporaryName_, std::string());
  // A file still marked went when its handle closed; only the file this object made is removed.
  int failed = 0;
  if (NameHolds(name, temporary_) && !DeleteFileW(location_.PathOf(name).c_str()) &&
      GetLastError() != ERROR_FILE_NOT_FOUND) {
    failed = wide_names::ErrnoOf(GetLastError());
  }
  interrupt_cleanup::Disarm(std::exchange(armedSlot_, -1));
  if (failed != 0) throw CFileException::FromErrno(failed, outputName_);
}

}  // namespace morvane::detail
