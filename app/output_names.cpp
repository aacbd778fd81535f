#include "app/output_names.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/native_path.h"

namespace morvane::cli {

namespace native_path = detail::native_path;
using detail::FileIdentity;

namespace {

// One key per file: an existing regular file by its device and inode, so that a hard link is the
// file it links; any other name by one spelling, whatever "./", ".." or symbolic links it takes on
// the way there. Devices and pipes are left to their names: a terminal may well be both the
// standard input and the standard output.
std::string FileKey(const std::string& name) {
  if (const std::optional<FileIdentity> file = native_path::RegularFileIdentity(name)) {
    return "inode " + std::to_string(file->device) + ":" + std::to_string(file->number);
  }
  std::error_code error;
  const std::filesystem::path named = native_path::ToPath(name);
  std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(named, error), error);
  if (error) return native_path::FromPath(named.lexically_normal());
  return native_path::FromPath(path);
}

// Where the file name begins, after the folders: a dot in a folder name is no extension, and the
// output stays in the input's folder.
std::size_t FileNameStart(const std::string& name) { return native_path::FileNameStart(name); }

}  // namespace

std::string DeriveOutputName(const std::string& inputName, const morvane::FormatInfo& format) {
  std::string outputName = inputName;
  const std::string_view extension = format.extension;
  const std::size_t dot = inputName.rfind('.');
  if (dot == std::string::npos || dot < FileNameStart(inputName)) {
    outputName += extension;
  } else {
    // The three characters after the dot are replaced; any that follow them stay.
    const std::size_t replaced = std::min<std::size_t>(3, inputName.size() - dot - 1);
    outputName.replace(dot + 1, replaced, extension);
  }
  return outputName;
}

std::optional<std::string> FindOutputCollision(const std::vector<RunRequest>& runs) {
  std::map<std::string, const RunRequest*> inputs;
  for (const RunRequest& run : runs) inputs.emplace(FileKey(run.inputName), &run);
  std::map<std::string, const RunRequest*> written;
  for (const RunRequest& run : runs) {
    for (const std::string* name : {&run.outputName, &run.headerFileName}) {
      if (name->empty()) continue;
      const std::string path = FileKey(*name);
      const char* what = name == &run.outputName ? " by the output of " : " by the header values of ";
      if (auto input = inputs.find(path); input != inputs.end()) {
        if (input->second == &run && name == &run.outputName) return run.inputName + " would be converted onto itself";
        return input->second->inputName + " would be overwritten" + what + run.inputName;
      }
      // Several runs may each send their text to the standard output.
      if (*name == kStandardOutputName) continue;
      auto [earlier, added] = written.emplace(path, &run);
      if (added) continue;
      if (earlier->second == &run) return *name + " cannot hold both the output and the header values of " + run.inputName;
      return earlier->second->inputName + " and " + run.inputName + " would both be converted to " + *name;
    }
  }
  return std::nullopt;
}

}  // namespace morvane::cli
