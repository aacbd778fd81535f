#include "platform/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/interrupt_cleanup.h"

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

mode_t PlainCreateMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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
  temporaryPath_.clear();
  targetPath_ = targetName;

  if (int inherited = InheritedDescriptor(targetPath_); inherited >= 0) {
    int fd = ::fcntl(inherited, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return fail(errno);
    AttachForWriting(fd, targetPath_, textMode);
    return true;
  }
  struct stat info {};
  if (::stat(targetPath_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    int fd = ::open(targetPath_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    AttachForWriting(fd, targetPath_, textMode);
    return true;
  }
  targetPath_ = ResolveLinks(targetName);

  std::string pattern = DirectoryOf(targetPath_) + "/.morvane-XXXXXX";
  interrupt_cleanup::SignalsHeld held;  // from creation to arming, an interruption must wait
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno);
  if (::fchmod(fd, PlainCreateMode()) != 0) {
    int reason = errno;
    ::close(fd);
    ::unlink(pattern.c_str());
    return fail(reason);
  }
  temporaryPath_ = pattern;
  armedSlot_ = interrupt_cleanup::Arm(temporaryPath_.c_str());
  AttachForWriting(fd, temporaryPath_, textMode);
  return true;
}

void ReplacementFile::Commit() {
  try {
    Close();
    if (!temporaryPath_.empty() && ::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
      throw CFileException::FromErrno(errno, targetPath_);
    }
  } catch (const CFileException&) {
    RemoveTemporary();
    throw;
  }
  interrupt_cleanup::Disarm(std::exchange(armedSlot_, -1));
  temporaryPath_.clear();
}

void ReplacementFile::Discard() {
  Abort();
  RemoveTemporary();
}

std::string ReplacementFile::GetFilePath() const {
  return temporaryPath_.empty() ? targetPath_ : temporaryPath_;
}

void ReplacementFile::RemoveTemporary() {
  if (temporaryPath_.empty()) return;
  std::string path = std::move(temporaryPath_);
  temporaryPath_.clear();
  // Removed before it is disarmed: an interruption in between finds nothing left to remove.
  int failed = ::unlink(path.c_str()) != 0 && errno != ENOENT ? errno : 0;
  interrupt_cleanup::Disarm(std::exchange(armedSlot_, -1));
  if (failed != 0) throw CFileException::FromErrno(failed, path);
}
