/*
 * Hands the base class's buffered bytes to the caller's stream; Close empties the buffer through
 * Deliver while the file still counts as open, then flushes the stream.
 */
#include "platform/stream_file.h"

#include <cerrno>

namespace morvane::detail {

StreamFile::StreamFile(std::ostream& stream, bool textMode) : stream_(stream) { SetTextMode(textMode); }

void StreamFile::Close() {
  if (!open_) return;
  Flush();
  open_ = false;
  stream_.flush();
  // Bytes accepted earlier may fail only at the flush.
  if (!stream_) throw StreamFailure();
}

void StreamFile::Abort() {
  open_ = false;
  CStdioFile::Abort();
}

void StreamFile::Deliver(const char* bytes, std::size_t count) {
  if (!open_ || !stream_.write(bytes, static_cast<std::streamsize>(count))) throw StreamFailure();
}

CFileException StreamFile::StreamFailure() const {
  return CFileException(CFileException::hardIO, EIO, GetFilePath(), "Cannot write to the output stream");
}

}  // namespace morvane::detail
