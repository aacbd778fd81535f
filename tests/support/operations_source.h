// The source the writers read through, made of a waveform's 21 operations alone. A run is read
// with one ReadFrameSamples of the whole run, so its pieces are those of one read whatever their
// size; cells are numbered in row order and asked for one by one.
#pragma once

#include <cstdint>
#include <vector>

#include "wfm/quen_wfm_base.h"
#include "wfm/waveform_source.h"

using namespace morvane::detail;

namespace testwfm {

class OperationsSource : public WaveformSource {
 public:
  // A point's bytes hold its value and its time, both asked for on the reading thread.
  std::size_t BytesPerPoint() const override { return 2 * sizeof(double); }
  std::size_t ReadPiece(unsigned char* bytes, const RunPiece& piece) override;
  void DecodeValues(const unsigned char* bytes, std::size_t delivered, std::size_t count,
                    double* values) const override;
  void DecodeTimes(const unsigned char* bytes, std::int64_t firstPoint, std::int64_t pointStep, std::size_t count,
                   double* times) const override;
  int RawSampleBits() const override { return 0; }
  void DecodeRawSamples(const unsigned char*, std::size_t, std::size_t count, std::int32_t* raw) const override;
  double ScaledValueOf(std::int32_t raw) const override { return raw; }
  std::optional<std::int64_t> CellNumber(std::int32_t column, std::int32_t row) override;
  void ReadCellRun(std::int64_t first, std::int64_t count, std::int64_t* counts) override;

 private:
  std::vector<double> run_;  // the values of the run being read, 0 where the waveform gave none
};

// Any waveform, our own file's included, seen through its operations only; how far a file holds
// the export is asked of `extent` when one is given.
class ThroughOperations : public OperationsSource {
 public:
  explicit ThroughOperations(QuenWfmBase& waveform, WaveformSource* extent = nullptr)
      : waveform_(waveform), extent_(extent) {}
  QuenWfmBase& Waveform() override { return waveform_; }
  HeldFrames FramesInFile(std::int64_t firstFrame, std::int64_t frames, std::int64_t first,
                          std::int64_t count) override {
    return extent_ ? extent_->FramesInFile(firstFrame, frames, first, count) : HeldFrames{frames, count};
  }
  bool CellBeginsInFile(std::int32_t column, std::int32_t row) override {
    return extent_ ? extent_->CellBeginsInFile(column, row) : true;
  }

 private:
  QuenWfmBase& waveform_;
  WaveformSource* extent_;
};

}  // namespace testwfm
