// One conversion: opens the input, checks that it is a waveform we can convert, writes the output
// through the dispatcher and prints the result line. Answers the exit status.
#pragma once

#include <cstdint>
#include <string>

int RunConversion(const std::string& inputName, const std::string& outputName, std::int32_t format);
