/*
 * Decides whether an opened waveform can be converted, answering nothing when it can and otherwise
 * the reason as text for a message.
 */
#include "app/input_check.h"

#include "wfm/header_reader.h"

std::optional<std::string> DescribeUnconvertibleInput(QuenWfm& waveform, const std::string& inputName) {
  const std::uint16_t mark = waveform.Header().staticFileInfo.byteOrderMark;
  // Tested before the header's acceptance, so that a file of another kind is reported as such.
  if (mark != kLittleEndianMark && mark != kBigEndianMark) {
    return inputName + " is not a waveform file (unknown byte order mark)";
  }
  if (!waveform.HeaderWasAccepted()) return "Cannot read the header of " + inputName;
  // A database passes here; only vector data needs a known sample encoding.
  if (waveform.IsWaveformDatabase()) return std::nullopt;
  if (!waveform.IsVectorData()) return inputName + " holds neither a waveform nor a waveform database";
  if (waveform.Encoding() == nullptr) {
    return inputName + " stores its samples in an encoding that cannot be converted (code " +
           std::to_string(waveform.Header().explicitDimension1.sampleFormat) + ")";
  }
  return std::nullopt;
}
