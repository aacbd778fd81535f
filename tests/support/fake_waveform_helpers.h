// Test doubles for the writers and the dispatcher: a waveform stated in plain values, and an output
// file that keeps in memory what was written and can fail at a chosen write.
#pragma once

#include <limits>

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/file_exception.h"
#include "tests/support/operations_source.h"
#include "wfm/quen_wfm_base.h"

using namespace morvane::detail;

namespace testwfm {

// A waveform held in plain values, read by the writers through its operations. The derived quantities (trigger point, sample time, vertical
// value) follow the waveform model's formulas unless a test pins them.
class FakeWaveform : public QuenWfmBase, public OperationsSource {
 public:
  QuenWfmBase& Waveform() override { return *this; }

  double sampleInterval = 1.0;
  double horizontalOffset = 0.0;
  double verticalInterval = 1.0;
  double verticalOffset = 0.0;
  double verticalUserOffset = 0.0;
  std::int32_t recordLength = 0;
  std::int32_t frameCount = 1;
  std::int32_t verticalSize = 0;
  double triggerTime = 0.0;
  // Unset: -(horizontalOffset / sampleInterval), truncated toward zero; 0 for a zero interval.
  std::optional<std::int32_t> triggerPoint;
  bool database = false;
  std::string label;
  std::string horizontalUnits;
  std::string verticalUnits;
  // frames[frame][point]. Points beyond what is stated here are not delivered (left untouched), so
  // the record length may differ from the data a test supplies.
  std::vector<std::vector<double>> frames;
  // cells[row][column]; a cell that is not stated counts 0.
  std::vector<std::vector<std::int64_t>> cells;
  // Replaces GetSampleTime for single indices, e.g. to give a NaN time.
  std::map<std::int32_t, double> sampleTimeOverrides;
  // GetCellCount of this (column, row) raises, as a refused seek of the real reader does.
  std::optional<std::pair<std::int32_t, std::int32_t>> failingCell;
  CFileException cellFailure = CFileException::FromErrno(EIO);

  // How often the dispatcher-facing and writer-facing entry points were asked.
  int isDatabaseQueries = 0;
  int recordLengthQueries = 0;
  int cellReadsAfterFailure = 0;

  // A vector waveform whose record length and frame count are those of `frameValues`.
  void SetFrames(std::vector<std::vector<double>> frameValues);
  // A waveform database whose geometry is that of `rows` (rows[row][column]).
  void SetCells(std::vector<std::vector<std::int64_t>> rows);

  double GetSampleInterval() override { return sampleInterval; }
  double GetHorizontalOffset() override { return horizontalOffset; }
  double GetVerticalInterval() override { return verticalInterval; }
  std::int32_t GetRecordLength() override;
  std::int32_t GetFrameCount() override { return frameCount; }
  std::int32_t GetVerticalSize() override { return verticalSize; }
  double GetTriggerTime() override { return triggerTime; }
  std::int32_t GetTriggerPoint() override;
  bool IsWaveformDatabase() override;
  double GetSample(std::int32_t index) override;
  double ReadSamples(std::int32_t start, std::int32_t count, double* values) override;
  void ReadFrameSamples(double* values, std::int32_t frame, std::int32_t start, std::int32_t count) override;
  double GetVerticalValue(std::int32_t row) override;
  double GetSampleTime(std::int32_t index) override;
  std::int64_t GetCellCount(std::int32_t column, std::int32_t row) override;
  const char* GetVerticalUnits() override { return verticalUnits.c_str(); }
  const char* GetHorizontalUnits() override { return horizontalUnits.c_str(); }
  const char* GetLabel() override { return label.c_str(); }
  double GetVerticalUserOffset() override { return verticalUserOffset; }
  double GetVerticalOffset() override { return verticalOffset; }
  bool ReadHeader() override { return true; }

 private:
  bool cellFailed_ = false;
};

// One Write as the files saw it, in the order of all files that share the journal.
struct WriteRecord {
  std::string file;
  std::string bytes;
  bool failed = false;
  bool operator==(const WriteRecord&) const = default;
};
using WriteJournal = std::vector<WriteRecord>;
void PrintTo(const WriteRecord& record, std::ostream* os);

// An output file in memory. Every Write is kept; from the chosen write on, every Write raises (as a
// full disk keeps failing) and stores nothing.
class MemoryFile : public CFile {
 public:
  explicit MemoryFile(std::string name = "output", WriteJournal* journal = nullptr)
      : name_(std::move(name)), journal_(journal) {}

  // Write number `n` (counted from 1) and every later one raise `error`.
  void FailFromWrite(int n, CFileException error = CFileException::FromErrno(ENOSPC));

  void Write(const void* buffer, std::size_t count) override;
  std::string GetFilePath() const override { return name_; }

  const std::string& Text() const { return text_; }
  // Every call of Write, the failing ones included.
  int WriteCount() const { return writeCount_; }

 private:
  std::string name_;
  WriteJournal* journal_;
  std::string text_;
  int writeCount_ = 0;
  int failFrom_ = 0;
  CFileException error_;
};

// The line a writer prints for a file error with this errno.
std::string FatalErrorLine(int osError);

// Five points 1 ms apart, one of them not a number, the trigger at the third: the times run from
// -2 ms to +2 ms.
inline FakeWaveform FivePointWaveform() {
  FakeWaveform w;
  w.SetFrames({{0.0125, -0.5, 1.25, std::numeric_limits<double>::quiet_NaN(), 3.14159265}});
  w.sampleInterval = 0.001;
  w.horizontalOffset = -0.002;
  w.triggerTime = 0.00025;
  w.label = "CH1";
  w.horizontalUnits = "s";
  return w;
}

// 3 rows by 4 columns, 10 us and 0.25 V apart, the trigger at column 2, row 0 at -0.25.
inline FakeWaveform ThreeByFourDatabase() {
  FakeWaveform w;
  w.SetCells({{0, 0, 1, 0}, {5, 12, 7, 3}, {0, 2, 0, 0}});
  w.sampleInterval = 0.00001;
  w.horizontalOffset = -0.00002;
  w.triggerPoint = 2;
  w.triggerTime = 0.0000025;
  w.verticalInterval = 0.25;
  w.verticalOffset = -0.25;
  return w;
}

}  // namespace testwfm
