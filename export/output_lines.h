// How many lines a text layout writes for a source and its settings, from the ranges that the
// writers clip, without writing them.
#pragma once

#include <cstdint>

#include "export/export_format.h"
#include "morvane/export_settings.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

// The lines of a text format's output, each ended by its line end; 0 for a format that is not
// text.
std::int64_t OutputLineCount(WaveformSource& source, const morvane::ExportSettings& settings,
                             const ExportFormat& format);

}  // namespace morvane::detail
