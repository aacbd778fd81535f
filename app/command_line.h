// The command line: argument forms, the format switch, the derived output name and the messages
// printed before the run.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "app/run_request.h"
#include "export/conversion_request.h"
#include "export/export_format.h"

// The format switches in the table's order, joined by `separator`.
std::string SwitchList(std::string_view separator);

// Writes the usage text to the error stream.
void PrintUsage();

// The output name for an input name: the three characters after the last dot of the file name
// become the format's extension (appended when fewer follow, or with no dot in the file name).
std::string DeriveOutputName(const std::string& inputName, const ExportFormat& format);

// The run that the arguments ask for or, when they end the program before any run, its exit
// status. Prints every message of the command line on the way (the name lines only when told to).
std::variant<RunRequest, int> ParseCommandLine(int argc, const char* const* argv, bool announceNames = true);

// The whole program: answers the exit status. A command line without options is the specified one.
int RunCommandLine(int argc, const char* const* argv);
