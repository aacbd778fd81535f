// Numbers in the messages and descriptions: nothing the header holds is rounded away.
#pragma once

#include <string>

namespace morvane::detail {

// The shortest text that reads back to the same double, in the style of "%g", so that 0.0005 is
// not 5e-04.
std::string ExactNumber(double value);

}  // namespace morvane::detail
