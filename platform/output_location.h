// Where an output name leads: the folder of the file it finally names, held open, and the file's
// name in that folder. Every later step (open, link, rename, removal) is made relative to the open
// folder, so a folder swapped under the run cannot redirect any of them. (Windows opens nothing
// relative to a folder: there the location is the full name of the folder and of the file, each
// step checks the file's identity instead, and a name below a link is followed by the system.)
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

  const std::string& Name() const { return name_; }
#ifdef _WIN32
  // As the system's calls take them, at any length ("\\?\C:\data", "\\?\C:\data\scope.csv").
  const std::wstring& FolderPath() const { return folderPath_; }
  const std::wstring& Path() const { return path_; }
  // The name of another file in the same folder.
  std::wstring PathOf(const std::string& name) const;

 private:
  std::wstring folderPath_;
  std::wstring path_;
  std::string name_;
};
#else
  int Folder() const { return folder_; }
  // The name is a process's descriptor under /proc that stands for no path (a pipe, a socket): it is
  // opened by following it, which only the system can do.
  bool IsDescriptorLink() const { return descriptorLink_; }

 private:
  int folder_ = -1;  // O_PATH: it grants nothing that the folder's name did not
  std::string name_;
  bool descriptorLink_ = false;
};
#endif

}  // namespace morvane::detail
