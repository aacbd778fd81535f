#include "platform/replacement_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/interrupt_cleanup.h"
#include "platform/leftover_files.h"
#include "platform/text_escape.h"
#include "platform/unnamed_files.h"

namespace morvane::detail {

namespace {

// A name that changes between our look and our open each time is given up on after this many.
constexpr int kMostLooks = 20;
// Create's answer for a name that changed while it was looked at: look again.
constexpr int kLookAgain = -1;

// The descriptor that a name such as /dev/stdout or /dev/fd/3 stands for, or -1. Writing to such a
// name means writing to what the shell connected there, appending where it appends; reopening the
// name would start at offset 0 of a redirected file.
int InheritedDescriptor(const std::string& name) {
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t length = std::strlen(prefix);
    if (name.compare(0, length, prefix) != 0 || name.size() == length) continue;
    int fd = 0;
    for (std::size_t i = length; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9' || fd > 100000) return -1;
      fd = fd * 10 + (name[i] - '0');
    }
    return fd;
  }
  return -1;
}

// A copy of an inherited descriptor, or -1 with errno set when it is not open for writing.
int DuplicateForWriting(int inherited) {
  int flags = ::fcntl(inherited, F_GETFL);
  if (flags < 0) return -1;
  if ((flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  return ::fcntl(inherited, F_DUPFD_CLOEXEC, 0);
}

// What a plain open for writing says of a name that ends in "/": it never opens a file.
int SlashEndedNameError(const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? EISDIR : ENOTDIR;
  return errno == ENOENT ? EISDIR : errno;
}

mode_t PlainCreateMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool IsMountPoint(int fd, const struct stat& file, int folder) {
#ifdef STATX_ATTR_MOUNT_ROOT
  struct statx extended {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extended) == 0 &&
      (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
#endif
  struct stat folderInfo {};
  return ::fstat(folder, &folderInfo) == 0 && folderInfo.st_dev != file.st_dev;
}

// A rename over this file would lose what a plain overwrite keeps, or would fail after the work.
bool OnlyInPlaceKeepsTheFile(int fd, const struct stat& file, int folder) {
  return file.st_nlink > 1 || IsMountPoint(fd, file, folder) ||
         ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0;
}

// The value of one extended attribute, or nothing when it cannot be read.
std::optional<std::vector<char>> AttributeValue(int fd, const char* name) {
  ssize_t length = ::fgetxattr(fd, name, nullptr, 0);
  if (length < 0) return std::nullopt;
  std::vector<char> value(static_cast<std::size_t>(length));
  length = ::fgetxattr(fd, name, value.data(), value.size());
  if (length < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(length));
  return value;
}

// Gives the new file the extended attributes of the one it replaces, its access control list among
// them; false when one of them cannot be given. One that the new file already holds with the same
// value (a security label given by the system) needs no giving.
bool TakeOverExtendedAttributes(int fd, int replacedFd) {
  ssize_t size = ::flistxattr(replacedFd, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;  // a file system without them: nothing to keep
  if (size == 0) return true;
  std::vector<char> names(static_cast<std::size_t>(size));
  size = ::flistxattr(replacedFd, names.data(), names.size());
  if (size < 0) return false;
  for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
    const std::optional<std::vector<char>> value = AttributeValue(replacedFd, name);
    if (!value) return false;
    if (::fsetxattr(fd, name, value->data(), value->size(), 0) != 0 && AttributeValue(fd, name) != value) {
      return false;
    }
  }
  return true;
}

// Gives the new file the owner, group, permissions and extended attributes of the one it replaces;
// false when the caller may not give it all of them.
bool TakeOverTheReplacedFile(int fd, int replacedFd, const struct stat& replaced) {
  struct stat created {};
  if (::fstat(fd, &created) != 0) return false;
  if ((created.st_uid != replaced.st_uid || created.st_gid != replaced.st_gid) &&
      ::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
    return false;
  }
  // The access control list goes last: it sets the group bits of the mode as it had them.
  return ::fchmod(fd, replaced.st_mode & 0777) == 0 && TakeOverExtendedAttributes(fd, replacedFd);
}

// Links an open unnamed file to `name` in `folder`; false with errno set on failure. The /proc path
// needs no privilege; the empty path is for systems without /proc.
bool LinkOpenFile(int fd, int folder, const std::string& name) {
  const std::string descriptorPath = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, descriptorPath.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
         ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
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

  if (int inherited = InheritedDescriptor(outputName_); inherited >= 0) {
    int fd = DuplicateForWriting(inherited);
    if (fd < 0) return fail(errno);
    way_ = Way::direct;
    AttachForWriting(fd, outputName_, textMode);
    return true;
  }
  if (outputName_.back() == '/') return fail(SlashEndedNameError(outputName_));
  for (int look = 0; look < kMostLooks; ++look) {
    const int answer = TryCreate(textMode);
    if (answer == 0) return true;
    if (answer != kLookAgain) return fail(answer);
  }
  return fail(EAGAIN);
}

// One look at the name: answers 0 with the output open, an error number, or kLookAgain.
int ReplacementFile::TryCreate(bool textMode) {
  if (int error = location_.Resolve(outputName_)) return error;
  // Whatever a plain open for writing refuses is refused here; nothing is emptied yet.
  const int follow = location_.IsDescriptorLink() ? 0 : O_NOFOLLOW;
  int existing = ::openat(location_.Folder(), location_.Name().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | follow);
  if (existing < 0) {
    if (errno == ELOOP && follow != 0) return kLookAgain;  // the name became a link since it was resolved
    return errno == ENOENT && follow != 0 ? CreateNew(textMode) : errno;
  }
  struct stat replaced {};
  if (::fstat(existing, &replaced) != 0) {
    const int reason = errno;
    ::close(existing);
    return reason;
  }
  if (!S_ISREG(replaced.st_mode)) {
    // A terminal, pipe or device, decided on the file that was opened.
    way_ = Way::direct;
    AttachForWriting(existing, outputName_, textMode);
    return 0;
  }
  return ReplaceExisting(existing, replaced, textMode);
}

int ReplacementFile::CreateNew(bool textMode) {
  leftover_files::RemoveLeftovers(location_.Folder());
  if (int reason = CreateTemporary(0666, textMode)) return reason;
  if (way_ == Way::namedTemporary && ::fchmod(fd_, PlainCreateMode()) != 0) {
    const int reason = errno;
    Abort();
    RemoveTemporaryQuietly();
    way_ = Way::none;
    return reason;
  }
  return 0;
}

int ReplacementFile::ReplaceExisting(int existing, const struct stat& replaced, bool textMode) {
  replaced_ = FileIdentity{replaced.st_dev, replaced.st_ino};
  if (OnlyInPlaceKeepsTheFile(existing, replaced, location_.Folder())) {
    way_ = Way::inPlace;
    AttachForWriting(existing, outputName_, textMode);
    return 0;
  }
  leftover_files::RemoveLeftovers(location_.Folder());
  if (int reason = CreateTemporary(0600, textMode)) {
    ::close(existing);
    return reason;
  }
  if (TakeOverTheReplacedFile(fd_, existing, replaced)) {
    ::close(existing);
    return 0;
  }
  // An owner, group or attribute that the caller cannot give a new file: the file itself is written.
  Abort();
  RemoveTemporaryQuietly();
  way_ = Way::inPlace;
  AttachForWriting(existing, outputName_, textMode);
  return 0;
}

int ReplacementFile::CreateTemporary(mode_t mode, bool textMode) {
  const int folder = location_.Folder();
  // Unnamed until Commit: a run killed outright leaves nothing behind.
  int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0) {
    way_ = Way::unnamedTemporary;
    AttachForWriting(fd, outputName_, textMode);
    return 0;
  }
  if (!UnnamedFilesUnsupported(errno)) return errno;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = leftover_files::TemporaryName(attempt);
    interrupt_cleanup::SignalsHeld held;  // from creation to arming, an interruption must wait
    fd = ::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    struct stat created {};
    ::fstat(fd, &created);
    temporaryName_ = name;
    temporary_ = FileIdentity{created.st_dev, created.st_ino};
    armedSlot_ = interrupt_cleanup::Arm(folder, name.c_str(), temporary_, interrupt_cleanup::OnInterrupt::remove);
    way_ = Way::namedTemporary;
    AttachForWriting(fd, outputName_, textMode);
    return 0;
  }
  return EEXIST;
}

void ReplacementFile::SetAsideRoom(std::int64_t bytes) {
  if ((way_ != Way::unnamedTemporary && way_ != Way::namedTemporary) || bytes <= 0) return;
  struct statvfs disk {};
  if (::fstatvfs(fd_, &disk) != 0) return;
  const auto free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
  if (static_cast<unsigned long long>(bytes) > free / 2) return;
  // The file's size stays what was written; only blocks beyond its end are set aside.
  setAside_ = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, written_, bytes) == 0 || setAside_;
}

// From here on the file holds less than it did: an interruption must not leave it looking whole.
void ReplacementFile::EmptyInPlaceTarget() {
  interrupt_cleanup::SignalsHeld held;
  if (armedSlot_ < 0) {
    armedSlot_ = interrupt_cleanup::Arm(location_.Folder(), location_.Name().c_str(), *replaced_,
                                        interrupt_cleanup::OnInterrupt::removeOrEmpty,
                                        text_escape::EscapedName(outputName_).c_str());
  }
  if (::ftruncate(fd_, 0) != 0) throw CFileException::FromErrno(errno, outputName_);
  emptied_ = true;
}

void ReplacementFile::Commit() {
  if (way_ == Way::inPlace && !emptied_) EmptyInPlaceTarget();
  Flush();
  // Gives back the blocks set aside beyond the end; the size is right either way.
  if (setAside_) (void)::ftruncate(fd_, written_);
  struct stat written {};
  const bool regular = ::fstat(fd_, &written) == 0 && S_ISREG(written.st_mode);
  if (syncOnCommit_ && regular && ::fsync(fd_) != 0) throw CFileException::FromErrno(errno, outputName_);
  if (way_ == Way::unnamedTemporary) NameTheTemporary();
  Close();
  if (way_ == Way::inPlace) interrupt_cleanup::Disarm(std::exchange(armedSlot_, -1));
  const bool temporary = way_ == Way::unnamedTemporary || way_ == Way::namedTemporary;
  if (!temporaryName_.empty()) PutInPlace();
  way_ = Way::none;
  if (syncOnCommit_ && temporary) SyncFolder();
}

// A new output takes its own name at once: a run killed from here on leaves the whole output, and
// before it nothing. One that replaces a file needs a name of its own first, for the rename.
void ReplacementFile::NameTheTemporary() {
  if (!replaced_) {
    if (LinkOpenFile(fd_, location_.Folder(), location_.Name())) return;
    if (errno == EEXIST) throw ChangedDuringTheRun("appeared");
    throw CFileException::FromErrno(errno, outputName_);
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = leftover_files::TemporaryName(attempt);
    interrupt_cleanup::SignalsHeld held;  // from the link to arming, an interruption must wait
    if (!LinkOpenFile(fd_, location_.Folder(), name)) {
      if (errno == EEXIST) continue;
      throw CFileException::FromErrno(errno, outputName_);
    }
    temporaryName_ = name;
    temporary_ = Identity().value_or(FileIdentity{});
    armedSlot_ =
        interrupt_cleanup::Arm(location_.Folder(), name.c_str(), temporary_, interrupt_cleanup::OnInterrupt::remove);
    return;
  }
  throw CFileException::FromErrno(EEXIST, outputName_);
}

// The temporary file takes the target's name: over the file that was opened, or as a new name that
// nothing took meanwhile.
void ReplacementFile::PutInPlace() {
  const int folder = location_.Folder();
  const char* name = location_.Name().c_str();
  if (replaced_) {
    RequireTheReplacedFileInPlace();
    if (::renameat(folder, temporaryName_.c_str(), folder, name) != 0) throw CFileException::FromErrno(errno, outputName_);
  } else if (::renameat2(folder, temporaryName_.c_str(), folder, name, RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) throw ChangedDuringTheRun("appeared");
    // A file system that cannot refuse to replace: the name was free a moment ago.
    struct stat taken {};
    if (errno != EINVAL || ::fstatat(folder, name, &taken, AT_SYMLINK_NOFOLLOW) == 0) {
      throw CFileException::FromErrno(errno == EINVAL ? EEXIST : errno, outputName_);
    }
    if (::renameat(folder, temporaryName_.c_str(), folder, name) != 0) throw CFileException::FromErrno(errno, outputName_);
  }
  interrupt_cleanup::Disarm(std::exchange(armedSlot_, -1));
  temporaryName_.clear();
}

// The name may have been given to another file during the conversion (by whoever may write the
// folder): that file is not ours to replace, and its owner and mode are not what the new file took.
void ReplacementFile::RequireTheReplacedFileInPlace() const {
  struct stat now {};
  if (::fstatat(location_.Folder(), location_.Name().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;  // removed meanwhile: the name is free
    throw CFileException::FromErrno(errno, outputName_);
  }
  if (now.st_dev != replaced_->device || now.st_ino != replaced_->number) throw ChangedDuringTheRun("was replaced");
}

void ReplacementFile::SyncFolder() const {
  const int folder = ::openat(location_.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) throw CFileException::FromErrno(errno, outputName_);
  const int failed = ::fsync(folder) != 0 ? errno : 0;
  ::close(folder);
  if (failed != 0) throw CFileException::FromErrno(failed, outputName_);
}

// A failed run leaves no part of its output: the file is emptied, so that its other links do not
// keep a part that looks whole, and removed, or only emptied where it cannot be (a folder the
// caller may not write), which is then said.
void ReplacementFile::RemoveInPlaceTarget() {
  const bool empty = ::ftruncate(fd_, 0) == 0;
  // A name that now holds another file is left to it; ours is then only emptied.
  int failed = EEXIST;
  if (NameHolds(location_.Name(), *replaced_)) {
    failed = ::unlinkat(location_.Folder(), location_.Name().c_str(), 0) == 0 ? 0 : errno;
  }
  Abort();
  interrupt_cleanup::Disarm(std::exchange(armedSlot_, -1));
  way_ = Way::none;
  if (failed == 0) return;
  throw CFileException(CFileException::genericException, failed, outputName_,
                       std::string(std::strerror(failed)) + (empty ? "; it was emptied instead" : ""));
}

bool ReplacementFile::NameHolds(const std::string& name, const FileIdentity& identity) const {
  struct stat now {};
  return ::fstatat(location_.Folder(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         now.st_dev == identity.device && now.st_ino == identity.number;
}

void ReplacementFile::RemoveTemporary() {
  if (temporaryName_.empty()) return;
  const std::string name = std::exchange(temporaryName_, std::string());
  // Only the file this object made: a name that now holds another file is not ours to remove.
  // Removed before it is disarmed: an interruption in between finds nothing left to remove.
  const int failed = NameHolds(name, temporary_) && ::unlinkat(location_.Folder(), name.c_str(), 0) != 0 &&
                     errno != ENOENT ? errno : 0;
  interrupt_cleanup::Disarm(std::exchange(armedSlot_, -1));
  if (failed != 0) throw CFileException::FromErrno(failed, outputName_);
}

}  // namespace morvane::detail
