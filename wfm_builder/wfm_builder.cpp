/*
 * Builds waveform files from a recipe, either in memory or straight to disk. An entry point works
 * out a Geometry, the layout of the curve buffer; BuildHeader turns recipe and geometry into the
 * header; then the vector or database writer passes header, filler and encoded values in file
 * order through a Sink. The two destinations differ in the Sink's flush callback, so equal recipes
 * and values give equal bytes. The optional fields of the recipe replace header values alone: the
 * body follows the geometry whatever they say.
 */
#include "wfm_builder/wfm_builder.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace wfmtest {
namespace {

// Start of every block and end of the header, per version, as the format's tables give them.
struct BlockOffsets {
  std::uint32_t waveformHeader, explicit1, explicit2, implicit1, implicit2, timeBase1, timeBase2,
      updateSpec, curveInfo, end;
};
// Offsets from the start of the file; end is both the header's size and the place of the curve
// buffer. A dimension is 4 bytes longer in version 3, whose point density is a double, and version
// 1 lacks the 2-byte summary frame type.
constexpr BlockOffsets kV3{78, 168, 328, 488, 624, 760, 772, 784, 808, 838};
constexpr BlockOffsets kV2{78, 168, 324, 480, 612, 744, 756, 768, 792, 822};
constexpr BlockOffsets kV1{78, 166, 322, 478, 610, 742, 754, 766, 790, 820};

// Cross-checks the offset table against the block sizes.
constexpr bool Adjacent(const BlockOffsets& o, std::uint32_t waveformHeaderSize,
                        std::uint32_t explicitSize, std::uint32_t implicitSize) {
  return o.explicit1 - o.waveformHeader == waveformHeaderSize &&
         o.explicit2 - o.explicit1 == explicitSize && o.implicit1 - o.explicit2 == explicitSize &&
         o.implicit2 - o.implicit1 == implicitSize && o.timeBase1 - o.implicit2 == implicitSize &&
         o.timeBase2 - o.timeBase1 == 12 && o.updateSpec - o.timeBase2 == 12 &&
         o.curveInfo - o.updateSpec == 24 && o.end - o.curveInfo == 30;
}
// The sizes follow from the writers below: an explicit dimension is 100 bytes plus its user view,
// an implicit one 76 plus the same view, and the view takes 60 bytes in version 3 and 56 before.
// Changing a field's width means changing these too.
static_assert(Adjacent(kV3, 90, 160, 136));
static_assert(Adjacent(kV2, 90, 156, 132));
static_assert(Adjacent(kV1, 88, 156, 132));

// bytesToEndOfFile counts the bytes after itself.
constexpr std::uint32_t kBytesToEndOrigin = 15;
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// Any other number falls back to version 1, so 0 or 7 gives the 820-byte header.
int FileVersion(int version) { return version == 2 || version == 3 ? version : 1; }

const BlockOffsets& OffsetsOf(int version) {
  switch (FileVersion(version)) {
    case 3: return kV3;
    case 2: return kV2;
    default: return kV1;
  }
}

// Shifts the bits out rather than copying memory, so the machine's own order does not matter:
// 0x0102 in two bytes becomes 02 01 little-endian and 01 02 big-endian. Bits above size bytes are
// dropped.
void PutNumber(std::uint8_t* out, int size, std::uint64_t bits, ByteOrder order) {
  for (int k = 0; k < size; ++k) {
    out[order == ByteOrder::little ? k : size - 1 - k] = static_cast<std::uint8_t>(bits >> (8 * k));
  }
}

// Writes header fields at explicit offsets in the file's byte order.
class Fields {
 public:
  Fields(std::vector<std::uint8_t>& bytes, ByteOrder order) : bytes_(bytes), order_(order) {}

  void U8(std::uint32_t at, std::uint8_t v) { bytes_.at(at) = v; }
  void U16(std::uint32_t at, std::uint16_t v) { Put(at, 2, v); }
  void I16(std::uint32_t at, std::int16_t v) { Put(at, 2, static_cast<std::uint16_t>(v)); }
  void U32(std::uint32_t at, std::uint32_t v) { Put(at, 4, v); }
  void I32(std::uint32_t at, std::int32_t v) { Put(at, 4, static_cast<std::uint32_t>(v)); }
  void I64(std::uint32_t at, std::int64_t v) { Put(at, 8, static_cast<std::uint64_t>(v)); }
  void F32(std::uint32_t at, float v) { Put(at, 4, std::bit_cast<std::uint32_t>(v)); }
  void F64(std::uint32_t at, double v) { Put(at, 8, std::bit_cast<std::uint64_t>(v)); }

  // Texts are NUL padded and cut to the field's size.
  void Text(std::uint32_t at, const std::string& text, std::size_t size) {
    // Unlike Put this makes no bounds check, so the caller must keep at + size within the header.
    // A text of size bytes or more fills the field and leaves no NUL.
    const std::size_t n = std::min(text.size(), size);
    std::memcpy(bytes_.data() + at, text.data(), n);
    std::memset(bytes_.data() + at + n, 0, size - n);
  }

 private:
  void Put(std::uint32_t at, std::uint32_t size, std::uint64_t bits) {
    if (at + size > bytes_.size()) throw std::logic_error("header field past the header");
    PutNumber(bytes_.data() + at, static_cast<int>(size), bits, order_);
  }

  std::vector<std::uint8_t>& bytes_;
  ByteOrder order_;
};

template <typename Int>
Int Saturate(double v) {
  // Casting NaN to an integer is undefined, so it becomes 0 here.
  if (std::isnan(v)) return 0;
  const double lo = static_cast<double>(std::numeric_limits<Int>::min());
  const double hi = static_cast<double>(std::numeric_limits<Int>::max());
  // Clamped while still a double, as casting an out-of-range value is undefined: for int8, 300
  // gives 127 and -2.5 gives -3. The limits must be exact doubles, which holds up to 32 bits but
  // not for the largest int64.
  return static_cast<Int>(std::clamp(std::round(v), lo, hi));
}

// Encodes one sample; returns its width.
int EncodeSample(std::uint8_t* out, std::int32_t sampleFormat, double v, ByteOrder order) {
  // The value is a raw one, not a scaled one, and out needs room for 8 bytes. The width answered
  // must agree with StoredWidth, from which the header's sizes are computed.
  switch (sampleFormat) {
    case kInt8: out[0] = static_cast<std::uint8_t>(Saturate<std::int8_t>(v)); return 1;
    case kInt32:
      PutNumber(out, 4, static_cast<std::uint32_t>(Saturate<std::int32_t>(v)), order);
      return 4;
    case kFloat32:
      PutNumber(out, 4, std::bit_cast<std::uint32_t>(static_cast<float>(v)), order);
      return 4;
    case kFloat64: PutNumber(out, 8, std::bit_cast<std::uint64_t>(v), order); return 8;
    default:  // kInt16, and the stand-in for unknown codes
      PutNumber(out, 2, static_cast<std::uint16_t>(Saturate<std::int16_t>(v)), order);
      return 2;
  }
}

int StoredWidth(std::int32_t sampleFormat) {
  // Unknown codes are stored as int16, as in EncodeSample's default, instead of having width 0.
  const int width = EncodingWidth(sampleFormat);
  return width != 0 ? width : 2;
}

// Where the data goes in the curve buffer.
struct Geometry {
  bool database = false;
  int width = 0;              // bytes of one stored sample or cell
  std::uint32_t points = 0;   // per frame; the columns of a database
  std::uint32_t slots = 1;    // frame slots in the curve buffer
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::uint64_t precharge = 0;
  std::uint64_t dataBytes = 0;  // per slot
  std::uint64_t postcharge = 0;

  // One frame with its filler. A 32-bit sum would wrap at 4 GiB and could pass BuildHeader's
  // limit.
  std::uint64_t Stride() const { return precharge + dataBytes + postcharge; }
  std::uint64_t BodyBytes() const { return Stride() * slots; }
};

Geometry VectorGeometry(const WfmRecipe& recipe, std::uint32_t pointsPerFrame) {
  Geometry g;
  g.width = StoredWidth(recipe.sampleFormat);
  g.points = pointsPerFrame;
  g.slots = std::max<std::uint32_t>(recipe.frames, 1);
  g.precharge = recipe.prechargeBytes;
  g.dataBytes = std::uint64_t{pointsPerFrame} * static_cast<std::uint32_t>(g.width);
  g.postcharge = recipe.postchargeBytes;
  return g;
}

Geometry DatabaseGeometry(const WfmRecipe& recipe, std::uint32_t columns, std::uint32_t rows) {
  Geometry g;
  g.database = true;
  g.width = kCellWidth;
  // The field points doubles as the column count because BuildHeader takes the size of the first
  // implicit dimension from it; slots stays 1 whatever recipe.frames holds.
  g.points = columns;
  g.columns = columns;
  g.rows = rows;
  g.precharge = recipe.prechargeBytes;
  g.dataBytes = std::uint64_t{columns} * rows * kCellWidth;
  g.postcharge = recipe.postchargeBytes;
  return g;
}

void WriteUserView(Fields& f, std::uint32_t at, int version, const WfmRecipe& recipe, double scale,
                   const std::string& units, double userOffset) {
  f.F64(at + 0, scale);
  f.Text(at + 8, units, 20);
  f.F64(at + 28, userOffset);
  // The density takes 8 bytes in version 3 and 4 before, so the two fields after it start at 44 or
  // 40.
  std::uint32_t next = at + 36;
  if (version == 3) {
    f.F64(next, recipe.pointDensity);
    next += 8;
  } else {
    const double d = recipe.pointDensity;
    // Tested before the cast, which is undefined outside the range of uint32. NaN and negative
    // densities give 0, and 1.9 gives 1.
    const std::uint32_t density = d >= 0 && d < 4294967296.0 ? static_cast<std::uint32_t>(d) : 0;
    f.U32(next, recipe.pointDensityBits.value_or(density));
    next += 4;
  }
  f.F64(next, 50.0);     // hRef, percent of the record
  f.F64(next + 8, 1e-9);  // trigDelay
}

void WriteExplicitDimension(Fields& f, std::uint32_t at, int version, const WfmRecipe& recipe,
                            double scale, double offset, std::uint32_t size,
                            const std::string& units, std::uint32_t sampleFormat,
                            std::uint32_t storageType) {
  f.F64(at + 0, scale);
  f.F64(at + 8, offset);
  f.U32(at + 16, size);
  f.Text(at + 20, units, 20);
  // The extents are those of 16-bit raw values whatever the sample format: scale 0.5 and offset 1
  // give -16383 to 16384.5.
  f.F64(at + 40, offset - 32768 * scale);  // extentMin
  f.F64(at + 48, offset + 32767 * scale);  // extentMax
  f.F64(at + 56, scale);                   // resolution
  f.F64(at + 64, 0.0);                     // refPoint
  f.U32(at + 72, sampleFormat);
  f.U32(at + 76, storageType);
  f.I32(at + 80, -32768);  // nValue
  f.I32(at + 84, 32767);   // overRange
  f.I32(at + 88, -32767);  // underRange
  f.I32(at + 92, 32766);   // highRange
  f.I32(at + 96, -32766);  // lowRange
  WriteUserView(f, at + 100, version, recipe, scale, units, offset);
}

void WriteImplicitDimension(Fields& f, std::uint32_t at, int version, const WfmRecipe& recipe,
                            double scale, double offset, std::uint32_t size,
                            const std::string& units, double userOffset) {
  f.F64(at + 0, scale);
  f.F64(at + 8, offset);
  f.U32(at + 16, size);
  f.Text(at + 20, units, 20);
  f.F64(at + 40, offset);                 // extentMin
  // One step past the last sample: 1000 points at 1e-3 from 0 end at 1, while the last point lies
  // at 0.999.
  f.F64(at + 48, offset + scale * size);  // extentMax
  f.F64(at + 56, scale);                  // resolution
  f.F64(at + 64, 0.0);                    // refPoint
  f.U32(at + 72, 1);                      // spacing
  WriteUserView(f, at + 76, version, recipe, scale, units, userOffset);
}

void WriteTimeBase(Fields& f, std::uint32_t at, std::int32_t sweep, std::int32_t typeOfBase) {
  f.U32(at + 0, 1);  // realPointSpacing
  f.I32(at + 4, sweep);
  f.I32(at + 8, typeOfBase);
}

std::vector<std::uint8_t> BuildHeader(const WfmRecipe& recipe, const Geometry& g) {
  const int version = FileVersion(recipe.version);
  const BlockOffsets& at = OffsetsOf(version);
  const std::uint64_t fileBytes = at.end + g.BodyBytes();
  // Tested before any size is cast to a 32-bit field below; those within the limit fit.
  if (fileBytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("a .wfm file cannot exceed 2 GiB");
  }
  std::vector<std::uint8_t> header(at.end, 0);
  Fields f(header, recipe.byteOrder);
  const std::uint32_t frames = recipe.frames;

  // StaticFileInfo. The mark is two bytes, high first, whatever the byte order.
  const std::uint16_t mark =
      recipe.byteOrderMark.value_or(recipe.byteOrder == ByteOrder::little ? 0x0F0F : 0xF0F0);
  f.U8(0, static_cast<std::uint8_t>(mark >> 8));
  f.U8(1, static_cast<std::uint8_t>(mark & 0xFF));
  // The default, such as :WFM#003, fills the 8 bytes exactly, so no NUL follows it in the field.
  f.Text(2, recipe.versionText.value_or(":WFM#00" + std::to_string(version)), 8);
  // The field ends at byte 15, at 11 plus its 4 bytes. A version 3 file of 1000 int16 points
  // without filler has 838 + 2000 = 2838 bytes, so it holds 2823, and the digit count is 4.
  const auto bytesToEnd = static_cast<std::uint32_t>(fileBytes - kBytesToEndOrigin);
  f.U8(10, static_cast<std::uint8_t>(std::to_string(bytesToEnd).size()));  // byteCountDigits
  f.U32(11, bytesToEnd);
  f.U8(15, static_cast<std::uint8_t>(recipe.bytesPerPoint.value_or(static_cast<std::int8_t>(g.width))));
  f.I32(16, recipe.curveBufferOffset.value_or(static_cast<std::int32_t>(at.end)));
  f.I32(20, 1);       // horizontalZoomScale
  f.F32(24, 0.5f);    // horizontalZoomPosition
  f.F64(28, 1.0);     // verticalZoomScale
  f.F32(36, 0.25f);   // verticalZoomPosition
  f.Text(40, recipe.label, 32);
  f.I32(72, static_cast<std::int32_t>(frames - 1));  // frameCountMinusOne
  f.U16(76, static_cast<std::uint16_t>(at.end));     // headerSize

  // WaveformHeader.
  const std::uint32_t w = at.waveformHeader;
  f.U32(w + 0, recipe.setType.value_or(g.database || frames <= 1 ? 0 : 1));
  f.U32(w + 4, 1);           // waveformCount
  f.I64(w + 8, 1234567);     // acquisitionCounter
  f.I64(w + 16, 7654321);    // transactionCounter
  f.I32(w + 24, 1);          // slotId
  f.I32(w + 28, 0);          // isStatic
  f.U32(w + 32, frames);     // updateSpecCount
  f.U32(w + 36, recipe.implicitDimensionCount.value_or(g.database ? 2 : 1));
  f.U32(w + 40, recipe.explicitDimensionCount.value_or(1));
  f.U32(w + 44, recipe.dataType.value_or(g.database ? 3 : 2));
  f.I64(w + 48, 42);         // generalPurposeCounter
  f.U32(w + 56, 1);          // accumulatedWaveformCount
  f.U32(w + 60, 1);          // targetAccumulationCount
  f.U32(w + 64, 1);          // curveRefCount
  f.U32(w + 68, frames);     // requestedFrameCount
  f.U32(w + 72, frames);     // acquiredFrameCount
  // The summary frame type exists from version 2 on, so the pixmap fields start at w + 76 in
  // version 1 and at w + 78 otherwise.
  std::uint32_t pixmap = w + 76;
  if (version != 1) {
    f.U16(pixmap, 0);        // summaryFrameType: none
    pixmap += 2;
  }
  f.U32(pixmap, 1);          // pixmapDisplayFormat
  f.I64(pixmap + 4, 65535);  // pixmapMaxValue

  // Dimensions. Unread fields get fixed plausible values.
  const std::uint32_t storageType = g.database ? recipe.storageType : 0;
  WriteExplicitDimension(f, at.explicit1, version, recipe, recipe.scale, recipe.offset, g.points, "V",
                         static_cast<std::uint32_t>(recipe.sampleFormat), storageType);
  WriteExplicitDimension(f, at.explicit2, version, recipe, 1.0, 0.0, 1, "", kInt16, 0);
  const std::uint32_t size2 = g.database ? g.rows : g.points;
  // The overrides change the sizes the header states, not the number of values written.
  WriteImplicitDimension(f, at.implicit1, version, recipe, recipe.sampleInterval,
                         recipe.horizontalOffset, recipe.databaseColumns.value_or(g.points),
                         recipe.horizontalUnits, recipe.horizontalOffset);
  WriteImplicitDimension(f, at.implicit2, version, recipe, recipe.verticalInterval,
                         recipe.verticalOffset, recipe.databaseRows.value_or(size2),
                         recipe.verticalUnits, recipe.verticalUserOffset);

  WriteTimeBase(f, at.timeBase1, 1, 0);
  WriteTimeBase(f, at.timeBase2, 0, 1);

  // UpdateSpec.
  f.U32(at.updateSpec + 0, 0);  // realPointOffset
  f.F64(at.updateSpec + 4, recipe.ttOffset);
  f.F64(at.updateSpec + 12, 0.123456789);  // fracSec
  f.I32(at.updateSpec + 20, 1700000000);   // gmtSec

  // CurveInfo: offsets within one frame's slot.
  const std::uint32_t c = at.curveInfo;
  const auto dataStart = static_cast<std::uint32_t>(g.precharge);
  const auto postchargeStart = static_cast<std::uint32_t>(g.precharge + g.dataBytes);
  f.I32(c + 0, 0);  // stateFlags
  f.I32(c + 4, 0);  // checksumType: none
  f.I16(c + 8, 0);  // checksum
  // For 16 bytes before, 1000 int16 points and 8 bytes after, the four offsets are 0, 16, 2016 and
  // 2024. They hold for every slot, whereas the end of the curve buffer spans all slots: 4048 for
  // two frames.
  f.U32(c + 10, recipe.prechargeStartOffset.value_or(0));
  f.U32(c + 14, recipe.dataStartOffset.value_or(dataStart));
  f.U32(c + 18, recipe.postchargeStartOffset.value_or(postchargeStart));
  f.U32(c + 22, recipe.postchargeStopOffset.value_or(static_cast<std::uint32_t>(g.Stride())));
  f.U32(c + 26, static_cast<std::uint32_t>(g.BodyBytes()));  // endOfCurveBufferOffset
  return header;
}

// Collects output in blocks and hands each full block to `flush`.
class Sink {
 public:
  using Flush = std::function<void(const std::uint8_t*, std::size_t)>;
  // The callback must use up the bytes during the call, since the block is filled again
  // afterwards.
  explicit Sink(Flush flush) : flush_(std::move(flush)), block_(kBlockBytes) {}

  void Put(const std::uint8_t* bytes, std::size_t n) {
    // Draining first keeps the order: a piece larger than the block goes out directly, and must
    // not overtake bytes already collected.
    if (used_ + n > block_.size()) Drain();
    if (n > block_.size()) {
      flush_(bytes, n);
      return;
    }
    std::memcpy(block_.data() + used_, bytes, n);
    used_ += n;
  }

  void Fill(std::uint8_t byte, std::uint64_t n) {
    // Goes in steps of the room left, so the filler may be longer than a block.
    while (n > 0) {
      if (used_ == block_.size()) Drain();
      const std::size_t step = std::min<std::uint64_t>(n, block_.size() - used_);
      std::memset(block_.data() + used_, byte, step);
      used_ += step;
      n -= step;
    }
  }

  // Must be called after the last Put or Fill: there is no destructor to flush the rest. With
  // nothing collected it calls nothing.
  void Drain() {
    if (used_ > 0) flush_(block_.data(), used_);
    used_ = 0;
  }

 private:
  Flush flush_;
  std::vector<std::uint8_t> block_;
  std::size_t used_ = 0;
};

using RawAt = std::function<double(std::uint32_t, std::uint32_t)>;
using CellAt = std::function<std::int64_t(std::uint32_t, std::uint32_t)>;

void WriteVector(Sink& out, const WfmRecipe& recipe, const Geometry& g, const RawAt& rawAt) {
  // Built before anything is sent, so a recipe that is too large throws with no byte flushed.
  const std::vector<std::uint8_t> header = BuildHeader(recipe, g);
  out.Put(header.data(), header.size());
  std::uint8_t sample[8];
  for (std::uint32_t frame = 0; frame < g.slots; ++frame) {
    out.Fill(kFillerByte, g.precharge);
    for (std::uint32_t point = 0; point < g.points; ++point) {
      const int width = EncodeSample(sample, recipe.sampleFormat, rawAt(frame, point), recipe.byteOrder);
      out.Put(sample, static_cast<std::size_t>(width));
    }
    out.Fill(kFillerByte, g.postcharge);
  }
  out.Drain();
}

void WriteDatabase(Sink& out, const WfmRecipe& recipe, const Geometry& g, const CellAt& cellAt) {
  const std::vector<std::uint8_t> header = BuildHeader(recipe, g);
  out.Put(header.data(), header.size());
  std::uint8_t cell[kCellWidth];
  const auto put = [&](std::uint32_t column, std::uint32_t row) {
    PutNumber(cell, kCellWidth, static_cast<std::uint64_t>(cellAt(column, row)), recipe.byteOrder);
    out.Put(cell, kCellWidth);
  };
  out.Fill(kFillerByte, g.precharge);
  // With 2 columns and 3 rows, storage 5 writes (0,0), (0,1), (0,2), (1,0) and so on, as (column,
  // row); every other value writes (0,0), (1,0), (0,1) and so on. The header carries the recipe's
  // value either way.
  if (recipe.storageType == 5) {
    for (std::uint32_t column = 0; column < g.columns; ++column)
      for (std::uint32_t row = 0; row < g.rows; ++row) put(column, row);
  } else {
    for (std::uint32_t row = 0; row < g.rows; ++row)
      for (std::uint32_t column = 0; column < g.columns; ++column) put(column, row);
  }
  out.Fill(kFillerByte, g.postcharge);
  out.Drain();
}

std::uint32_t PointsPerFrame(const WfmRecipe& recipe) {
  const std::size_t slots = std::max<std::uint32_t>(recipe.frames, 1);
  // The raw values hold the frames one after another: 10 values in 2 frames make 5 points each, in
  // 3 frames they are refused. No values give 0 points.
  if (recipe.raw.size() % slots != 0) {
    throw std::invalid_argument("raw.size() is not a multiple of frames");
  }
  return static_cast<std::uint32_t>(recipe.raw.size() / slots);
}

std::pair<std::uint32_t, std::uint32_t> CellShape(const WfmRecipe& recipe) {
  const auto rows = recipe.cells.empty() ? std::size_t{0} : recipe.cells.front().size();
  for (const auto& column : recipe.cells) {
    // The cells are indexed by column, then row, and BuildWfm reads every column to the length of
    // the first, so a shorter one would be read past its end.
    if (column.size() != rows) throw std::invalid_argument("database columns differ in length");
  }
  return {static_cast<std::uint32_t>(recipe.cells.size()), static_cast<std::uint32_t>(rows)};
}

// Closes the file on every path; Close() reports a failed final write.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) Fail("cannot create");
  }
  ~OutputFile() {
    // Still open here when an exception came before Close; what was written so far stays at the
    // path.
    if (file_ != nullptr) std::fclose(file_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const std::uint8_t* bytes, std::size_t n) {
    if (std::fwrite(bytes, 1, n, file_) != n) Fail("cannot write");
  }
  void Close() {
    // Cleared before fclose, so the destructor will not close the file again when Fail throws.
    // Buffered bytes may be written out only now, hence the check of the result.
    std::FILE* file = std::exchange(file_, nullptr);
    if (std::fclose(file) != 0) Fail("cannot write");
  }

 private:
  // Reads errno, so it has to follow the failed call at once.
  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string(what) + " " + path_ + ": " + std::strerror(errno));
  }

  std::string path_;
  std::FILE* file_;
};

}  // namespace

std::uint32_t HeaderEnd(int version) { return OffsetsOf(version).end; }

int EncodingWidth(std::int32_t sampleFormat) {
  switch (sampleFormat) {
    case kInt8: return 1;
    case kInt16: return 2;
    case kInt32: return 4;
    case kFloat32: return 4;
    case kFloat64: return 8;
    default: return 0;
  }
}

std::vector<std::uint8_t> BuildWfm(const WfmRecipe& recipe) {
  std::vector<std::uint8_t> bytes;
  Sink out([&bytes](const std::uint8_t* data, std::size_t n) { bytes.insert(bytes.end(), data, data + n); });
  if (recipe.database) {
    const auto [columns, rows] = CellShape(recipe);
    WriteDatabase(out, recipe, DatabaseGeometry(recipe, columns, rows),
                  [&recipe](std::uint32_t column, std::uint32_t row) { return recipe.cells[column][row]; });
  } else {
    const std::uint32_t points = PointsPerFrame(recipe);
    WriteVector(out, recipe, VectorGeometry(recipe, points),
                [&recipe, points](std::uint32_t frame, std::uint32_t point) {
                  // Widened so that frame * points cannot wrap at 32 bits: with 5 points, point 2
                  // of frame 1 is raw[7].
                  return recipe.raw[std::size_t{frame} * points + point];
                });
  }
  return bytes;
}

void WriteWfm(const std::string& path, const WfmRecipe& recipe) {
  // The bytes are complete before the file is opened, so a refused recipe leaves an existing file
  // alone.
  const std::vector<std::uint8_t> bytes = BuildWfm(recipe);
  OutputFile file(path);
  file.Write(bytes.data(), bytes.size());
  file.Close();
}

void WriteLargeWfm(const std::string& path, const WfmRecipe& recipe, std::uint32_t pointsPerFrame,
                   const std::function<double(std::uint32_t frame, std::uint32_t point)>& rawAt) {
  // Declared before the sink because its callback refers to the file; the writer drains the sink
  // before it returns, and only then may Close run.
  OutputFile file(path);
  Sink out([&file](const std::uint8_t* data, std::size_t n) { file.Write(data, n); });
  WriteVector(out, recipe, VectorGeometry(recipe, pointsPerFrame), rawAt);
  file.Close();
}

void WriteLargeDatabase(const std::string& path, const WfmRecipe& recipe, std::uint32_t columns,
                        std::uint32_t rows,
                        const std::function<std::int64_t(std::uint32_t column, std::uint32_t row)>& cellAt) {
  OutputFile file(path);
  Sink out([&file](const std::uint8_t* data, std::size_t n) { file.Write(data, n); });
  // The geometry marks the file as a database, so recipe.database is not consulted, nor are
  // recipe.cells.
  WriteDatabase(out, recipe, DatabaseGeometry(recipe, columns, rows), cellAt);
  file.Close();
}

}  // namespace wfmtest
