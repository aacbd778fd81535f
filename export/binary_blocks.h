// The binary encoders of the block engines: every value in a fixed size, little-endian whatever
// the machine, in the order the engines hand the blocks over (point after point, frame after
// frame; cell after cell, line after line).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "export/database_blocks.h"
#include "export/line_block.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

namespace binary_blocks {

// Stores `count` 8-byte values little-endian at the end of `out`.
template <typename Value>
void AppendLittleEndian(TextLine& out, const Value* values, std::size_t count) {
  static_assert(sizeof(Value) == 8);
  out.ReserveMore(count * sizeof(Value));
  char* at = out.End();
  std::memcpy(at, values, count * sizeof(Value));
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < count; ++i) {
      char* value = at + i * sizeof(Value);
      for (std::size_t b = 0; b < sizeof(Value) / 2; ++b) std::swap(value[b], value[sizeof(Value) - 1 - b]);
    }
  }
  out.SetEnd(at + count * sizeof(Value));
}

}  // namespace binary_blocks

// Each point's scaled value (raw * scale + offset) as a float64, NaN where the file holds none: the
// very doubles the text layouts print from. Or, with `times`, each point's time.
class Float64Points {
 public:
  enum class Quantity { values, times };

  explicit Float64Points(const WaveformSource& source, Quantity quantity = Quantity::values)
      : source_(source), quantity_(quantity) {}

  void Encode(LineBlock& block, unsigned /*worker*/) const {
    const auto count = static_cast<std::size_t>(block.count);
    block.encoded.ReserveMore(count * sizeof(double));
    char* end = block.encoded.End();
    // Decoded straight into the output where the machine's doubles are the file's and the buffer
    // holds them aligned: the copy from a values array took some 8% of a 10 M-point run (perf).
    if (std::endian::native == std::endian::little && reinterpret_cast<std::uintptr_t>(end) % alignof(double) == 0) {
      Decode(block, count, reinterpret_cast<double*>(end));
      block.encoded.SetEnd(end + count * sizeof(double));
      return;
    }
    block.values.resize(count);
    Decode(block, count, block.values.data());
    binary_blocks::AppendLittleEndian(block.encoded, block.values.data(), count);
  }

 private:
  void Decode(const LineBlock& block, std::size_t count, double* to) const {
    if (quantity_ == Quantity::values) {
      source_.DecodeValues(block.bytes.data(), block.delivered, count, to);
    } else {
      source_.DecodeTimes(block.bytes.data(), block.firstPoint, block.pointStep, count, to);
    }
  }

  const WaveformSource& source_;
  const Quantity quantity_;
};

// Each count as an int64.
class Int64Counts {
 public:
  void Encode(CellBlock& block, const DatabaseBlocks& /*blocks*/) const {
    binary_blocks::AppendLittleEndian(block.encoded, block.counts.data(), block.counts.size());
  }
};

}  // namespace morvane::detail
