#include "platform/broken_pipe.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::detail {

namespace broken_pipe {

bool StandardOutputHasNoReader() {
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) return false;
  // A pipe without readers polls as an error on its writing end; a socket whose peer went, as hung up.
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace broken_pipe

}  // namespace morvane::detail
