#include "platform/broken_pipe.h"

#include <windows.h>

namespace morvane::detail {

namespace broken_pipe {

// A write of nothing to a pipe whose reader has gone fails as any write would; a pipe that is
// still read takes it without a trace.
bool StandardOutputHasNoReader() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE || GetFileType(output) != FILE_TYPE_PIPE) return false;
  DWORD written = 0;
  if (WriteFile(output, "", 0, &written, nullptr)) return false;
  const DWORD error = GetLastError();
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace broken_pipe

}  // namespace morvane::detail
