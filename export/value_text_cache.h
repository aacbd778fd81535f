// Remembers the text of values already formatted. Samples of 8- and 16-bit encodings take at most
// 65536 distinct values, so after the first few blocks almost every value is a copy. The text is a
// function of the value's bits alone, so a hit gives exactly the bytes formatting would.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "export/text_line.h"

class ValueTextCache {
 public:
  explicit ValueTextCache(bool enabled = true) : enabled_(enabled) {}

  // Appends the "%<width>.<precision>g" text of a value that is a number. One cache serves one
  // width and precision.
  void AppendGeneral(TextLine& line, double value, int width, int precision) {
    if (!enabled_) {
      line.General(value, width, precision);
      return;
    }
    if (!entries_) Allocate();
    const std::uint64_t key = std::bit_cast<std::uint64_t>(value);
    Entry& entry = entries_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kIndexBits)];
    if (entry.key == key) {
      line.Text({entry.text, entry.length});
      return;
    }
    const std::size_t before = line.Size();
    line.General(value, width, precision);
    const std::size_t length = line.Size() - before;
    if (length <= sizeof entry.text) {
      entry.key = key;
      entry.length = static_cast<std::uint8_t>(length);
      std::memcpy(entry.text, line.Data() + before, length);
    }
  }

 private:
  static constexpr int kIndexBits = 16;
  // No cached value is a NaN, so a NaN's bits mark an empty entry.
  static constexpr std::uint64_t kEmpty = 0x7FF8000000000000ull;
  struct Entry {
    std::uint64_t key;
    std::uint8_t length;
    char text[23];
  };

  void Allocate() {
    entries_ = std::make_unique<Entry[]>(std::size_t{1} << kIndexBits);
    for (std::size_t i = 0; i < (std::size_t{1} << kIndexBits); ++i) entries_[i].key = kEmpty;
  }

  bool enabled_;
  std::unique_ptr<Entry[]> entries_;
};

// One cache per formatting thread: a cache is never shared between threads.
inline std::vector<ValueTextCache> MakeValueTextCaches(unsigned threads, bool enabled) {
  std::vector<ValueTextCache> caches;
  caches.reserve(threads < 1 ? 1 : threads);
  for (unsigned i = 0; i < (threads < 1 ? 1 : threads); ++i) caches.emplace_back(enabled);
  return caches;
}
