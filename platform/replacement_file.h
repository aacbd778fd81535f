// An output file that replaces its target only when it is complete.
//
// The text goes to a new temporary file in the target's own directory, renamed over the target by
// Commit; Discard (or destruction without Commit) removes it, so a failed run leaves a previous
// file of that name exactly as it was. A target that is a symbolic link is resolved, so the link's
// target is replaced and the link kept. A target that exists and is not a regular file (a terminal,
// a pipe, /dev/null) is written directly and never removed or renamed.
#pragma once

#include <string>

#include "platform/stdio_file.h"

class ReplacementFile : public CStdioFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile() override;

  // Opens for writing, in text mode (lines end with CR LF) unless told otherwise. Answers
  // false, with `error` filled, when the file cannot be created.
  bool Create(const char* targetName, CFileException* error, bool textMode = true);

  // Closes the file and puts it in place. Raises on failure; the temporary file is then removed.
  void Commit();

  void Discard() override;

  // The path being written: the temporary file, or the target when it is written directly.
  std::string GetFilePath() const override;
  bool WritesDirectly() const { return temporaryPath_.empty() && IsOpen(); }

 private:
  void RemoveTemporary();

  std::string targetPath_;
  std::string temporaryPath_;
  int armedSlot_ = -1;  // of interrupt_cleanup
};
