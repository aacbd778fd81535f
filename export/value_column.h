// The value cell that ends every waveform line, "%12.7g" or "#N/A" and the line end, by the
// fastest exact way available: a table of texts for 8- and 16-bit samples, else formatting with
// reuse of recent texts.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_tuning.h"
#include "export/sample_text_table.h"
#include "export/value_text_cache.h"
#include "export/waveform_blocks.h"

class ValueColumn {
 public:
  ValueColumn(QuenWfmBase& waveform, const ExportTuning& tuning, std::string_view lineEnd)
      : rawSource_(SmallIntegerSampleSource(waveform, tuning.cacheValueTexts)),
        caches_(MakeValueTextCaches(tuning.threads, tuning.cacheValueTexts && rawSource_ == nullptr)),
        lineEnd_(lineEnd) {
    if (rawSource_ != nullptr) table_.emplace(*rawSource_, kWidth, kPrecision, lineEnd_);
  }

  // Where WriteWaveformLines reads raw samples from, or nullptr for scaled values.
  QuenWfm* RawSource() const { return rawSource_; }

  // The value of line j of the block, and the line end.
  void Append(TextLine& text, const LineBlock& block, std::int32_t j, unsigned worker) {
    if (table_) {
      text.Text(table_->TextOf(block.raw[j]));
      return;
    }
    if (std::isnan(block.values[j])) {
      text.Text("#N/A");
    } else {
      caches_[worker].AppendGeneral(text, block.values[j], kWidth, kPrecision);
    }
    text.Text(lineEnd_);
  }

  // Every line of the block, when the values are all there is on a line.
  void AppendAll(TextLine& text, const LineBlock& block, unsigned worker) {
    if (table_) {
      table_->AppendAll(text, block.raw.data(), block.count);
      return;
    }
    for (std::int32_t j = 0; j < block.count; ++j) Append(text, block, j, worker);
  }

 private:
  static constexpr int kWidth = 12;
  static constexpr int kPrecision = 7;
  QuenWfm* rawSource_;
  std::optional<SampleTextTable> table_;
  std::vector<ValueTextCache> caches_;
  std::string lineEnd_;
};
