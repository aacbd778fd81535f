/*
 * Answers the waveform queries from plain vectors and records file writes in memory. A setter
 * fills the frames or the cells and derives the geometry from them; GetSample and ReadSamples both
 * go through ReadFrameSamples, which skips points outside the stated data. Written bytes go to the
 * journal before a chosen failure is thrown, so a shared journal shows the failed attempts in
 * order too.
 */
#include "tests/support/fake_waveform_helpers.h"

#include <cstring>

#include <gtest/gtest.h>

using namespace morvane::detail;

namespace testwfm {

// The first frame alone sets the record length, even if later frames differ; no frames at all give
// 0 for both counts.
void FakeWaveform::SetFrames(std::vector<std::vector<double>> frameValues) {
  database = false;
  frames = std::move(frameValues);
  frameCount = static_cast<std::int32_t>(frames.size());
  recordLength = frames.empty() ? 0 : static_cast<std::int32_t>(frames.front().size());
}

// Three rows of four cells give a vertical size of 3 and a record length of 4, taken from the
// first row.
void FakeWaveform::SetCells(std::vector<std::vector<std::int64_t>> rows) {
  database = true;
  cells = std::move(rows);
  verticalSize = static_cast<std::int32_t>(cells.size());
  recordLength = cells.empty() ? 0 : static_cast<std::int32_t>(cells.front().size());
}

std::int32_t FakeWaveform::GetRecordLength() {
  ++recordLengthQueries;
  return recordLength;
}

std::int32_t FakeWaveform::GetTriggerPoint() {
  // A pinned value wins even over a zero interval.
  if (triggerPoint) return *triggerPoint;
  if (sampleInterval == 0.0) return 0;
  return static_cast<std::int32_t>(-(horizontalOffset / sampleInterval));
}

bool FakeWaveform::IsWaveformDatabase() {
  ++isDatabaseQueries;
  return database;
}

// A point that is not stated reads as 0.0, because ReadFrameSamples leaves the initial value
// alone.
double FakeWaveform::GetSample(std::int32_t index) {
  double value = 0.0;
  ReadFrameSamples(&value, 0, index, 1);
  return value;
}

double FakeWaveform::ReadSamples(std::int32_t start, std::int32_t count, double* values) {
  ReadFrameSamples(values, 0, start, count);
  return 0.0;
}

void FakeWaveform::ReadFrameSamples(double* values, std::int32_t frame, std::int32_t start, std::int32_t count) {
  if (frame < 0 || static_cast<std::size_t>(frame) >= frames.size()) return;
  const std::vector<double>& points = frames[static_cast<std::size_t>(frame)];
  for (std::int32_t i = 0; i < count; ++i) {
    // The sum is 64-bit so that a start near the int32 maximum cannot overflow. A start of -2 with
    // a count of 4 leaves values[0] and values[1] untouched and fills the other two from points 0
    // and 1.
    std::int64_t point = std::int64_t{start} + i;
    if (point >= 0 && static_cast<std::size_t>(point) < points.size()) values[i] = points[static_cast<std::size_t>(point)];
  }
}

double FakeWaveform::GetVerticalValue(std::int32_t row) {
  double d = row - GetVerticalUserOffset();
  double p = GetVerticalInterval() * d;
  return GetVerticalOffset() + p;
}

double FakeWaveform::GetSampleTime(std::int32_t index) {
  auto overridden = sampleTimeOverrides.find(index);
  if (overridden != sampleTimeOverrides.end()) return overridden->second;
  // With an interval of 0.001 and the trigger at point 2, index 0 gives -0.002.
  return GetSampleInterval() * static_cast<double>(std::int64_t{index} - GetTriggerPoint());
}

std::int64_t FakeWaveform::GetCellCount(std::int32_t column, std::int32_t row) {
  // Tested before the failing cell is, so the first failing read is not counted but a repeat of it
  // is.
  if (cellFailed_) ++cellReadsAfterFailure;
  if (failingCell && failingCell->first == column && failingCell->second == row) {
    cellFailed_ = true;
    throw cellFailure;
  }
  if (row < 0 || static_cast<std::size_t>(row) >= cells.size()) return 0;
  const std::vector<std::int64_t>& line = cells[static_cast<std::size_t>(row)];
  if (column < 0 || static_cast<std::size_t>(column) >= line.size()) return 0;
  return line[static_cast<std::size_t>(column)];
}

// Counting runs from the file's first Write, not from this call.
void MemoryFile::FailFromWrite(int n, CFileException error) {
  failFrom_ = n;
  error_ = std::move(error);
}

void MemoryFile::Write(const void* buffer, std::size_t count) {
  ++writeCount_;
  std::string bytes(static_cast<const char*>(buffer), count);
  // A failFrom_ of 0 means no failure; with 2, the first write is stored and the second and later
  // ones throw.
  const bool fail = failFrom_ > 0 && writeCount_ >= failFrom_;
  if (journal_ != nullptr) journal_->push_back({name_, bytes, fail});
  if (fail) throw error_;
  text_ += bytes;
}

void PrintTo(const WriteRecord& record, std::ostream* os) {
  *os << record.file << (record.failed ? " (failed) " : " ") << testing::PrintToString(record.bytes);
}

std::string FatalErrorLine(int osError) {
  return std::string("Morvane: Fatal Error - ") + std::strerror(osError) + "\n";
}

}  // namespace testwfm
