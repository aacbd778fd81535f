#include "app/options_run.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <string>
#include <variant>
#include <vector>

#include "app/batch_run.h"
#include "app/command_line.h"
#include "app/file_info.h"
#include "app/help_text.h"
#include "app/output_names.h"
#include "app/run_driver.h"
#include "platform/text_escape.h"
#include "morvane/formats.h"
#include "platform/console.h"
#include "platform/interrupt_cleanup.h"
#include "platform/native_path.h"

namespace morvane::cli {

namespace console = detail::console;
namespace interrupt_cleanup = detail::interrupt_cleanup;
namespace native_path = detail::native_path;
namespace text_escape = detail::text_escape;


using console::PrintLine;
using console::Stream;

namespace {

constexpr int kUsageStatus = 2;

int UsageError(const std::string& detail) {
  PrintLine(Stream::error, {"Morvane: Usage error - ", text_escape::EscapedName(detail), "; see morvane --help"});
  return kUsageStatus;
}

// The names of the formats that write header values to a file of their own: "mcad and mlab".
std::string HeaderFileFormats() {
  std::vector<std::string_view> names;
  for (const morvane::FormatInfo& format : morvane::Formats()) {
    if (format.headerValues) names.push_back(format.name);
  }
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return list;
}

// A header file exists only in the math-package layouts; naming one elsewhere would be ignored.
std::optional<std::string> HeaderFileProblem(const ParsedCommandLine& parsed, std::int32_t format) {
  const morvane::FormatInfo* row = morvane::FindFormatByCode(format);
  if (parsed.headerFileName.empty() || row == nullptr || row->headerValues) return std::nullopt;
  return "--header-file serves only " + HeaderFileFormats();
}

int RefuseCollision(const std::string& collision) {
  PrintLine(Stream::error, {"Morvane: Fatal Error - ", text_escape::EscapedName(collision), "; nothing was converted"});
  return 1;
}

RunRequest WithOptions(RunRequest run, const ParsedCommandLine& parsed) {
  run.headerFileName = parsed.headerFileName;
  run.settings = parsed.settings;
  run.reporting = parsed.reporting;
  run.clipping = parsed.clipping;
  return run;
}

// Options without a switch or -t: the bare usage line would not tell what is missing.
bool LacksAFormat(const ParsedCommandLine& parsed) {
  const std::vector<std::string>& positionals = parsed.positionals;
  if (positionals.size() == 1 && positionals.front() == "/?") return false;
  return std::none_of(positionals.begin(), positionals.end(),
                      [](const std::string& positional) { return morvane::FindFormatBySwitch(positional) != nullptr; });
}

// INPUT SWITCH [OUTPUT] keeps every rule and line of the plain command line; the options add to it.
int RunSpecifiedForm(const ParsedCommandLine& parsed) {
  if (LacksAFormat(parsed)) {
    PrintLine(Stream::error,
              {"Morvane: Usage error - no output format: add -t ", FormatNameList("|", "|"), " (see morvane --help)"});
    return kUsageStatus;
  }
  std::vector<const char*> arguments{"morvane"};
  for (const std::string& positional : parsed.positionals) arguments.push_back(positional.c_str());
  std::variant<RunRequest, int> plain =
      ParseCommandLine(static_cast<int>(arguments.size()), arguments.data(), !parsed.reporting.quiet);
  if (const int* exitStatus = std::get_if<int>(&plain)) return *exitStatus;
  const RunRequest run = WithOptions(std::get<RunRequest>(plain), parsed);
  if (std::optional<std::string> problem = HeaderFileProblem(parsed, run.format)) return UsageError(*problem);
  if (std::optional<std::string> collision = FindOutputCollision({run})) return RefuseCollision(*collision);
  return RunConversion(run);
}

std::vector<RunRequest> ConverterRuns(const ParsedCommandLine& parsed) {
  const morvane::FormatInfo& format = *morvane::FindFormatByCode(parsed.format);
  std::vector<RunRequest> runs;
  for (const std::string& input : parsed.positionals) {
    RunRequest run;
    run.format = parsed.format;
    const bool standardInput = input == "-";
    run.inputName = InputPath(input);
    if (!parsed.output.empty()) {
      run.outputName = parsed.output == "-" ? kStandardOutputName : parsed.output;
    } else if (standardInput) {
      run.outputName = kStandardOutputName;
    } else {
      run.outputName = morvane::DerivedOutputName(input, format.code, parsed.outputDirectory);
    }
    runs.push_back(WithOptions(std::move(run), parsed));
  }
  return runs;
}

int RunConverterForm(const ParsedCommandLine& parsed) {
  if (std::optional<std::string> problem = HeaderFileProblem(parsed, parsed.format)) return UsageError(*problem);
  std::vector<RunRequest> runs = ConverterRuns(parsed);
  if (std::optional<std::string> collision = FindOutputCollision(runs)) return RefuseCollision(*collision);
  if (!parsed.outputDirectory.empty()) {
    std::error_code error;
    std::filesystem::create_directories(native_path::ToPath(parsed.outputDirectory), error);
    if (error) {
      PrintLine(Stream::error, {"Morvane: Fatal Error - Cannot create ", text_escape::EscapedName(parsed.outputDirectory),
                                ": ", error.message()});
      return 1;
    }
  }
  return RunBatch(std::move(runs), parsed.jobs, parsed.reporting.quiet);
}

// The answer of --help, --version and --info is what they print: one that did not reach the
// standard output whole (a full disk) is a failure. A reader that has gone (`--info x | head -1`)
// ends the run as it ends any producer in a pipeline: quietly, with the status of SIGPIPE.
int WithStandardOutputClosed(int status) {
  const int error = console::CloseStandardOutput();
  if (error == 0) return status;
  if (error == EPIPE) interrupt_cleanup::EndAsByBrokenPipe();
  PrintLine(Stream::error, {"Morvane: Fatal Error - Cannot write standard output",
                            error > 0 ? ": " : "", error > 0 ? std::strerror(error) : ""});
  return 1;
}

}  // namespace

int RunWithOptions(const ParsedCommandLine& parsed) {
  switch (parsed.action) {
    case Action::usageError:
      return UsageError(parsed.usageError);
    case Action::help:
      PrintHelp();
      return WithStandardOutputClosed(0);
    case Action::version:
      PrintVersion();
      return WithStandardOutputClosed(0);
    case Action::info:
      return WithStandardOutputClosed(PrintFileInfo(parsed.positionals, parsed.json));
    case Action::specifiedForm:
      return RunSpecifiedForm(parsed);
    case Action::converterForm:
      return RunConverterForm(parsed);
  }
  return kUsageStatus;
}

}  // namespace morvane::cli
