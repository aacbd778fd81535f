// The waveform over an open input file. Construction reads the header; curve reads seek in the file
// every time, so they may come in any order. All curve positions are 64-bit.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/file.h"
#include "wfm/header_verdict.h"
#include "wfm/read_failures.h"
#include "wfm/quen_wfm_base.h"
#include "wfm/sample_encoding.h"
#include "wfm/waveform_source.h"
#include "wfm/wfm_file_header.h"

namespace morvane::detail {

class QuenWfm : public QuenWfmBase, public WaveformSource {
 public:
  // The file is open for binary reading at its start; it is not owned.
  explicit QuenWfm(CFile* file);

  double GetSampleInterval() override;
  double GetHorizontalOffset() override;
  double GetVerticalInterval() override;
  std::int32_t GetRecordLength() override;
  std::int32_t GetFrameCount() override;
  std::int32_t GetVerticalSize() override;
  double GetTriggerTime() override;
  std::int32_t GetTriggerPoint() override;
  bool IsWaveformDatabase() override;
  double GetSample(std::int32_t index) override;
  double ReadSamples(std::int32_t start, std::int32_t count, double* values) override;
  void ReadFrameSamples(double* values, std::int32_t frame, std::int32_t start, std::int32_t count) override;
  double GetVerticalValue(std::int32_t row) override;
  double GetSampleTime(std::int32_t index) override;
  std::int64_t GetCellCount(std::int32_t column, std::int32_t row) override;
  const char* GetVerticalUnits() override;
  const char* GetHorizontalUnits() override;
  const char* GetLabel() override;
  double GetVerticalUserOffset() override;
  double GetVerticalOffset() override;
  bool ReadHeader() override;

  // Whether the header describes data that can be converted, or which check refused it.
  HeaderVerdict Verdict() const { return verdict_; }
  bool IsDatabaseData() const;
  bool IsVectorData() const;
  // The vector encoding, or nullptr when the samples cannot be converted.
  const SampleEncoding* Encoding() const;

  // The source the writers read through.
  QuenWfmBase& Waveform() override { return *this; }
  std::size_t BytesPerPoint() const override;
  // The first point lies by bytesPerPoint, each following one at the encoding's width, as a single
  // read places them; nothing is read for data the sample readers do not convert.
  std::size_t ReadPiece(unsigned char* bytes, const RunPiece& piece) override;
  // When the file reads at positions: then no piece or cell run moves the file position.
  bool ReadsPiecesInParallel() const override { return file_ != nullptr && file_->ReadsAtPositions(); }
  void DecodeValues(const unsigned char* bytes, std::size_t delivered, std::size_t count,
                    double* values) const override;
  void DecodeTimes(const unsigned char* bytes, std::int64_t firstPoint, std::int64_t pointStep, std::size_t count,
                   double* times) const override;
  int RawSampleBits() const override;
  void DecodeRawSamples(const unsigned char* bytes, std::size_t delivered, std::size_t count,
                        std::int32_t* raw) const override;
  double ScaledValueOf(std::int32_t raw) const override;
  HeldFrames FramesInFile(std::int64_t firstFrame, std::int64_t frames, std::int64_t first,
                          std::int64_t count) override;
  bool CellBeginsInFile(std::int32_t column, std::int32_t row) override;
  FileFacts Facts() const override;
  // By the storage order; none for an order that has no cells.
  std::optional<std::int64_t> CellNumber(std::int32_t column, std::int32_t row) override;
  // One read for each piece of the run when cells lie bytesPerPoint apart; cell by cell, as
  // GetCellCount reads them, when bytesPerPoint is not positive.
  void ReadCellRun(std::int64_t first, std::int64_t count, std::int64_t* counts) override;

  // What the curve reads asked of the file, in samples or cells, and how many of those the file
  // did not hold: a truncated file is said, not only shown as missing values.
  struct CurveDelivery {
    std::int64_t asked = 0;
    std::int64_t missing = 0;  // those that read errors cost included
    ReadFailureLog::Summary failures;
  };
  CurveDelivery Delivery() const { return {asked_.load(), missing_.load(), failures_.Read()}; }

  const WfmFileHeader& Header() const { return header_; }
  bool SwapsBytes() const { return swapBytes_; }

 private:
  HeaderVerdict ReadAndCheckHeader();
  std::int64_t DataBase() const;
  std::int64_t PointPosition(std::int64_t frame, std::int64_t point) const;
  std::int64_t CellPosition(std::int64_t cell) const;
  std::int64_t RunPosition(std::int64_t frame, std::int64_t first, std::int64_t skip) const;
  // The trigger point as GetTriggerPoint answers it, from the header.
  std::int32_t TriggerPointOf() const;
  // The time of a point, as GetSampleTime answers it.
  double TimeOf(std::int64_t index, std::int64_t triggerPoint) const;
  // Reads `count` samples of a frame from point `first` into values; samples that the file does not
  // deliver become NaN.
  void ReadSampleRun(const SampleEncoding& encoding, std::int64_t frame, std::int64_t first, std::int64_t count,
                     bool markNulls, double* values);
  // What a read delivered before the end of the file or a failed read, and where and why it failed
  // (offset and reason only).
  struct Delivered {
    std::size_t bytes = 0;
    std::optional<ReadFailure> failure;
  };
  // Reads up to `count` bytes from `position`; by reads that leave the file position alone when the
  // file reads at positions, so that several threads may read at once.
  Delivered ReadAvailableFrom(unsigned char* bytes, std::size_t count, std::int64_t position);
  void CountDelivered(std::int64_t asked, std::int64_t delivered, std::optional<ReadFailure> failure);
  // The same for points first, first + 1, ... of a frame and for cells in the file's order.
  void CountPoints(std::int64_t frame, std::int64_t first, std::int64_t asked, std::int64_t delivered,
                   std::optional<ReadFailure> failure);
  void CountCells(std::int64_t first, std::int64_t asked, std::int64_t held, std::optional<ReadFailure> failure);
  // The count of one cell, 0 when the file does not wholly hold it.
  std::int64_t ReadCell(std::int64_t cell);
  // Cells read at a time by ReadCellRun: each piece's failure is noted on its own.
  static constexpr std::int64_t kCellRunPiece = 16 * 1024;
  // A piece of a run of cells that lie 8 bytes apart, read into `counts` itself.
  void ReadPackedCells(std::int64_t first, std::int64_t count, std::int64_t* counts);

  CFile* file_ = nullptr;
  bool swapBytes_ = false;
  HeaderVerdict verdict_ = HeaderVerdict::unreadable;
  WfmFileHeader header_{};
  // Counted by every reading thread.
  std::atomic<std::int64_t> asked_{0};
  std::atomic<std::int64_t> missing_{0};
  ReadFailureLog failures_;
};

}  // namespace morvane::detail
