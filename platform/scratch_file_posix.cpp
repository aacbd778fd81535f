/*
 * Makes temporary files in $TMPDIR or /tmp and maps written bytes back for reading. ScratchFile
 * writes through the CStdioFile buffer to a nameless descriptor, and MapForReading flushes that
 * buffer first; its pointer lasts until the next MapForReading or Create. NamedScratchPath keeps a
 * real name on disk, armed for the interruption handler until its destructor removes it.
 */
#include "platform/scratch_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/interrupt_cleanup.h"
#include "platform/unnamed_files.h"

namespace morvane::detail {

namespace {

std::string TemporaryDirectory() {
  const char* configured = std::getenv("TMPDIR");
  return configured != nullptr && *configured != '\0' ? configured : "/tmp";
}

}  // namespace

namespace scratch_files {

int CreateUnnamed() {
  const std::string directory = TemporaryDirectory();
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only a lack of O_TMPFILE support leads to the named fallback; other errors return -1 with
  // open's errno intact.
  if (fd >= 0 || !UnnamedFilesUnsupported(errno)) return fd;
  std::string pattern = directory + "/.morvane-scratch-XXXXXX";
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

}  // namespace scratch_files

ScratchFile::~ScratchFile() { Unmap(); }

void ScratchFile::Create() {
  Unmap();
  const int fd = scratch_files::CreateUnnamed();
  if (fd < 0) throw CFileException::FromErrno(errno, TemporaryDirectory());
  AttachForWriting(fd, TemporaryDirectory() + "/(scratch)", false);
}

const unsigned char* ScratchFile::MapForReading(std::size_t& size) {
  Unmap();
  Flush();
  const std::int64_t end = CFile::Seek(0, CFile::end);
  size = static_cast<std::size_t>(end);
  // mmap refuses a zero length, so an empty file is answered before it.
  if (size == 0) return nullptr;
  void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
  if (bytes == MAP_FAILED) throw CFileException::FromErrno(errno, GetFilePath());
  // Read once from start to end.
  (void)::madvise(bytes, size, MADV_SEQUENTIAL);
  mapped_ = bytes;
  mappedSize_ = size;
  return static_cast<const unsigned char*>(bytes);
}

void ScratchFile::ReleaseRead(std::size_t offset, std::size_t length) {
  if (mapped_ == nullptr || offset >= mappedSize_) return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounded down because madvise needs a page-aligned start: with 4096-byte pages, offset 5000 and
  // length 3000 give the range 4096 to 8000.
  const std::size_t start = offset / page * page;
  const std::size_t end = std::min(mappedSize_, offset + length);
  // Only advice: the pages of a shared file mapping are read again from the file if touched.
  (void)::madvise(static_cast<char*>(mapped_) + start, end - start, MADV_DONTNEED);
}

void ScratchFile::Unmap() {
  if (mapped_ != nullptr) ::munmap(mapped_, mappedSize_);
  mapped_ = nullptr;
  mappedSize_ = 0;
}

// The name goes before the disarming, so an interruption in between still finds the file armed;
// the folder descriptor that the slot was given closes last.
NamedScratchPath::~NamedScratchPath() {
  if (!path_.empty()) ::unlink(path_.c_str());
  interrupt_cleanup::Disarm(armedSlot_);
  if (folder_ >= 0) ::close(folder_);
}

void NamedScratchPath::Create(const std::string& suffix) {
  const std::string directory = TemporaryDirectory();
  folder_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) throw CFileException::FromErrno(errno, directory);
  std::string pattern = directory + "/.morvane-scratch-XXXXXX" + suffix;
  // No interruption between the file's creation and its arming.
  interrupt_cleanup::SignalsHeld held;
  // The suffix length tells mkostemps where the six X's end: 4 for ".tmp".
  const int fd = ::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) throw CFileException::FromErrno(errno, directory);
  struct stat created {};
  ::fstat(fd, &created);
  ::close(fd);
  // Set only once the file exists, so a failed Create leaves the destructor nothing to unlink.
  path_ = pattern;
  const std::string name = path_.substr(path_.rfind('/') + 1);
  armedSlot_ = interrupt_cleanup::Arm(folder_, name.c_str(), FileIdentity{created.st_dev, created.st_ino},
                                      interrupt_cleanup::OnInterrupt::remove);
}

}  // namespace morvane::detail
