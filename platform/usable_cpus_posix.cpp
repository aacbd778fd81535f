#include "platform/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>

#include "platform/file.h"

namespace morvane::detail {

namespace usable_cpus {

namespace {

// Where the cgroup file systems are mounted on every common distribution and container runtime.
constexpr const char* kCgroupRoot = "/sys/fs/cgroup";

// The whole of a small file, or what could be read of it, through the file layer's plain reads: a
// process's first file streams cost some 0.2 ms more, all of it before the first write.
std::string ReadFile(const std::string& path) {
  std::string text;
  CFile file;
  if (!file.Open(path.c_str(), CFile::modeRead)) return text;
  char buffer[4096];
  try {
    for (std::size_t got; (got = file.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  } catch (const CFileException&) {
    // What came before the failure is all there is.
  }
  return text;
}

// Calls each(piece) for every piece of `text` between separators; the last piece may be empty.
template <typename Each>
void ForEachPiece(std::string_view text, char separator, Each&& each) {
  for (;;) {
    const std::size_t end = text.find(separator);
    each(text.substr(0, end));
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

long long ParseNumber(std::string_view text) {
  long long value = 0;
  const auto trimmed = text.substr(0, text.find_first_of(" \n"));
  const auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  return result.ec == std::errc() ? value : 0;
}

unsigned Tighter(unsigned limit, unsigned candidate) {
  if (candidate == 0) return limit;
  return limit == 0 ? candidate : std::min(limit, candidate);
}

// The tightest quota on the way from the process's cgroup `path` up to the root of `hierarchy`:
// every level's limit applies.
template <typename LimitAt>
unsigned TightestOnPath(const std::string& hierarchy, std::string path, LimitAt limitAt) {
  unsigned limit = 0;
  for (;;) {
    limit = Tighter(limit, limitAt(hierarchy + path));
    const std::size_t slash = path.rfind('/');
    if (path == "/" || slash == std::string::npos) return limit;
    path.erase(slash);
  }
}

unsigned V2LimitAt(const std::string& directory) { return OfCpuMax(ReadFile(directory + "/cpu.max")); }

unsigned V1LimitAt(const std::string& directory) {
  // No quota (-1) needs no period.
  const long long quota = ParseNumber(ReadFile(directory + "/cpu.cfs_quota_us"));
  if (quota <= 0) return 0;
  const std::string period = ReadFile(directory + "/cpu.cfs_period_us");
  if (period.empty()) return 0;
  return OfQuota(quota, ParseNumber(period));
}

// From /proc/self/cgroup: "0::/path" for the unified hierarchy, "N:cpu,cpuacct:/path" for the
// version 1 CPU controller, whose directory is named after its controllers.
unsigned CgroupLimit() {
  unsigned limit = 0;
  ForEachPiece(ReadFile("/proc/self/cgroup"), '\n', [&](std::string_view line) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) return;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (controllers.empty()) {
      limit = Tighter(limit, TightestOnPath(kCgroupRoot, path, V2LimitAt));
      return;
    }
    ForEachPiece(controllers, ',', [&](std::string_view name) {
      if (name == "cpu") {
        limit = Tighter(limit, TightestOnPath(std::string(kCgroupRoot) + "/" + std::string(controllers), path,
                                              V1LimitAt));
      }
    });
  });
  return limit;
}

unsigned AffinityCount() {
  // A set of any size: machines with more than CPU_SETSIZE CPUs exist.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return 1;
    const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
    const int result = sched_getaffinity(0, bytes, set);
    const int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (result == 0) return static_cast<unsigned>(std::max(count, 1));
    if (errno != EINVAL) return 1;
  }
  return 1;
}

}  // namespace

unsigned OfQuota(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  return static_cast<unsigned>(std::max(1LL, (quota + period - 1) / period));
}

unsigned OfCpuMax(std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos || text.substr(0, blank) == "max") return 0;
  return OfQuota(ParseNumber(text.substr(0, blank)), ParseNumber(text.substr(blank + 1)));
}

unsigned Count() {
  const unsigned affinity = AffinityCount();
  const unsigned quota = CgroupLimit();
  return quota == 0 ? affinity : std::min(affinity, quota);
}

}  // namespace usable_cpus

}  // namespace morvane::detail
