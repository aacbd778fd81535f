#include "platform/program_arguments.h"

namespace morvane::detail {

namespace program_arguments {

// The bytes are passed on as they came: a name need not be valid UTF-8 to be a name.
std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace program_arguments

}  // namespace morvane::detail
