// Summarises a waveform file: what its header says and the extremes of its first frame, or for a
// database its busiest cell. With a format name ("csv", "txt", "mcad", "mlab") as second argument
// it writes the file's text to the standard output instead.
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <morvane/morvane.h>

namespace {

// "0.5 V", or "0.5" for a file that names no unit.
std::string WithUnit(double value, const std::string& unit) {
  // The stream's default precision applies, six significant digits: 0.123456789 is shown as
  // 0.123457.
  std::ostringstream text;
  text << value;
  if (!unit.empty()) text << " " << unit;
  return text.str();
}

void PrintWaveformExtremes(morvane::WaveformFile& file) {
  const morvane::WaveformInfo& info = file.Info();
  const std::vector<double> values = file.ReadSamples(0, 0, info.recordLength);
  // Indices are kept rather than values, because SampleTime needs the index of each extreme. The
  // strict comparisons keep the earliest point when several are equal.
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
  for (std::int32_t point = 1; point < info.recordLength; ++point) {
    if (values[point] < values[lowest]) lowest = point;
    if (values[point] > values[highest]) highest = point;
  }
  std::cout << "lowest " << WithUnit(values[lowest], info.verticalUnits) << " at "
            << WithUnit(file.SampleTime(lowest), info.horizontalUnits) << "\n"
            << "highest " << WithUnit(values[highest], info.verticalUnits) << " at "
            << WithUnit(file.SampleTime(highest), info.horizontalUnits) << "\n";
}

void PrintBusiestCell(morvane::WaveformFile& file) {
  const morvane::WaveformInfo& info = file.Info();
  // Starts below any possible count, so a database with only zeroes still reports its first cell,
  // with 0 hits. Of equal counts the first in row order wins.
  std::int64_t most = -1;
  std::int32_t mostRow = 0;
  std::int32_t mostColumn = 0;
  for (std::int32_t row = 0; row < info.rowCount; ++row) {
    // Reads one row at a time, which keeps only a single line of counts in memory however many
    // rows there are.
    const std::vector<std::int64_t> counts = file.ReadCells(row, 0, info.recordLength);
    for (std::int32_t column = 0; column < info.recordLength; ++column) {
      if (counts[column] > most) {
        most = counts[column];
        mostRow = row;
        mostColumn = column;
      }
    }
  }
  // The column gives the time and the row the vertical value of the cell.
  std::cout << "busiest cell " << most << " hits at " << WithUnit(file.SampleTime(mostColumn), info.horizontalUnits)
            << ", " << WithUnit(file.RowValue(mostRow), info.verticalUnits) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: wfm_summary FILE.wfm [csv|txt|mcad|mlab]   (Morvane " << morvane::kVersion << ")\n";
    return 2;
  }
  // Only the library's own errors are turned into a message and status 1; other exceptions pass
  // through.
  try {
    morvane::WaveformFile file(argv[1]);
    if (argc == 3) {
      // Returns straight after the conversion so that no summary text mixes with it. Errors go to
      // the standard error stream, which leaves redirected output free of messages.
      morvane::Convert(file, morvane::FormatCode(argv[2]), morvane::DefaultExportSettings(), std::cout);
      return 0;
    }
    const morvane::WaveformInfo& info = file.Info();
    // For a database recordLength counts columns, hence the changing word after the number.
    std::cout << file.Path() << ": version " << info.fileVersion << ", "
              << (info.isDatabase ? "database" : "waveform") << " \"" << info.label << "\", "
              << info.recordLength << (info.isDatabase ? " columns" : " points") << ", " << info.frameCount
              << (info.frameCount == 1 ? " frame\n" : " frames\n");
    if (info.isDatabase) {
      PrintBusiestCell(file);
    } else {
      PrintWaveformExtremes(file);
    }
  } catch (const morvane::Error& error) {
    std::cerr << "wfm_summary: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
