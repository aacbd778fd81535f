/*
 * Turns an open waveform file into samples, times and database cell counts, working out file
 * positions from the header that construction reads. The header's verdict says whether the curve
 * data can be converted; later reads take header_ and swapBytes_ as given. A curve read goes from
 * a frame, point or cell number to a byte position, then through ReadAvailableFrom, which keeps
 * what came before an end of file or a failure, and then to decoding. Callers may split that path:
 * ReadPiece touches the file, the const Decode methods work in memory alone. What the file did not
 * deliver becomes NaN, kMissingRawSample or 0 and is tallied in asked_, missing_ and failures_.
 */
#include "wfm/quen_wfm.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "wfm/header_reader.h"

namespace morvane::detail {

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
// Size of the stack buffer in ReadSampleRun; at 2 bytes a sample it holds 16384 samples.
constexpr std::size_t kChunkBytes = 32 * 1024;
const double kNotDelivered = std::numeric_limits<double>::quiet_NaN();
// The storage orders of database cells.
constexpr std::uint32_t kRowOrder = 4;
constexpr std::uint32_t kColumnOrder = 5;

// Sizes are unsigned in the file; one beyond the int32 range stays at its largest value instead of
// turning negative.
std::int32_t ClampToInt32(std::uint32_t value) {
  return value > static_cast<std::uint32_t>(kInt32Max) ? kInt32Max : static_cast<std::int32_t>(value);
}

// A hostile header can describe positions beyond the 64-bit range; those are held at its ends, where
// the seek fails or the read finds nothing.
std::int64_t Saturate(__int128 position) {
  constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
  constexpr __int128 kMin = std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::clamp(position, kMin, kMax));
}

// Reads `count` bytes by readSome(to, wanted, done), in pieces, so that a failed read still keeps
// what came before it. A read delivers fewer bytes before its end or before a failure, which the
// next read at that place then raises: the run ends at a read that delivers nothing, the end of
// the file, or at a failure, whose reason is kept in `failure`.
template <typename ReadSome>
std::size_t ReadUntilEnd(unsigned char* bytes, std::size_t count, std::string& failure, ReadSome readSome) {
  // Declared outside the try block, so the bytes counted before an exception are still returned.
  std::size_t done = 0;
  try {
    constexpr std::size_t kPiece = 256 * 1024;
    while (done < count) {
      // `done` is passed on because a positional read must work out its own offset; a sequential
      // read can ignore it.
      std::size_t got = readSome(bytes + done, std::min(kPiece, count - done), done);
      if (got == 0) break;
      done += got;
    }
  } catch (const CFileException& error) {
    failure = error.what();
    // An empty string means "no failure" to ReadAvailableFrom, so an exception without text needs
    // a reason of its own. Exceptions of other types pass through to the caller.
    if (failure.empty()) failure = "read error";
  }
  return done;
}

// The header's file, telling whether the file ended inside a field: every field reads exactly its
// width, so a short read is the end of the file within the header.
class EndOfFileWatch : public CFile {
 public:
  explicit EndOfFileWatch(CFile& file) : file_(file) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t got = file_.Read(buffer, count);
    // Once set, the flag stays set: later fields may read nothing at all, and one check after the
    // last block is enough.
    if (got < count) endedEarly_ = true;
    return got;
  }
  bool EndedEarly() const { return endedEarly_; }

 private:
  CFile& file_;
  bool endedEarly_ = false;
};

// How many of `items` items, the first at byte `start` and each `step` bytes (at least 1) after
// the one before, begin before byte `length`.
std::int64_t ItemsBefore(std::int64_t length, std::int64_t start, std::int64_t step, std::int64_t items) {
  // The start test is needed because integer division truncates toward zero: with start equal to
  // length, -1 / 30 + 1 would count one item that begins at the end.
  if (items <= 0 || start >= length) return 0;
  // With length 100, start 10, step 30 and 5 items this is 89 / 30 + 1 = 3, the items at 10, 40
  // and 70; one at 100 would not begin before the end.
  const __int128 fitting = (static_cast<__int128>(length) - 1 - start) / step + 1;
  return fitting < items ? static_cast<std::int64_t>(fitting) : items;
}

}  // namespace

// The pointer must not be null, since the header is read through it at once. The result of
// ReadHeader is dropped here; callers learn the outcome from Verdict().
QuenWfm::QuenWfm(CFile* file) : file_(file) {
  ReadHeader();
}

// True means only that the mark was known and the file layer did not fail; a truncated header or
// an unknown encoding also answers true, so conversion must depend on Verdict(). Nothing here
// seeks: a repeated call needs the file back at the start of the header. The delivery counts are
// not reset.
bool QuenWfm::ReadHeader() {
  // Cleared first because a field cut short by the end of the file keeps its old value, which must
  // then be zero and not that of an earlier read.
  header_ = WfmFileHeader{};
  swapBytes_ = false;
  verdict_ = ReadAndCheckHeader();
  return verdict_ != HeaderVerdict::unknownByteOrderMark && verdict_ != HeaderVerdict::unreadable;
}

HeaderVerdict QuenWfm::ReadAndCheckHeader() {
  EndOfFileWatch file(*file_);
  // The result is not tested until the mark has been checked, so a failure that leaves no mark is
  // reported as an unknown mark. A failure after the mark is carried on in `read`, which then
  // keeps the remaining blocks from being read.
  bool read = header_reader::ReadStaticFileInfo(file, header_.staticFileInfo, swapBytes_);
  // A mark that could not be read stays zero, which is no mark either.
  const std::uint16_t mark = header_.staticFileInfo.byteOrderMark;
  if (mark != header_reader::kLittleEndianMark && mark != header_reader::kBigEndianMark) {
    return HeaderVerdict::unknownByteOrderMark;
  }
  const int version = header_reader::VersionOf(header_.staticFileInfo.versionString);
  read = read && header_reader::ReadHeaderBlocks(file, header_, swapBytes_, version);
  if (!read) return HeaderVerdict::unreadable;
  // The fields beyond the end would be zeros, and zeros describe data that the file never held.
  if (file.EndedEarly()) return HeaderVerdict::truncatedHeader;
  // Tested before the waveform checks because cells are read as 64-bit counts and need no sample
  // encoding, only a storage order.
  if (IsDatabaseData()) {
    // Without an order no cell has a place, and a grid of zeros would stand for the counts.
    const std::uint32_t order = header_.explicitDimension1.storageType;
    return order == kRowOrder || order == kColumnOrder ? HeaderVerdict::convertible
                                                       : HeaderVerdict::unknownStorageOrder;
  }
  if (!IsVectorData()) return HeaderVerdict::unknownDataKind;
  if (Encoding() == nullptr) return HeaderVerdict::unknownEncoding;
  // The record length is their unsigned difference: a wrapped one would describe some two billion
  // points of a file that holds none of them.
  if (header_.curveInfo.postchargeStartOffset < header_.curveInfo.dataStartOffset) {
    return HeaderVerdict::inconsistentCurveOffsets;
  }
  return HeaderVerdict::convertible;
}

double QuenWfm::GetSampleInterval() { return header_.implicitDimension1.scale; }
double QuenWfm::GetHorizontalOffset() { return header_.implicitDimension1.offset; }
// The vertical getters answer from the second implicit dimension, the row axis of a database.
// Waveform samples are scaled by explicitDimension1 instead.
double QuenWfm::GetVerticalInterval() { return header_.implicitDimension2.scale; }
double QuenWfm::GetVerticalUserOffset() { return header_.implicitDimension2.userView.userOffset; }
double QuenWfm::GetVerticalOffset() { return header_.implicitDimension2.offset; }
const char* QuenWfm::GetVerticalUnits() { return header_.implicitDimension2.units; }
const char* QuenWfm::GetHorizontalUnits() { return header_.implicitDimension1.units; }
const char* QuenWfm::GetLabel() { return header_.staticFileInfo.label; }

// A database takes its length from the first implicit dimension, its columns; a waveform derives
// it from the stored offsets. A span of 4000 bytes at 2 bytes a point gives 2000 points.
std::int32_t QuenWfm::GetRecordLength() {
  if (IsWaveformDatabase()) return ClampToInt32(header_.implicitDimension1.size);
  std::int8_t bytesPerPoint = header_.staticFileInfo.bytesPerPoint;
  if (bytesPerPoint == 0) return 0;
  // Unsigned division, as the stored offsets are unsigned; a negative width becomes a huge divisor.
  std::uint32_t span = header_.curveInfo.postchargeStartOffset - header_.curveInfo.dataStartOffset;
  // A width of -2 becomes 4294967294 here, so the same span of 4000 bytes gives 0 points.
  std::uint32_t divisor = static_cast<std::uint32_t>(static_cast<std::int32_t>(bytesPerPoint));
  return ClampToInt32(span / divisor);
}

std::int32_t QuenWfm::GetFrameCount() { return ClampToInt32(header_.waveformHeader.acquiredFrameCount); }

std::int32_t QuenWfm::GetVerticalSize() {
  return IsWaveformDatabase() ? ClampToInt32(header_.implicitDimension2.size) : 0;
}

double QuenWfm::GetTriggerTime() { return GetSampleInterval() * header_.updateSpec.ttOffset; }

std::int32_t QuenWfm::GetTriggerPoint() { return TriggerPointOf(); }

// The index at which time is zero: offset -5 with interval 2 gives 2.5 and so point 2, offset 3
// gives -1.5 and so point -1. An interval of zero answers 0 rather than dividing.
std::int32_t QuenWfm::TriggerPointOf() const {
  const double interval = header_.implicitDimension1.scale;
  if (interval == 0.0) return 0;
  double quotient = -(header_.implicitDimension1.offset / interval);
  // Truncation toward zero; a quotient that is no number or beyond the int32 range is held at a
  // defined value instead of being converted.
  if (std::isnan(quotient)) return 0;
  // Both limits lie one beyond the int32 range because truncation still brings 2147483647.5 back
  // to 2147483647 and -2147483648.5 back to -2147483648.
  if (quotient >= 2147483648.0) return kInt32Max;
  if (quotient <= -2147483649.0) return kInt32Min;
  return static_cast<std::int32_t>(quotient);
}

bool QuenWfm::IsWaveformDatabase() { return IsDatabaseData(); }

// Two implicit dimensions here against one in IsVectorData keep the kinds apart: a header is at
// most one of them, and one that is neither gets unknownDataKind.
bool QuenWfm::IsDatabaseData() const {
  const WaveformHeader& w = header_.waveformHeader;
  return w.setType == 0 && w.explicitDimensionCount == 1 && w.implicitDimensionCount == 2 &&
         (w.dataType == 3 || w.dataType == 5);
}

bool QuenWfm::IsVectorData() const {
  const WaveformHeader& w = header_.waveformHeader;
  return (w.setType == 0 || w.setType == 1) && w.explicitDimensionCount == 1 && w.implicitDimensionCount == 1 &&
         w.dataType == 2;
}

const SampleEncoding* QuenWfm::Encoding() const {
  return sample_encoding::FindSampleEncoding(header_.explicitDimension1.sampleFormat);
}

// Rows count from the user offset: with offset 1, interval 0.5 and user offset 10, row 14 lies at
// 1 + 0.5 * 4 = 3.
double QuenWfm::GetVerticalValue(std::int32_t row) {
  double d = row - GetVerticalUserOffset();
  double p = GetVerticalInterval() * d;
  return GetVerticalOffset() + p;
}

double QuenWfm::GetSampleTime(std::int32_t index) { return TimeOf(index, TriggerPointOf()); }

// Points before the trigger have negative times: with interval 2 and trigger point 2, index 0
// gives -4 and index 5 gives 6. The trigger point is a parameter so that DecodeTimes works it out
// once for a whole run.
double QuenWfm::TimeOf(std::int64_t index, std::int64_t triggerPoint) const {
  // 64-bit difference: exact for every pair of int32 values.
  return header_.implicitDimension1.scale * static_cast<double>(index - triggerPoint);
}

std::int64_t QuenWfm::DataBase() const {
  return static_cast<std::int64_t>(header_.staticFileInfo.curveBufferOffset) + header_.curveInfo.dataStartOffset;
}

// Frames lie one whole curve record apart, from precharge start to postcharge stop, not just the
// record length. With the data base at 1000, a stride of 4032 and 2 bytes a point, point 3 of
// frame 2 is at 1000 + 8064 + 6 = 9070. Both offsets are widened before the subtraction, so an
// inverted pair gives a negative stride instead of wrapping.
std::int64_t QuenWfm::PointPosition(std::int64_t frame, std::int64_t point) const {
  std::int64_t stride = static_cast<std::int64_t>(header_.curveInfo.postchargeStopOffset) -
                        static_cast<std::int64_t>(header_.curveInfo.prechargeStartOffset);
  return Saturate(static_cast<__int128>(DataBase()) + static_cast<__int128>(frame) * stride +
                  static_cast<__int128>(point) * header_.staticFileInfo.bytesPerPoint);
}

// Failures while reading come back in the result, with the bytes before them kept. A position that
// cannot be reached is different: the seek, or the test for a negative position, raises to the
// caller before anything is counted.
QuenWfm::Delivered QuenWfm::ReadAvailableFrom(unsigned char* bytes, std::size_t count, std::int64_t position) {
  Delivered delivered;
  std::string failure;
  if (!ReadsPiecesInParallel()) {
    file_->Seek(position, CFile::begin);
    delivered.bytes = ReadUntilEnd(bytes, count, failure, [&](unsigned char* to, std::size_t wanted, std::size_t) {
      return file_->Read(to, wanted);
    });
  } else {
    if (position < 0) throw CFileException::FromErrno(EINVAL, file_->GetFilePath());  // as Seek raises
    delivered.bytes = ReadUntilEnd(bytes, count, failure, [&](unsigned char* to, std::size_t wanted, std::size_t done) {
      return file_->ReadAt(to, wanted, position + static_cast<std::int64_t>(done));
    });
  }
  if (!failure.empty()) {
    // The offset of a failure is the first byte that was not delivered.
    delivered.failure = ReadFailure{position + static_cast<std::int64_t>(delivered.bytes), std::move(failure)};
  }
  return delivered;
}

// The two totals are separate atomics, so a Delivery() taken while other threads read may pair
// values from different moments. A failure whose range is empty cost nothing and is not logged.
void QuenWfm::CountDelivered(std::int64_t asked, std::int64_t delivered, std::optional<ReadFailure> failure) {
  asked_ += asked;
  missing_ += asked - delivered;
  if (failure && failure->first <= failure->last) failures_.Note(std::move(*failure));
}

// Turns a failure into the range of points it cost: 50 points asked from point 100 with 20
// delivered gives 120 to 149. When the file simply ends, those 30 are counted as missing but no
// failure is logged.
void QuenWfm::CountPoints(std::int64_t frame, std::int64_t first, std::int64_t asked, std::int64_t delivered,
                          std::optional<ReadFailure> failure) {
  if (failure) {
    failure->frame = frame;
    failure->first = first + delivered;
    failure->last = first + asked - 1;
  }
  CountDelivered(asked, delivered, std::move(failure));
}

// `count` must not be negative, as it is converted to an unsigned total. Only ReadSamples asks for
// markNulls, so the same stored sample may come out differently there than from the other readers.
void QuenWfm::ReadSampleRun(const SampleEncoding& encoding, std::int64_t frame, std::int64_t first,
                            std::int64_t count, bool markNulls, double* values) {
  unsigned char chunk[kChunkBytes];
  const std::size_t width = static_cast<std::size_t>(encoding.width);
  const std::size_t samplesPerChunk = kChunkBytes / width;
  const std::size_t total = static_cast<std::size_t>(count);
  const std::int64_t position = PointPosition(frame, first);
  std::size_t done = 0;
  std::optional<ReadFailure> failure;
  while (done < total) {
    std::size_t wanted = std::min(samplesPerChunk, total - done);
    // Only the first point is placed by the header's bytesPerPoint; from there the run advances by
    // the encoding's width.
    Delivered read = ReadAvailableFrom(chunk, wanted * width, position + static_cast<std::int64_t>(done * width));
    // A sample cut off by the end of the file does not count: 5 bytes at width 2 deliver 2
    // samples.
    const std::size_t delivered = read.bytes / width;
    sample_encoding::DecodeSamples(encoding, chunk, delivered, swapBytes_, header_.explicitDimension1.scale,
                                   header_.explicitDimension1.offset, markNulls, values + done);
    done += delivered;
    failure = std::move(read.failure);
    // A short chunk means the end of the file or a failure, so nothing after it is tried; the
    // whole rest of the run is counted as missing and filled with NaN.
    if (delivered < wanted) break;
  }
  CountPoints(frame, first, count, static_cast<std::int64_t>(done), std::move(failure));
  std::fill(values + done, values + total, kNotDelivered);
}

// `skip` moves on by the encoding's width, so a run split into pieces reads the same bytes as
// ReadSampleRun does in one go. With bytesPerPoint 2 and width 4, first 10 and skip 3 add 20 + 12
// bytes.
std::int64_t QuenWfm::RunPosition(std::int64_t frame, std::int64_t first, std::int64_t skip) const {
  const SampleEncoding* encoding = Encoding();
  const int width = encoding != nullptr ? encoding->width : 0;
  return Saturate(static_cast<__int128>(PointPosition(frame, first)) + static_cast<__int128>(skip) * width);
}

// This is the encoding's width, not the header field of that name. Zero stands for data that no
// sample reader converts, and the other methods use it as that test.
std::size_t QuenWfm::BytesPerPoint() const {
  const SampleEncoding* encoding = Encoding();
  return IsVectorData() && encoding != nullptr ? static_cast<std::size_t>(encoding->width) : 0;
}

// `bytes` needs room for piece.count points. Only the returned number of whole points is filled
// in, and the same number must go to the Decode methods as `delivered`, or they would decode
// leftover bytes.
std::size_t QuenWfm::ReadPiece(unsigned char* bytes, const RunPiece& piece) {
  const std::size_t width = BytesPerPoint();
  if (width == 0 || piece.count <= 0) return 0;
  const std::int64_t position = RunPosition(piece.frame, piece.first, piece.skip);
  Delivered read = ReadAvailableFrom(bytes, static_cast<std::size_t>(piece.count) * width, position);
  const std::size_t delivered = read.bytes / width;
  CountPoints(piece.frame, piece.first + piece.skip, piece.count, static_cast<std::int64_t>(delivered),
              std::move(read.failure));
  return delivered;
}

void QuenWfm::DecodeValues(const unsigned char* bytes, std::size_t delivered, std::size_t count,
                           double* values) const {
  if (BytesPerPoint() == 0) {
    // Data that no sample reader converts gives no values.
    std::fill(values, values + count, 0.0);
    return;
  }
  sample_encoding::DecodeSamples(*Encoding(), bytes, delivered, swapBytes_, header_.explicitDimension1.scale,
                                 header_.explicitDimension1.offset, false, values);
  std::fill(values + delivered, values + count, kNotDelivered);
}

// Times depend on the header alone, so points that were not delivered still get theirs. First
// point 10 with step 5 gives the times of points 10, 15, 20 and so on.
void QuenWfm::DecodeTimes(const unsigned char* /*bytes*/, std::int64_t firstPoint, std::int64_t pointStep,
                          std::size_t count, double* times) const {
  const std::int64_t triggerPoint = TriggerPointOf();
  for (std::size_t j = 0; j < count; ++j) {
    times[j] = TimeOf(firstPoint + static_cast<std::int64_t>(j) * pointStep, triggerPoint);
  }
}

// Zero tells the caller that there is no raw integer form, either because nothing is convertible
// or because the encoding is neither int8 nor int16.
int QuenWfm::RawSampleBits() const {
  if (BytesPerPoint() == 0) return 0;
  switch (Encoding()->type) {
    case SampleEncoding::Type::int8:
      return 8;
    case SampleEncoding::Type::int16:
      return 16;
    default:
      return 0;
  }
}

// Requires a nonzero RawSampleBits(), since the encoding is used here without a test for null.
void QuenWfm::DecodeRawSamples(const unsigned char* bytes, std::size_t delivered, std::size_t count,
                               std::int32_t* raw) const {
  sample_encoding::DecodeRawIntegers(*Encoding(), bytes, delivered, swapBytes_, raw);
  std::fill(raw + delivered, raw + count, kMissingRawSample);
}

WaveformSource::FileFacts QuenWfm::Facts() const {
  return {header_reader::VersionOf(header_.staticFileInfo.versionString), swapBytes_,
          header_.explicitDimension1.units};
}

// Applies the same scale and offset as DecodeValues, so raw integers can be turned into values
// after decoding.
double QuenWfm::ScaledValueOf(std::int32_t raw) const {
  return sample_encoding::ScaleSample(static_cast<double>(raw), header_.explicitDimension1.scale,
                                      header_.explicitDimension1.offset);
}

// This and the two sample readers below seek on the file itself, so they move its position even
// when the file reads at positions, which ReadPiece does not.
double QuenWfm::GetSample(std::int32_t index) {
  if (!IsVectorData()) return 0.0;
  file_->Seek(PointPosition(0, index), CFile::begin);
  const SampleEncoding* encoding = Encoding();
  if (encoding == nullptr) return 0.0;
  double value = 0.0;
  ReadSampleRun(*encoding, 0, index, 1, false, &value);
  return value;
}

// The result is 0.0 on every path and says nothing about success; the samples are in `values`,
// which stays untouched when the data is no waveform, has no known encoding or `count` is not
// positive.
double QuenWfm::ReadSamples(std::int32_t start, std::int32_t count, double* values) {
  if (!IsVectorData()) return 0.0;
  file_->Seek(PointPosition(0, start), CFile::begin);
  const SampleEncoding* encoding = Encoding();
  if (encoding == nullptr || count <= 0) return 0.0;
  ReadSampleRun(*encoding, 0, start, count, true, values);
  return 0.0;
}

void QuenWfm::ReadFrameSamples(double* values, std::int32_t frame, std::int32_t start, std::int32_t count) {
  if (!IsVectorData()) return;
  file_->Seek(PointPosition(frame, start), CFile::begin);
  const SampleEncoding* encoding = Encoding();
  if (encoding == nullptr || count <= 0) return;
  ReadSampleRun(*encoding, frame, start, count, false, values);
}

// Answers how many of the frames begin inside the file, and how many of the points in the first of
// them do. Data without a sample width, or an empty request, is answered as fully held.
WaveformSource::HeldFrames QuenWfm::FramesInFile(std::int64_t firstFrame, std::int64_t frames, std::int64_t first,
                                                  std::int64_t count) {
  const auto width = static_cast<std::int64_t>(BytesPerPoint());
  if (width == 0 || frames <= 0 || count <= 0) return {frames, count};
  const std::int64_t start = PointPosition(firstFrame, first);
  const std::int64_t frameBytes = count * width;
  const std::int64_t stride = static_cast<std::int64_t>(header_.curveInfo.postchargeStopOffset) -
                              static_cast<std::int64_t>(header_.curveInfo.prechargeStartOffset);
  // A stride that is zero, negative or shorter than the points asked for still takes a whole
  // frame's room, which also keeps the step at 1 or more for ItemsBefore. With start 1000, 5
  // frames of 200 bytes and stride 300, the end is 2400; a file of 1700 bytes holds the start of 3
  // frames.
  const std::int64_t step = std::max(stride, frameBytes);
  const std::int64_t end = Saturate(static_cast<__int128>(start) + static_cast<__int128>(frames - 1) * step + frameBytes);
  const std::int64_t length = file_->LengthUpTo(end);
  return {ItemsBefore(length, start, step, frames), ItemsBefore(length, start, width, count)};
}

bool QuenWfm::CellBeginsInFile(std::int32_t column, std::int32_t row) {
  const std::optional<std::int64_t> cell = CellNumber(column, row);
  // Without a storage order no position exists to test, and GetCellCount answers such cells
  // without reading.
  if (!cell) return true;
  const std::int64_t bytesPerPoint = header_.staticFileInfo.bytesPerPoint;
  // Cells that stand still or go backwards take the room of a whole cell each.
  const std::int64_t step = bytesPerPoint > 0 ? bytesPerPoint : static_cast<std::int64_t>(sizeof(std::int64_t));
  const std::int64_t start = Saturate(static_cast<__int128>(DataBase()) + static_cast<__int128>(*cell) * step);
  return start < file_->LengthUpTo(Saturate(static_cast<__int128>(start) + 1));
}

// With 100 columns in row order, column 3 of row 2 is cell 203; with 50 rows in column order it is
// 2 + 3 * 50 = 152. Column and row are not checked against the grid, so one out of range names
// another cell.
std::optional<std::int64_t> QuenWfm::CellNumber(std::int32_t column, std::int32_t row) {
  switch (header_.explicitDimension1.storageType) {
    case kRowOrder:
      return column + static_cast<std::int64_t>(row) * GetRecordLength();
    case kColumnOrder:
      return row + static_cast<std::int64_t>(column) * GetVerticalSize();
    default:
      return std::nullopt;
  }
}

std::int64_t QuenWfm::CellPosition(std::int64_t cell) const {
  return Saturate(static_cast<__int128>(DataBase()) +
                  static_cast<__int128>(cell) * header_.staticFileInfo.bytesPerPoint);
}

// A cell without a number answers 0 with no read, so it does not show up in Delivery().
std::int64_t QuenWfm::GetCellCount(std::int32_t column, std::int32_t row) {
  const std::optional<std::int64_t> cell = CellNumber(column, row);
  return cell ? ReadCell(*cell) : 0;
}

void QuenWfm::CountCells(std::int64_t first, std::int64_t asked, std::int64_t held, std::optional<ReadFailure> failure) {
  if (failure) {
    failure->cells = true;
    failure->first = first + held;
    failure->last = first + asked - 1;
  }
  CountDelivered(asked, held, std::move(failure));
}

// Reads 8 bytes whatever bytesPerPoint says. A missing cell and a stored zero both answer 0; only
// the missing count tells them apart.
std::int64_t QuenWfm::ReadCell(std::int64_t cell) {
  unsigned char bytes[sizeof(std::int64_t)];
  Delivered read = ReadAvailableFrom(bytes, sizeof bytes, CellPosition(cell));
  const bool held = read.bytes == sizeof bytes;
  CountCells(cell, 1, held ? 1 : 0, std::move(read.failure));
  return held ? byte_order::Load<std::int64_t>(bytes, swapBytes_) : 0;
}

// Unlike ReadSampleRun, this goes on after a short piece: each piece is read and counted on its
// own, so the missing count still covers the whole run.
void QuenWfm::ReadCellRun(std::int64_t first, std::int64_t count, std::int64_t* counts) {
  const std::int64_t step = header_.staticFileInfo.bytesPerPoint;
  if (step <= 0) {
    for (std::int64_t i = 0; i < count; ++i) counts[i] = ReadCell(first + i);
    return;
  }
  std::vector<unsigned char> bytes;
  for (std::int64_t done = 0; done < count;) {
    const std::int64_t cells = std::min(kCellRunPiece, count - done);
    if (step == static_cast<std::int64_t>(sizeof(std::int64_t))) {
      ReadPackedCells(first + done, cells, counts + done);
      done += cells;
      continue;
    }
    // The last cell adds its 8 bytes, not a full step, so padding that the file may lack is not
    // asked for: 3 cells 12 bytes apart need 2 * 12 + 8 = 32.
    const auto span = static_cast<std::size_t>((cells - 1) * step + 8);
    bytes.resize(span);
    Delivered read = ReadAvailableFrom(bytes.data(), span, CellPosition(first + done));
    const std::size_t delivered = read.bytes;
    std::int64_t held = 0;
    for (std::int64_t i = 0; i < cells; ++i) {
      const auto at = static_cast<std::size_t>(i * step);
      // The buffer is reused, so bytes past `delivered` may belong to an earlier piece. With step
      // 12 and 20 bytes delivered, cells 0 and 1 are whole and cell 2, at 24, is not.
      const bool whole = at + 8 <= delivered;
      held += whole ? 1 : 0;
      counts[done + i] = whole ? byte_order::Load<std::int64_t>(bytes.data() + at, swapBytes_) : 0;
    }
    CountCells(first + done, cells, held, std::move(read.failure));
    done += cells;
  }
}

// Cells side by side are read straight into the counts, with no buffer to fill and copy from: the
// buffer's allocation and zeroing alone were a seventh of a database conversion's instructions.
void QuenWfm::ReadPackedCells(std::int64_t first, std::int64_t count, std::int64_t* counts) {
  Delivered read = ReadAvailableFrom(reinterpret_cast<unsigned char*>(counts),
                                     static_cast<std::size_t>(count) * sizeof(std::int64_t), CellPosition(first));
  // Rounds down to whole cells: 20 bytes make 2, and the fill below then overwrites the 4 stray
  // bytes already in the third count.
  const auto held = static_cast<std::int64_t>(read.bytes / sizeof(std::int64_t));
  // Without swapping, the stored bytes already are the values in memory, so only the delivered
  // cells of a swapped file need work, done in place.
  if (swapBytes_) {
    for (std::int64_t i = 0; i < held; ++i) counts[i] = byte_order::Reverse(counts[i]);
  }
  std::fill(counts + held, counts + count, std::int64_t{0});
  CountCells(first, count, held, std::move(read.failure));
}

}  // namespace morvane::detail
