// Where an output name leads: the folder of the file it finally names, held open, and the file's
// name in that folder. Every later step (open, link, rename, removal) is made relative to the open
// folder, so a folder swapped under the run cannot redirect any of them.
#pragma once

#include <string>

namespace morvane::detail {

class OutputLocation {
 public:
  OutputLocation() = default;
  ~OutputLocation();
  OutputLocation(OutputLocation&& other) noexcept;
  OutputLocation& operator=(OutputLocation&& other) noexcept;
  OutputLocation(const OutputLocation&) = delete;
  OutputLocation& operator=(const OutputLocation&) = delete;

  // Walks `outputName` to the folder of the file it finally names (which may not exist yet) and
  // holds that folder open. Every link on the way, the last part's included, is followed only
  // where the system's protection of links in shared folders lets a plain open follow it, whether
  // the system enforces that protection or not: in a sticky folder that anyone may write, only a
  // link of the caller's or of the folder's owner. Answers 0 or the error number.
  int Resolve(const std::string& outputName);

  int Folder() const { return folder_; }
  const std::string& Name() const { return name_; }
  // The name is a process's descriptor under /proc that stands for no path (a pipe, a socket): it is
  // opened by following it, which only the system can do.
  bool IsDescriptorLink() const { return descriptorLink_; }

 private:
  int folder_ = -1;  // O_PATH: it grants nothing that the folder's name did not
  std::string name_;
  bool descriptorLink_ = false;
};

}  // namespace morvane::detail
