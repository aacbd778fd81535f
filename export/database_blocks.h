// The shared engine of the database writers. The traversal is cut into blocks: bands of whole
// lines, or pieces of a line longer than a block. The pipeline's workers read a block's counts as
// runs of cells adjacent in the source's numbering, whichever way the traversal crosses it, and an
// encoder makes the block's bytes (text lines, or fixed-size counts); the writing thread writes
// the blocks in order. Memory stays bounded whatever the database.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "export/block_pipeline.h"
#include "export/database_traversal.h"
#include "export/export_tuning.h"
#include "export/text_line.h"
#include "export/writer_conventions.h"
#include "platform/file.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

struct CellBlock {
  std::int64_t firstLine = 0;
  std::int64_t lines = 0;
  std::int64_t firstCell = 0;  // of each of its lines
  std::int64_t cells = 0;      // of each of its lines
  std::vector<std::int64_t> counts;  // lines × cells, line after line
  std::vector<std::int64_t> run;
  TextLine encoded;                   // the block's output bytes
  std::vector<std::size_t> lineEnds;  // text: where each of its lines ends
};

class DatabaseBlocks {
 public:
  DatabaseBlocks(WaveformSource& source, const DatabaseTraversal& traversal, std::int64_t lines,
                 std::int64_t blockCells)
      : source_(source),
        traversal_(traversal),
        lines_(lines),
        cellsPerLine_(traversal.CellsPerLine()),
        holdsCells_(source.CellNumber(0, 0).has_value()),
        blockCells_(std::max<std::int64_t>(1, blockCells)),
        piecesPerLine_(std::max<std::int64_t>(1, (cellsPerLine_ + blockCells_ - 1) / blockCells_)),
        linesPerBlock_(piecesPerLine_ > 1 ? 1 : std::max<std::int64_t>(1, blockCells_ / std::max<std::int64_t>(1, cellsPerLine_))) {}

  std::int64_t Count() const {
    return piecesPerLine_ > 1 ? lines_ * piecesPerLine_ : (lines_ + linesPerBlock_ - 1) / linesPerBlock_;
  }

  // Places block `number` in the traversal and reads its counts.
  void Read(CellBlock& block, std::int64_t number) const {
    const std::int64_t piece = number % piecesPerLine_;
    block.firstLine = number / piecesPerLine_ * linesPerBlock_;
    block.lines = std::min(linesPerBlock_, lines_ - block.firstLine);
    block.firstCell = piece * blockCells_;
    block.cells = std::min(cellsPerLine_ - block.firstCell, piecesPerLine_ > 1 ? blockCells_ : cellsPerLine_);
    block.counts.resize(static_cast<std::size_t>(block.lines * block.cells));
    if (holdsCells_) {
      ReadCounts(block);
    } else {
      std::fill(block.counts.begin(), block.counts.end(), 0);
    }
  }

  bool StartsLines(const CellBlock& block) const { return block.firstCell == 0; }
  bool EndsLines(const CellBlock& block) const { return block.firstCell + block.cells == cellsPerLine_; }

 private:
  std::int64_t Number(std::int64_t line, std::int64_t cell) const {
    return *source_.CellNumber(traversal_.Column(line, cell), traversal_.Row(line, cell));
  }

  // Reads `count` cells from `first` and stores them from block position `at` on, `stride` apart;
  // a descending run is stored from its far end.
  void ReadRun(CellBlock& block, std::int64_t first, std::int64_t last, std::int64_t count, std::size_t at,
               std::int64_t stride) const {
    std::int64_t* const to = block.counts.data() + at;
    if (first <= last && stride == 1) {
      source_.ReadCellRun(first, count, to);
      return;
    }
    block.run.resize(static_cast<std::size_t>(count));
    source_.ReadCellRun(std::min(first, last), count, block.run.data());
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t fromRun = first <= last ? i : count - 1 - i;
      to[i * stride] = block.run[static_cast<std::size_t>(fromRun)];
    }
  }

  void ReadCounts(CellBlock& block) const {
    const std::int64_t line0 = block.firstLine, cell0 = block.firstCell;
    const std::int64_t lines = block.lines, cells = block.cells;
    // The cells of a line, or the same cell of successive lines, are consecutive in the file.
    if (cells >= 2 && std::llabs(Number(line0, cell0 + 1) - Number(line0, cell0)) == 1) {
      for (std::int64_t l = 0; l < lines; ++l) {
        ReadRun(block, Number(line0 + l, cell0), Number(line0 + l, cell0 + cells - 1), cells,
                static_cast<std::size_t>(l * cells), 1);
      }
    } else if (lines >= 2 && std::llabs(Number(line0 + 1, cell0) - Number(line0, cell0)) == 1) {
      for (std::int64_t c = 0; c < cells; ++c) {
        ReadRun(block, Number(line0, cell0 + c), Number(line0 + lines - 1, cell0 + c), lines,
                static_cast<std::size_t>(c), cells);
      }
    } else {
      for (std::int64_t l = 0; l < lines; ++l) {
        for (std::int64_t c = 0; c < cells; ++c) {
          const std::int64_t cell = Number(line0 + l, cell0 + c);
          ReadRun(block, cell, cell, 1, static_cast<std::size_t>(l * cells + c), 1);
        }
      }
    }
  }

  WaveformSource& source_;
  const DatabaseTraversal& traversal_;
  const std::int64_t lines_;
  const std::int64_t cellsPerLine_;
  const bool holdsCells_;
  const std::int64_t blockCells_;
  const std::int64_t piecesPerLine_;  // more than 1: a block is a piece of one line
  const std::int64_t linesPerBlock_;
};

// Hands every block of `blocks` over in order, each encoded by encoder.Encode(block, blocks) on any
// thread: consume(block, number) runs on this thread. Reports progress after each block that ends
// its lines.
template <typename Encoder, typename Consume>
void ForEachDatabaseBlock(WaveformSource& source, const DatabaseTraversal& traversal, const DatabaseBlocks& blocks,
                          const ExportTuning& tuning, Encoder& encoder, Consume&& consume) {
  auto take = [&](CellBlock& block, std::int64_t number) {
    consume(block, number);
    if (blocks.EndsLines(block)) {
      const std::int64_t last = block.firstLine + block.lines - 1;
      NotifyProgress(traversal.FractionDoneAfter(last), traversal.CellsDoneAfter(last));
    }
  };
  BlockPipeline<CellBlock> pipeline(
      tuning.threads, source.ReadsPiecesInParallel(),
      [&](CellBlock& block, std::int64_t number) { blocks.Read(block, number); },
      [&](CellBlock& block, std::int64_t, unsigned) {
        block.encoded.Clear();
        block.lineEnds.clear();
        encoder.Encode(block, blocks);
      });
  pipeline.Run(blocks.Count(), take);
}

// Writes every block of `blocks` in order.
// beforeLine(line) runs on this thread just before each of the first `interleaved` lines is written
// (header values of another file; text encoders mark their line ends), and its false ends the run.
// Answers false when beforeLine did; a failed write raises.
template <typename Encoder, typename BeforeLine>
bool WriteDatabaseBlocks(CFile& output, WaveformSource& source, const DatabaseTraversal& traversal,
                         const DatabaseBlocks& blocks, const ExportTuning& tuning, Encoder& encoder,
                         std::int64_t interleaved, BeforeLine&& beforeLine) {
  struct Stopped {};
  auto write = [&](CellBlock& block, std::int64_t number) {
    if (number == 0) SetAsideRoomForBlocks(output, block.encoded.Size(), blocks.Count());
    std::size_t written = 0;
    for (std::int64_t l = 0; l < block.lines && block.firstLine + l < interleaved && blocks.StartsLines(block); ++l) {
      if (!beforeLine(block.firstLine + l)) throw Stopped{};
      const std::size_t end = block.lineEnds[static_cast<std::size_t>(l)];
      if (end > written) output.Write(block.encoded.Data() + written, end - written);
      written = end;
    }
    if (block.encoded.Size() > written) output.Write(block.encoded.Data() + written, block.encoded.Size() - written);
  };
  try {
    ForEachDatabaseBlock(source, traversal, blocks, tuning, encoder, write);
  } catch (const Stopped&) {
    return false;
  }
  return true;
}

}  // namespace morvane::detail
