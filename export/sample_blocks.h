// Reads the exported points of one frame a block at a time, so that the waveform writers need a
// constant amount of memory whatever the record length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "export/export_range.h"
#include "export/waveform_writers.h"

class SampleBlocks {
 public:
  explicit SampleBlocks(const WaveformRange& range)
      : range_(range), values_(static_cast<std::size_t>(std::min<std::int64_t>(range.PointCount(), kSampleBlockPoints))) {}

  // Calls visit(firstPointIndex, count, values) for consecutive blocks of the frame. Values that
  // the waveform does not fill (data it cannot read) are 0.
  template <typename Visit>
  void ForEachBlock(QuenWfmBase& waveform, std::int64_t frame, Visit&& visit) {
    for (std::int64_t start = range_.firstIndex; start <= range_.lastIndex; start += kSampleBlockPoints) {
      auto count = static_cast<std::int32_t>(std::min<std::int64_t>(kSampleBlockPoints, range_.lastIndex - start + 1));
      std::fill_n(values_.begin(), count, 0.0);
      waveform.ReadFrameSamples(values_.data(), static_cast<std::int32_t>(frame), static_cast<std::int32_t>(start),
                                count);
      visit(start, count, values_.data());
    }
  }

 private:
  WaveformRange range_;
  std::vector<double> values_;
};
