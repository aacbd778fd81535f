#include "morvane/error.h"

namespace morvane {

namespace {

std::string Describe(ErrorKind kind, const std::string& fileName, const std::string& reason) {
  switch (kind) {
    case ErrorKind::cannotOpenInput:
      return "Cannot open " + fileName + " for reading: " + reason;
    case ErrorKind::cannotCreateOutput:
      return "Cannot open " + fileName + " for writing: " + reason;
    case ErrorKind::conversionFailed:
      return "Conversion failed...could not create " + fileName + ": " + reason;
    case ErrorKind::notConvertible:
    case ErrorKind::invalidRequest:
      break;
  }
  return reason;
}

}  // namespace

Error::Error(ErrorKind kind, std::string fileName, std::string reason)
    : std::runtime_error(Describe(kind, fileName, reason)),
      kind_(kind),
      fileName_(std::move(fileName)),
      reason_(std::move(reason)) {}

}  // namespace morvane
