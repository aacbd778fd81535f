/*
 * Turns the verdict on an opened waveform's header into a sentence for the user, built around
 * whatever name the caller passes. An empty optional means that the waveform can be converted.
 */
#include "library/input_check.h"

namespace morvane::detail {

std::optional<std::string> DescribeUnconvertibleInput(const QuenWfm& waveform, const std::string& inputName) {
  switch (waveform.Verdict()) {
    case HeaderVerdict::convertible:
      return std::nullopt;
    case HeaderVerdict::unknownByteOrderMark:
      return inputName + " is not a waveform file (unknown byte order mark)";
    case HeaderVerdict::unreadable:
      return "Cannot read the header of " + inputName;
    case HeaderVerdict::truncatedHeader:
      return inputName + " has a truncated header";
    case HeaderVerdict::unknownDataKind:
      return inputName + " holds neither a waveform nor a waveform database";
    // The message carries the header's raw format code, so a sampleFormat of 42 ends it with
    // "(code 42)".
    case HeaderVerdict::unknownEncoding:
      return inputName + " stores its samples in an encoding that cannot be converted (code " +
             std::to_string(waveform.Header().explicitDimension1.sampleFormat) + ")";
    case HeaderVerdict::unknownStorageOrder:
      return inputName + " stores its database cells in an unknown order";
    case HeaderVerdict::inconsistentCurveOffsets:
      return inputName + " has inconsistent curve offsets";
  }
  // With no default above, compilers can warn of an enumerator that lacks a case.
  return std::nullopt;
}

}  // namespace morvane::detail
