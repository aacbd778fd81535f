// "npy": NumPy's array file, format version 1.0 (2.0 for a header too long for 1.0), little-endian,
// its header padded so that the data starts on a multiple of 64 bytes, as numpy writes it. A
// waveform is float64 of shape (points,) or (frames, points); a database is the int64 matrix of
// the math layout, shape (lines, counts per line). The data comes from the block engines, so a
// record of any length takes the same memory.
#include <algorithm>
#include <cstdint>
#include <string>

#include "export/binary_blocks.h"
#include "export/database_blocks.h"
#include "export/database_traversal.h"
#include "export/export_range.h"
#include "export/waveform_blocks.h"
#include "export/writer_conventions.h"
#include "export/writer_job.h"

namespace morvane::detail {

namespace {

constexpr std::size_t kAlignment = 64;
constexpr char kMagic[] = "\x93NUMPY";
constexpr std::size_t kMagicBytes = sizeof kMagic - 1;

std::string ShapeText(std::initializer_list<std::int64_t> dimensions) {
  std::string text = "(";
  for (std::int64_t dimension : dimensions) text += std::to_string(dimension) + ", ";
  // A tuple of one is "(n,)"; of two, "(a, b)".
  text.resize(text.size() - (dimensions.size() == 1 ? 1 : 2));
  return text + ")";
}

void AppendLittleEndian(std::string& bytes, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

// The preamble and the header of an array of `descr` and `shape`, padded with blanks and ended by
// a line feed so that the data that follows starts on a multiple of 64 bytes.
std::string NpyHeader(std::string_view descr, const std::string& shape) {
  std::string dictionary =
      "{'descr': '" + std::string(descr) + "', 'fortran_order': False, 'shape': " + shape + ", }";
  auto padded = [&](std::size_t lengthBytes) {
    const std::size_t unpadded = kMagicBytes + 2 + lengthBytes + dictionary.size() + 1;
    return dictionary.size() + (kAlignment - unpadded % kAlignment) % kAlignment + 1;
  };
  // Version 1.0 counts the header in 2 bytes, 2.0 in 4.
  const bool version1 = padded(2) <= 0xFFFF;
  const std::size_t length = padded(version1 ? 2 : 4);
  dictionary.resize(length - 1, ' ');
  dictionary += '\n';
  std::string header(kMagic, kMagicBytes);
  header += static_cast<char>(version1 ? 1 : 2);
  header += '\0';
  AppendLittleEndian(header, length, version1 ? 2 : 4);
  return header + dictionary;
}

void WriteHeader(CFile& output, std::string_view descr, const std::string& shape) {
  const std::string header = NpyHeader(descr, shape);
  output.Write(header.data(), header.size());
}

}  // namespace

bool WriteNpyWaveform(CFile& output, WaveformSource& source, const WriterJob& job) {
  const morvane::ExportSettings& s = job.settings;
  const WaveformRange range = ClipWaveformRange(source, s);
  const std::string shape = range.ExportedFrames() == 1 ? ShapeText({range.PointCount()})
                                                         : ShapeText({range.ExportedFrames(), range.PointCount()});
  Float64Points values(source);
  try {
    WriteHeader(output, "<f8", shape);
    WriteWaveformBlocks(output, source, range, job.tuning, values);
  } catch (const CFileException& error) {
    ReportFileException(error);
    return false;
  }
  return true;
}

bool WriteNpyDatabase(CFile& output, WaveformSource& source, const WriterJob& job) {
  const morvane::ExportSettings& s = job.settings;
  const DatabaseGrid grid = ClipDatabaseGrid(source, s, false);
  const DatabaseTraversal traversal(s.orientation, grid.columns, grid.rowCount);
  const std::int64_t lines = traversal.LineCount();
  const std::int64_t cells = std::max<std::int64_t>(0, traversal.CellsPerLine());
  // Lines without counts hold no bytes: billions of them must not take their time in turn.
  const DatabaseBlocks blocks(source, traversal, cells > 0 ? lines : 0, job.tuning.blockCells);
  Int64Counts counts;
  try {
    WriteHeader(output, "<i8", ShapeText({lines, cells}));
    WriteDatabaseBlocks(output, source, traversal, blocks, job.tuning, counts, 0, [](std::int64_t) { return true; });
  } catch (const CFileException& error) {
    ReportFileException(error);
    return false;
  }
  return true;
}

}  // namespace morvane::detail
