// "mat": a MATLAB file written with libmatio, which MATLAB, Octave and scipy read with load or
// loadmat. Version 5, uncompressed, while every variable fits in 2 GiB; version 7.3 (HDF5) beyond,
// chosen by size. A waveform is `values` (points x frames, one frame per column), `time` (points x
// 1, each point's time relative to the trigger) and a struct `info`; a database is `counts` (the
// matrix of the math layout in the orientation asked for), `row_values`, `column_times` and `info`.
//
// The numbers come from the block engines into unnamed scratch files, mapped for libmatio to read;
// libmatio writes its file under a scratch name, and that file is then copied into the output, so
// that the output is replaced, or kept, exactly as for every other format.

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "export/binary_blocks.h"
#include "export/database_blocks.h"
#include "export/database_traversal.h"
#include "export/export_range.h"
#include "export/failure_report.h"
#include "export/matio_library.h"
#include "export/waveform_blocks.h"
#include "export/writer_conventions.h"
#include "export/writer_job.h"
#include "morvane/version.h"
#include "platform/scratch_file.h"
#include "platform/utf8.h"

namespace morvane::detail {

namespace {

// A version 5 file counts a variable's bytes in 32 bits, and MATLAB reads no variable beyond 2 GiB
// from one; room is left for the variable's own tags.
constexpr std::uint64_t kVersion5Bytes = (std::uint64_t{1} << 31) - 4096;
// Uncompressed, a 10 M-point record loads in scipy and Octave several times faster than zlib's, at
// the cost of its size.
constexpr matio_compression kCompression = MAT_COMPRESSION_NONE;

// libmatio keeps its message function in a global, and the serial HDF5 under version 7.3 is not
// safe on several threads at once: one MAT file is written at a time.
std::mutex& MatioMutex() {
  static std::mutex mutex;
  return mutex;
}

// libmatio's last error message, for the failure's reason; its messages are never printed.
std::string& LastMatioMessage() {
  static std::string message;
  return message;
}

void KeepMatioMessage(int level, char* message) {
  if ((level & (MATIO_LOG_LEVEL_ERROR | MATIO_LOG_LEVEL_CRITICAL)) != 0 && message != nullptr) {
    LastMatioMessage() = message;
  }
}

[[noreturn]] void RaiseMatioFailure(const std::string& path, const char* what) {
  std::string reason = std::string("libmatio could not ") + what;
  if (!LastMatioMessage().empty()) reason += ": " + LastMatioMessage();
  throw CFileException(CFileException::genericException, 0, path, reason);
}

struct FreeVariable {
  void operator()(matvar_t* variable) const { Matio().VarFree(variable); }
};
using Variable = std::unique_ptr<matvar_t, FreeVariable>;

// A variable over memory that stays the caller's.
Variable Matrix(const char* name, matio_classes type, matio_types data, std::size_t rows, std::size_t columns,
                const void* values) {
  std::size_t dims[2] = {rows, columns};
  // libmatio takes the pointer as writable but only reads it.
  return Variable(Matio().VarCreate(name, type, data, 2, dims, const_cast<void*>(values), MAT_F_DONT_COPY_DATA));
}

// The characters of a text of any bytes: well-formed UTF-8 gives its characters, every other byte
// the character of the same number, so that no byte is lost and every reader can read the file.
template <typename Character>
void ForEachCharacter(std::string_view bytes, Character&& character) {
  while (!bytes.empty()) {
    const std::size_t length = utf8::SequenceLength(bytes);
    character(length > 0 ? utf8::Decode(bytes.substr(0, length)) : static_cast<unsigned char>(bytes[0]));
    bytes.remove_prefix(length > 0 ? length : 1);
  }
}

// MATLAB's char array: one UTF-16 unit per character, in either version. A character beyond
// U+FFFF, which would take two, is U+FFFD: scipy counts it as one and then refuses the whole file,
// as it did for char arrays in UTF-8, whose dimensions count characters and not bytes.
std::u16string Utf16CharArray(std::string_view bytes) {
  std::u16string units;
  ForEachCharacter(bytes, [&](char32_t point) { units += static_cast<char16_t>(point > 0xFFFF ? 0xFFFD : point); });
  return units;
}

mat_ft VersionFor(std::uint64_t largestVariableBytes) {
  return largestVariableBytes <= kVersion5Bytes ? MAT_FT_MAT5 : MAT_FT_MAT73;
}

// The fields of the struct `info`, each a double scalar or a text, in the order given.
class InfoFields {
 public:

  void Number(const char* name, double value) {
    numbers_.push_back(std::make_unique<double>(value));
    Add(name, Matrix(nullptr, MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 1, numbers_.back().get()));
  }
  void Text(const char* name, std::string_view bytes) {
    const std::u16string& kept = *texts_.emplace_back(std::make_unique<std::u16string>(Utf16CharArray(bytes)));
    Add(name, Matrix(nullptr, MAT_C_CHAR, MAT_T_UINT16, 1, kept.size(), kept.data()));
  }

  // The struct, which owns the field variables from then on.
  Variable Struct() {
    std::vector<const char*> names;
    for (const std::string& name : names_) names.push_back(name.c_str());
    names.push_back(nullptr);  // the end of the list
    const std::size_t dims[2] = {1, 1};
    Variable info(Matio().VarCreateStruct2("info", 2, dims, names.data()));
    if (!info) return info;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      Matio().VarSetStructFieldByIndex(info.get(), i, 0, fields_[i].release());
    }
    return info;
  }

 private:
  void Add(const char* name, Variable field) {
    names_.emplace_back(name);
    fields_.push_back(std::move(field));
  }

  std::vector<std::string> names_;
  std::vector<Variable> fields_;
  // The fields' values, which the variables point at until the file is written.
  std::vector<std::unique_ptr<double>> numbers_;
  std::vector<std::unique_ptr<std::u16string>> texts_;
};

// The doubles or counts that an engine writes into a scratch file, mapped back.
struct Mapped {
  ScratchFile file;
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  void Map() { bytes = file.MapForReading(size); }
};

// One MAT file under a scratch name, copied into the output once complete.
class MatFile {
 public:
  // Held while the file is written.
  MatFile(mat_ft version, std::unique_lock<std::mutex>&) {
    scratch_.Create(".mat");
    LastMatioMessage().clear();
    Matio().LogInitFunc("morvane", KeepMatioMessage);
    const std::string header = "MATLAB 5.0 MAT-file, written by Morvane " + std::string(morvane::kVersion);
    mat_ = Matio().CreateVer(scratch_.Path().c_str(), header.c_str(), version);
    if (mat_ == nullptr) RaiseMatioFailure(scratch_.Path(), "create a MAT file");
  }
  ~MatFile() {
    if (mat_ != nullptr) Matio().Close(mat_);
  }
  MatFile(const MatFile&) = delete;
  MatFile& operator=(const MatFile&) = delete;

  void Write(Variable variable) {
    if (!variable) RaiseMatioFailure(scratch_.Path(), "make a variable");
    const matio_compression compression = Matio().GetVersion(mat_) == MAT_FT_MAT5 ? kCompression : MAT_COMPRESSION_NONE;
    if (Matio().VarWrite(mat_, variable.get(), compression) != 0) {
      RaiseMatioFailure(scratch_.Path(), (std::string("write ") + variable->name).c_str());
    }
  }

  // A matrix of 8-byte numbers, column after column in `data`. Version 7.3 takes it in pieces of a
  // few columns (or of one long column), so that only a piece of the mapped scratch file is held
  // at a time; version 5 cannot, and holds at most its 2 GiB.
  void WriteMapped(const char* name, matio_classes type, matio_types data, std::size_t rows, std::size_t columns,
                   Mapped& mapped) {
    if (Matio().GetVersion(mat_) == MAT_FT_MAT5 || rows == 0 || columns == 0) {
      Write(Matrix(name, type, data, rows, columns, mapped.bytes));
      mapped.file.ReleaseRead(0, mapped.size);
      return;
    }
    constexpr std::size_t kPieceBytes = 64 << 20;
    const std::size_t bytes = 8;
    // Along the rows of a single column, else along the columns.
    const int dimension = columns == 1 ? 1 : 2;
    const std::size_t total = columns == 1 ? rows : columns;
    const std::size_t sliceBytes = (columns == 1 ? 1 : rows) * bytes;
    const std::size_t perPiece = std::max<std::size_t>(1, kPieceBytes / sliceBytes);
    for (std::size_t first = 0; first < total; first += perPiece) {
      const std::size_t count = std::min(perPiece, total - first);
      const std::size_t offset = first * sliceBytes;
      Variable piece = columns == 1 ? Matrix(name, type, data, count, 1, mapped.bytes + offset)
                                    : Matrix(name, type, data, rows, count, mapped.bytes + offset);
      if (!piece) RaiseMatioFailure(scratch_.Path(), "make a variable");
      if (Matio().VarWriteAppend(mat_, piece.get(), MAT_COMPRESSION_NONE, dimension) != 0) {
        RaiseMatioFailure(scratch_.Path(), (std::string("write ") + name).c_str());
      }
      mapped.file.ReleaseRead(offset, count * sliceBytes);
    }
  }

  // Closes the file and copies it into `output`.
  void CopyTo(CFile& output) {
    mat_t* mat = mat_;
    mat_ = nullptr;
    if (Matio().Close(mat) != 0) RaiseMatioFailure(scratch_.Path(), "finish the MAT file");
    CFile written;
    CFileException error;
    if (!written.Open(scratch_.Path().c_str(), CFile::modeRead, &error)) throw error;
    constexpr std::size_t kChunk = 4 << 20;
    const auto buffer = std::make_unique<char[]>(kChunk);
    for (std::size_t got; (got = written.Read(buffer.get(), kChunk)) > 0;) output.Write(buffer.get(), got);
  }

 private:
  NamedScratchPath scratch_;
  mat_t* mat_ = nullptr;
};

void AddFileFacts(InfoFields& info, WaveformSource& source) {
  QuenWfmBase& waveform = source.Waveform();
  const WaveformSource::FileFacts facts = source.Facts();
  info.Text("label", waveform.GetLabel());
  info.Text("horizontal_units", waveform.GetHorizontalUnits());
  info.Number("sample_interval", waveform.GetSampleInterval());
  info.Number("trigger_point", waveform.GetTriggerPoint());
  info.Number("trigger_time", waveform.GetTriggerTime());
  info.Number("horizontal_offset", waveform.GetHorizontalOffset());
  info.Number("record_length", waveform.GetRecordLength());
  info.Number("file_version", facts.version);
  info.Text("byte_order", facts.bigEndian ? "big-endian" : "little-endian");
}

std::int32_t Transposed(std::int32_t orientation) {
  switch (orientation) {
    case 1: return 3;
    case 2: return 4;
    case 3: return 1;
    case 4: return 2;
    default: return orientation;
  }
}

}  // namespace

bool WriteMatWaveform(CFile& output, WaveformSource& source, const WriterJob& job) {
  const morvane::ExportSettings& s = job.settings;
  QuenWfmBase& waveform = source.Waveform();
  const WaveformRange range = ClipWaveformRange(source, s);
  const auto points = static_cast<std::size_t>(range.PointCount());
  const auto frames = static_cast<std::size_t>(std::max<std::int64_t>(0, range.ExportedFrames()));
  try {
    Matio();  // a library that cannot be loaded fails the run before any work
    // The times first: they are one frame's worth, and the values' progress then ends the run's.
    Mapped times, values;
    times.file.Create();
    WaveformRange firstFrame = range;
    firstFrame.lastFrameIndex = firstFrame.firstFrameIndex;
    Float64Points timeEncoder(source, Float64Points::Quantity::times);
    // A file that holds no point of the range exports no frame, and so no times either.
    if (frames > 0) WriteWaveformBlocks(times.file, source, firstFrame, job.tuning, timeEncoder);
    values.file.Create();
    Float64Points valueEncoder(source);
    WriteWaveformBlocks(values.file, source, range, job.tuning, valueEncoder);
    times.Map();
    values.Map();

    const mat_ft version = VersionFor(std::max(values.size, times.size));
    InfoFields info;
    AddFileFacts(info, source);
    info.Text("vertical_units", source.Facts().valueUnits);
    info.Number("frame_count", waveform.GetFrameCount());
    info.Number("first_point", static_cast<double>(range.firstIndex + 1));
    info.Number("first_frame", static_cast<double>(range.firstFrameIndex + 1));
    info.Number("point_step", static_cast<double>(range.step));

    std::unique_lock<std::mutex> lock(MatioMutex());
    MatFile mat(version, lock);
    mat.WriteMapped("values", MAT_C_DOUBLE, MAT_T_DOUBLE, points, frames, values);
    mat.WriteMapped("time", MAT_C_DOUBLE, MAT_T_DOUBLE, points, 1, times);
    mat.Write(info.Struct());
    mat.CopyTo(output);
  } catch (const CFileException& error) {
    ReportFileException(error);
    return false;
  }
  return true;
}

bool WriteMatDatabase(CFile& output, WaveformSource& source, const WriterJob& job) {
  const morvane::ExportSettings& s = job.settings;
  QuenWfmBase& waveform = source.Waveform();
  const DatabaseGrid grid = ClipDatabaseGrid(source, s, false);
  const ColumnRange& columns = grid.columns;
  const std::int32_t rowCount = grid.rowCount;
  const DatabaseTraversal asked(s.orientation, columns, rowCount);
  const auto lines = static_cast<std::size_t>(std::max<std::int64_t>(0, asked.LineCount()));
  const auto cells = static_cast<std::size_t>(std::max<std::int64_t>(0, asked.CellsPerLine()));
  // MATLAB holds a matrix column after column: the transposed traversal, line after line, is the
  // asked one's matrix in that order.
  const DatabaseTraversal transposed(Transposed(s.orientation), columns, rowCount);
  try {
    Matio();  // a library that cannot be loaded fails the run before any work
    Mapped counts;
    counts.file.Create();
    const DatabaseBlocks blocks(source, transposed, lines > 0 && cells > 0 ? transposed.LineCount() : 0,
                                job.tuning.blockCells);
    Int64Counts encoder;
    WriteDatabaseBlocks(counts.file, source, transposed, blocks, job.tuning, encoder, 0,
                        [](std::int64_t) { return true; });
    counts.Map();

    // The rows in the order of the traversal, and the exported columns' times. A grid without a
    // cell (no row, or no column) has neither: a header may claim billions of either.
    const bool downward = s.orientation == 2 || s.orientation == 4;
    const bool anyCell = rowCount > 0 && columns.ColumnCount() > 0;
    std::vector<double> rowValues(anyCell ? static_cast<std::size_t>(rowCount) : 0);
    for (std::int32_t r = 0; r < static_cast<std::int32_t>(rowValues.size()); ++r) {
      rowValues[static_cast<std::size_t>(r)] = waveform.GetVerticalValue(downward ? rowCount - 1 - r : r);
    }
    std::vector<double> columnTimes;
    for (std::int64_t n = 0; anyCell && n < columns.ColumnCount(); ++n) {
      columnTimes.push_back(waveform.GetSampleTime(static_cast<std::int32_t>(columns.Column(n))));
    }

    const mat_ft version = VersionFor(counts.size);
    InfoFields info;
    AddFileFacts(info, source);
    info.Text("vertical_units", waveform.GetVerticalUnits());
    info.Number("vertical_interval", waveform.GetVerticalInterval());
    info.Number("rows", rowCount);
    info.Number("first_column", static_cast<double>(columns.firstIndex + 1));
    info.Number("column_step", static_cast<double>(columns.step));
    info.Number("orientation", s.orientation);

    std::unique_lock<std::mutex> lock(MatioMutex());
    MatFile mat(version, lock);
    mat.WriteMapped("counts", MAT_C_INT64, MAT_T_INT64, lines, cells, counts);
    mat.Write(Matrix("row_values", MAT_C_DOUBLE, MAT_T_DOUBLE, rowValues.size(), 1, rowValues.data()));
    mat.Write(Matrix("column_times", MAT_C_DOUBLE, MAT_T_DOUBLE, columnTimes.size(), 1, columnTimes.data()));
    mat.Write(info.Struct());
    mat.CopyTo(output);
  } catch (const CFileException& error) {
    ReportFileException(error);
    return false;
  }
  return true;
}

}  // namespace morvane::detail
