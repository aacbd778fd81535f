// The four traversal orders of a waveform database, shared by both database layouts: lines are
// database rows (orientations 1 and 2) or columns (3 and 4), taken upward or downward.
#pragma once

#include <algorithm>
#include <cstdint>

#include "export/export_range.h"

namespace morvane::detail {

class DatabaseTraversal {
 public:
  DatabaseTraversal(std::int32_t orientation, const ColumnRange& columns, std::int32_t rowCount)
      : orientation_(orientation), columns_(columns), rowCount_(rowCount) {}

  std::int64_t LineCount() const {
    switch (orientation_) {
      case 1:
      case 2:
        return rowCount_;
      case 3:
      case 4:
        return ExportedColumns();
      default:
        return 0;
    }
  }

  std::int64_t CellsPerLine() const { return orientation_ <= 2 ? ExportedColumns() : rowCount_; }

  // Column of cell `cell` of line `line`.
  std::int32_t Column(std::int64_t line, std::int64_t cell) const {
    return static_cast<std::int32_t>(columns_.Column(orientation_ <= 2 ? cell : line));
  }
  // The fraction of the traversal done once line `line` is written.
  double FractionDoneAfter(std::int64_t line) const {
    return static_cast<double>(line + 1) / static_cast<double>(LineCount());
  }
  std::int64_t CellsDoneAfter(std::int64_t line) const { return (line + 1) * CellsPerLine(); }

  std::int32_t Row(std::int64_t line, std::int64_t cell) const {
    std::int64_t step = orientation_ <= 2 ? line : cell;
    bool downward = orientation_ == 2 || orientation_ == 4;
    return static_cast<std::int32_t>(downward ? rowCount_ - 1 - step : step);
  }

 private:
  std::int64_t ExportedColumns() const { return std::max<std::int64_t>(0, columns_.ColumnCount()); }

  std::int32_t orientation_;
  ColumnRange columns_;
  std::int32_t rowCount_;
};

}  // namespace morvane::detail
