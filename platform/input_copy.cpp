#include "platform/input_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/unnamed_files.h"

namespace {

std::string TemporaryDirectory() {
  const char* configured = std::getenv("TMPDIR");
  return configured != nullptr && *configured != '\0' ? configured : "/tmp";
}

int CreateUnnamedFile() {
  const std::string directory = TemporaryDirectory();
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || !UnnamedFilesUnsupported(errno)) return fd;
  // A file system without unnamed files: a named one, unlinked at once.
  std::string pattern = directory + "/.morvane-input-XXXXXX";
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

bool WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t put = ::write(fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

bool CopyAll(int source, int copy) {
  constexpr std::size_t kChunk = 1 << 20;
  auto buffer = std::make_unique<char[]>(kChunk);
  for (;;) {
    ssize_t got = ::read(source, buffer.get(), kChunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(copy, buffer.get(), static_cast<std::size_t>(got))) return false;
  }
}

}  // namespace

int CopyToUnnamedFile(int source) {
  int copy = CreateUnnamedFile();
  if (copy < 0) return -1;
  if (!CopyAll(source, copy) || ::lseek(copy, 0, SEEK_SET) != 0) {
    int reason = errno;
    ::close(copy);
    errno = reason;
    return -1;
  }
  return copy;
}
