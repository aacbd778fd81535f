// A growable text buffer into which the writers format their pieces: cells, header cells, whole
// lines. It never truncates, so no hostile value can overflow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "export/number_spelling.h"
#include "platform/buffer_memory.h"
#include "platform/file.h"
#include "platform/number_format.h"

namespace morvane::detail {

class TextLine {
 public:
  TextLine() { Reserve(256); }

  void Clear() { size_ = 0; }
  std::size_t Size() const { return size_; }
  const char* Data() const { return data_.get(); }
  std::string_view View() const { return {data_.get(), size_}; }

  TextLine& Text(std::string_view text) {
    Reserve(size_ + text.size());
    std::memcpy(data_.get() + size_, text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  // A text from the input file: its line breaks reach the output as the output's own line ends,
  // like every other line end.
  TextLine& TextBreakingLines(std::string_view text, std::string_view lineEnd) {
    for (std::size_t newline; (newline = text.find('\n')) != std::string_view::npos;) {
      Text(text.substr(0, newline)).Text(lineEnd);
      text.remove_prefix(newline + 1);
    }
    return Text(text);
  }
  // "%d" and "%lld"
  TextLine& Decimal(std::int64_t value) {
    Reserve(size_ + numfmt::kDecimalCapacity);
    size_ = numfmt::FormatDecimal(data_.get() + size_, value) - data_.get();
    return *this;
  }
  // "%<width>.<precision>g"
  TextLine& General(double value, int width, int precision) {
    Reserve(size_ + static_cast<std::size_t>(width) + numfmt::kGeneralSlack);
    size_ = numfmt::FormatGeneral(data_.get() + size_, value, width, precision) - data_.get();
    return *this;
  }
  // "%f"
  TextLine& Fixed(double value, int precision = 6) {
    Reserve(size_ + numfmt::kFixedIntegerDigits + static_cast<std::size_t>(precision));
    size_ = numfmt::FormatFixed(data_.get() + size_, value, precision) - data_.get();
    return *this;
  }
  // As above, or the shortest exact text when the spelling asks for it.
  TextLine& General(double value, int width, int precision, const NumberSpelling& spelling) {
    Reserve(size_ + static_cast<std::size_t>(width) + numfmt::kGeneralSlack);
    size_ = spelling.General(data_.get() + size_, value, width, precision) - data_.get();
    return *this;
  }
  TextLine& Fixed(double value, const NumberSpelling& spelling) {
    return spelling.exact ? General(value, 0, 0, spelling) : Fixed(value);
  }

  // For loops that size their appends in advance: room for `count` more bytes, then the end of the
  // text to write at, and the new end once written.
  void ReserveMore(std::size_t count) { Reserve(size_ + count); }
  char* End() { return data_.get() + size_; }
  void SetEnd(char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

  // One Write of the whole text; nothing when it is empty.
  void WriteTo(CFile& file) const {
    if (size_ > 0) file.Write(data_.get(), size_);
  }

 private:
  void Reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    std::size_t grown = capacity_ * 2 > capacity ? capacity_ * 2 : capacity;
    // Not zeroed: pages that a worst-case reservation never reaches cost no memory.
    buffer_memory::Bytes bigger = buffer_memory::Allocate(grown);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = grown;
  }

  buffer_memory::Bytes data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace morvane::detail
