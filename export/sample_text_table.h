// The text of every value an 8- or 16-bit encoding can take, with the line end that follows it,
// formatted once per run. A writer then copies the text of each raw sample instead of formatting
// it: the bytes are those of formatting the scaled value, since the table is made from the very
// same doubles.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "export/number_spelling.h"
#include "platform/number_format.h"
#include "platform/thread_start.h"
#include "wfm/waveform_source.h"

class SampleTextTable {
 public:
  // Every entry, the missing sample's included, fits a slot of this size, so a copy is of fixed size.
  static constexpr std::size_t kMaxEntry = 31;

  // Whether an entry of this many bytes fits a slot.
  static constexpr bool Holds(std::size_t bytes) { return bytes <= kMaxEntry; }

  // Each value as the spelling writes a sample, then the suffix; the entries are formatted on up to
  // `threads` threads.
  SampleTextTable(const WaveformSource& source, int width, int precision, std::string_view suffix, unsigned threads,
                  const NumberSpelling& spelling = {}) {
    const bool eightBits = source.RawSampleBits() == 8;
    minRaw_ = eightBits ? -128 : -32768;
    const std::int32_t values = eightBits ? 256 : 65536;
    slots_.resize(static_cast<std::size_t>(values) + 1);
    Fill(slots_.back(), spelling.notANumber, suffix);  // the missing sample, last
    auto formatRange = [&](std::int32_t begin, std::int32_t end) {
      char buffer[64];
      for (std::int32_t i = begin; i < end; ++i) {
        const double value = source.ScaledValueOf(minRaw_ + i);
        Fill(slots_[static_cast<std::size_t>(i)],
             std::string_view(buffer, spelling.Sample(buffer, value, width, precision)), suffix);
      }
    };
    const std::int32_t parts = eightBits ? 1 : static_cast<std::int32_t>(std::clamp(threads, 1u, 16u));
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(parts));
    std::int32_t part = 1;
    for (; part < parts; ++part) {
      const std::int32_t begin = values * part / parts, end = values * (part + 1) / parts;
      if (!TryStartThread(helpers, [&formatRange, begin, end] { formatRange(begin, end); })) break;
    }
    // The parts no helper took are formatted here.
    formatRange(0, values / parts);
    if (part < parts) formatRange(values * part / parts, values);
    for (std::thread& helper : helpers) helper.join();
  }

  // Writes the entry of a raw sample at `out`, which has room for kMaxEntry bytes, and answers its
  // end.
  char* CopyText(char* out, std::int32_t raw) const {
    const Slot& slot = slots_[IndexOf(raw)];
    std::memcpy(out, slot.text, kMaxEntry);
    return out + slot.length;
  }

 private:
  struct Slot {
    char text[kMaxEntry];
    std::uint8_t length;
  };

  static void Fill(Slot& slot, std::string_view text, std::string_view suffix) {
    if (text.size() + suffix.size() > kMaxEntry) throw std::length_error("sample text too long");
    std::memcpy(slot.text, text.data(), text.size());
    std::memcpy(slot.text + text.size(), suffix.data(), suffix.size());
    slot.length = static_cast<std::uint8_t>(text.size() + suffix.size());
  }

  std::size_t IndexOf(std::int32_t raw) const {
    return raw == WaveformSource::kMissingRawSample ? slots_.size() - 1 : static_cast<std::size_t>(raw - minRaw_);
  }

  std::int32_t minRaw_ = 0;
  std::vector<Slot> slots_;
};

// Whether a table of texts pays for itself: an 8-bit table always does; a 16-bit one, 65536
// texts, only when at least as many points are exported.
inline bool SampleTextTablePays(const WaveformSource& source, std::int64_t exportedPoints) {
  const int bits = source.RawSampleBits();
  return bits == 8 || (bits == 16 && exportedPoints >= 65536);
}
