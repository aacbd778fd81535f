// The waveform over an open input file. Construction reads the header; curve reads seek in the file
// every time, so they may come in any order. All curve positions are 64-bit.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/file.h"
#include "wfm/header_verdict.h"
#include "wfm/quen_wfm_base.h"
#include "wfm/sample_encoding.h"
#include "wfm/wfm_file_header.h"

class QuenWfm : public QuenWfmBase {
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

  // The time of a point from the interval and the trigger point, as GetSampleTime computes it; a
  // pure function, so it may run on any thread.
  static double SampleTimeOf(double interval, std::int32_t triggerPoint, std::int32_t index) {
    // 64-bit difference: exact for every pair of int32 values.
    return interval * static_cast<double>(static_cast<std::int64_t>(index) - triggerPoint);
  }

  // Part of one read of a frame's points from `first`: the stored bytes of the `count` points from
  // the `skip`-th on, placed as that single read places them (the first point by bytesPerPoint,
  // each following one at the encoding's width), so that a writer reading a long run in blocks gets
  // exactly the bytes of one read. Answers how many whole samples the file delivered; nothing is
  // read for data the sample readers do not convert. `bytes` has room for count samples.
  std::size_t ReadFrameBytesOfRun(unsigned char* bytes, std::int32_t frame, std::int32_t first, std::int64_t skip,
                                  std::int32_t count);
  // Decoding of such bytes, on any thread: the scaled values as ReadFrameSamples gives them, or the
  // raw 8- and 16-bit samples; samples beyond `delivered` are NaN or kMissingRawSample.
  void DecodeValues(const unsigned char* bytes, std::size_t delivered, std::size_t count, double* values) const;
  void DecodeRawSamples(const unsigned char* bytes, std::size_t delivered, std::size_t count,
                        std::int32_t* raw) const;

  // The number of the cell that holds (column, row) in the file's storage order, or nothing for an
  // order that has no cells.
  std::optional<std::int64_t> CellNumber(std::int32_t column, std::int32_t row);
  // The counts of cells first, first + 1, ..., each as GetCellCount reads it (a cell the file does
  // not wholly hold counts 0), with one seek and read for each piece of the run. Needs a positive
  // bytesPerPoint.
  void ReadCellRun(std::int64_t first, std::int64_t count, std::int64_t* counts);

  // Samples of 8 and 16 bits take few distinct values, so a writer can format each once.
  static constexpr std::int32_t kMissingRawSample = -2147483647 - 1;
  bool HasSmallIntegerSamples() const;
  // The value ReadFrameSamples gives for a raw sample.
  double ScaledValueOf(std::int32_t raw) const;

  // What the curve reads asked of the file, in samples or cells, and how many of those the file
  // did not hold: a truncated file is said, not only shown as missing values.
  struct CurveDelivery {
    std::int64_t asked = 0;
    std::int64_t missing = 0;
  };
  const CurveDelivery& Delivery() const { return delivery_; }

  const WfmFileHeader& Header() const { return header_; }
  bool SwapsBytes() const { return swapBytes_; }

 private:
  HeaderVerdict ReadAndCheckHeader();
  std::int64_t DataBase() const;
  std::int64_t PointPosition(std::int64_t frame, std::int64_t point) const;
  std::int64_t CellPosition(std::int64_t cell) const;
  std::int64_t RunPosition(std::int64_t frame, std::int64_t first, std::int64_t skip) const;
  // Reads `count` samples from the current position into values; samples that the file does not
  // deliver become NaN.
  void ReadSampleRun(const SampleEncoding& encoding, std::int64_t count, bool markNulls, double* values);
  // Reads up to `count` bytes from the current position; answers how many the file delivered
  // before its end or a failed read.
  std::size_t ReadAvailable(unsigned char* bytes, std::size_t count);
  void CountDelivered(std::int64_t asked, std::int64_t delivered);

  CFile* file_ = nullptr;
  bool swapBytes_ = false;
  HeaderVerdict verdict_ = HeaderVerdict::unreadable;
  WfmFileHeader header_{};
  bool triggerPointValid_ = false;
  std::int32_t triggerPoint_ = 0;
  CurveDelivery delivery_;
};
