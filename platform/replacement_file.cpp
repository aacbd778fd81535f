#include "platform/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/interrupt_cleanup.h"
#include "platform/unnamed_files.h"

namespace {

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links to the file they finally name, which may not exist yet.
std::string ResolveLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    ssize_t length = ::readlink(path.c_str(), target.data(), target.size() - 1);
    if (length < 0) return path;
    std::string linked(target.data(), static_cast<std::size_t>(length));
    path = linked.front() == '/' ? linked : DirectoryOf(path) + "/" + linked;
  }
  return path;
}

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

mode_t PlainCreateMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool IsMountPoint(int fd, const struct stat& file, const std::string& directory) {
#ifdef STATX_ATTR_MOUNT_ROOT
  struct statx extended {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extended) == 0 &&
      (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
#endif
  struct stat folder {};
  return ::stat(directory.c_str(), &folder) == 0 && folder.st_dev != file.st_dev;
}

// A rename over this file would lose what a plain overwrite keeps, or would fail after the work.
bool OnlyInPlaceKeepsTheFile(int fd, const struct stat& file, const std::string& directory) {
  return file.st_nlink > 1 || IsMountPoint(fd, file, directory) ||
         ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0;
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

// A name for the temporary file that no other file in the directory is likely to have.
std::string HiddenNameIn(const std::string& directory, unsigned attempt) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) * 2654435761u ^
                            static_cast<unsigned long long>(::getpid()) << 20 ^ attempt * 40503u;
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = directory + "/.morvane-";
  for (int i = 0; i < 6; ++i, seed /= 62) name += kLetters[seed % 62];
  return name;
}

}  // namespace

ReplacementFile::~ReplacementFile() {
  Abort();
  try {
    RemoveTemporary();
  } catch (const CFileException&) {
    // Nothing sensible to report from a destructor.
  }
}

bool ReplacementFile::Create(const char* targetName, CFileException* error, bool textMode) {
  auto fail = [&](int osError) {
    if (error != nullptr) error->Assign(CFileException::FromErrno(osError, targetName));
    return false;
  };
  way_ = Way::none;
  written_ = 0;
  setAside_ = false;
  temporaryPath_.clear();
  emptied_ = false;
  outputName_ = targetName;
  targetPath_ = targetName;
  if (outputName_.empty()) return fail(ENOENT);

  if (int inherited = InheritedDescriptor(outputName_); inherited >= 0) {
    int fd = DuplicateForWriting(inherited);
    if (fd < 0) return fail(errno);
    way_ = Way::direct;
    AttachForWriting(fd, outputName_, textMode);
    return true;
  }
  struct stat info {};
  if (::stat(outputName_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    int fd = ::open(outputName_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    way_ = Way::direct;
    AttachForWriting(fd, outputName_, textMode);
    return true;
  }

  // Whatever a plain open for writing refuses is refused here; nothing is emptied yet.
  int existing = ::open(outputName_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (existing < 0 && errno != ENOENT) return fail(errno);
  if (existing < 0 && outputName_.back() == '/') return fail(EISDIR);
  targetPath_ = ResolveLinks(outputName_);
  const std::string directory = DirectoryOf(targetPath_);

  struct stat replaced {};
  if (existing >= 0 && ::fstat(existing, &replaced) != 0) {
    int reason = errno;
    ::close(existing);
    return fail(reason);
  }
  if (existing >= 0 && OnlyInPlaceKeepsTheFile(existing, replaced, directory)) {
    way_ = Way::inPlace;
    AttachForWriting(existing, outputName_, textMode);
    return true;
  }

  int reason = 0;
  if (!CreateTemporary(existing >= 0 ? 0600 : 0666, textMode, reason)) {
    if (existing >= 0) ::close(existing);
    return fail(reason);
  }
  const bool keepsTheFile = existing < 0 ? (way_ != Way::namedTemporary || ::fchmod(fd_, PlainCreateMode()) == 0)
                                         : TakeOverTheReplacedFile(fd_, existing, replaced);
  if (keepsTheFile) {
    if (existing >= 0) ::close(existing);
    return true;
  }
  reason = errno;
  Abort();
  RemoveTemporary();
  way_ = Way::none;
  if (existing < 0) return fail(reason);
  // An owner, group or attribute that the caller cannot give a new file: the file itself is written.
  way_ = Way::inPlace;
  AttachForWriting(existing, outputName_, textMode);
  return true;
}

bool ReplacementFile::CreateTemporary(mode_t mode, bool textMode, int& reason) {
  const std::string directory = DirectoryOf(targetPath_);
  // Unnamed until Commit: a run killed outright leaves nothing behind.
  int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0) {
    way_ = Way::unnamedTemporary;
    AttachForWriting(fd, outputName_, textMode);
    return true;
  }
  if (!UnnamedFilesUnsupported(errno)) {
    reason = errno;
    return false;
  }
  std::string pattern = directory + "/.morvane-XXXXXX";
  interrupt_cleanup::SignalsHeld held;  // from creation to arming, an interruption must wait
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    reason = errno;
    return false;
  }
  temporaryPath_ = pattern;
  armedSlot_ = interrupt_cleanup::Arm(temporaryPath_.c_str());
  way_ = Way::namedTemporary;
  AttachForWriting(fd, outputName_, textMode);
  return true;
}

void ReplacementFile::Write(const void* buffer, std::size_t count) {
  CStdioFile::Write(buffer, count);
  written_ += static_cast<std::int64_t>(count);
}

void ReplacementFile::Deliver(const char* bytes, std::size_t count) {
  if (way_ == Way::inPlace && !emptied_) EmptyInPlaceTarget();
  CStdioFile::Deliver(bytes, count);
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

void ReplacementFile::EmptyInPlaceTarget() {
  if (::ftruncate(fd_, 0) != 0) throw CFileException::FromErrno(errno, outputName_);
  emptied_ = true;
}

void ReplacementFile::Commit() {
  if (way_ == Way::inPlace && !emptied_) EmptyInPlaceTarget();
  if (setAside_) {
    Flush();
    // Gives back the blocks set aside beyond the end; the size is right either way.
    (void)::ftruncate(fd_, written_);
  }
  if (way_ == Way::unnamedTemporary) {
    Flush();
    LinkUnnamedTemporary();
  }
  Close();
  if (!temporaryPath_.empty() && ::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
    throw CFileException::FromErrno(errno, outputName_);
  }
  interrupt_cleanup::Disarm(std::exchange(armedSlot_, -1));
  temporaryPath_.clear();
  way_ = Way::none;
}

void ReplacementFile::LinkUnnamedTemporary() {
  const std::string directory = DirectoryOf(targetPath_);
  const std::string descriptorPath = "/proc/self/fd/" + std::to_string(fd_);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string name = HiddenNameIn(directory, attempt);
    interrupt_cleanup::SignalsHeld held;  // from the link to arming, an interruption must wait
    if (::linkat(AT_FDCWD, descriptorPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) != 0) {
      if (errno == EEXIST) continue;
      throw CFileException::FromErrno(errno, outputName_);
    }
    temporaryPath_ = name;
    armedSlot_ = interrupt_cleanup::Arm(temporaryPath_.c_str());
    return;
  }
  throw CFileException::FromErrno(EEXIST, outputName_);
}

void ReplacementFile::Discard() {
  Abort();
  const bool removeTarget = way_ == Way::inPlace && emptied_;
  way_ = Way::none;
  RemoveTemporary();
  if (removeTarget) Remove(targetPath_.c_str());
}

void ReplacementFile::RemoveTemporary() {
  if (temporaryPath_.empty()) return;
  std::string path = std::move(temporaryPath_);
  temporaryPath_.clear();
  // Removed before it is disarmed: an interruption in between finds nothing left to remove.
  int failed = ::unlink(path.c_str()) != 0 && errno != ENOENT ? errno : 0;
  interrupt_cleanup::Disarm(std::exchange(armedSlot_, -1));
  if (failed != 0) throw CFileException::FromErrno(failed, outputName_);
}
