/*
 * Shortcuts that start a child and finish it in one call.
 */
#include "tests/support/process_helpers.h"

namespace testproc {

RunResult RunMorvane(const std::vector<std::string>& arguments, const RunOptions& options) {
  return Child(arguments, options).Finish();
}

RunResult RunMorvaneIn(const TempDir& directory, const std::vector<std::string>& arguments, RunOptions options) {
  // Replaces any directory already in the options, in this call's copy only.
  options.workingDirectory = directory.Path();
  return RunMorvane(arguments, options);
}

}  // namespace testproc
