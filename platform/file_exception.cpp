/*
 * Sorts an errno value into a coarse cause and keeps it with the number and the system's text,
 * which GetErrorMessage later cuts to fit a caller's buffer.
 */
#include "platform/file_exception.h"

#include <cerrno>
#include <cstring>

namespace morvane::detail {

namespace {

int CauseOf(int osError) {
  switch (osError) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
      return CFileException::fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return CFileException::accessDenied;
    case ESPIPE:
    case EINVAL:
      return CFileException::badSeek;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return CFileException::diskFull;
    case EIO:
      return CFileException::hardIO;
    // Errors without a case above share this cause; OsError still tells them apart.
    default:
      return CFileException::genericException;
  }
}

}  // namespace

CFileException::CFileException(int cause, int osError, std::string fileName, std::string description)
    : cause_(cause), osError_(osError), fileName_(std::move(fileName)), description_(std::move(description)) {}

CFileException CFileException::FromErrno(int osError, std::string fileName) {
  // The description copies the text at once, because a later strerror call may overwrite its
  // buffer.
  return CFileException(CauseOf(osError), osError, std::move(fileName), std::strerror(osError));
}

bool CFileException::GetErrorMessage(char* buffer, std::size_t maxChars) const {
  if (buffer == nullptr || maxChars == 0) return false;
  // One place is kept for the zero: with maxChars 5, a 12-character text yields 4 characters.
  std::size_t length = description_.size() < maxChars - 1 ? description_.size() : maxChars - 1;
  std::memcpy(buffer, description_.data(), length);
  buffer[length] = '\0';
  return true;
}

}  // namespace morvane::detail
