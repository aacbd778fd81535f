#include "app/output_names.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace {

// One spelling per file, whatever "./", ".." or symbolic links the name takes on the way there.
std::string CanonicalPath(const std::string& name) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error);
  if (error) return std::filesystem::path(name).lexically_normal().string();
  return path.string();
}

}  // namespace

std::string ConverterOutputName(const std::string& inputName, const ExportFormat& format,
                                const std::string& directory) {
  const std::size_t slash = inputName.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string stem = inputName.substr(nameStart);
  // A leading dot makes a hidden name, not an extension.
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  const std::string fileName = stem + "." + std::string(format.extension);
  if (!directory.empty()) {
    return directory.back() == '/' ? directory + fileName : directory + "/" + fileName;
  }
  return inputName.substr(0, nameStart) + fileName;
}

std::optional<std::string> FindOutputCollision(const std::vector<RunRequest>& runs) {
  std::map<std::string, const RunRequest*> inputs;
  for (const RunRequest& run : runs) inputs.emplace(CanonicalPath(run.inputName), &run);
  std::map<std::string, const RunRequest*> outputs;
  for (const RunRequest& run : runs) {
    if (run.outputName == kStandardOutputName) continue;
    const std::string output = CanonicalPath(run.outputName);
    if (auto input = inputs.find(output); input != inputs.end()) {
      if (input->second == &run) return run.inputName + " would be converted onto itself";
      return input->second->inputName + " would be overwritten by the output of " + run.inputName;
    }
    auto [earlier, added] = outputs.emplace(output, &run);
    if (!added) {
      return earlier->second->inputName + " and " + run.inputName + " would both be converted to " + run.outputName;
    }
  }
  return std::nullopt;
}
