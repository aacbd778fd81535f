#include "platform/standard_output.h"

#include <windows.h>

#include "platform/wide_names.h"
#include "platform/windows_files.h"

namespace morvane::detail {

namespace standard_output {

bool IsStandardOutput(const std::string& path) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  // A console or NUL keeps no data that a status line could corrupt; a pipe is the name's alone.
  const DWORD type = GetFileType(output);
  if (type == FILE_TYPE_CHAR) return false;
  if (path == "/dev/stdout") return true;
  const std::optional<FileIdentity> open = windows_files::IdentityOf(output);
  return open && windows_files::IdentityAt(wide_names::SystemName(path)) == open;
}

}  // namespace standard_output

}  // namespace morvane::detail
