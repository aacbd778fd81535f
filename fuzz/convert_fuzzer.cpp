// Whole conversions of arbitrary bytes: header reading, the input check, the dispatcher and every
// writer, with the output counted and capped instead of kept, and measured against what the input
// can justify: a few bytes that claim billions of frames or cells must not make endless output.
//
// Input layout:
//   byte 0, bits 0-1  with bits 4-7 above them, a row of the format table in the order of the codes,
//                     modulo its rows (bits 0-1 alone: CSV, TXT, MCAD, MLAB)
//   byte 0, bit 2     seven bytes follow: six of the request (orientation, header flags, first and
//                     last point, first and last frame) and one of the export tuning (threads, block
//                     size, value-text cache); the flags' top bit ends a first frame with the file,
//                     as the converter form does; without them the request is the one the run makes
//   byte 0, bit 3     also convert through the buffered file over a real descriptor, which must
//                     give exactly the same result and text as the in-memory file
//   then              the .wfm file
//
// Every run also reads the input's first bytes as doubles and checks that "%g" made by the fast
// scaled-integer path is exactly the text std::to_chars gives.
//
// Besides the sanitizers, every run checks the dispatcher's contract: a failed conversion discards
// its output, a successful one does not, and a write that raised never ends in success. A tuning
// other than the default must give the result and text of the default tuning.
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/options.h"
#include "export/conversion_request.h"
#include "export/export_dispatcher.h"
#include "export/export_format.h"
#include "export/export_range.h"
#include "export/export_tuning.h"
#include "library/input_check.h"
#include "library/request_mapping.h"
#include "platform/file.h"
#include "platform/number_format.h"
#include "platform/stdio_file.h"
#include "wfm/quen_wfm.h"

using namespace morvane::detail;
using namespace morvane::cli;

namespace {

// An output stops just past the text its input can justify, and a capped output is then a finding;
// but never before several times the largest seed's output. Where the input justifies more than
// the largest cap (a first frame of billions of points, which the layout keeps whole), nothing can
// be found and the output stops at the smallest cap instead of taking seconds per input.
constexpr std::uint64_t kOutputCap = 64 * 1024;
constexpr std::uint64_t kLargestCap = 512 * 1024;

constexpr std::uint8_t kRequestBytesFollow = 0x04;
constexpr std::uint8_t kCompareBufferedInput = 0x08;
constexpr std::size_t kRequestBytes = 7;

// Reported through the sanitizer's channel: libFuzzer runs with the program's stderr closed.
[[noreturn]] void Fail(const char* what) {
  __sanitizer_report_error_summary(("convert_fuzzer: " + std::string(what)).c_str());
  std::abort();
}

// The input file from memory. Positions follow lseek: any non-negative position is allowed, reads
// beyond the end deliver nothing, and a negative or unrepresentable position raises.
class MemoryInput : public CFile {
 public:
  MemoryInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t Read(void* buffer, std::size_t count) override {
    if (position_ >= static_cast<std::int64_t>(size_)) return 0;
    std::size_t available = size_ - static_cast<std::size_t>(position_);
    std::size_t take = count < available ? count : available;
    if (take > 0) std::memcpy(buffer, data_ + position_, take);
    position_ += static_cast<std::int64_t>(take);
    return take;
  }

  std::int64_t Seek(std::int64_t offset, SeekPosition from) override {
    std::int64_t base = from == begin ? 0 : from == current ? position_ : static_cast<std::int64_t>(size_);
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target)) throw CFileException::FromErrno(EOVERFLOW, GetFilePath());
    if (target < 0) throw CFileException::FromErrno(EINVAL, GetFilePath());
    position_ = target;
    return target;
  }

  void Write(const void*, std::size_t) override { throw CFileException::FromErrno(EBADF, GetFilePath()); }
  std::int64_t LengthUpTo(std::int64_t limit) override {
    return std::min(limit, static_cast<std::int64_t>(size_));
  }
  void Close() override {}
  void Abort() override {}
  std::string GetFilePath() const override { return "input.wfm"; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::int64_t position_ = 0;
};

// The same bytes through the buffered file the run reads with, over a memory-backed descriptor.
class DescriptorInput : public CStdioFile {
 public:
  // Answers false when no descriptor could be made; the comparison is then skipped.
  bool Load(const std::uint8_t* data, std::size_t size) {
    int fd = ::memfd_create("input.wfm", MFD_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
      ssize_t put = ::write(fd, data + done, size - done);
      if (put <= 0) {
        ::close(fd);
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    ::lseek(fd, 0, SEEK_SET);
    Attach(fd, "input.wfm");
    return true;
  }
};

// An output that keeps only a count and a hash of what was written, and fails like a full disk
// beyond the cap. Once failed it stays failed, as the real buffered file does.
class CappedOutput : public CStdioFile {
 public:
  explicit CappedOutput(const char* name) : name_(name) {}
  void SetCap(std::uint64_t cap) { cap_ = cap; }

  void Write(const void* buffer, std::size_t count) override {
    if (failed_ || count > cap_ - written_) {
      failed_ = true;
      throw CFileException::FromErrno(EFBIG, name_);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < count; ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001B3u;
    written_ += count;
  }
  void Flush() override {}
  void Close() override {}
  void Abort() override {}
  void Discard() override { ++discards_; }
  std::string GetFilePath() const override { return name_; }

  bool Failed() const { return failed_; }
  int Discards() const { return discards_; }
  std::uint64_t Written() const { return written_; }
  std::uint64_t Hash() const { return hash_; }

 private:
  std::string name_;
  bool failed_ = false;
  int discards_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t cap_ = kOutputCap;
  std::uint64_t hash_ = 0xCBF29CE484222325u;
};

enum class HeaderTarget { none, separate, output };

struct RequestBytes {
  std::uint8_t orientation, flags, firstPoint, lastPoint, firstFrame, lastFrame, tuning;
};

// Threads 1 to 4, blocks from a single point (and the values below 1 that mean it) to the default,
// and the value-text cache on or off.
ExportTuning PickTuning(std::uint8_t b) {
  static constexpr std::int32_t kBlockPoints[] = {16 * 1024, 1, 3, 17, 256, 1000, 0, -5};
  ExportTuning tuning;
  tuning.threads = (b & 3) + 1;
  tuning.blockPoints = kBlockPoints[(b >> 2) & 7];
  tuning.reuseValueTexts = (b & 0x20) == 0;
  return tuning;
}

bool IsDefault(const ExportTuning& tuning) {
  const ExportTuning defaults;
  return tuning.threads == defaults.threads && tuning.blockPoints == defaults.blockPoints &&
         tuning.reuseValueTexts == defaults.reuseValueTexts;
}

// A point or frame number from one byte: small numbers around 1, numbers around the end of the
// record (`last`) and around its middle, larger steps, and the ends of the int32 range.
std::int32_t PickNumber(std::uint8_t b, std::int64_t last) {
  std::int64_t value;
  if (b < 0x40) {
    value = b - 8;
  } else if (b < 0x80) {
    value = last + (b - 0x60);
  } else if (b < 0xA0) {
    value = last / 2 + (b - 0x90);
  } else if (b < 0xF0) {
    value = static_cast<std::int64_t>(b - 0xA0) << 14;
  } else if (b < 0xF8) {
    value = std::numeric_limits<std::int32_t>::max() - (b - 0xF0);
  } else {
    value = std::numeric_limits<std::int32_t>::min() + (b - 0xF8);
  }
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// The most text that a conversion of `inputBytes` bytes may make: every frame after the first and
// every database cell begins at a byte of its own, so each byte of the file justifies one line or
// cell; the first frame keeps its every point as the record gives it, each written missing where the
// file lacks it; the header cells and values are a few lines; and a grid without cells in one
// direction is one line without counts per entry of the other, as its layout has it.
std::uint64_t JustifiedBytes(QuenWfm& waveform, const RunRequest& run, std::size_t inputBytes) {
  constexpr std::uint64_t kHeaderLineBytes = 512, kLineBytes = 64, kCellBytes = 24, kEmptyLineBytes = 8;
  constexpr std::uint64_t kPictureBytes = 256 * 1024, kPictureFrameBytes = 2 * 1024;
  const ExportSettings& s = run.settings;
  const auto file = static_cast<std::uint64_t>(inputBytes);
  // A picture is bounded by its pixels, and an SVG's paths by its columns for each frame drawn.
  const ExportFormat* format = FindFormatByCode(run.format);
  if (format != nullptr && format->picture) return kPictureBytes + file * kPictureFrameBytes;
  std::uint64_t bytes = 2 * 9 * kHeaderLineBytes;  // header cells, and header values in their own file
  if (waveform.IsWaveformDatabase()) {
    const ColumnRange columns = ClipDatabaseColumns(waveform, s.firstPoint, s.lastPoint, true);
    bytes += file * kCellBytes + file * kLineBytes;
    if (columns.ColumnCount() <= 0 || waveform.GetVerticalSize() <= 0) {
      const std::int64_t lines = std::max<std::int64_t>({0, std::int64_t{waveform.GetRecordLength()}, std::int64_t{waveform.GetVerticalSize()}});
      bytes += static_cast<std::uint64_t>(lines) * kEmptyLineBytes;
    }
    return bytes;
  }
  const WaveformRange record = ClipToRecord(waveform, s.firstPoint, s.lastPoint, s.firstFrame, s.lastFrame);
  return bytes + (static_cast<std::uint64_t>(record.PointCount()) + file) * kLineBytes;
}

struct Outcome {
  bool converted = false;  // the input passed the check
  std::int32_t result = 0;
  std::uint64_t outputBytes = 0, outputHash = 0, headerBytes = 0, headerHash = 0;
  bool operator==(const Outcome&) const = default;
};

// The request of a command line that names this format and an output, as the program parses it:
// the specified form for a format with a switch, else the converter form.
RunRequest PlainRunRequest(const ExportFormat& format) {
  std::vector<const char*> arguments{"morvane"};
  const std::string name(format.name), formatSwitch(format.formatSwitch);
  if (formatSwitch.empty()) {
    arguments.insert(arguments.end(), {"-t", name.c_str(), "-o", "output.txt"});
    // Pictures at the smallest size: the drawing is bounded by the pixels, the reading is not.
    if (FindFormatByName(name)->picture) arguments.insert(arguments.end(), {"--size", "64x64"});
    arguments.push_back("input.wfm");
    const ParsedCommandLine parsed = ParseOptions(static_cast<int>(arguments.size()), arguments.data());
    if (parsed.action != Action::converterForm) Fail("the command line of a converter run was refused");
    RunRequest run;
    run.format = parsed.format;
    run.settings = parsed.settings;
    return run;
  }
  arguments.insert(arguments.end(), {"input.wfm", formatSwitch.c_str(), "output.txt"});
  std::variant<RunRequest, int> parsed = ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
  if (!std::holds_alternative<RunRequest>(parsed)) Fail("the command line of a plain run was refused");
  return std::get<RunRequest>(parsed);
}

// Every row of the table can be chosen; the first four are the codes 1 to 4.
const ExportFormat& PickFormat(std::uint8_t control) {
  std::vector<const ExportFormat*> rows;
  for (const ExportFormat& format : ExportFormats()) rows.push_back(&format);
  std::sort(rows.begin(), rows.end(), [](const ExportFormat* a, const ExportFormat* b) { return a->code < b->code; });
  return *rows[((control & 3u) | (control >> 4u << 2u)) % rows.size()];
}

Outcome Convert(CFile& input, RunRequest run, const std::optional<RequestBytes>& bytes,
                const ExportTuning& tuning) {
  Outcome outcome;
  QuenWfm waveform(&input);
  if (DescribeUnconvertibleInput(waveform, run.inputName)) return outcome;
  outcome.converted = true;

  CappedOutput output("output.txt");
  CappedOutput separateHeader("header.txt");
  CStdioFile* headerFile = nullptr;

  if (bytes) {
    const std::int64_t points = waveform.GetRecordLength();
    const std::int64_t frames = waveform.GetFrameCount();
    ExportSettings& settings = run.settings;
    settings.orientation = bytes->orientation % 5 + 1;
    settings.includeHeader = bytes->flags & 1;
    settings.firstFrameEndsWithFile = (bytes->flags & 0x80) != 0;
    // The tuning's byte leaves its top bits to the plain tables and the point step.
    settings.table = (bytes->tuning & 0x40) != 0;
    settings.pointStep = (bytes->tuning & 0x80) != 0 ? 3 : 1;
    switch ((bytes->flags >> 1) % 3) {
      case 0: headerFile = nullptr; break;
      case 1: headerFile = &separateHeader; break;
      default: headerFile = &output; break;
    }
    settings.firstPoint = PickNumber(bytes->firstPoint, points);
    settings.lastPoint = PickNumber(bytes->lastPoint, points);
    settings.firstFrame = PickNumber(bytes->firstFrame, frames);
    settings.lastFrame = PickNumber(bytes->lastFrame, frames);
  }
  const ConversionRequest request = ConversionRequestFor(run, output, waveform, headerFile);
  const std::uint64_t justified =
      JustifiedBytes(waveform, run, input.LengthUpTo(std::numeric_limits<std::int64_t>::max()));
  const std::uint64_t cap = justified < kLargestCap ? std::max(justified + 1, kOutputCap) : kOutputCap;
  output.SetCap(cap);
  separateHeader.SetCap(cap);

  outcome.result = ConvertWaveform(request, tuning);

  // A capped output wanted more than its cap.
  const std::uint64_t wanted = std::max(output.Failed() ? cap + 1 : output.Written(),
                                        separateHeader.Failed() ? cap + 1 : separateHeader.Written());
  if (wanted > justified) Fail("the output exceeds what the input can justify");

  if (outcome.result != 0 && outcome.result != 1) Fail("ConvertWaveform answered neither 0 nor 1");
  if (outcome.result == 1 && output.Discards() != 1) Fail("a failed conversion did not discard its output once");
  if (outcome.result == 0 && output.Discards() != 0) Fail("a successful conversion discarded its output");
  if (outcome.result == 0 && (output.Failed() || separateHeader.Failed())) {
    Fail("a conversion whose write raised answered success");
  }
  if (separateHeader.Discards() != 0) Fail("the header file was discarded");

  outcome.outputBytes = output.Written();
  outcome.outputHash = output.Hash();
  outcome.headerBytes = separateHeader.Written();
  outcome.headerHash = separateHeader.Hash();
  return outcome;
}

// Each eight bytes from the start as a double, in every precision the scaled path covers.
void CheckGeneralFormatting(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMaxValues = 16;
  for (std::size_t at = 0; at + sizeof(double) <= size && at < kMaxValues * sizeof(double); at += sizeof(double)) {
    double value;
    std::memcpy(&value, data + at, sizeof value);
    for (int precision = 1; precision <= 9; ++precision) {
      char fast[64];
      char reference[64];
      const char* fastEnd = numfmt::FormatGeneral(fast, value, 12, precision);
      const char* referenceEnd = numfmt::FormatGeneralByToChars(reference, value, 12, precision);
      if (fastEnd - fast != referenceEnd - reference || std::memcmp(fast, reference, static_cast<std::size_t>(fastEnd - fast)) != 0) {
        Fail("the scaled %g differs from std::to_chars");
      }
    }
  }
}

// The first eight bytes as a sample interval and the next eight as the first point number: the
// times of a run of points, each made by NineDigitRun after the one before, as to_chars makes it.
void CheckTimeRunFormatting(const std::uint8_t* data, std::size_t size) {
  constexpr int kRunLength = 64;
  if (size < 2 * sizeof(double)) return;
  double interval;
  std::int64_t first;
  std::memcpy(&interval, data, sizeof interval);
  std::memcpy(&first, data + sizeof interval, sizeof first);
  first %= std::int64_t{1} << 53;  // point numbers stay exact in a double
  numfmt::NineDigitRun run;
  for (int j = 0; j < kRunLength; ++j) {
    const double time = interval * static_cast<double>(first + j);
    char fast[64];
    char reference[64];
    const char* fastEnd = run.Write(fast, time, 12);
    const char* referenceEnd = numfmt::FormatGeneralByToChars(reference, time, 12, 9);
    if (fastEnd - fast != referenceEnd - reference || std::memcmp(fast, reference, static_cast<std::size_t>(fastEnd - fast)) != 0) {
      Fail("the time run's %12.9g differs from std::to_chars");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckGeneralFormatting(data, size);
  CheckTimeRunFormatting(data, size);
  if (size < 1) return 0;
  const std::uint8_t control = data[0];
  const RunRequest run = PlainRunRequest(PickFormat(control));
  ++data;
  --size;

  std::optional<RequestBytes> request;
  if (control & kRequestBytesFollow) {
    if (size < kRequestBytes) return 0;
    request = RequestBytes{data[0], data[1], data[2], data[3], data[4], data[5], data[6]};
    data += kRequestBytes;
    size -= kRequestBytes;
  }

  const ExportTuning tuning = request ? PickTuning(request->tuning) : ExportTuning{};

  MemoryInput memory(data, size);
  const Outcome fromMemory = Convert(memory, run, request, tuning);

  if (!IsDefault(tuning)) {
    // Writes come in other pieces, so a capped output may fail after a different number of bytes;
    // whether it fails, and a complete text, may not differ.
    MemoryInput again(data, size);
    const Outcome reference = Convert(again, run, request, ExportTuning{});
    if (reference.result != fromMemory.result) Fail("the tuning changed the result of the conversion");
    if (reference.result == 0 && !(reference == fromMemory)) Fail("the tuning changed the converted text");
  }

  if (control & kCompareBufferedInput) {
    DescriptorInput buffered;
    if (buffered.Load(data, size)) {
      const Outcome fromDescriptor = Convert(buffered, run, request, tuning);
      if (!(fromDescriptor == fromMemory)) Fail("the buffered file and the in-memory file converted differently");
    }
  }
  return 0;
}
