// What a WaveformFile holds: the open input and the model over it. Only the library's own files
// see this.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "morvane/waveform_file.h"
#include "platform/stdio_file.h"
#include "wfm/quen_wfm.h"

struct morvane::WaveformFile::Parts {
  std::string path;
  detail::CStdioFile file;
  std::unique_ptr<detail::QuenWfm> waveform;  // over `file`
  std::optional<std::string> problem;  // why the file cannot be converted, if it cannot
  WaveformInfo info;

  // Raises Error (notConvertible) when the file holds nothing that can be converted.
  void RequireConvertible() const;
};

namespace morvane::detail {

// The library's own way in to what a WaveformFile holds.
struct WaveformFileAccess {
  using Parts = WaveformFile::Parts;
  static Parts& PartsOf(WaveformFile& file) { return *file.parts_; }
};

using FileParts = WaveformFileAccess::Parts;

inline FileParts& PartsOf(WaveformFile& file) { return WaveformFileAccess::PartsOf(file); }

// What a file holds, raising Error (notConvertible) for a file that cannot be converted.
inline FileParts& ConvertiblePartsOf(WaveformFile& file) {
  FileParts& parts = PartsOf(file);
  parts.RequireConvertible();
  return parts;
}

}  // namespace morvane::detail
