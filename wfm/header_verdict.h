// What the reader found in a header: convertible data, or the first check that failed.
#pragma once

enum class HeaderVerdict {
  convertible,
  unknownByteOrderMark,  // neither of the two marks, or none could be read
  unreadable,            // the file layer failed inside the header
  unknownDataKind,       // neither a waveform nor a waveform database
  unknownEncoding,       // a waveform whose samples are in no encoding the reader decodes
  inconsistentCurveOffsets,  // a waveform whose samples would end before they begin
};
