// The I/O floor of a conversion: writes TARGET's worth of bytes from a warm buffer and gives the file
// TARGET's name, with every trick that morvane's own output uses and none of its work, so that no
// program that writes that file can be faster:
//   - an unnamed file in TARGET's directory (O_TMPFILE), a named temporary where there is none;
//   - the whole size set aside at once (fallocate, the size kept as written);
//   - pieces of 2 MiB from one buffer on huge pages where the system grants them;
//   - the file linked to TARGET when the name is free, else linked to a temporary name and renamed
//     over TARGET.
//
//   honest_floor TARGET BYTES
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kPiece = 2u << 20;

int Fail(const char* what) {
  std::fprintf(stderr, "honest_floor: %s: %s\n", what, std::strerror(errno));
  return 1;
}

// Written once before timing matters: the pages are resident, as morvane's block buffers are.
char* WarmPiece() {
  void* bytes = nullptr;
  if (::posix_memalign(&bytes, kPiece, kPiece) != 0) return nullptr;
  (void)::madvise(bytes, kPiece, MADV_HUGEPAGE);
  std::memset(bytes, '7', kPiece);
  return static_cast<char*>(bytes);
}

bool LinkUnnamed(int fd, const std::string& name) {
  const std::string descriptorPath = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, descriptorPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: honest_floor TARGET BYTES\n");
    return 2;
  }
  const std::string target = argv[1];
  const unsigned long long size = std::strtoull(argv[2], nullptr, 10);
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
  std::string temporary = folder + "/.floor-XXXXXX";

  char* piece = WarmPiece();
  if (piece == nullptr) return Fail("posix_memalign");
  bool unnamed = true;
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) {
    unnamed = false;
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return Fail("mkostemp");
    if (::fchmod(fd, 0644) != 0) return Fail("fchmod");
  }
  if (size > 0) (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  for (unsigned long long remaining = size; remaining > 0;) {
    const std::size_t count = remaining < kPiece ? static_cast<std::size_t>(remaining) : kPiece;
    const ssize_t put = ::write(fd, piece, count);
    if (put <= 0) return Fail("write");
    remaining -= static_cast<unsigned long long>(put);
  }
  if (unnamed) {
    if (LinkUnnamed(fd, target)) return ::close(fd) == 0 ? 0 : Fail("close");
    if (errno != EEXIST) return Fail("linkat");
    for (;;) {
      temporary = folder + "/.floor-XXXXXX";
      const int reserved = ::mkstemp(temporary.data());
      if (reserved < 0) return Fail("mkstemp");
      ::close(reserved);
      ::unlink(temporary.c_str());
      if (LinkUnnamed(fd, temporary)) break;
      if (errno != EEXIST) return Fail("linkat");
    }
  }
  if (::close(fd) != 0) return Fail("close");
  if (::rename(temporary.c_str(), target.c_str()) != 0) return Fail("rename");
  return 0;
}
