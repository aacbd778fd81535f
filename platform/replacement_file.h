// An output file that replaces its target only when it is complete, where that keeps everything a
// plain overwrite would keep.
//
// The name is resolved once: its links are followed (only those that a plain open may follow, see
// OutputLocation) and its folder is held open, and the file to replace is opened in that folder
// without following a link, so that the file whose owner and mode are kept is the very file whose
// name is replaced. How the target is written is decided by Create, before any work:
//   - a target that exists and is not a regular file (a terminal, a pipe, /dev/null), or a name of
//     an inherited descriptor (/dev/stdout, /dev/fd/N), is written directly, never removed or
//     renamed;
//   - an existing file that a plain open for writing would refuse is refused with the same error;
//   - an existing file that a rename would change in what it keeps (other hard links, a mount point,
//     a folder the caller cannot write, an owner, group or extended attribute the caller cannot give
//     a new file) is written in place, as a plain overwrite would; it is emptied only when the first
//     text arrives, and a failure or an interruption from then on empties and removes it (only
//     empties it where it cannot be removed), an interruption saying so;
//   - otherwise the text goes to a temporary file in the target's folder, unnamed where the file
//     system allows it. At Commit a new output is linked straight to its name; an existing one is
//     replaced by a rename, with its mode, owner, group and extended attributes (its access control
//     list among them), once the name is seen to still hold the file that was opened. Discard (or
//     destruction without Commit) removes the temporary file, so a failed run leaves a previous
//     file of that name exactly as it was.
// A target that is a symbolic link is resolved, so the link's target is written and the link kept.
//
// On Windows the same rules hold, in the system's terms: the temporary file is named in the
// target's folder and marked for deletion until Commit, so that a killed run leaves nothing; an
// existing target is replaced by ReplaceFileW, which keeps its attributes and access control list,
// a new one takes its name by MoveFileExW; a file of several hard links is written in place.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/output_location.h"
#include "platform/stdio_file.h"

namespace morvane::detail {

class ReplacementFile : public CStdioFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile() override;

  // Opens for writing, in text mode (lines end with CR LF) unless told otherwise. Answers
  // false, with `error` filled, when the file cannot be created.
  bool Create(const char* targetName, CFileException* error, bool textMode = true);

  // Commit then waits for the disk: the new text is on it before the file takes its name, and the
  // folder's new entry after, so that a system crash leaves the previous file or the whole new one.
  void SyncOnCommit(bool sync) { syncOnCommit_ = sync; }

  void Write(const void* buffer, std::size_t count) override;
  // Only in the temporary file, and only when the room is at most half of what the disk has free,
  // so that the reservation can never be what makes a conversion fail. Commit gives back what
  // was not used.
  void SetAsideRoom(std::int64_t bytes) override;

  // Closes the file and puts it in place. Raises on failure, leaving the temporary file to Discard;
  // a name that came to hold another file during the run is left as it is, and is a failure.
  void Commit();

  // Removes what this object created; a file written in place is emptied and removed once it was
  // emptied for the text, or only emptied where it cannot be removed. Raises when removal fails.
  void Discard() override;

  // The output's name as given: every message about the output names it.
  std::string GetFilePath() const override { return outputName_; }
  bool WritesDirectly() const { return way_ == Way::direct && IsOpen(); }

  // Whether the file that this output writes into or replaces is the file open in `other`.
  bool Overwrites(const CFile& other) const;

 private:
  enum class Way { none, direct, inPlace, unnamedTemporary, namedTemporary };
  // A file written in place is emptied when its first bytes leave the buffer: a run that fails
  // before, as one whose whole text still fits the buffer does, leaves it as it was.
  void Deliver(const char* bytes, std::size_t count) override;
  void Reset();
  int TryCreate(bool textMode);
  int CreateNew(bool textMode);
#ifdef _WIN32
  int ReplaceExisting(int existing, unsigned links, bool textMode);
  int CreateTemporary(bool textMode);
  void KeepTheTemporary();
#else
  int ReplaceExisting(int existing, const struct stat& replaced, bool textMode);
  int CreateTemporary(mode_t mode, bool textMode);
  void NameTheTemporary();
  void SyncFolder() const;
#endif
  void PutInPlace();
  void RequireTheReplacedFileInPlace() const;
  void EmptyInPlaceTarget();
  void RemoveInPlaceTarget();
  void RemoveTemporary();
  void RemoveTemporaryQuietly();
  bool NameHolds(const std::string& name, const FileIdentity& identity) const;
  // What to raise when another file took the output's name while the run wrote: "appeared",
  // "was replaced".
  CFileException ChangedDuringTheRun(const char* what) const;

  Way way_ = Way::none;
  std::string outputName_;
  OutputLocation location_;             // the target's folder and name
  std::optional<FileIdentity> replaced_;    // the file that the name held when it was opened
  std::string temporaryName_;           // the temporary file's name in the folder, once it has one
  FileIdentity temporary_;              // and the file it names
  bool syncOnCommit_ = false;
  bool emptied_ = false;                // a file written in place has been emptied
  std::int64_t written_ = 0;            // bytes given to Write
  bool setAside_ = false;               // room beyond the end was reserved
  int armedSlot_ = -1;                  // of interrupt_cleanup
};

}  // namespace morvane::detail
