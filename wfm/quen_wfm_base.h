// The waveform as the front end, the dispatcher and the writers see it. The operations keep a fixed
// order; indices count from 0. Text answers are NUL-terminated strings held inside the waveform.
#pragma once

#include <cstdint>

namespace morvane::detail {

class QuenWfmBase {
 public:
  virtual double GetSampleInterval() = 0;
  virtual double GetHorizontalOffset() = 0;
  virtual double GetVerticalInterval() = 0;
  virtual std::int32_t GetRecordLength() = 0;
  virtual std::int32_t GetFrameCount() = 0;
  virtual std::int32_t GetVerticalSize() = 0;
  virtual double GetTriggerTime() = 0;
  virtual std::int32_t GetTriggerPoint() = 0;
  virtual bool IsWaveformDatabase() = 0;
  virtual double GetSample(std::int32_t index) = 0;
  // Gives null values of the encoding unscaled; always answers 0.0.
  virtual double ReadSamples(std::int32_t start, std::int32_t count, double* values) = 0;
  virtual void ReadFrameSamples(double* values, std::int32_t frame, std::int32_t start, std::int32_t count) = 0;
  virtual double GetVerticalValue(std::int32_t row) = 0;
  virtual double GetSampleTime(std::int32_t index) = 0;
  virtual std::int64_t GetCellCount(std::int32_t column, std::int32_t row) = 0;
  virtual const char* GetVerticalUnits() = 0;
  virtual const char* GetHorizontalUnits() = 0;
  virtual const char* GetLabel() = 0;
  virtual double GetVerticalUserOffset() = 0;
  virtual double GetVerticalOffset() = 0;
  virtual bool ReadHeader() = 0;
  virtual ~QuenWfmBase() = default;
};

}  // namespace morvane::detail
