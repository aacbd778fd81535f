// The outputs' names, derived from the inputs' in either form, and the refusal of a batch whose
// outputs would land on one another or on an input.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/run_request.h"
#include "morvane/formats.h"

namespace morvane::cli {

// The names that stand for the standard streams.
inline constexpr const char* kStandardInputName = "/dev/stdin";
inline constexpr const char* kStandardOutputName = "/dev/stdout";

// The file an input name opens: "-" is the standard input.
inline std::string InputPath(const std::string& inputName) {
  return inputName == "-" ? kStandardInputName : inputName;
}

// The output name of the specified form for an input name: the three characters after the last
// dot of the file name become the format's extension (appended when fewer follow, or with no dot in
// the file name).
std::string DeriveOutputName(const std::string& inputName, const morvane::FormatInfo& format);

// The message for two runs that would write the same file, or a run that would write over an input;
// nothing when every output is a file of its own.
std::optional<std::string> FindOutputCollision(const std::vector<RunRequest>& runs);

}  // namespace morvane::cli
