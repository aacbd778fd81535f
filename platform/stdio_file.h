// A buffered file: large read and write buffers over CFile, and text mode, whose lines end with
// CR LF. Bytes are stored as written; large writes go to the file without a copy.
//
// A read error costs only the bytes it hits: a read delivers every byte before it, raises it only
// when it delivered nothing, and a failed read-ahead never fails a read that the bytes it got can
// satisfy. After a failure the next transfer first seeks to where the buffer says the file stands.
//
// A write failure is sticky: once a buffer could not be written, every later Write, Flush and
// Close raises the same error, so that a failed output can never be closed as if it were complete.
#pragma once

#include <memory>
#include <optional>

#include "platform/file.h"

namespace morvane::detail {

class CStdioFile : public CFile {
 public:
  static constexpr std::size_t kReadBufferSize = 64 * 1024;
  static constexpr std::size_t kWriteBufferSize = 1024 * 1024;

  CStdioFile() = default;
  ~CStdioFile() override;

  bool Open(const char* fileName, unsigned openFlags, CFileException* error = nullptr) override;
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  std::string_view LineEnd() const override { return textMode_ ? "\r\n" : "\n"; }
  std::int64_t Seek(std::int64_t offset, SeekPosition from) override;
  void Flush() override;
  void Close() override;
  void Abort() override;

  // Closes without writing what is pending and deletes what this object created; used when a
  // conversion failed. Raises when the file cannot be deleted.
  virtual void Discard();

 protected:
  // For subclasses that open the descriptor themselves.
  void AttachForWriting(int fd, std::string path, bool textMode);
  // For subclasses that send the written bytes somewhere other than a descriptor.
  void SetTextMode(bool textMode) { textMode_ = textMode; }
  // Every byte written leaves the buffers through here; raises CFileException on failure.
  virtual void Deliver(const char* bytes, std::size_t count) { WriteToDescriptor(bytes, count); }

 private:
  void AppendToWriteBuffer(const char* bytes, std::size_t count);
  void FlushWriteBuffer();
  void ReleaseBuffers();

  bool textMode_ = false;

  // Reading: bytes [readStart_, readStart_ + readLength_) of the file are in readBuffer_, and the
  // logical position is readStart_ + readOffset_.
  std::unique_ptr<char[]> readBuffer_;
  std::int64_t readStart_ = 0;
  std::size_t readLength_ = 0;
  std::size_t readOffset_ = 0;
  bool descriptorAtBufferEnd_ = true;     // reading on where the last fill ended: fill a whole buffer
  bool descriptorPositionKnown_ = true;  // the descriptor stands at readStart_ + readLength_

  std::unique_ptr<char[]> writeBuffer_;
  std::size_t writeLength_ = 0;
  std::optional<CFileException> writeError_;
};

}  // namespace morvane::detail
