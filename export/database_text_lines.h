// The text encoder of the database blocks: each line's prefix (at the start of a line), then its
// counts in decimal, each followed by the separator and a line's last by the line end. A line
// without cells is its prefix alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "export/database_blocks.h"
#include "export/text_line.h"
#include "platform/number_format.h"

namespace morvane::detail {

template <typename LinePrefix>
class DatabaseTextLines {
 public:
  // prefix(text, line) appends what leads line `line`, on any thread.
  DatabaseTextLines(std::string_view separator, std::string_view lineEnd, LinePrefix& prefix)
      : separator_(separator), lineEnd_(lineEnd), prefix_(prefix) {}

  void Encode(CellBlock& block, const DatabaseBlocks& blocks) const {
    const bool startsLines = blocks.StartsLines(block), endsLines = blocks.EndsLines(block);
    for (std::int64_t l = 0; l < block.lines; ++l) {
      if (startsLines) prefix_(block.encoded, block.firstLine + l);
      AppendCounts(block.encoded, block.counts.data() + l * block.cells, block.cells,
                   endsLines ? lineEnd_ : separator_);
      block.lineEnds.push_back(block.encoded.Size());
    }
  }

 private:
  // The lean cell loop: room for the whole run at once, then digits and separators stored in turn.
  void AppendCounts(TextLine& text, const std::int64_t* counts, std::int64_t cells, std::string_view last) const {
    if (cells <= 0) return;
    const std::string_view separator = separator_;
    text.ReserveMore(static_cast<std::size_t>(cells) * (numfmt::kDecimalCapacity + separator.size()) + last.size());
    char* out = text.End();
    // The separator is read once: a store through `out` could otherwise change what it points at,
    // and it would be loaded again for every cell.
    if (separator.size() == 1) {
      const char mark = separator[0];
      for (std::int64_t i = 0; i + 1 < cells; ++i) {
        out = numfmt::FormatDecimal(out, counts[i]);
        *out++ = mark;
      }
    } else {
      for (std::int64_t i = 0; i + 1 < cells; ++i) {
        out = std::copy(separator.begin(), separator.end(), numfmt::FormatDecimal(out, counts[i]));
      }
    }
    out = numfmt::FormatDecimal(out, counts[cells - 1]);
    text.SetEnd(std::copy(last.begin(), last.end(), out));
  }

  std::string_view separator_;
  std::string_view lineEnd_;
  LinePrefix& prefix_;
};

}  // namespace morvane::detail
