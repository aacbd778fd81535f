// An unbuffered file over a descriptor (platform/descriptor_io.h), with 64-bit positions.
// Every failure raises CFileException with the system's description of the error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_exception.h"
#include "platform/file_identity.h"

namespace morvane::detail {

class InputCopy;

class CFile {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    shareExclusive = 0x0010,
    modeCreate = 0x1000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile();

  // Opens for reading (modeRead) or for writing (modeWrite, with modeCreate: created or emptied).
  // Anything but a directory opens for reading; an input that cannot seek is read from a copy. Answers false on
  // failure and fills `error` when one is given.
  virtual bool Open(const char* fileName, unsigned openFlags, CFileException* error = nullptr);

  // Delivers up to `count` bytes; fewer, possibly none, at the end of the file. A read error after
  // some bytes delivers those bytes; one before any raises.
  virtual std::size_t Read(void* buffer, std::size_t count);
  // Stores the bytes exactly as given.
  virtual void Write(const void* buffer, std::size_t count);
  // What ends a line in this file; whoever writes lines ends them with it.
  virtual std::string_view LineEnd() const { return "\n"; }
  // Positions are 64-bit; a negative resulting position raises.
  virtual std::int64_t Seek(std::int64_t offset, SeekPosition from);
  // Whether ReadAt may be used: it reads without the file position, so several threads may read
  // at once. Files over a descriptor can.
  virtual bool ReadsAtPositions() const { return fd_ >= 0; }
  // Delivers up to `count` bytes from `position`, fewer at the end of the file or before a failed
  // read; the file position stays as it was. A negative position raises, as Seek does.
  virtual std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t position);
  // The length the file had when it was opened, or `limit` when that is less; `limit` too when the
  // length cannot be known (a character device). What lies beyond `limit` is not looked at.
  virtual std::int64_t LengthUpTo(std::int64_t limit);
  // How a regular file changed since it was opened, in words ("its size went from 100 to 200
  // bytes", "it was modified"); empty when it did not, or for anything but a regular file.
  std::string ChangeSinceOpened() const;
  // A hint that about `bytes` more will be written: a file that can set that room aside up front
  // does, so that the writes need not find it one by one. Never fails and never changes the bytes.
  virtual void SetAsideRoom(std::int64_t /*bytes*/) {}
  virtual void Flush() {}
  // Releases the descriptor even when it raises.
  virtual void Close();
  // Closes without raising and without writing anything still pending.
  virtual void Abort();

  virtual std::string GetFilePath() const { return path_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Which file is open; nothing when none is or it cannot be examined.
  std::optional<FileIdentity> Identity() const;

  static void Remove(const char* fileName);

 protected:
  // Raw transfers shared with the buffered subclass.
  // Reads until `count` bytes, the end of the file or a read error, whose errno goes to `failure`
  // (0 when none); answers the bytes read.
  std::size_t ReadFromDescriptor(void* buffer, std::size_t count, int& failure);
  // What every read answers: the bytes it got, or, when a failure left it none, that failure raised.
  std::size_t GotOrRaise(std::size_t got, int failure) const;
  void WriteToDescriptor(const void* buffer, std::size_t count);
  // For a copied input: copies its input as far as a read of `count` bytes at `position` needs;
  // answers 0 or the errno that stopped the copy short of it.
  int CopyAsFarAs(std::int64_t position, std::size_t count);
  std::int64_t SeekDescriptor(std::int64_t offset, int whence);
  // Measures the length of what it attaches.
  void Attach(int fd, std::string path);
  // Releases the descriptor; raises a close failure only when `raise` is set.
  void CloseDescriptor(bool raise);

  int fd_ = -1;
  std::string path_;
  // An input that cannot seek is read from this copy of it, made as far as it is read; fd_ is then
  // the copy's.
  std::unique_ptr<InputCopy> copy_;
  std::int64_t openedLength_ = -1;  // -1: not known
  // A regular file's modification time when it was opened.
  bool regular_ = false;
  std::int64_t openedSeconds_ = 0;
  long openedNanoseconds_ = 0;
};

}  // namespace morvane::detail
