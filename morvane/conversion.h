// Conversions of a waveform file into text. Each raises Error on failure, with the system's words
// for a file error as its reasons; a failed conversion leaves no output file behind, and an existing
// file of that name as it was. Nothing is printed.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>

#include "morvane/export_settings.h"
#include "morvane/request.h"
#include "morvane/waveform_file.h"

namespace morvane {

// Opens request.inputName and writes request.outputName (and the header file, when named).
void Convert(const Request& request);

// The same from a file already open; request.inputName is not used.
void Convert(WaveformFile& input, const Request& request);

// The same with a step of the caller's between the checks and the work: `beforeWriting` runs once
// the outputs exist and the input is known to be convertible, so that what it says of the input
// comes after any output that cannot be created. What it raises ends the conversion, leaving no
// output behind.
void Convert(WaveformFile& input, const Request& request, const std::function<void()>& beforeWriting);

// Writes the text into a stream of the caller's, byte for byte what a file would hold.
void Convert(WaveformFile& input, std::int32_t format, const ExportSettings& settings, std::ostream& output);

}  // namespace morvane
