// The command line: argument forms, the format switch, the derived output name and the messages
// printed before the run.
#pragma once

#include <cstdint>
#include <string>

// Writes the usage text to the error stream.
void PrintUsage();

// The format code of a switch ("/CSV" 1, "/TXT" 2, "/MCAD" 3, "/MLAB" 4), or 0 for anything else.
std::int32_t FormatCodeOf(const char* formatSwitch);

// The output name for an input name: the three characters after the last dot become the format's
// extension (appended when fewer follow, or with no dot at all). Prints the name it chose.
std::string DeriveOutputName(const std::string& inputName, std::int32_t format);

// The whole program: answers the exit status.
int RunCommandLine(int argc, char** argv);
