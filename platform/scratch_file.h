// Files for the intermediate work of one run, in $TMPDIR (or /tmp), that no one else is meant to
// see: an unnamed one, which goes with its descriptor whatever ends the run, and, for a library
// that opens files only by name, a named one that is removed when its object goes and when the run
// is interrupted.
#pragma once

#include <cstddef>
#include <string>

#include "platform/stdio_file.h"

namespace morvane::detail {

namespace scratch_files {

// A new unnamed file, open for reading and writing, or -1 with errno set. Where the file system has
// no unnamed files, a named one unlinked at once.
int CreateUnnamed();

}  // namespace scratch_files

// An unnamed scratch file written like any output, whose bytes can then be mapped for reading.
// (This and NamedScratchPath serve the MAT writer, which only the POSIX build has.)
class ScratchFile : public CStdioFile {
 public:
  ScratchFile() = default;
  ~ScratchFile() override;

  // Raises CFileException when no scratch file can be made.
  void Create();

  // Everything written so far, mapped read-only, valid while the object lives (nullptr for nothing
  // written). Raises when the written bytes cannot be flushed or mapped.
  const unsigned char* MapForReading(std::size_t& size);
  // Gives back the memory of mapped bytes already read, which the file still holds: a reader that
  // goes through the map once keeps only what it is reading.
  void ReleaseRead(std::size_t offset, std::size_t length);

 private:
  void Unmap();

  void* mapped_ = nullptr;
  std::size_t mappedSize_ = 0;
};

// The name of a scratch file in the temporary directory, for a library to create and write; the
// file is removed when the object goes, or by the interruption handler.
class NamedScratchPath {
 public:
  NamedScratchPath() = default;
  ~NamedScratchPath();
  NamedScratchPath(const NamedScratchPath&) = delete;
  NamedScratchPath& operator=(const NamedScratchPath&) = delete;

  // Reserves a new name, its file created empty; raises CFileException on failure.
  void Create(const std::string& suffix);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int folder_ = -1;  // the temporary directory, where an interruption finds the file
  int armedSlot_ = -1;
};

}  // namespace morvane::detail
