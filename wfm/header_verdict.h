// What the reader found in a header: convertible data, or the first check that failed.
#pragma once

namespace morvane::detail {

enum class HeaderVerdict {
  convertible,
  unknownByteOrderMark,  // neither of the two marks, or none could be read
  unreadable,            // the file layer failed inside the header
  truncatedHeader,       // the file ends before the end of the header its version defines
  unknownDataKind,       // neither a waveform nor a waveform database
  unknownEncoding,       // a waveform whose samples are in no encoding the reader decodes
  unknownStorageOrder,   // a database whose cells are in neither row nor column order
  inconsistentCurveOffsets,  // a waveform whose samples would end before they begin
};

}  // namespace morvane::detail
