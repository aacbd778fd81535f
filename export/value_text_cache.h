// Remembers the text of values already formatted, for the encodings that no table of texts covers:
// scope data takes far fewer distinct values than it has points, so most values are copies. The
// text is a function of the value's bits alone, so a hit gives exactly the bytes formatting would.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/number_format.h"

class ValueTextCache {
 public:
  explicit ValueTextCache(bool enabled = true) : enabled_(enabled) {}

  // Writes the "%<width>.<precision>g" text of a value that is a number at `out` and answers its
  // end; `out` has room for width + numfmt::kGeneralSlack bytes. One cache serves one width and
  // precision.
  char* FormatGeneral(char* out, double value, int width, int precision) {
    if (!enabled_) return numfmt::FormatGeneral(out, value, width, precision);
    if (!entries_) Allocate();
    const std::uint64_t key = std::bit_cast<std::uint64_t>(value);
    Entry& entry = entries_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kIndexBits)];
    if (entry.key == key) {
      std::memcpy(out, entry.text, sizeof entry.text);
      return out + entry.length;
    }
    char* end = numfmt::FormatGeneral(out, value, width, precision);
    const std::size_t length = static_cast<std::size_t>(end - out);
    if (length <= sizeof entry.text && width + numfmt::kGeneralSlack >= sizeof entry.text) {
      entry.key = key;
      entry.length = static_cast<std::uint8_t>(length);
      std::memcpy(entry.text, out, length);
    }
    return end;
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
