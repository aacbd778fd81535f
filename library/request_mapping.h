// The dispatcher's request for a conversion over its opened files and waveform.
#pragma once

#include "export/conversion_request.h"
#include "morvane/request.h"

namespace morvane::detail {

class CStdioFile;
class WaveformSource;

ConversionRequest ConversionRequestFor(const morvane::Request& request, CStdioFile& outputFile,
                                       WaveformSource& source, CStdioFile* headerFile);

}  // namespace morvane::detail
