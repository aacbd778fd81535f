// The value cell that ends every waveform line, "%12.7g" (or the shortest exact text) or the
// not-a-number text and the line end, by the fastest exact way available: a table of texts for 8-
// and 16-bit samples, else formatting, with reuse of recent texts when the first block shows that
// the values repeat.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_range.h"
#include "export/export_tuning.h"
#include "export/line_block.h"
#include "export/number_spelling.h"
#include "export/sample_text_table.h"
#include "export/short_text.h"
#include "export/text_line.h"
#include "export/value_text_cache.h"

namespace morvane::detail {

class ValueColumn {
 public:
  ValueColumn(const WaveformSource& source, const WaveformRange& range, const ExportTuning& tuning,
              std::string_view lineEnd, const NumberSpelling& spelling = {})
      : lineEnd_(lineEnd), spelling_(spelling), caches_(std::max(1u, tuning.threads)) {
    if (tuning.reuseValueTexts && SampleTextTable::Holds(spelling.notANumber.size() + lineEnd.size()) &&
        SampleTextTablePays(source, range.PointCount() * range.ExportedFrames())) {
      table_.emplace(source, kWidth, kPrecision, lineEnd_.View(), spelling_);
    }
    // The cache remembers texts of one fixed-digit form. Setting up its 2 MB takes longer than it
    // can save on a run shorter than the smallest block; in a one-point file it was half the
    // instructions of the conversion.
    const bool shortRun = range.PointCount() * range.ExportedFrames() < kShortestCachedRun;
    if (!tuning.reuseValueTexts || table_ || spelling.exact || shortRun) cacheUse_ = CacheUse::no;
  }

  // The fewest lines a run must have to try the cache.
  static constexpr std::int64_t kShortestCachedRun = 16 * 1024;

  // Whether the blocks are to carry raw samples rather than scaled values.
  bool UsesRawSamples() const { return table_.has_value(); }

  // Called by each formatting thread before it writes a block's values: the table of texts is made
  // by the threads that use it, for the first block only as far as its own samples need.
  void Prepare(const LineBlock& block) {
    if (!table_) return;
    if (block.firstLine == 0) {
      table_->PrepareFor(block.raw.data(), block.count);
    } else {
      table_->Prepare();
    }
  }

  // Room that one value and its line end may take, and the fixed-size copies past the end.
  std::size_t MaxCellBytes() const {
    return std::max<std::size_t>(SampleTextTable::kMaxEntry,
                                 spelling_.MaxSampleBytes(kWidth) + std::max(lineEnd_.size(), ShortText::kStoreBytes));
  }

  // Writes every line of the block at `out` and answers the end: lineStart(out, j) writes what
  // comes before the value on line j and answers its end; the value and the line end follow.
  template <typename LineStart>
  char* WriteLines(char* out, const LineBlock& block, unsigned worker, LineStart&& lineStart) {
    if (table_) {
      const SampleTextTable& table = *table_;
      const std::int32_t* raw = block.raw.data();
      for (std::int32_t j = 0; j < block.count; ++j) out = table.CopyText(lineStart(out, j), raw[j]);
      return out;
    }
    if (spelling_.exact || UsesCache(block.firstLine == 0)) {
      for (std::int32_t j = 0; j < block.count; ++j) out = Write(lineStart(out, j), block, j, worker);
      return out;
    }
    // A run that does not cache formats every value: the tests for the cache and the spelling,
    // which gave the same answer for every line, are made once per block.
    const double* values = block.values.data();
    for (std::int32_t j = 0; j < block.count; ++j) out = lineEnd_.CopyTo(Format(lineStart(out, j), values[j]));
    return out;
  }

  // Whether the run formats through the cache, as its first block decided.
  bool CachesValueTexts() const { return cacheUse_.load(std::memory_order_relaxed) == CacheUse::yes; }

  // Every line of the block, when the values are all there is on a line.
  void AppendAll(TextLine& text, const LineBlock& block, unsigned worker) {
    text.ReserveMore(static_cast<std::size_t>(block.count) * MaxCellBytes());
    char* out = text.End();
    text.SetEnd(WriteLines(out, block, worker, [](char* at, std::int32_t) { return at; }));
  }

 private:
  // The fixed-digit text of a value, or the not-a-number text.
  char* Format(char* out, double value) const {
    if (std::isnan(value)) return spelling_.Sample(out, value, kWidth, kPrecision);
    return numfmt::FormatGeneral<kPrecision, kWidth>(out, value);
  }

  // The value of line j of the block and the line end; the lines of a block come in order.
  char* Write(char* out, const LineBlock& block, std::int32_t j, unsigned worker) {
    const double value = block.values[j];
    const bool firstBlock = block.firstLine == 0;
    if (std::isnan(value) || spelling_.exact) {
      out = spelling_.Sample(out, value, kWidth, kPrecision);
    } else if (UsesCache(firstBlock)) {
      out = caches_[worker].FormatGeneral(out, value, kWidth, kPrecision);
    } else {
      out = numfmt::FormatGeneral<kPrecision, kWidth>(out, value);
    }
    if (firstBlock && j + 1 == block.count) DecideCacheUse(caches_[worker]);
    return lineEnd_.CopyTo(out);
  }

  static constexpr int kWidth = 12;
  static constexpr int kPrecision = 7;
  // The cache pays where at least seven eighths of the first block's values are repeats: a lookup
  // that misses, in a table too large for the nearest caches, costs about as much as a few hits save.
  static bool CachePays(const ValueTextCache& trial) {
    return trial.Hits() > 0 && 8 * trial.Hits() >= 7 * trial.Lookups();
  }

  // The first block formats through its worker's cache and decides for the run; the blocks formatted
  // before the decision format directly.
  enum class CacheUse : unsigned char { undecided, yes, no };
  bool UsesCache(bool firstBlock) const {
    const CacheUse use = cacheUse_.load(std::memory_order_relaxed);
    return use == CacheUse::yes || (use == CacheUse::undecided && firstBlock);
  }
  void DecideCacheUse(ValueTextCache& trial) {
    if (cacheUse_.load(std::memory_order_relaxed) != CacheUse::undecided) return;
    const bool pays = CachePays(trial);
    if (!pays) trial.Release();
    cacheUse_.store(pays ? CacheUse::yes : CacheUse::no, std::memory_order_relaxed);
  }

  ShortText lineEnd_;
  NumberSpelling spelling_;
  std::optional<SampleTextTable> table_;
  std::vector<ValueTextCache> caches_;  // one per formatting thread, never shared
  std::atomic<CacheUse> cacheUse_{CacheUse::undecided};
};

}  // namespace morvane::detail
