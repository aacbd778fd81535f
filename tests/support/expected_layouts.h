// The expected texts of the layouts and the success line that several tests check, each held once,
// and the helpers that give a text's other forms: CR LF line ends as a text-mode file holds them,
// tabs for commas.
// Texts here end their lines with "\n", as the in-memory files of the writer tests do.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace testtext {

// Each line followed by "\n".
inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) text.append(line).append("\n");
  return text;
}

// The text with every "\n" made CR LF.
inline std::string WithCrLf(std::string_view text) {
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// Each line followed by CR LF, as the output files end their lines.
inline std::string CrLfLines(std::initializer_list<std::string_view> lines) { return WithCrLf(Lines(lines)); }

// The line a run prints when it converted `input` into `output`.
inline std::string SuccessLine(const std::string& input, const std::string& output) {
  return "Morvane: Success.  " + input + " converted to " + output + "\n";
}

// A tab for every comma: the "/TXT" form of a "/CSV" text that has no comma inside a cell.
inline std::string CommasToTabs(std::string text) {
  for (char& c : text) {
    if (c == ',') c = '\t';
  }
  return text;
}

// The five-point waveform: five points 1 ms apart, the fourth not a number, the trigger at the
// third and 0.25 ms before it, label "CH1", horizontal units "s". Fewer lines than the header
// block, so the spreadsheet layout closes with header-only lines.
inline const std::string kFivePointCsv = Lines({
    R"("Record Length",5,"Points",      -0.002,      0.0125)",
    R"("Sample Interval",       0.001,s,      -0.001,        -0.5)",
    R"("Trigger Point",2,"Samples",           0,        1.25)",
    R"("Trigger Time",     0.00025,s,       0.001,#N/A)",
    R"("CH1",,,       0.002,    3.141593)",
    R"("Horizontial Offset",      -0.002,s,)",
    R"(,,,)",
});
// Its value column, the math layouts' output.
inline const std::string kFivePointValues =
    Lines({"      0.0125", "        -0.5", "        1.25", "#N/A", "    3.141593"});
// Its five header values in a separate header file.
inline const std::string kFivePointHeaderValues = Lines({"5", "0.001", "2", "     0.00025", "      -0.002"});

// The three-by-four database: rows hold 0 0 1 0, 5 12 7 3 and 0 2 0 0; columns 10 us apart from
// -20 us, the trigger at column 2 and 2.5 us; rows 0.25 apart from -0.25.
// The closing header lines of its spreadsheet layout when lines are rows.
inline const std::string kThreeByFourClosingLines = Lines({
    "Total Columns,4,",
    "Left Column ,-0.000020,",
    "Column Increment,1e-005,",
    "Trigger Point,2,",
    "Trigger Time,    2.5e-006,",
    "Sample Interval,      1e-005,",
});
inline const std::string kThreeByFourCsv = Lines({
                                               "Total Rows,3,0,0,1,0",
                                               "Top Row ,-0.250000,5,12,7,3",
                                               "Row Increment,0.25,0,2,0,0",
                                           }) +
                                           kThreeByFourClosingLines;
// Its math layout: the bare matrix.
inline const std::string kThreeByFourMatrix = Lines({"0\t0\t1\t0", "5\t12\t7\t3", "0\t2\t0\t0"});
// Its six header values in a separate header file.
inline const std::string kThreeByFourHeaderValues =
    Lines({"4", "      1e-005", "3", "        0.25", "2", "    2.5e-006"});

}  // namespace testtext
