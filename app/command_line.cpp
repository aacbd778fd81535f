/*
 * Turns the program's arguments into one conversion or an exit status. RunCommandLine sends a
 * command line holding any option to the option parser; one without options goes through
 * ParseCommandLine, whose variant carries either a filled RunRequest for RunConversion or the
 * status to end with. The usage line takes its switches from the table of formats, so it follows
 * whatever formats that table holds.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/options.h"
#include "app/options_run.h"
#include "app/output_names.h"
#include "app/run_driver.h"
#include "platform/text_escape.h"
#include "platform/console.h"
#include "platform/interrupt_cleanup.h"
#include "platform/standard_output.h"

namespace morvane::cli {

namespace console = detail::console;
namespace interrupt_cleanup = detail::interrupt_cleanup;
namespace standard_output = detail::standard_output;
namespace text_escape = detail::text_escape;


using console::PrintLine;
using console::Stream;

std::string SwitchList(std::string_view separator) {
  std::string list;
  for (const morvane::FormatInfo& format : morvane::Formats()) {
    // A format without a switch is left out, so the separator depends on the list being non-empty,
    // not on the position: a skipped first format leaves no leading separator.
    if (format.formatSwitch.empty()) continue;
    if (!list.empty()) list += separator;
    list += format.formatSwitch;
  }
  return list;
}

std::string FormatNameList(std::string_view separator, std::string_view lastSeparator) {
  std::vector<const morvane::FormatInfo*> formats;
  for (const morvane::FormatInfo& format : morvane::Formats()) formats.push_back(&format);
  // Pointers are sorted rather than the formats, so the table keeps the order that SwitchList
  // follows.
  std::sort(formats.begin(), formats.end(), [](const morvane::FormatInfo* a, const morvane::FormatInfo* b) { return a->code < b->code; });
  std::string list;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    // With three names, the second follows `separator` and the third `lastSeparator`; with two,
    // only `lastSeparator` is used.
    if (i > 0) list += i + 1 == formats.size() ? lastSeparator : separator;
    list += formats[i]->name;
  }
  return list;
}

void PrintUsage() {
  PrintLine(Stream::error, {"\nUsage: Morvane [ /? | InputFile [ ", SwitchList(" | "), " ] [OutputFile] ]"});
}

std::variant<RunRequest, int> ParseCommandLine(int argc, const char* const* argv, bool announceNames) {
  const int arguments = argc - 1;
  if (arguments == 1) {
    PrintUsage();
    // The usage text is a success only when it was asked for; any other lone argument gets the
    // same text with status 1.
    return std::strcmp(argv[1], "/?") == 0 ? 0 : 1;
  }
  if (arguments != 2 && arguments != 3) {
    PrintUsage();
    return 1;
  }
  const morvane::FormatInfo* format = morvane::FindFormatBySwitch(argv[2]);
  if (format == nullptr) {
    PrintUsage();
    return 1;
  }
  RunRequest request;
  request.inputName = argv[1];
  request.format = format->code;
  request.settings = DefaultExportSettings();
  // Without an option the console shows exactly the specified lines, on a terminal too.
  request.reporting.progress = ProgressMode::off;
  request.outputName = arguments == 2 ? DeriveOutputName(request.inputName, *format) : argv[3];
  // Done before the name lines below, which would otherwise land among the exported data.
  if (standard_output::IsStandardOutput(request.outputName)) console::MoveStatusToErrorStream();
  if (arguments == 2 && announceNames) {
    PrintLine(Stream::status, {"Morvane: No output file name specified"});
    PrintLine(Stream::status, {"Morvane: Using ", text_escape::EscapedName(request.outputName), " for output filename..."});
  }
  // A derived name is checked as well as a given one.
  if (request.inputName == request.outputName) {
    PrintLine(Stream::error, {"Morvane: Fatal Error - Specified .wfm file name cannot be same as outputted file"});
    return 1;
  }
  return request;
}

int RunCommandLine(int argc, const char* const* argv) {
  // Before the first console line: a broken standard output must not end the run.
  interrupt_cleanup::InstallHandlers();
  if (HasAnyOption(argc, argv)) return RunWithOptions(ParseOptions(argc, argv));
  std::variant<RunRequest, int> parsed = ParseCommandLine(argc, argv);
  // An int means the command line has already printed its messages, so nothing more is said here.
  if (const int* exitStatus = std::get_if<int>(&parsed)) return *exitStatus;
  return RunConversion(std::get<RunRequest>(parsed));
}

}  // namespace morvane::cli
