// The text of every value an 8- or 16-bit encoding can take, with the line end that follows it,
// formatted once per run. A writer then copies the text of each raw sample instead of formatting
// it: the bytes are those of formatting the scaled value, since the table is made from the very
// same doubles.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/number_format.h"
#include "wfm/quen_wfm.h"

class SampleTextTable {
 public:
  // Every entry, and the missing sample's, is at most this long, so a copy can be of fixed size.
  static constexpr std::size_t kMaxEntry = 32;

  // "%<width>.<precision>g" of each value, "#N/A" where it is not a number, then the suffix.
  SampleTextTable(const QuenWfm& waveform, int width, int precision, std::string_view suffix) {
    const bool eightBits = waveform.Encoding()->type == SampleEncoding::Type::int8;
    minRaw_ = eightBits ? -128 : -32768;
    const std::int32_t maxRaw = eightBits ? 127 : 32767;
    starts_.reserve(static_cast<std::size_t>(maxRaw - minRaw_ + 2));
    auto add = [&](std::string_view text) {
      starts_.push_back(static_cast<std::uint32_t>(texts_.size()));
      texts_.insert(texts_.end(), text.begin(), text.end());
      texts_.insert(texts_.end(), suffix.begin(), suffix.end());
    };
    char buffer[64];
    for (std::int32_t raw = minRaw_; raw <= maxRaw; ++raw) {
      double value = waveform.ScaledValueOf(raw);
      add(std::isnan(value) ? kNotAvailable
                            : std::string_view(buffer, numfmt::FormatGeneral(buffer, value, width, precision)));
    }
    add(kNotAvailable);  // the missing sample, last
    starts_.push_back(static_cast<std::uint32_t>(texts_.size()));
    texts_.resize(texts_.size() + kMaxEntry);  // fixed-size copies may read past the last entry
    for (std::size_t i = 0; i + 1 < starts_.size(); ++i) {
      if (starts_[i + 1] - starts_[i] > kMaxEntry) throw std::length_error("sample text too long");
    }
  }

  std::string_view TextOf(std::int32_t raw) const {
    std::size_t index = IndexOf(raw);
    return {texts_.data() + starts_[index], starts_[index + 1] - starts_[index]};
  }

  // Writes the entry of a raw sample at `out`, which has room for kMaxEntry bytes, and answers its
  // end.
  char* CopyText(char* out, std::int32_t raw) const {
    std::size_t index = IndexOf(raw);
    std::memcpy(out, texts_.data() + starts_[index], kMaxEntry);
    return out + (starts_[index + 1] - starts_[index]);
  }

 private:
  std::size_t IndexOf(std::int32_t raw) const {
    return raw == QuenWfm::kMissingRawSample ? starts_.size() - 2 : static_cast<std::size_t>(raw - minRaw_);
  }

  static constexpr std::string_view kNotAvailable = "#N/A";
  std::int32_t minRaw_ = 0;
  std::vector<std::uint32_t> starts_;
  std::vector<char> texts_;
};

// The waveform's raw samples when a table of their texts pays for itself, else nullptr: an 8-bit
// table always does; a 16-bit one, 65536 texts, only when at least as many points are exported.
inline QuenWfm* SmallIntegerSampleSource(QuenWfmBase& waveform, bool allowed, std::int64_t exportedPoints) {
  auto* file = allowed ? dynamic_cast<QuenWfm*>(&waveform) : nullptr;
  if (file == nullptr || !file->HasSmallIntegerSamples()) return nullptr;
  const bool eightBits = file->Encoding()->type == SampleEncoding::Type::int8;
  return eightBits || exportedPoints >= 65536 ? file : nullptr;
}
