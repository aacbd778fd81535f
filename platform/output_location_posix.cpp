#include "platform/output_location.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <utility>
#include <vector>

namespace morvane::detail {

namespace {

constexpr int kMostLinks = 40;       // as the system's own limit on links followed in one name
constexpr int kMostRetries = 100;    // a part swapped for a link between two looks is looked at again

// The parts of a path between its slashes, empty ones and "." left out.
void PushParts(const std::string& path, std::deque<std::string>& parts) {
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") found.push_back(std::move(part));
    start = slash + 1;
  }
  parts.insert(parts.begin(), found.begin(), found.end());
}

// The rule by which the system refuses to follow a link that another user planted in a shared
// folder (fs.protected_symlinks), kept here whether the system enforces it or not: in a sticky
// folder that anyone may write, only a link of the caller's or of the folder's owner is followed.
bool MayFollow(int folder, const struct stat& link) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return false;
  const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == info.st_uid;
}

// Replaces `folder` with a new descriptor, closing the old one.
void Move(int& folder, int next) {
  ::close(folder);
  folder = next;
}

// What a link holds, or an error number.
int ReadLink(int folder, const std::string& name, const struct stat& link, std::string& target) {
  std::vector<char> text(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1);
  const ssize_t length = ::readlinkat(folder, name.c_str(), text.data(), text.size() - 1);
  if (length <= 0) return length < 0 ? errno : ENOENT;
  target.assign(text.data(), static_cast<std::size_t>(length));
  return 0;
}

// A process's descriptor under /proc whose target is no path ("pipe:[1234]", "socket:[5678]"): only
// the system can open what it stands for. Nobody can plant a link there.
bool PointsAtADescriptor(int folder, const std::string& target) {
  struct statfs system {};
  return target.front() != '/' && target.find(":[") != std::string::npos && ::fstatfs(folder, &system) == 0 &&
         system.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

OutputLocation::~OutputLocation() {
  if (folder_ >= 0) ::close(folder_);
}

OutputLocation::OutputLocation(OutputLocation&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), name_(std::move(other.name_)), descriptorLink_(other.descriptorLink_) {}

OutputLocation& OutputLocation::operator=(OutputLocation&& other) noexcept {
  if (this != &other) {
    if (folder_ >= 0) ::close(folder_);
    folder_ = std::exchange(other.folder_, -1);
    name_ = std::move(other.name_);
    descriptorLink_ = other.descriptorLink_;
  }
  return *this;
}

// Walks the name a part at a time, each folder opened from the one before without following a
// link, and each link read and followed here under the rule above; the last part need not exist.
int OutputLocation::Resolve(const std::string& outputName) {
  int folder = ::open(outputName.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno;
  std::deque<std::string> parts;
  PushParts(outputName, parts);
  if (parts.empty()) parts.push_back(".");
  int links = 0, retries = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    struct stat info {};
    const bool exists = ::fstatat(folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && (errno != ENOENT || !parts.empty())) {
      const int reason = errno;
      ::close(folder);
      return reason;
    }
    if (exists && S_ISLNK(info.st_mode)) {
      std::string target;
      int reason = ++links > kMostLinks ? ELOOP : !MayFollow(folder, info) ? EACCES : ReadLink(folder, part, info, target);
      if (reason == 0 && parts.empty() && PointsAtADescriptor(folder, target)) {
        if (folder_ >= 0) ::close(folder_);
        folder_ = folder;
        name_ = part;
        descriptorLink_ = true;
        return 0;
      }
      if (reason == 0 && target.front() == '/') {
        const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) reason = errno;
        else Move(folder, root);
      }
      if (reason != 0) {
        ::close(folder);
        return reason;
      }
      PushParts(target, parts);
      if (parts.empty()) parts.push_back(".");
      continue;
    }
    if (parts.empty()) {
      if (folder_ >= 0) ::close(folder_);
      folder_ = folder;
      name_ = part;
      descriptorLink_ = false;
      return 0;
    }
    const int next = ::openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int reason = errno;
      // Swapped for a link since the look: looked at again.
      if (reason == ELOOP && ++retries < kMostRetries) {
        parts.push_front(part);
        continue;
      }
      ::close(folder);
      return reason == ELOOP ? EAGAIN : reason;
    }
    Move(folder, next);
  }
  ::close(folder);
  return ENOENT;
}

}  // namespace morvane::detail
