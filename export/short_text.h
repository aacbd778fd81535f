// A piece of every line (a separator, a line end, a group of header cells) copied, when it is short,
// by one fixed-size store instead of a call that copies a variable length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace morvane::detail {

class ShortText {
 public:
  // The bytes a copy may store from where it starts: a buffer needs this much room past the end
  // of its text.
  static constexpr std::size_t kStoreBytes = 16;

  explicit ShortText(std::string_view text) : text_(text) { text_.copy(bytes_, std::min(kStoreBytes, text_.size())); }

  // Writes the text at `out` and answers its end.
  char* CopyTo(char* out) const {
    if (text_.size() <= kStoreBytes) {
      std::memcpy(out, bytes_, kStoreBytes);
    } else {
      std::memcpy(out, text_.data(), text_.size());
    }
    return out + text_.size();
  }

  std::size_t size() const { return text_.size(); }
  std::string_view View() const { return text_; }

 private:
  std::string text_;
  char bytes_[kStoreBytes] = {};
};

}  // namespace morvane::detail
