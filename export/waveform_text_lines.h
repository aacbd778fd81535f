// The text encoder of the waveform blocks: each block's samples decoded as its value column wants
// them (raw for a table of texts, else scaled values), its times when the lines carry them, and
// then its lines made by formatLines(block, worker), each ending with the column's value cell.
#pragma once

#include <cstddef>

#include "export/line_block.h"
#include "export/value_column.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

template <typename FormatLines>
class WaveformTextLines {
 public:
  WaveformTextLines(const WaveformSource& source, ValueColumn& values, bool withTimes, FormatLines& formatLines)
      : source_(source), values_(values), withTimes_(withTimes), formatLines_(formatLines) {}

  void Encode(LineBlock& block, unsigned worker) {
    const auto count = static_cast<std::size_t>(block.count);
    if (values_.UsesRawSamples()) {
      block.raw.resize(count);
      source_.DecodeRawSamples(block.bytes.data(), block.delivered, count, block.raw.data());
    } else {
      block.values.resize(count);
      source_.DecodeValues(block.bytes.data(), block.delivered, count, block.values.data());
    }
    if (withTimes_) {
      block.times.resize(count);
      source_.DecodeTimes(block.bytes.data(), block.firstPoint, block.pointStep, count, block.times.data());
    }
    // The column is made ready on the workers before their first block's text.
    values_.Prepare(block);
    formatLines_(block, worker);
  }

 private:
  const WaveformSource& source_;
  ValueColumn& values_;
  const bool withTimes_;
  FormatLines& formatLines_;
};

}  // namespace morvane::detail
