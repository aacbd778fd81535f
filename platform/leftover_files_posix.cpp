#include "platform/leftover_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace morvane::detail {

namespace leftover_files {
namespace {

constexpr char kPrefix[] = ".morvane-";
constexpr int kRandomLetters = 6;

std::string FirstLineOf(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[128];
  const ssize_t length = ::read(fd, text, sizeof text);
  ::close(fd);
  if (length <= 0) return {};
  std::string line(text, static_cast<std::size_t>(length));
  return line.substr(0, line.find('\n'));
}

// The boot's identity without its dashes: 32 hexadecimal digits, or empty when it cannot be read.
std::string BootId() {
  std::string id;
  for (char c : FirstLineOf("/proc/sys/kernel/random/boot_id")) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) id += c;
  }
  return id.size() == 32 ? id : std::string();
}

// The process namespace's inode number, or empty: a process id means something only inside it.
std::string ProcessNamespace() {
  char target[64];
  const ssize_t length = ::readlink("/proc/self/ns/pid", target, sizeof target - 1);
  if (length <= 0) return {};
  const std::string text(target, static_cast<std::size_t>(length));  // "pid:[4026531836]"
  const std::size_t open = text.find('['), close = text.find(']');
  if (open == std::string::npos || close == std::string::npos || close <= open + 1) return {};
  return text.substr(open + 1, close - open - 1);
}

// "<boot>-<namespace>-": who is making files now; empty when either cannot be told.
const std::string& MakerStamp() {
  static const std::string stamp = [] {
    const std::string boot = BootId(), space = ProcessNamespace();
    return boot.empty() || space.empty() ? std::string() : boot + "-" + space + "-";
  }();
  return stamp;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The process that made a file of this name in this boot and namespace, or 0.
pid_t MakerOf(const std::string& name) {
  const std::string& stamp = MakerStamp();
  const std::size_t start = sizeof kPrefix - 1;
  if (stamp.empty() || name.compare(0, start, kPrefix) != 0 || name.compare(start, stamp.size(), stamp) != 0) return 0;
  const std::string rest = name.substr(start + stamp.size());  // "<pid>-<letters>"
  const std::size_t dash = rest.find('-');
  if (dash == std::string::npos || rest.size() - dash - 1 != kRandomLetters) return 0;
  const std::string pid = rest.substr(0, dash);
  return AllDigits(pid) ? static_cast<pid_t>(std::strtol(pid.c_str(), nullptr, 10)) : 0;
}

bool ProvablyLeftOver(int folder, const std::string& name) {
  const pid_t maker = MakerOf(name);
  if (maker <= 0 || maker == ::getpid()) return false;
  if (::kill(maker, 0) == 0 || errno != ESRCH) return false;  // alive, or not ours to ask about
  struct stat info {};
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
         info.st_nlink == 1 && info.st_uid == ::geteuid();
}

// Whether this process has yet to look in the folder: a batch writing thousands of outputs into
// one large folder would otherwise read the whole folder once for every output.
bool FirstLookInto(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return true;
  static std::mutex mutex;
  static std::set<std::pair<dev_t, ino_t>> seen;
  std::lock_guard<std::mutex> lock(mutex);
  return seen.emplace(info.st_dev, info.st_ino).second;
}

}  // namespace

std::string TemporaryName(unsigned attempt) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) * 2654435761u ^
                            static_cast<unsigned long long>(now.tv_sec) << 20 ^ attempt * 40503u;
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = std::string(kPrefix) + MakerStamp() + std::to_string(::getpid()) + "-";
  for (int i = 0; i < kRandomLetters; ++i, seed /= 62) name += kLetters[seed % 62];
  return name;
}

void RemoveLeftovers(int folder) {
  if (MakerStamp().empty() || !FirstLookInto(folder)) return;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  while (const struct dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) == 0 && ProvablyLeftOver(folder, name)) {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
  ::closedir(entries);
}

}  // namespace leftover_files

}  // namespace morvane::detail
