/*
 * Chooses, by the way the output is written, what a delivery, a discard or a comparison acts on.
 * The first delivery to a file written in place empties it, which changes what a later discard
 * does.
 */
#include "platform/replacement_file.h"

#include <cerrno>
#include <utility>

#include "platform/interrupt_cleanup.h"

namespace morvane::detail {

ReplacementFile::~ReplacementFile() {
  Abort();
  RemoveTemporaryQuietly();
  // Needed even after the removal: the POSIX RemoveTemporary returns early without a temporary
  // name, leaving the slot of a file written in place armed.
  interrupt_cleanup::Disarm(std::exchange(armedSlot_, -1));
}

void ReplacementFile::Reset() {
  way_ = Way::none;
  written_ = 0;
  setAside_ = false;
  temporaryName_.clear();
  replaced_.reset();
  emptied_ = false;
}

void ReplacementFile::Write(const void* buffer, std::size_t count) {
  CStdioFile::Write(buffer, count);
  written_ += static_cast<std::int64_t>(count);
}

void ReplacementFile::Deliver(const char* bytes, std::size_t count) {
  if (way_ != Way::inPlace) {
    CStdioFile::Deliver(bytes, count);
    return;
  }
  // An interruption empties the file: a write under way meanwhile would lengthen it again.
  interrupt_cleanup::SignalsHeld held;
  if (!emptied_) EmptyInPlaceTarget();
  CStdioFile::Deliver(bytes, count);
}

bool ReplacementFile::Overwrites(const CFile& other) const {
  const std::optional<FileIdentity> theirs = other.Identity();
  if (!theirs) return false;
  // With a temporary file open, Identity would describe that file, so the target's recorded
  // identity is compared; a new output has none and answers false.
  std::optional<FileIdentity> ours = replaced_;
  if (way_ == Way::direct || way_ == Way::inPlace) {
    if (std::optional<FileIdentity> open = Identity()) ours = open;
  }
  return ours && *ours == *theirs;
}

void ReplacementFile::Discard() {
  if (way_ == Way::inPlace && emptied_) {
    RemoveInPlaceTarget();
    return;
  }
  // A file in place that was not yet emptied also comes here: without a temporary name it is only
  // closed.
  Abort();
  way_ = Way::none;
  RemoveTemporary();
}

CFileException ReplacementFile::ChangedDuringTheRun(const char* what) const {
  return CFileException(CFileException::genericException, EEXIST, outputName_,
                        outputName_ + " " + what + " during the conversion; it was left as it is");
}

void ReplacementFile::RemoveTemporaryQuietly() {
  try {
    RemoveTemporary();
  } catch (const CFileException&) {
    // What cannot be removed now is a leftover that a later run in this folder removes.
  }
}

}  // namespace morvane::detail
