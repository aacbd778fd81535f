/*
 * Builds the exception that the library raises: one message for what(), made from the kind, file
 * name and reasons, which are also kept separately for callers.
 */
#include "morvane/error.h"

namespace morvane {
namespace {

std::string Joined(const std::vector<std::string>& reasons) {
  std::string text;
  for (const std::string& reason : reasons) text += (text.empty() ? "" : "; ") + reason;
  return text;
}

std::string Describe(ErrorKind kind, const std::string& fileName, const std::vector<std::string>& reasons) {
  const std::string reason = Joined(reasons);
  const std::string because = reason.empty() ? "" : ": " + reason;
  switch (kind) {
    case ErrorKind::cannotOpenInput:
      return "Cannot open " + fileName + " for reading" + because;
    case ErrorKind::cannotCreateOutput:
      return "Cannot open " + fileName + " for writing" + because;
    case ErrorKind::conversionFailed:
      return "Conversion failed...could not create " + fileName + because;
    // For these kinds the reasons are the whole message, so the file name shows only if a reason
    // mentions it.
    case ErrorKind::notConvertible:
    case ErrorKind::invalidRequest:
      break;
  }
  return reason;
}

}  // namespace

Error::Error(ErrorKind kind, std::string fileName, std::string reason)
    : Error(kind, std::move(fileName), std::vector<std::string>{std::move(reason)}) {}

// The base class is initialized before the members, so Describe reads the name and reasons before
// they are moved away.
Error::Error(ErrorKind kind, std::string fileName, std::vector<std::string> reasons)
    : std::runtime_error(Describe(kind, fileName, reasons)),
      kind_(kind),
      fileName_(std::move(fileName)),
      reasons_(std::move(reasons)) {}

Error::Error(ErrorKind kind, std::string fileName, std::string reason, int systemError)
    : Error(kind, std::move(fileName), std::move(reason)) {
  // A delegating constructor cannot initialize members in its list, so this is assigned
  // afterwards.
  systemError_ = systemError;
}

const std::string& Error::Reason() const {
  // Static, so the returned reference outlives the call.
  static const std::string none;
  return reasons_.empty() ? none : reasons_.front();
}

}  // namespace morvane
