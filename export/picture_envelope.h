// The envelope of a waveform as a picture draws it: for each pixel column, the lowest and highest
// value of every point that falls in it, so that a single-sample glitch among millions of points
// still shows. Points are read and decoded by the block engine on its threads, each block's
// columns made there, and merged in order here: one pass, memory of one frame's columns.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "export/export_range.h"
#include "export/export_tuning.h"
#include "export/line_block.h"
#include "export/waveform_blocks.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

// Exported point p of `points` falls in column p * columns / points.
inline std::int64_t ColumnOfPoint(std::int64_t point, std::int64_t points, std::int64_t columns) {
  return point * columns / points;
}
inline std::int64_t FirstPointOfColumn(std::int64_t column, std::int64_t points, std::int64_t columns) {
  return (column * points + columns - 1) / columns;
}

struct FrameEnvelope {
  std::int64_t points = 0;   // the frame's exported points
  std::vector<double> low;   // per column; NaN where no point with a finite value falls
  std::vector<double> high;

  bool Holds(std::size_t column) const { return !std::isnan(low[column]); }
  // With fewer points than columns, each point has a column of its own.
  bool OnePointPerColumn() const { return points < static_cast<std::int64_t>(low.size()); }
};

// Turns a block's points into the (low, high) of each column they reach, as doubles.
class EnvelopeEncoder {
 public:
  EnvelopeEncoder(const WaveformSource& source, std::int64_t points, std::int64_t columns)
      : source_(source), points_(points), columns_(columns) {}

  void Encode(LineBlock& block, unsigned /*worker*/) const {
    const auto count = static_cast<std::size_t>(block.count);
    block.values.resize(count);
    source_.DecodeValues(block.bytes.data(), block.delivered, count, block.values.data());
    const std::int64_t skip = block.firstLine % points_;
    const std::int64_t end = skip + block.count;
    const std::int64_t firstColumn = ColumnOfPoint(skip, points_, columns_);
    const std::int64_t lastColumn = ColumnOfPoint(end - 1, points_, columns_);
    block.encoded.ReserveMore(static_cast<std::size_t>(lastColumn - firstColumn + 1) * 2 * sizeof(double));
    char* at = block.encoded.End();
    for (std::int64_t column = firstColumn, point = skip; column <= lastColumn; ++column) {
      const std::int64_t next = std::min(end, FirstPointOfColumn(column + 1, points_, columns_));
      double range[2] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
      for (; point < next; ++point) {
        const double value = block.values[static_cast<std::size_t>(point - skip)];
        if (!std::isfinite(value)) continue;
        range[0] = std::min(range[0], value);
        range[1] = std::max(range[1], value);
      }
      if (range[0] > range[1]) range[0] = range[1] = std::numeric_limits<double>::quiet_NaN();
      std::memcpy(at, range, sizeof range);
      at += sizeof range;
    }
    block.encoded.SetEnd(at);
  }

 private:
  const WaveformSource& source_;
  const std::int64_t points_;
  const std::int64_t columns_;
};

// The points of `range` that the file holds: its frames but the last whole, and of the last only the
// points before the end of the file, which are all the points a picture need read: the others are
// missing, gaps, and a header that claims billions of them must not cost their reading.
struct HeldPieces {
  WaveformRange wholeFrames;   // no frame when ExportedFrames() is 0
  WaveformRange lastFrame;     // its exported points held; none when ExportedFrames() is 0
};

inline HeldPieces HeldPiecesOf(WaveformSource& source, const WaveformRange& range) {
  HeldPieces pieces{range, range};
  pieces.lastFrame.firstFrameIndex = pieces.lastFrame.lastFrameIndex = range.lastFrameIndex;
  pieces.wholeFrames.lastFrameIndex = range.lastFrameIndex - 1;
  if (range.ExportedFrames() <= 0) {
    pieces.lastFrame.lastFrameIndex = range.lastFrameIndex - 1;
    return pieces;
  }
  const std::int64_t held =
      source.FramesInFile(range.lastFrameIndex, 1, range.firstIndex, range.SpanPoints()).firstFramePoints;
  if (held >= range.SpanPoints()) {
    pieces.wholeFrames = range;
    pieces.lastFrame.lastFrameIndex = range.lastFrameIndex - 1;
  } else if (held <= 0) {
    pieces.lastFrame.lastFrameIndex = range.lastFrameIndex - 1;
  } else {
    // The exported points among the held ones: every step-th from the first.
    pieces.lastFrame.lastIndex = range.firstIndex + (held - 1) / range.step * range.step;
  }
  return pieces;
}

// Reads every exported frame of `range` and hands each frame's envelope across `columns` to
// onFrame(frameOffset, envelope), in order of the frames; only the points the file holds are read.
template <typename OnFrame>
void CollectEnvelopes(WaveformSource& source, const WaveformRange& range, const ExportTuning& tuning,
                      std::int64_t columns, OnFrame&& onFrame) {
  const std::int64_t points = range.PointCount();
  EnvelopeEncoder encoder(source, points, columns);
  FrameEnvelope envelope;
  envelope.points = points;
  auto restart = [&] {
    envelope.low.assign(static_cast<std::size_t>(columns), std::numeric_limits<double>::quiet_NaN());
    envelope.high.assign(static_cast<std::size_t>(columns), std::numeric_limits<double>::quiet_NaN());
  };
  restart();
  const HeldPieces pieces = HeldPiecesOf(source, range);
  for (const WaveformRange& piece : {pieces.wholeFrames, pieces.lastFrame}) {
    if (piece.ExportedFrames() <= 0) continue;
    const std::int64_t read = piece.PointCount();
    const std::int64_t firstOffset = piece.firstFrameIndex - range.firstFrameIndex;
    ForEachWaveformBlock(source, piece, tuning, encoder, [&](const LineBlock& block, std::int64_t, std::int64_t) {
      // A block's line counts its frame's points as read; its points keep their place on the axis.
      const std::int64_t skip = block.firstLine % read;
      const std::size_t first = static_cast<std::size_t>(ColumnOfPoint(skip, points, columns));
      const char* pairs = block.encoded.Data();
      const std::size_t count = block.encoded.Size() / (2 * sizeof(double));
      for (std::size_t i = 0; i < count; ++i) {
        double pair[2];
        std::memcpy(pair, pairs + i * sizeof pair, sizeof pair);
        // fmin and fmax take the other value where one is NaN: a column shared by two blocks.
        envelope.low[first + i] = std::fmin(envelope.low[first + i], pair[0]);
        envelope.high[first + i] = std::fmax(envelope.high[first + i], pair[1]);
      }
      if (skip + block.count == read) {
        onFrame(firstOffset + block.firstLine / read, envelope);
        restart();
      }
    });
  }
}

}  // namespace morvane::detail
