// The text of every value an 8- or 16-bit encoding can take, with the line end that follows it,
// formatted once per run. A writer then copies the text of each raw sample instead of formatting
// it: the bytes are those of formatting the scaled value, since the table is made from the very
// same doubles.
//
// The table is made in chunks of entries by the threads that are to use it, before their copies:
// the first block's thread makes only the chunks its own samples need, so that the first write comes
// early; the others take any chunk not made yet and wait for those that others are still making. A
// run on one thread makes it all there; a run on many shares the formatting and the first touch of
// the table's memory, which is left unfilled until then.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "export/number_spelling.h"
#include "platform/address_wait.h"
#include "platform/number_format.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

class SampleTextTable {
 public:
  // Every entry, the missing sample's included, fits a slot of this size, so a copy is of fixed size.
  static constexpr std::size_t kMaxEntry = 31;

  // Whether an entry of this many bytes fits a slot.
  static constexpr bool Holds(std::size_t bytes) { return bytes <= kMaxEntry; }

  // Each value as the spelling writes a sample, then the suffix. `source` and the spelling's texts
  // outlive the table.
  SampleTextTable(const WaveformSource& source, int width, int precision, std::string_view suffix,
                  const NumberSpelling& spelling = {})
      : source_(source), width_(width), precision_(precision), suffix_(suffix), spelling_(spelling),
        minRaw_(source.RawSampleBits() == 8 ? -128 : -32768),
        values_(source.RawSampleBits() == 8 ? 256 : 65536),
        chunks_(static_cast<std::uint32_t>((values_ + kChunkValues - 1) / kChunkValues)),
        narrow_(new NarrowSlot[static_cast<std::size_t>(values_) + 1]),
        wide_(new WideSlot[static_cast<std::size_t>(values_) + 1]),
        lengths_(new std::uint8_t[static_cast<std::size_t>(values_) + 1]) {
    Fill(static_cast<std::size_t>(values_), spelling_.notANumber);  // the missing sample, last
  }

  // Makes every entry that is not made yet, sharing the work with the threads that call this or
  // PrepareFor() at the same time, and returns once all are made. Cheap once they are. Raises
  // std::length_error, on every thread, when a text does not fit its slot.
  void Prepare() {
    if (made_.load(std::memory_order_acquire) != chunks_) {
      for (std::uint32_t chunk = next_.fetch_add(1, std::memory_order_relaxed); chunk < chunks_;
           chunk = next_.fetch_add(1, std::memory_order_relaxed)) {
        TryMakeChunk(chunk);
      }
      for (std::uint32_t seen = made_.load(std::memory_order_acquire); seen != chunks_;
           seen = made_.load(std::memory_order_acquire)) {
        address_wait::WaitWhile(made_, seen);
      }
    }
    RaiseIfTooLong();
  }

  // The same for the entries of the `count` raw samples at `raw` alone.
  void PrepareFor(const std::int32_t* raw, std::int32_t count) {
    std::int32_t low = minRaw_ + values_, high = minRaw_ - 1;
    for (std::int32_t i = 0; i < count; ++i) {
      if (raw[i] == WaveformSource::kMissingRawSample) continue;  // its entry is made with the table
      low = std::min(low, raw[i]);
      high = std::max(high, raw[i]);
    }
    if (low > high) return RaiseIfTooLong();
    const std::uint32_t first = ChunkOf(low), last = ChunkOf(high);
    for (std::uint32_t chunk = first; chunk <= last; ++chunk) TryMakeChunk(chunk);
    for (std::uint32_t chunk = first; chunk <= last; ++chunk) {
      for (std::uint32_t seen = states_[chunk].load(std::memory_order_acquire); seen != kMade;
           seen = states_[chunk].load(std::memory_order_acquire)) {
        address_wait::WaitWhile(states_[chunk], seen);
      }
    }
    RaiseIfTooLong();
  }

  // Writes the entry of a raw sample at `out`, which has room for kMaxEntry bytes, and answers its
  // end. Only after Prepare(), or PrepareFor() samples that include it.
  char* CopyText(char* out, std::int32_t raw) const {
    const std::size_t index = IndexOf(raw);
    const std::size_t length = lengths_[index];
    if (InWideSlot(length)) [[unlikely]] {
      std::memcpy(out, wide_[index].text, kMaxEntry);
    } else {
      std::memcpy(out, narrow_[index].text, kNarrowEntry);
    }
    return out + length;
  }

 private:
  // Small enough that the last thread to finish keeps the others waiting little, and that the first
  // block makes little more than it needs; large enough that the counter is seldom touched.
  static constexpr std::int32_t kChunkValues = 512;

  // A "%12.7g" value and a line end take at most 16 bytes: in slots of that size the table is half
  // as large as in slots that fit every entry, and stays in a core's own cache. Longer entries, as
  // the shortest exact texts may be, have wide slots, whose memory is touched only where one is.
  static constexpr std::size_t kNarrowEntry = 16;
  struct NarrowSlot {
    char text[kNarrowEntry];
  };
  struct WideSlot {
    char text[kMaxEntry];
  };
  static constexpr bool InWideSlot(std::size_t length) { return length > kNarrowEntry; }

  // A chunk's state, a 32-bit word that a thread waits on by its own address.
  static constexpr std::uint32_t kUnmade = 0, kMaking = 1, kMade = 2;

  std::uint32_t ChunkOf(std::int32_t raw) const { return static_cast<std::uint32_t>((raw - minRaw_) / kChunkValues); }

  // Makes the chunk unless another thread has taken it.
  void TryMakeChunk(std::uint32_t chunk) {
    std::uint32_t unmade = kUnmade;
    if (!states_[chunk].compare_exchange_strong(unmade, kMaking, std::memory_order_relaxed)) return;
    MakeChunk(chunk);
    states_[chunk].store(kMade, std::memory_order_release);
    address_wait::WakeAll(states_[chunk]);
    if (made_.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks_) address_wait::WakeAll(made_);
  }

  void RaiseIfTooLong() const {
    if (tooLong_.load(std::memory_order_relaxed)) throw std::length_error("sample text too long");
  }

  void MakeChunk(std::uint32_t chunk) {
    const auto begin = static_cast<std::int32_t>(chunk) * kChunkValues;
    const std::int32_t end = std::min(values_, begin + kChunkValues);
    char buffer[64];
    try {
      for (std::int32_t i = begin; i < end; ++i) {
        const double value = source_.ScaledValueOf(minRaw_ + i);
        Fill(static_cast<std::size_t>(i), std::string_view(buffer, spelling_.Sample(buffer, value, width_, precision_)));
      }
    } catch (const std::length_error&) {
      tooLong_.store(true, std::memory_order_relaxed);  // published with the chunk's state
    }
  }

  void Fill(std::size_t index, std::string_view text) const {
    const std::size_t length = text.size() + suffix_.size();
    if (length > kMaxEntry) throw std::length_error("sample text too long");
    char* slot = InWideSlot(length) ? wide_[index].text : narrow_[index].text;
    std::memcpy(slot, text.data(), text.size());
    std::memcpy(slot + text.size(), suffix_.data(), suffix_.size());
    lengths_[index] = static_cast<std::uint8_t>(length);
  }

  std::size_t IndexOf(std::int32_t raw) const {
    return raw == WaveformSource::kMissingRawSample ? static_cast<std::size_t>(values_)
                                                    : static_cast<std::size_t>(raw - minRaw_);
  }

  const WaveformSource& source_;
  const int width_;
  const int precision_;
  const std::string suffix_;
  const NumberSpelling spelling_;
  const std::int32_t minRaw_;
  const std::int32_t values_;
  const std::uint32_t chunks_;
  // Left unfilled, so that each page is first touched by the thread that makes its entries.
  const std::unique_ptr<NarrowSlot[]> narrow_;
  const std::unique_ptr<WideSlot[]> wide_;
  const std::unique_ptr<std::uint8_t[]> lengths_;
  const std::unique_ptr<std::atomic<std::uint32_t>[]> states_{new std::atomic<std::uint32_t>[chunks_]()};
  std::atomic<std::uint32_t> next_{0};  // the next chunk that Prepare() tries
  std::atomic<std::uint32_t> made_{0};  // the chunks made, waited on by Prepare()
  std::atomic<bool> tooLong_{false};
};

// Whether a table of texts pays for itself: an 8-bit table always does; a 16-bit one, 65536
// texts, only when at least as many points are exported.
inline bool SampleTextTablePays(const WaveformSource& source, std::int64_t exportedPoints) {
  const int bits = source.RawSampleBits();
  return bits == 8 || (bits == 16 && exportedPoints >= 65536);
}

}  // namespace morvane::detail
