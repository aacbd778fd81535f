// The I/O floor of a conversion: writes TARGET's worth of bytes from a warm buffer into a new
// temporary file in TARGET's directory, then renames it over TARGET, which is exactly the I/O that
// morvane does with its output. No program that writes that file can be faster.
//
//   honest_floor TARGET BYTES
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "honest_floor: %s: %s\n", what, std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: honest_floor TARGET BYTES\n");
    return 2;
  }
  const std::string target = argv[1];
  unsigned long long remaining = std::strtoull(argv[2], nullptr, 10);
  const std::size_t slash = target.rfind('/');
  std::string temporary = (slash == std::string::npos ? std::string(".") : target.substr(0, slash)) + "/.floor-XXXXXX";

  // Written once before timing matters: the pages are resident, as morvane's block buffers are.
  std::vector<char> block(1 << 20, '7');
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Fail("mkostemp");
  if (::fchmod(fd, 0644) != 0) return Fail("fchmod");
  while (remaining > 0) {
    const std::size_t size = remaining < block.size() ? static_cast<std::size_t>(remaining) : block.size();
    const ssize_t put = ::write(fd, block.data(), size);
    if (put <= 0) return Fail("write");
    remaining -= static_cast<unsigned long long>(put);
  }
  if (::close(fd) != 0) return Fail("close");
  if (::rename(temporary.c_str(), target.c_str()) != 0) return Fail("rename");
  return 0;
}
