// The command line: argument forms, the format switch and the messages printed before the run.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "app/run_request.h"
#include "morvane/export_settings.h"
#include "morvane/formats.h"

namespace morvane::cli {

// The format switches in the table's order, joined by `separator`.
std::string SwitchList(std::string_view separator);

// The formats' names for -t in the order of their codes, joined by `separator`, the last two by
// `lastSeparator` ("csv, txt or mlab").
std::string FormatNameList(std::string_view separator, std::string_view lastSeparator);

// Writes the usage text to the error stream.
void PrintUsage();

// The run that the arguments ask for or, when they end the program before any run, its exit
// status. Prints every message of the command line on the way (the name lines only when told to).
std::variant<RunRequest, int> ParseCommandLine(int argc, const char* const* argv, bool announceNames = true);

// The whole program: answers the exit status. A command line without options is the specified one.
int RunCommandLine(int argc, const char* const* argv);

}  // namespace morvane::cli
