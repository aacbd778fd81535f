#include "app/command_line.h"

#include <cstring>

#include "app/run_driver.h"
#include "export/conversion_request.h"
#include "platform/console.h"

using console::PrintLine;
using console::Stream;

void PrintUsage() {
  PrintLine(Stream::error, {"\nUsage: Morvane [ /? | InputFile [ /TXT | /CSV | ", "/MCAD | /MLAB ] [OutputFile] ]"});
}

std::int32_t FormatCodeOf(const char* formatSwitch) {
  static constexpr const char* kSwitches[] = {"/CSV", "/TXT", "/MCAD", "/MLAB"};
  for (std::int32_t code = kFormatCsv; code <= kFormatMlab; ++code) {
    if (std::strcmp(formatSwitch, kSwitches[code - 1]) == 0) return code;
  }
  return 0;
}

namespace {

const char* ExtensionOf(std::int32_t format) {
  switch (format) {
    case kFormatCsv:
      return "csv";
    case kFormatTxt:
      return "txt";
    case kFormatMcad:
    case kFormatMlab:
      return "dat";
    default:
      return nullptr;
  }
}

}  // namespace

std::string DeriveOutputName(const std::string& inputName, std::int32_t format) {
  std::string outputName = inputName;
  if (const char* extension = ExtensionOf(format)) {
    std::size_t dot = inputName.rfind('.');
    if (dot == std::string::npos) {
      outputName += extension;
    } else {
      // The three characters after the dot are replaced; any that follow them stay.
      std::size_t replaced = std::min<std::size_t>(3, inputName.size() - dot - 1);
      outputName.replace(dot + 1, replaced, extension);
    }
  }
  PrintLine(Stream::output, {"Morvane: Using ", outputName, " for output filename..."});
  return outputName;
}

int RunCommandLine(int argc, char** argv) {
  const int arguments = argc - 1;
  if (arguments == 1) {
    PrintUsage();
    return std::strcmp(argv[1], "/?") == 0 ? 0 : 1;
  }
  if (arguments != 2 && arguments != 3) {
    PrintUsage();
    return 1;
  }
  const std::string inputName = argv[1];
  const std::int32_t format = FormatCodeOf(argv[2]);
  if (format == 0) {
    PrintUsage();
    return 1;
  }
  std::string outputName;
  if (arguments == 2) {
    PrintLine(Stream::output, {"Morvane: No output file name specified"});
    outputName = DeriveOutputName(inputName, format);
  } else {
    outputName = argv[3];
  }
  if (inputName == outputName) {
    PrintLine(Stream::error, {"Morvane: Fatal Error - Specified .wfm file name cannot be same as outputted file"});
    return 1;
  }
  return RunConversion(inputName, outputName, format);
}
