// The options of the command line, and the parse of a command line that has any. The parse only
// reads the arguments; it prints nothing and touches no file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_request.h"
#include "morvane/export_settings.h"

namespace morvane::cli {

// Whether an argument is an option: it begins with "--", or with "-" and a letter. Anything else,
// "-" and "/?" included, is a positional argument.
bool LooksLikeOption(const char* argument);

// Whether the command line holds any option at all; without one it takes the specified form as is.
bool HasAnyOption(int argc, const char* const* argv);

enum class Action {
  specifiedForm,  // INPUT SWITCH [OUTPUT], with options anywhere
  converterForm,  // -t FORMAT INPUT...
  info,           // --info, --json
  help,
  version,
  usageError,
};

struct ParsedCommandLine {
  Action action = Action::specifiedForm;
  std::string usageError;                // what is wrong, for usageError
  std::vector<std::string> positionals;  // in order; the inputs of the converter form and of --info
  std::int32_t format = 0;               // -t, a code of the format table
  std::string output;                    // -o; "-" is the standard output
  std::string outputDirectory;           // -d
  unsigned jobs = 1;
  bool json = false;
  RunReporting reporting;
  std::string headerFileName;
  ExportSettings settings;
  ClippingNotice clipping;
};

ParsedCommandLine ParseOptions(int argc, const char* const* argv);

}  // namespace morvane::cli
