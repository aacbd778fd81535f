// The command line as the program reads it: each argument as UTF-8 bytes, so that any name the
// shell can type reaches the file layer whole. On Windows the arguments are taken from the wide
// command line, not from the narrow `argv`, whose code page cannot hold every name.
#pragma once

#include <string>
#include <vector>

namespace morvane::detail {

namespace program_arguments {

// The arguments that `main` received, `argv[0]` included.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace program_arguments

}  // namespace morvane::detail
