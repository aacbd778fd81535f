#include "platform/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/wide_names.h"

namespace morvane::detail {

namespace program_arguments {

// The narrow `argv` holds each name in the system's code page, where most scripts have no place;
// the wide command line holds every name as it was typed.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(wide_names::Utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace program_arguments

}  // namespace morvane::detail
