// The counts of a database in the order of a traversal. The cells of a band of lines are read as
// runs of cells adjacent in the source's numbering, whichever way the traversal crosses it; a line
// too long for a band is read cell by cell.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "export/database_traversal.h"
#include "export/text_line.h"
#include "export/writer_conventions.h"
#include "platform/file.h"
#include "wfm/waveform_source.h"

class DatabaseCells {
 public:
  // The cells one band holds at most: the band's memory is bounded whatever the database.
  static constexpr std::int64_t kBandCells = 256 * 1024;

  DatabaseCells(WaveformSource& source, const DatabaseTraversal& traversal)
      : source_(source),
        traversal_(traversal),
        cellsPerLine_(traversal.CellsPerLine()),
        holdsCells_(source.CellNumber(0, 0).has_value()),
        bandLines_(cellsPerLine_ > 0 && cellsPerLine_ <= kBandCells ? std::max<std::int64_t>(1, kBandCells / cellsPerLine_)
                                                                    : 0) {}

  std::int64_t Count(std::int64_t line, std::int64_t cell) {
    if (!holdsCells_) return 0;
    if (bandLines_ == 0) {
      std::int64_t count = 0;
      source_.ReadCellRun(Number(line, cell), 1, &count);
      return count;
    }
    if (!loaded_ || line < bandFirst_ || line >= bandFirst_ + bandLines_) LoadBand(line);
    return band_[static_cast<std::size_t>((line - bandFirst_) * cellsPerLine_ + cell)];
  }

  // A database line can hold billions of cells; its text goes out in pieces of about this size.
  static constexpr std::size_t kPieceBytes = 64 * 1024;

  // Writes line `line` after whatever `buffer` already holds (its header cells): the counts joined
  // by the separator, the last carrying the line end; an empty line carries none. A long line goes
  // out in pieces, so memory stays bounded whatever its length.
  void WriteLine(std::int64_t line, std::string_view separator, TextLine& buffer, CFile& output) {
    for (std::int64_t cell = 0; cell < cellsPerLine_; ++cell) {
      buffer.Decimal(Count(line, cell));
      buffer.Text(cell + 1 == cellsPerLine_ ? GetLineTerminator(output) : separator);
      if (buffer.Size() >= kPieceBytes) {
        buffer.WriteTo(output);
        buffer.Clear();
      }
    }
    buffer.WriteTo(output);
  }

 private:
  std::int64_t Number(std::int64_t line, std::int64_t cell) {
    return *source_.CellNumber(traversal_.Column(line, cell), traversal_.Row(line, cell));
  }

  // Reads `count` cells from `first` and stores them from band position `at` on, `stride` apart;
  // a descending run is stored from its far end.
  void ReadRun(std::int64_t first, std::int64_t last, std::int64_t count, std::size_t at, std::int64_t stride) {
    const std::int64_t low = std::min(first, last);
    run_.resize(static_cast<std::size_t>(count));
    source_.ReadCellRun(low, count, run_.data());
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t fromRun = first <= last ? i : count - 1 - i;
      band_[at + static_cast<std::size_t>(i * stride)] = run_[static_cast<std::size_t>(fromRun)];
    }
  }

  void LoadBand(std::int64_t firstLine) {
    loaded_ = true;
    bandFirst_ = firstLine;
    const std::int64_t lines = std::min(bandLines_, traversal_.LineCount() - firstLine);
    band_.resize(static_cast<std::size_t>(bandLines_ * cellsPerLine_));
    const auto cells = cellsPerLine_;
    // The cells of a line, or the same cell of successive lines, are consecutive in the file.
    if (cells >= 2 && std::llabs(Number(firstLine, 1) - Number(firstLine, 0)) == 1) {
      for (std::int64_t l = 0; l < lines; ++l) {
        ReadRun(Number(firstLine + l, 0), Number(firstLine + l, cells - 1), cells,
                static_cast<std::size_t>(l * cells), 1);
      }
    } else if (lines >= 2 && std::llabs(Number(firstLine + 1, 0) - Number(firstLine, 0)) == 1) {
      for (std::int64_t c = 0; c < cells; ++c) {
        ReadRun(Number(firstLine, c), Number(firstLine + lines - 1, c), lines, static_cast<std::size_t>(c), cells);
      }
    } else {
      for (std::int64_t l = 0; l < lines; ++l) {
        for (std::int64_t c = 0; c < cells; ++c) {
          ReadRun(Number(firstLine + l, c), Number(firstLine + l, c), 1, static_cast<std::size_t>(l * cells + c), 1);
        }
      }
    }
  }

  WaveformSource& source_;
  const DatabaseTraversal& traversal_;
  const std::int64_t cellsPerLine_;
  const bool holdsCells_;
  const std::int64_t bandLines_;  // 0: lines are read cell by cell
  bool loaded_ = false;
  std::int64_t bandFirst_ = 0;
  std::vector<std::int64_t> band_;
  std::vector<std::int64_t> run_;
};
