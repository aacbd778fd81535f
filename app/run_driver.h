// One conversion: opens the input, checks that it is a waveform we can convert, writes the output
// through the dispatcher and prints the result line. Answers the exit status.
#pragma once

#include <cstdint>
#include <string>

#include "export/conversion_request.h"

class CStdioFile;
class QuenWfmBase;

// What a run from the command line asks for: every point of the first frame, header cells on, no
// separate header file, database order 1.
ConversionRequest CommandLineRequest(std::int32_t format, CStdioFile& outputFile, QuenWfmBase& waveform);

int RunConversion(const std::string& inputName, const std::string& outputName, std::int32_t format);
