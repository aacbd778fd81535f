// One run as the command line asks for it: the two names, the format and every export setting.
#pragma once

#include <cstdint>
#include <string>

#include "export/conversion_request.h"

struct RunRequest {
  std::string inputName;
  std::string outputName;
  std::int32_t format = 0;     // a code of the format table
  std::string headerFileName;  // where the math layouts put their header values; empty: nowhere
  ExportSettings settings;
};
