// Remembers the text of values already formatted, for the encodings that no table of texts covers:
// scope data takes far fewer distinct values than it has points, so most values are copies. The
// text is a function of the value's bits alone, so a hit gives exactly the bytes formatting would.
// It counts its lookups and hits, so that a run can judge from its first block whether it pays.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/number_format.h"

namespace morvane::detail {

// Each formatting thread counts in its own cache, so a cache takes cache lines of its own.
class alignas(64) ValueTextCache {
 public:
  // Writes the "%<width>.<precision>g" text of a value that is a number at `out` and answers its
  // end; `out` has room for width + numfmt::kGeneralSlack bytes. One cache serves one width and
  // precision.
  char* FormatGeneral(char* out, double value, int width, int precision) {
    if (!entries_) Allocate();
    ++lookups_;
    const std::uint64_t key = std::bit_cast<std::uint64_t>(value);
    Entry& entry = entries_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kIndexBits)];
    if (entry.key == key) {
      ++hits_;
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

  // The values looked up so far, and how many of them were found.
  std::uint64_t Lookups() const { return lookups_; }
  std::uint64_t Hits() const { return hits_; }

  // Gives the memory back; a later lookup starts from an empty cache.
  void Release() { entries_.reset(); }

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

  std::uint64_t lookups_ = 0;
  std::uint64_t hits_ = 0;
  std::unique_ptr<Entry[]> entries_;
};

}  // namespace morvane::detail
