// One conversion: opens the input, checks that it is a waveform we can convert, writes the output
// through the dispatcher and prints the result line. Answers the exit status.
#pragma once

#include "app/run_request.h"
#include "export/conversion_request.h"

class CStdioFile;
class WaveformSource;

// The dispatcher's request for a run over its opened files and waveform.
ConversionRequest ConversionRequestFor(const RunRequest& run, CStdioFile& outputFile, WaveformSource& source,
                                       CStdioFile* headerFile);

int RunConversion(const RunRequest& run);
