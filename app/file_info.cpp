/*
 * Describes waveform files without converting them. PrintFileInfo goes through the inputs in order
 * and DescribeFile opens each, printing its facts on the output stream or its failure on the error
 * stream, so one unreadable file does not keep the others from being described.
 */
#include "app/file_info.h"

#include <optional>
#include <string>
#include <vector>

#include "app/output_names.h"
#include "platform/text_escape.h"
#include "morvane/error.h"
#include "morvane/file_info.h"
#include "morvane/waveform_file.h"
#include "platform/console.h"

namespace morvane::cli {

namespace console = detail::console;
namespace text_escape = detail::text_escape;


using console::PrintLine;
using console::Stream;

namespace {

// Prints the facts of one file, or the reason it cannot be read; answers whether it could.
bool DescribeFile(const std::string& inputName, bool asJson, bool blankLineBefore) {
  // Optional so that the file can be opened inside the try block and still be used after it.
  std::optional<morvane::WaveformFile> input;
  try {
    input.emplace(InputPath(inputName));
  } catch (const morvane::Error& error) {
    PrintLine(Stream::error, {"Morvane: Fatal Error - Cannot open ", text_escape::EscapedName(inputName),
                              " for reading: ", error.Reason()});
    return false;
  }
  // The problem names the input as the user wrote it, "-" included.
  if (const std::string problem = input->Problem(text_escape::EscapedName(inputName)); !problem.empty()) {
    PrintLine(Stream::error, {"Morvane: Fatal Error - ", problem});
    return false;
  }
  if (asJson) {
    PrintLine(Stream::output, {morvane::InfoJson(*input, inputName)});
    return true;
  }
  // Separates two descriptions; JSON output has returned before this and gets no blank lines.
  if (blankLineBefore) PrintLine(Stream::output, {});
  for (const std::string& line : morvane::InfoLines(*input, inputName)) PrintLine(Stream::output, {line});
  return true;
}

}  // namespace

int PrintFileInfo(const std::vector<std::string>& inputs, bool asJson) {
  int status = 0;
  bool printedOne = false;
  for (const std::string& input : inputs) {
    if (DescribeFile(input, asJson, printedOne)) {
      // Set only after a success, so a first file that fails leaves no blank line at the top of
      // the output.
      printedOne = true;
    } else {
      // Later successes do not reset this.
      status = 1;
    }
  }
  return status;
}

}  // namespace morvane::cli
