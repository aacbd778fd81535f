#include "platform/stdio_file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace morvane::detail {

namespace {
// After a jump, read only a little: random access (a database read across its storage order)
// must not pull a whole buffer per cell.
constexpr std::size_t kRefillAfterJump = 4 * 1024;
}  // namespace

CStdioFile::~CStdioFile() {
  if (!IsOpen()) return;
  try {
    Close();
  } catch (const CFileException&) {
    // A destructor cannot report; callers that care close explicitly.
  }
}

bool CStdioFile::Open(const char* fileName, unsigned openFlags, CFileException* error) {
  ReleaseBuffers();
  textMode_ = (openFlags & typeText) != 0;
  return CFile::Open(fileName, openFlags, error);
}

void CStdioFile::AttachForWriting(int fd, std::string path, bool textMode) {
  ReleaseBuffers();
  textMode_ = textMode;
  Attach(fd, std::move(path));
}

std::size_t CStdioFile::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<char*>(buffer);
  std::size_t delivered = 0;
  int failure = 0;
  while (delivered < count) {
    std::size_t buffered = readLength_ - readOffset_;
    if (buffered > 0) {
      std::size_t take = std::min(buffered, count - delivered);
      std::memcpy(out + delivered, readBuffer_.get() + readOffset_, take);
      readOffset_ += take;
      delivered += take;
      continue;
    }
    // What came before a failure is delivered; the failure is raised only when nothing came.
    if (failure != 0) break;
    readStart_ += static_cast<std::int64_t>(readLength_);
    readLength_ = readOffset_ = 0;
    if (!descriptorPositionKnown_) {
      CFile::Seek(readStart_, begin);
      descriptorPositionKnown_ = true;
    }
    std::size_t wanted = count - delivered;
    if (wanted >= kReadBufferSize) {
      std::size_t got = ReadFromDescriptor(out + delivered, wanted, failure);
      readStart_ += static_cast<std::int64_t>(got);
      delivered += got;
      if (failure == 0) break;
    } else {
      if (!readBuffer_) readBuffer_ = std::make_unique<char[]>(kReadBufferSize);
      std::size_t fill = descriptorAtBufferEnd_ ? kReadBufferSize : kRefillAfterJump;
      descriptorAtBufferEnd_ = true;
      // A read-ahead that fails keeps what it got: the failure belongs to a later read.
      readLength_ = ReadFromDescriptor(readBuffer_.get(), std::max(fill, wanted), failure);
      if (failure == 0 && readLength_ == 0) break;
    }
    // Where a failed read left the descriptor is not trusted: the next transfer seeks first.
    if (failure != 0) descriptorPositionKnown_ = false;
  }
  return GotOrRaise(delivered, failure);
}

std::int64_t CStdioFile::Seek(std::int64_t offset, SeekPosition from) {
  std::int64_t target = offset;
  if (from == current) target = readStart_ + static_cast<std::int64_t>(readOffset_) + offset;
  if (from != end && target >= readStart_ && target <= readStart_ + static_cast<std::int64_t>(readLength_)) {
    readOffset_ = static_cast<std::size_t>(target - readStart_);
    return target;
  }
  std::int64_t position = from == end ? CFile::Seek(offset, end) : CFile::Seek(target, begin);
  readStart_ = position;
  readLength_ = readOffset_ = 0;
  descriptorAtBufferEnd_ = false;
  descriptorPositionKnown_ = true;
  return position;
}

void CStdioFile::Write(const void* buffer, std::size_t count) {
  if (writeError_) throw *writeError_;
  AppendToWriteBuffer(static_cast<const char*>(buffer), count);
}

namespace {
// Blocks at least this large go to the file without a copy into the buffer.
constexpr std::size_t kDirectWriteBytes = 64 * 1024;
}  // namespace

void CStdioFile::AppendToWriteBuffer(const char* bytes, std::size_t count) {
  // The buffer is made at the first write, when formatting threads may hold most of a memory
  // limit: without it the pieces go to the file as they come, slower but with the same bytes.
  if (!writeBuffer_) writeBuffer_.reset(new (std::nothrow) char[kWriteBufferSize]);
  const bool direct = count >= kDirectWriteBytes || !writeBuffer_;
  if (count > kWriteBufferSize - writeLength_ || direct) FlushWriteBuffer();
  if (direct) {
    try {
      Deliver(bytes, count);
    } catch (const CFileException& error) {
      writeError_ = error;
      throw;
    }
    return;
  }
  std::memcpy(writeBuffer_.get() + writeLength_, bytes, count);
  writeLength_ += count;
}

void CStdioFile::FlushWriteBuffer() {
  if (writeError_) throw *writeError_;
  if (writeLength_ == 0) return;
  std::size_t length = writeLength_;
  writeLength_ = 0;
  try {
    Deliver(writeBuffer_.get(), length);
  } catch (const CFileException& error) {
    writeError_ = error;
    throw;
  }
}

void CStdioFile::Flush() { FlushWriteBuffer(); }

void CStdioFile::Close() {
  if (!IsOpen()) return;
  try {
    FlushWriteBuffer();
  } catch (const CFileException&) {
    CloseDescriptor(false);
    ReleaseBuffers();
    throw;
  }
  ReleaseBuffers();
  CloseDescriptor(true);
}

void CStdioFile::Abort() {
  writeLength_ = 0;
  CloseDescriptor(false);
  ReleaseBuffers();
}

void CStdioFile::Discard() {
  std::string path = GetFilePath();
  Abort();
  Remove(path.c_str());
}

void CStdioFile::ReleaseBuffers() {
  readBuffer_.reset();
  readStart_ = 0;
  readLength_ = readOffset_ = 0;
  descriptorAtBufferEnd_ = true;
  descriptorPositionKnown_ = true;
  writeBuffer_.reset();
  writeLength_ = 0;
  writeError_.reset();
}

}  // namespace morvane::detail
