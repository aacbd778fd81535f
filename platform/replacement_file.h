// An output file that replaces its target only when it is complete, where that keeps everything a
// plain overwrite would keep.
//
// How the target is written is decided by Create, before any work:
//   - a target that exists and is not a regular file (a terminal, a pipe, /dev/null), or a name of
//     an inherited descriptor (/dev/stdout, /dev/fd/N), is written directly, never removed or
//     renamed;
//   - an existing file that a plain open for writing would refuse is refused with the same error;
//   - an existing file that a rename would change in what it keeps (other hard links, a mount point,
//     a folder the caller cannot write, an owner, group or extended attribute the caller cannot give
//     a new file) is written in place, as a plain overwrite would; it is emptied only when the first
//     text arrives;
//   - otherwise the text goes to a temporary file in the target's own directory, unnamed until
//     Commit where the file system allows it, and Commit renames it over the target with the
//     target's mode, owner, group and extended attributes (its access control list among them). Discard (or destruction without Commit) removes it, so a
//     failed run leaves a previous file of that name exactly as it was.
// A target that is a symbolic link is resolved, so the link's target is written and the link kept.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/stdio_file.h"

class ReplacementFile : public CStdioFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile() override;

  // Opens for writing, in text mode (lines end with CR LF) unless told otherwise. Answers
  // false, with `error` filled, when the file cannot be created.
  bool Create(const char* targetName, CFileException* error, bool textMode = true);

  void Write(const void* buffer, std::size_t count) override;
  // Only in the temporary file, and only when the room is at most half of what the disk has free,
  // so that the reservation can never be what makes a conversion fail. Commit gives back what
  // was not used.
  void SetAsideRoom(std::int64_t bytes) override;

  // Closes the file and puts it in place. Raises on failure, leaving the temporary file to Discard.
  void Commit();

  // Removes what this object created; a file written in place is removed once it was emptied.
  // Raises when that fails.
  void Discard() override;

  // The output's name as given: every message about the output names it.
  std::string GetFilePath() const override { return outputName_; }
  bool WritesDirectly() const { return way_ == Way::direct && IsOpen(); }
  bool WritesInPlace() const { return way_ == Way::inPlace && IsOpen(); }

 private:
  enum class Way { none, direct, inPlace, unnamedTemporary, namedTemporary };

  // A file written in place is emptied when its first bytes leave the buffer: a run that fails
  // before, as one whose whole text still fits the buffer does, leaves it as it was.
  void Deliver(const char* bytes, std::size_t count) override;
  bool CreateTemporary(mode_t mode, bool textMode, int& reason);
  void LinkUnnamedTemporary();
  void EmptyInPlaceTarget();
  void RemoveTemporary();

  Way way_ = Way::none;
  std::string outputName_;
  std::string targetPath_;     // the output name with its links resolved
  std::string temporaryPath_;  // the named temporary file, or the unnamed one's name at Commit
  bool emptied_ = false;       // a file written in place has been emptied
  std::int64_t written_ = 0;   // bytes given to Write
  bool setAside_ = false;      // room beyond the end was reserved
  int armedSlot_ = -1;         // of interrupt_cleanup
};
