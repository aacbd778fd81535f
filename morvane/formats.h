// The formats a conversion can write, as the command lines and help texts name them, and the name
// of an output that is not given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct FormatInfo {
  std::string name;           // as FormatCode and -t take it, in lower case: "csv"
  std::int32_t code = 0;      // Request::format
  std::string extension;      // of a derived output name, without the dot
  std::string description;    // a line of the help text
  bool text = false;          // takes notANumber, exactNumbers, unixLineEnds and includeHeader
  bool table = false;         // takes ExportSettings::table
  bool picture = false;       // takes the picture's size and vertical range
  bool headerValues = false;  // may write its header values into Request::headerFileName
  std::string formatSwitch;   // of the specified command line ("/CSV"); empty: none
  bool spreadsheet = false;   // a text table whose header values are cells of the output
};

// Every format of this build, in the order of the help text.
const std::vector<FormatInfo>& Formats();

// The format of a code, a short name or a switch (matched exactly), or nullptr.
const FormatInfo* FindFormatByCode(std::int32_t code);
const FormatInfo* FindFormatByName(std::string_view name);
const FormatInfo* FindFormatBySwitch(std::string_view formatSwitch);

// The output that -t `format` derives from an input name when none is given: the file name's
// extension replaced by the format's, or the extension added when it has none ("scope.wfm" gives
// "scope.csv", "wave" gives "wave.csv", ".hidden" gives ".hidden.csv"); in `directory` when one is
// given, else beside the input. Raises Error (invalidRequest) for a code that names no format.
std::string DerivedOutputName(const std::string& inputName, std::int32_t format, const std::string& directory = {});

}  // namespace morvane
