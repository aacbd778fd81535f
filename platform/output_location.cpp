#include "platform/output_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

namespace {

constexpr int kMostLinks = 40;  // as the system's own limit on links followed in one name

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The rule by which the system refuses to follow a link that another user planted in a shared
// folder (fs.protected_symlinks): reading the link ourselves must not get round it.
bool MayFollow(const struct stat& link, const std::string& linkPath) {
  struct stat folder {};
  if (::stat(DirectoryOf(linkPath).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The name that the links of `path` finally give, or an error number.
int FollowLinks(std::string& path) {
  for (int depth = 0; depth < kMostLinks; ++depth) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    if (!MayFollow(info, path)) return EACCES;
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    ssize_t length = ::readlink(path.c_str(), target.data(), target.size() - 1);
    if (length <= 0) return length < 0 ? errno : ENOENT;
    std::string linked(target.data(), static_cast<std::size_t>(length));
    path = linked.front() == '/' ? linked : DirectoryOf(path) + "/" + linked;
  }
  return ELOOP;
}

}  // namespace

OutputLocation::~OutputLocation() {
  if (folder_ >= 0) ::close(folder_);
}

OutputLocation::OutputLocation(OutputLocation&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), name_(std::move(other.name_)) {}

OutputLocation& OutputLocation::operator=(OutputLocation&& other) noexcept {
  if (this != &other) {
    if (folder_ >= 0) ::close(folder_);
    folder_ = std::exchange(other.folder_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

int OutputLocation::Resolve(const std::string& outputName) {
  std::string path = outputName;
  if (int error = FollowLinks(path)) return error;
  // The folder's own links are the system's to follow, under its own rules.
  const int folder = ::open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno;
  if (folder_ >= 0) ::close(folder_);
  folder_ = folder;
  name_ = BaseOf(path);
  return 0;
}
