// baseline_converter IN.wfm /CSV|/TXT|/MCAD|/MLAB OUT
//
// The benchmarks' baseline: the command-line conversion written the obvious way. One fseek and
// one fread per sample and per database cell, one snprintf into a 256-byte buffer and one fwrite
// per piece, through a binary stdio stream that gets "\r\n" line ends written out. Its output
// must equal morvane's byte for byte on the benchmark files, so that timing the two compares the
// same work. It shares no code with morvane on purpose; it does not guard against hostile headers
// and is not meant for anything but well-formed files.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Size of each text buffer here. G and the two header-cell formatters take a bare char pointer and
// write up to this many bytes, so a caller must pass a buffer no smaller. A longer piece is cut to
// 255 characters and the terminator.
constexpr std::size_t kPiece = 256;
const char* const kLineEnd = "\r\n";

// Works on a byte copy, so one template serves integers and floating-point types alike: 0x0102
// becomes 0x0201. A one-byte type comes back unchanged, because the loop then runs zero times.
template <typename T>
T Reversed(T value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  // Stops at the middle: going on to the end would swap each pair back again.
  for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
    unsigned char b = bytes[i];
    bytes[i] = bytes[sizeof(T) - 1 - i];
    bytes[sizeof(T) - 1 - i] = b;
  }
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// One field at its absolute offset; a field that the file cuts short stays zero.
template <typename T>
T ReadAt(FILE* file, long offset, bool swapBytes) {
  T value{};
  if (std::fseek(file, offset, SEEK_SET) != 0) return T{};
  // A failed read may already have put some bytes into value, so a fresh zero is returned in its
  // place.
  if (std::fread(&value, sizeof(T), 1, file) != 1) return T{};
  return swapBytes ? Reversed(value) : value;
}

// The destination needs width + 1 bytes, which is why the 32-byte label has a 33-byte array.
// Clearing it first leaves an empty string if the seek fails; a short read keeps the bytes that
// did arrive and ends the text after them.
void ReadTextAt(FILE* file, long offset, char* destination, std::size_t width) {
  std::memset(destination, 0, width + 1);
  if (std::fseek(file, offset, SEEK_SET) == 0) {
    std::size_t got = std::fread(destination, 1, width, file);
    destination[got] = '\0';
  }
}

// Only the fields that the command-line conversion uses.
struct Header {
  bool swapBytes = false;
  std::int8_t bytesPerPoint = 0;
  std::int32_t curveBufferOffset = 0;
  char label[33] = {};
  std::uint32_t setType = 0, implicitDimensionCount = 0, explicitDimensionCount = 0, dataType = 0;
  std::uint32_t acquiredFrameCount = 0;
  double scale = 0, offset = 0;
  std::uint32_t sampleFormat = 0, storageType = 0;
  double sampleInterval = 0, horizontalOffset = 0;
  std::uint32_t columns = 0;
  char horizontalUnits[21] = {};
  double verticalInterval = 0, verticalOffset = 0, verticalUserOffset = 0;
  std::uint32_t rows = 0;
  double ttOffset = 0;
  // Byte offsets counted from curveBufferOffset. Their differences give the sizes: postchargeStart
  // - dataStart is the sample data of a frame, postchargeStop - prechargeStart the distance from
  // one frame to the next.
  std::uint32_t prechargeStart = 0, dataStart = 0, postchargeStart = 0, postchargeStop = 0;
};

// Block starts by version: version 3 has wider user views and a summary frame type; version 1
// lacks the summary frame type.
struct Layout {
  // Absolute file offsets; ReadHeader adds a field's place within its block to them.
  long explicit1, implicit1, implicit2, updateSpec, curveInfo;
};

// Returns false only when the byte-order mark is neither of the two known values. A file cut short
// still returns true with zeroes in the missing fields, and main's test for a database or a vector
// then decides whether it can be used.
bool ReadHeader(FILE* file, Header& h) {
  // Read without swapping, since this field decides whether to swap. Both marks consist of two
  // equal bytes, so they read the same in either byte order.
  std::uint16_t mark = ReadAt<std::uint16_t>(file, 0, false);
  if (mark != 0x0F0F && mark != 0xF0F0) return false;
  h.swapBytes = mark == 0xF0F0;
  const bool s = h.swapBytes;
  char version[9];
  ReadTextAt(file, 2, version, 8);
  // These starts hold for any version text other than the two tested below. Version 2 has each
  // block 2 bytes later; in version 3 the shift grows along the header, from 2 bytes at explicit1
  // to 18 at curveInfo.
  Layout at{166, 478, 610, 766, 790};
  if (std::memcmp(version, ":WFM#003", 8) == 0) at = {168, 488, 624, 784, 808};
  if (std::memcmp(version, ":WFM#002", 8) == 0) at = {168, 480, 612, 768, 792};

  h.bytesPerPoint = ReadAt<std::int8_t>(file, 15, s);
  h.curveBufferOffset = ReadAt<std::int32_t>(file, 16, s);
  ReadTextAt(file, 40, h.label, 32);
  // The fields up to offset 150 lie before the first block whose start depends on the version, so
  // their offsets are plain numbers.
  h.setType = ReadAt<std::uint32_t>(file, 78, s);
  h.implicitDimensionCount = ReadAt<std::uint32_t>(file, 114, s);
  h.explicitDimensionCount = ReadAt<std::uint32_t>(file, 118, s);
  h.dataType = ReadAt<std::uint32_t>(file, 122, s);
  h.acquiredFrameCount = ReadAt<std::uint32_t>(file, 150, s);
  // From here on offsets are relative to a block: in version 3 the sample interval is at 488 and
  // the horizontal offset at 488 + 8 = 496.
  h.scale = ReadAt<double>(file, at.explicit1 + 0, s);
  h.offset = ReadAt<double>(file, at.explicit1 + 8, s);
  h.sampleFormat = ReadAt<std::uint32_t>(file, at.explicit1 + 72, s);
  h.storageType = ReadAt<std::uint32_t>(file, at.explicit1 + 76, s);
  h.sampleInterval = ReadAt<double>(file, at.implicit1 + 0, s);
  h.horizontalOffset = ReadAt<double>(file, at.implicit1 + 8, s);
  h.columns = ReadAt<std::uint32_t>(file, at.implicit1 + 16, s);
  ReadTextAt(file, at.implicit1 + 20, h.horizontalUnits, 20);
  h.verticalInterval = ReadAt<double>(file, at.implicit2 + 0, s);
  h.verticalOffset = ReadAt<double>(file, at.implicit2 + 8, s);
  h.rows = ReadAt<std::uint32_t>(file, at.implicit2 + 16, s);
  h.verticalUserOffset = ReadAt<double>(file, at.implicit2 + 76 + 28, s);
  h.ttOffset = ReadAt<double>(file, at.updateSpec + 4, s);
  h.prechargeStart = ReadAt<std::uint32_t>(file, at.curveInfo + 10, s);
  h.dataStart = ReadAt<std::uint32_t>(file, at.curveInfo + 14, s);
  h.postchargeStart = ReadAt<std::uint32_t>(file, at.curveInfo + 18, s);
  h.postchargeStop = ReadAt<std::uint32_t>(file, at.curveInfo + 22, s);
  return true;
}

// Holds a copy of the header but only borrows the stream, which main must keep open while this
// object is read from and close afterwards. The reads share one file position; each seeks first,
// so they can come in any order.
class Waveform {
 public:
  Waveform(FILE* file, const Header& header) : file_(file), h_(header) {}

  // Cannot be true together with IsVector, since one needs two implicit dimensions and the other
  // exactly one. Most other methods depend on this answer: it decides what RecordLength and
  // VerticalSize mean.
  bool IsDatabase() const {
    return h_.setType == 0 && h_.explicitDimensionCount == 1 && h_.implicitDimensionCount == 2 &&
           (h_.dataType == 3 || h_.dataType == 5);
  }
  bool IsVector() const {
    return (h_.setType == 0 || h_.setType == 1) && h_.explicitDimensionCount == 1 &&
           h_.implicitDimensionCount == 1 && h_.dataType == 2;
  }
  // Columns for a database, points per frame otherwise. With dataStart 64, postchargeStart 2064
  // and 2 bytes per point the result is 2000 / 2 = 1000; bytes short of a whole point are dropped.
  std::int32_t RecordLength() const {
    if (IsDatabase()) return static_cast<std::int32_t>(h_.columns);
    // Without a point size there is nothing to divide by, so the record counts as empty.
    if (h_.bytesPerPoint == 0) return 0;
    std::uint32_t span = h_.postchargeStart - h_.dataStart;
    return static_cast<std::int32_t>(span / static_cast<std::uint32_t>(static_cast<std::int32_t>(h_.bytesPerPoint)));
  }
  std::int32_t FrameCount() const { return static_cast<std::int32_t>(h_.acquiredFrameCount); }
  std::int32_t VerticalSize() const { return IsDatabase() ? static_cast<std::int32_t>(h_.rows) : 0; }
  double SampleInterval() const { return h_.sampleInterval; }
  double HorizontalOffset() const { return h_.horizontalOffset; }
  double VerticalInterval() const { return h_.verticalInterval; }
  // ttOffset is in units of the sample interval: 0.25 with an interval of 4e-10 gives 1e-10.
  double TriggerTime() const { return h_.sampleInterval * h_.ttOffset; }
  const char* Label() const { return h_.label; }
  const char* HorizontalUnits() const { return h_.horizontalUnits; }

  // The index of the sample at the trigger, computed once and then kept. The cast cuts towards
  // zero: an offset of -5.0 with an interval of 2.0 gives 2.5 and so point 2, and an offset of
  // +5.0 gives -2. A zero interval yields 0 without a division.
  std::int32_t TriggerPoint() {
    if (triggerValid_) return trigger_;
    if (h_.sampleInterval == 0.0) return 0;
    trigger_ = static_cast<std::int32_t>(-(h_.horizontalOffset / h_.sampleInterval));
    triggerValid_ = true;
    return trigger_;
  }
  // Time counted from the trigger point, which itself is at 0. With an interval of 0.5 and trigger
  // point 2, index 0 is at -1.0. The fraction cut off by TriggerPoint is not added back.
  double SampleTime(std::int32_t index) { return SampleInterval() * static_cast<double>(index - TriggerPoint()); }
  // With a user offset of 100, an interval of 0.5 and a vertical offset of 1, row 0 is at 1 + 0.5
  // * -100 = -49. Regrouping the arithmetic could change the last digits, and the output is
  // compared byte for byte.
  double VerticalValue(std::int32_t row) const {
    double d = row - h_.verticalUserOffset;
    double p = h_.verticalInterval * d;
    return h_.verticalOffset + p;
  }

  // One seek and one read per sample.
  void ReadFrameSamples(double* values, std::int32_t frame, std::int32_t start, std::int32_t count) {
    if (!IsVector() || count <= 0) return;
    int width = EncodingWidth();
    // An unknown sample format, like the cases above, leaves values as the caller filled it.
    if (width == 0) return;
    // A frame's distance to the next includes its precharge and postcharge bytes, so it is larger
    // than the sample data alone when those are present.
    long stride = static_cast<long>(h_.postchargeStop) - static_cast<long>(h_.prechargeStart);
    long first = DataBase() + frame * stride + static_cast<long>(start) * h_.bytesPerPoint;
    for (std::int32_t i = 0; i < count; ++i) {
      // Eight bytes hold the widest encoding, the double.
      unsigned char raw[8] = {};
      std::fseek(file_, first + static_cast<long>(i) * width, SEEK_SET);
      std::size_t got = std::fread(raw, static_cast<std::size_t>(width), 1, file_);
      // fread counts whole items, so a sample that the file cuts short gives 0 and becomes NAN,
      // which the writers print as #N/A.
      values[i] = got == 1 ? Decode(raw) * h_.scale + h_.offset : NAN;
    }
  }

  // One seek and one read per cell.
  std::int64_t CellCount(std::int32_t column, std::int32_t row) {
    long n;
    // The storage type says which index runs fastest. With 4 columns and 3 rows, the cell at
    // column 1, row 2 is number 1 + 2 * 4 = 9 when stored row after row, and 2 + 1 * 3 = 5 when
    // stored column after column.
    if (h_.storageType == 4) {
      n = column + static_cast<long>(row) * RecordLength();
    } else if (h_.storageType == 5) {
      n = row + static_cast<long>(column) * VerticalSize();
    } else {
      return 0;
    }
    // A cell beyond the end of the file counts 0, because ReadAt returns zero for a failed read.
    return ReadAt<std::int64_t>(file_, DataBase() + n * h_.bytesPerPoint, h_.swapBytes);
  }

 private:
  // Both parts are widened before the addition, so the sum does not wrap at 32 bits where long is
  // wider.
  long DataBase() const { return static_cast<long>(h_.curveBufferOffset) + static_cast<long>(h_.dataStart); }

  // Must list the same codes as Decode, with the size of the type loaded there. The 0 for other
  // codes makes ReadFrameSamples stop before it decodes anything.
  int EncodingWidth() const {
    switch (h_.sampleFormat) {
      case 0: return 2;
      case 1: return 4;
      case 4: return 4;
      case 5: return 8;
      case 7: return 1;
      default: return 0;
    }
  }

  // Copies the bytes because raw need not be aligned for T. The swap has to come before the
  // conversion: reversing the bytes of the finished double would give an unrelated number.
  template <typename T>
  double Load(const unsigned char* raw) const {
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return static_cast<double>(h_.swapBytes ? Reversed(value) : value);
  }

  double Decode(const unsigned char* raw) const {
    switch (h_.sampleFormat) {
      case 0: return Load<std::int16_t>(raw);
      case 1: return Load<std::int32_t>(raw);
      case 4: return Load<float>(raw);
      case 5: return Load<double>(raw);
      // Only code 7 arrives here, since ReadFrameSamples has already turned away codes without a
      // width.
      default: return Load<std::int8_t>(raw);
    }
  }

  FILE* file_;
  Header h_;
  // The kept trigger point stays right only because h_ does not change after construction.
  bool triggerValid_ = false;
  std::int32_t trigger_ = 0;
};

// "%<width>.<precision>g" with the three-digit exponent of the output files. The C library
// writes two digits, and the field width applies to the widened text, so the number is formatted
// bare, widened, then padded.
const char* G(char* out, double value, int width, int precision) {
  char text[kPiece];
  std::snprintf(text, sizeof text, "%.*g", precision, value);
  // e + 2 skips the letter and the sign. In "1.5e-09" two digits remain, so the digits and the
  // terminator move up by one and a zero fills the gap: "1.5e-009". An exponent that already has
  // three digits is left alone.
  if (char* e = std::strchr(text, 'e'); e != nullptr && std::strlen(e + 2) == 2) {
    std::memmove(e + 3, e + 2, 3);
    e[2] = '0';
  }
  // At width 12 the eight characters of "1.5e-009" get four blanks in front; width 0 adds none.
  std::snprintf(out, kPiece, "%*s", width, text);
  return out;
}

// A failure is remembered and never cleared, so writers can send several pieces and ask once per
// line. The stream belongs to main, and an error in data still buffered shows only when main
// closes it.
class Output {
 public:
  explicit Output(FILE* file) : file_(file) {}
  // One fwrite per piece.
  void Write(const char* piece) {
    std::size_t length = std::strlen(piece);
    if (length > 0 && std::fwrite(piece, 1, length, file_) != length) failed_ = true;
  }
  bool Failed() const { return failed_; }

 private:
  FILE* file_;
  bool failed_ = false;
};

// Both ends are inclusive, hence the + 1 wherever a count is taken.
struct Range {
  std::int32_t firstIndex, lastIndex, firstFrame, lastFrame;
};

// The command line exports every point of the first frame.
Range CommandLineRange(Waveform& w) {
  std::int32_t n = w.RecordLength();
  Range r{0, n - 1, 0, 0};
  // An empty record would give a last index of -1. Raising it to 0 keeps the count at 1 or more.
  if (r.lastIndex < r.firstIndex) r.lastIndex = r.firstIndex;
  return r;
}

void FormatWaveformHeaderCell(char* buffer, std::int32_t lineIndex, Waveform& w, const char* sep,
                              const Range& r) {
  char number[kPiece];
  // Each case below ends three columns with a separator, even where they are blank. This keeps
  // time and value in the fourth and fifth columns on every line.
  const int exportedFrames = r.lastFrame - r.firstFrame + 1;
  switch (lineIndex) {
    case 0:
      std::snprintf(buffer, kPiece, "\"Record Length\"%s%d%s\"Points\"%s", sep, r.lastIndex - r.firstIndex + 1, sep,
                    sep);
      return;
    case 1:
      std::snprintf(buffer, kPiece, "\"Sample Interval\"%s%s%s%s%s", sep, G(number, w.SampleInterval(), 12, 9), sep,
                    w.HorizontalUnits(), sep);
      return;
    case 2:
      std::snprintf(buffer, kPiece, "\"Trigger Point\"%s%d%s\"%s\"%s", sep, w.TriggerPoint() - r.firstIndex, sep,
                    "Samples", sep);
      return;
    case 3:
      std::snprintf(buffer, kPiece, "\"Trigger Time\"%s%s%s%s%s", sep, G(number, w.TriggerTime(), 12, 9), sep,
                    w.HorizontalUnits(), sep);
      return;
    case 4:
      std::snprintf(buffer, kPiece, "\"%s\"%s%s%s", w.Label(), sep, sep, sep);
      return;
    case 5:
      std::snprintf(buffer, kPiece, "\"Horizontial Offset\"%s%s%s%s%s", sep, G(number, w.HorizontalOffset(), 12, 9),
                    sep, w.HorizontalUnits(), sep);
      return;
    case 6:
      // CommandLineRange selects a single frame, so on that path this line falls through to the
      // blank cells.
      if (exportedFrames >= 2) {
        std::snprintf(buffer, kPiece, "\"Segmark Count\"%s%d%s\"Frames\"%s", sep, exportedFrames, sep, sep);
        return;
      }
      break;
    default:
      break;
  }
  std::snprintf(buffer, kPiece, "%s%s%s", sep, sep, sep);
}

bool WriteSpreadsheetWaveform(Output& out, Waveform& w, const char* sep) {
  const Range r = CommandLineRange(w);
  const std::int32_t count = r.lastIndex - r.firstIndex + 1;
  std::vector<double> times(static_cast<std::size_t>(count));
  std::vector<double> values(static_cast<std::size_t>(count));
  // Every frame has the same times, so they are computed once, before the frame loop.
  for (std::int32_t i = r.firstIndex; i <= r.lastIndex; ++i) times[i - r.firstIndex] = w.SampleTime(i);
  char buffer[kPiece];
  char t[kPiece];
  char v[kPiece];
  std::int32_t lineIndex = 0;
  for (std::int32_t frame = r.firstFrame; frame <= r.lastFrame; ++frame) {
    w.ReadFrameSamples(values.data(), frame, r.firstIndex, count);
    for (std::int32_t j = 0; j < count; ++j) {
      std::memset(buffer, 0, sizeof buffer);
      FormatWaveformHeaderCell(buffer, lineIndex, w, sep, r);
      out.Write(buffer);
      // NaN is tested first because G would print it as a number text. Time and value need
      // separate buffers: both pointers are still in use when the line is put together.
      const char* time = std::isnan(times[j]) ? "#N/A" : G(t, times[j], 12, 9);
      const char* value = std::isnan(values[j]) ? "#N/A" : G(v, values[j], 12, 7);
      std::snprintf(buffer, kPiece, "%s%s%s%s", time, sep, value, kLineEnd);
      out.Write(buffer);
      if (out.Failed()) return false;
      ++lineIndex;
    }
  }
  for (; lineIndex <= 6; ++lineIndex) {
    std::memset(buffer, 0, sizeof buffer);
    FormatWaveformHeaderCell(buffer, lineIndex, w, sep, r);
    out.Write(buffer);
    out.Write(kLineEnd);
  }
  return !out.Failed();
}

// Writes one value per line with no header, times or separator, which is why it takes none.
bool WriteMathWaveform(Output& out, Waveform& w) {
  const Range r = CommandLineRange(w);
  const std::int32_t count = r.lastIndex - r.firstIndex + 1;
  std::vector<double> values(static_cast<std::size_t>(count));
  char buffer[kPiece];
  char v[kPiece];
  for (std::int32_t frame = r.firstFrame; frame <= r.lastFrame; ++frame) {
    w.ReadFrameSamples(values.data(), frame, r.firstIndex, count);
    for (std::int32_t j = 0; j < count; ++j) {
      if (std::isnan(values[j])) {
        std::snprintf(buffer, kPiece, "#N/A%s", kLineEnd);
      } else {
        std::snprintf(buffer, kPiece, "%s%s", G(v, values[j], 12, 7), kLineEnd);
      }
      out.Write(buffer);
      if (out.Failed()) return false;
    }
  }
  return true;
}

// Orientation 1: one line per database row, row 0 first.
void FormatDatabaseHeaderCell(char* buffer, std::int32_t lineIndex, Waveform& w, const char* sep,
                              std::int32_t columns, std::int32_t rows) {
  char number[kPiece];
  // Database header cells fill two columns, not three, so the blank default has two separators.
  switch (lineIndex) {
    case 0: std::snprintf(buffer, kPiece, "Total Rows%s%d%s", sep, rows, sep); return;
    // The top row is row 0 because the rows are written from 0 upwards. %f prints no exponent, so
    // this value does not need G.
    case 1: std::snprintf(buffer, kPiece, "Top Row %s%f%s", sep, w.VerticalValue(0), sep); return;
    case 2:
      std::snprintf(buffer, kPiece, "Row Increment%s%s%s", sep, G(number, w.VerticalInterval(), 0, 6), sep);
      return;
    case 3: std::snprintf(buffer, kPiece, "Total Columns%s%d%s", sep, columns, sep); return;
    case 4: std::snprintf(buffer, kPiece, "Left Column %s%f%s", sep, w.SampleTime(0), sep); return;
    case 5:
      std::snprintf(buffer, kPiece, "Column Increment%s%s%s", sep, G(number, w.SampleInterval(), 0, 6), sep);
      return;
    case 6: std::snprintf(buffer, kPiece, "Trigger Point%s%d%s", sep, w.TriggerPoint(), sep); return;
    case 7:
      std::snprintf(buffer, kPiece, "Trigger Time%s%s%s", sep, G(number, w.TriggerTime(), 12, 9), sep);
      return;
    case 8:
      std::snprintf(buffer, kPiece, "Sample Interval%s%s%s", sep, G(number, w.SampleInterval(), 12, 9), sep);
      return;
    default: std::snprintf(buffer, kPiece, "%s%s", sep, sep); return;
  }
}

// Writes one whole line of counts. The last count is followed by the line end in place of a
// separator; with no columns nothing is written, not even the line end.
void WriteCells(Output& out, Waveform& w, std::int32_t row, std::int32_t columns, const char* sep) {
  char buffer[kPiece];
  for (std::int32_t c = 0; c < columns; ++c) {
    std::snprintf(buffer, kPiece, "%lld%s", static_cast<long long>(w.CellCount(c, row)),
                  c + 1 == columns ? kLineEnd : sep);
    out.Write(buffer);
  }
}

bool WriteSpreadsheetDatabase(Output& out, Waveform& w, const char* sep) {
  const std::int32_t columns = w.RecordLength();
  const std::int32_t rows = w.VerticalSize();
  char buffer[kPiece];
  std::int32_t lineIndex = 0;
  // Each row's counts follow a header cell on the same line; from the tenth row on that cell is
  // blank.
  for (std::int32_t row = 0; row < rows; ++row, ++lineIndex) {
    std::memset(buffer, 0, sizeof buffer);
    FormatDatabaseHeaderCell(buffer, lineIndex, w, sep, columns, rows);
    out.Write(buffer);
    WriteCells(out, w, row, columns, sep);
    if (out.Failed()) return false;
  }
  // With fewer than nine rows, the header lines left over are written without counts.
  for (; lineIndex <= 8; ++lineIndex) {
    std::memset(buffer, 0, sizeof buffer);
    FormatDatabaseHeaderCell(buffer, lineIndex, w, sep, columns, rows);
    out.Write(buffer);
    out.Write(kLineEnd);
  }
  return !out.Failed();
}

// Counts alone, row 0 first, separated by tabs in both math formats.
bool WriteMathDatabase(Output& out, Waveform& w) {
  const std::int32_t columns = w.RecordLength();
  const std::int32_t rows = w.VerticalSize();
  for (std::int32_t row = 0; row < rows; ++row) {
    WriteCells(out, w, row, columns, "\t");
    if (out.Failed()) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 means a wrong command line, 1 a file that could not be read or written.
  if (argc != 4) {
    std::fprintf(stderr, "usage: baseline_converter IN.wfm /CSV|/TXT|/MCAD|/MLAB OUT\n");
    return 2;
  }
  const char* format = argv[2];
  const bool spreadsheet = std::strcmp(format, "/CSV") == 0 || std::strcmp(format, "/TXT") == 0;
  const bool math = std::strcmp(format, "/MCAD") == 0 || std::strcmp(format, "/MLAB") == 0;
  if (!spreadsheet && !math) {
    std::fprintf(stderr, "baseline_converter: unknown format %s\n", format);
    return 2;
  }
  const char* sep = std::strcmp(format, "/CSV") == 0 ? "," : "\t";

  FILE* input = std::fopen(argv[1], "rb");
  if (input == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  Header header;
  if (!ReadHeader(input, header)) {
    std::fprintf(stderr, "baseline_converter: %s is not a waveform file\n", argv[1]);
    std::fclose(input);
    return 1;
  }
  Waveform waveform(input, header);
  // Tested before the output is opened, so that a refused input does not empty a file that already
  // exists under the output name.
  if (!waveform.IsDatabase() && !waveform.IsVector()) {
    std::fprintf(stderr, "baseline_converter: %s holds neither a waveform nor a database\n", argv[1]);
    std::fclose(input);
    return 1;
  }

  FILE* output = std::fopen(argv[3], "wb");
  if (output == nullptr) {
    std::perror(argv[3]);
    std::fclose(input);
    return 1;
  }
  Output out(output);
  bool ok;
  if (waveform.IsDatabase()) {
    ok = spreadsheet ? WriteSpreadsheetDatabase(out, waveform, sep) : WriteMathDatabase(out, waveform);
  } else {
    ok = spreadsheet ? WriteSpreadsheetWaveform(out, waveform, sep) : WriteMathWaveform(out, waveform);
  }
  std::fclose(input);
  // The last buffered bytes reach the file only on closing, so a full disk may first show here.
  if (std::fclose(output) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "baseline_converter: cannot write %s\n", argv[3]);
    // A partly written output is removed, so it cannot be taken for a finished one.
    std::remove(argv[3]);
    return 1;
  }
  return 0;
}
