// Builds synthetic waveform (.wfm) files from a few parameters, so that every test, example and
// benchmark states its fixture in a few lines. The layout is written from the format's field tables,
// independently of the reader, at explicit offsets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wfmtest {

enum class ByteOrder { little, big };

// Sample encodings (the `sampleFormat` codes).
enum Encoding : std::int32_t {
  kInt16 = 0,
  kInt32 = 1,
  kFloat32 = 4,
  kFloat64 = 5,
  kInt8 = 7,
};

// Database cells are int64.
inline constexpr int kCellWidth = 8;

// Bytes around each frame's samples (precharge and postcharge) hold this value, so that a read from
// the wrong place shows up.
inline constexpr std::uint8_t kFillerByte = 0xA5;

// What a builder-made file holds, in a few values; every other header field is derived from them.
// The optional fields replace the value that would be derived, in the header only: the curve buffer
// is always laid out from the data (samples at end of header + prechargeBytes + frame * slot size),
// so overrides make hostile headers around well-formed data.
struct WfmRecipe {
  int version = 3;                         // 1, 2 or 3
  ByteOrder byteOrder = ByteOrder::little;
  std::optional<std::string> versionText;  // 8 bytes; default ":WFM#003", ":WFM#002" or ":WFM#001"
  std::optional<std::uint16_t> byteOrderMark;  // stored as given (both bytes); default by byteOrder

  // Kind of data. A database sets setType 0, implicitDimensionCount 2, dataType 3 by default;
  // vector data setType 0 (1 with several frames), implicitDimensionCount 1, dataType 2.
  bool database = false;
  std::optional<std::uint32_t> setType;
  std::optional<std::uint32_t> implicitDimensionCount;
  std::optional<std::uint32_t> explicitDimensionCount;
  std::optional<std::uint32_t> dataType;

  // Vector data: raw sample values of every frame, frame after frame, pointsPerFrame each
  // (pointsPerFrame = raw.size() / frames). Values are stored in the encoding's type; integer
  // encodings round and saturate. An unknown sampleFormat stores int16 samples. frames 0 is
  // written to the header as is and lays the data out as one frame.
  std::int32_t sampleFormat = kInt16;
  std::vector<double> raw;
  std::uint32_t frames = 1;                // acquiredFrameCount
  std::uint32_t prechargeBytes = 0;        // slot bytes before each frame's samples
  std::uint32_t postchargeBytes = 0;       // slot bytes after each frame's samples

  // Waveform database: cells[column][row], laid out by storageType (4 row order, 5 column order;
  // any other value is written as given over row order). Vector data stores storageType 0.
  std::vector<std::vector<std::int64_t>> cells;
  std::uint32_t storageType = 4;

  // Scales and offsets.
  double scale = 1.0;                      // explicit dimension 1
  double offset = 0.0;
  double sampleInterval = 1e-3;            // implicit dimension 1 scale
  double horizontalOffset = 0.0;           // implicit dimension 1 offset
  double verticalInterval = 1.0;           // implicit dimension 2 scale
  double verticalOffset = 0.0;             // implicit dimension 2 offset
  double verticalUserOffset = 0.0;         // implicit dimension 2 userOffset
  double ttOffset = 0.0;                   // update spec block
  double pointDensity = 1.0;               // every user view; as uint32 in versions 1 and 2
  std::optional<std::uint32_t> pointDensityBits;  // versions 1 and 2: the raw 4-byte value

  std::string label;                       // up to 32 bytes
  std::string horizontalUnits = "s";       // up to 20 bytes
  std::string verticalUnits;               // up to 20 bytes

  // Geometry overrides; by default derived from the data above.
  std::optional<std::int8_t> bytesPerPoint;
  std::optional<std::int32_t> curveBufferOffset;       // default: end of the header
  std::optional<std::uint32_t> dataStartOffset;
  std::optional<std::uint32_t> postchargeStartOffset;
  std::optional<std::uint32_t> prechargeStartOffset;
  std::optional<std::uint32_t> postchargeStopOffset;
  std::optional<std::uint32_t> databaseColumns;        // implicit dimension 1 size
  std::optional<std::uint32_t> databaseRows;           // implicit dimension 2 size
};

// Offset of the end of the header for a version (838, 822 or 820).
std::uint32_t HeaderEnd(int version);

// Width in bytes of one stored sample of an encoding; 0 for an unknown code (cells: kCellWidth).
int EncodingWidth(std::int32_t sampleFormat);

// The whole file in memory. Throws std::invalid_argument when raw.size() is not a multiple of
// frames or the columns of cells differ in length, std::length_error past the format's 2 GiB.
std::vector<std::uint8_t> BuildWfm(const WfmRecipe& recipe);

// Writes the file; throws std::runtime_error when it cannot.
void WriteWfm(const std::string& path, const WfmRecipe& recipe);

// Writes a large vector file without holding its samples: recipe.raw is ignored, and rawAt(frame,
// point) gives each raw value. Samples are written in blocks. recipe.database is ignored.
void WriteLargeWfm(const std::string& path, const WfmRecipe& recipe, std::uint32_t pointsPerFrame,
                   const std::function<double(std::uint32_t frame, std::uint32_t point)>& rawAt);

// Writes a large database without holding its cells: recipe.cells and recipe.database are ignored.
void WriteLargeDatabase(const std::string& path, const WfmRecipe& recipe, std::uint32_t columns,
                        std::uint32_t rows,
                        const std::function<std::int64_t(std::uint32_t column, std::uint32_t row)>& cellAt);

}  // namespace wfmtest
