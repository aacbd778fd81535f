// The shared engine of the two waveform writers: points are read, decoded and formatted in blocks on
// the pipeline's threads and written in order. Memory stays constant whatever the record length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "export/export_range.h"
#include "export/export_tuning.h"
#include "export/block_pipeline.h"
#include "export/line_block.h"
#include "export/value_column.h"
#include "export/writer_conventions.h"
#include "platform/file.h"
#include "wfm/waveform_source.h"

// Points per block: the tuning's, halved down to 16 Ki points while the record would give each
// thread fewer than eight blocks. Large blocks write faster (64 Ki against 16 Ki points: 0.9x the
// time of a 10 M-point "/MLAB" or "/CSV" on 15 CPUs, measured), but a short record in a few large
// blocks leaves threads idle (1.4x the time of a 1 M-point "/CSV").
inline std::int64_t BlockPointsFor(const WaveformRange& range, const ExportTuning& tuning) {
  constexpr std::int64_t kSmallBlock = 16 * 1024;
  constexpr std::int64_t kBlocksPerThread = 8;
  const std::int64_t wanted = kBlocksPerThread * std::max(1u, tuning.threads);
  std::int64_t points = std::max<std::int32_t>(1, tuning.blockPoints);
  auto blocks = [&](std::int64_t size) { return (range.PointCount() + size - 1) / size * range.ExportedFrames(); };
  while (points / 2 >= kSmallBlock && blocks(points) < wanted) points /= 2;
  return points;
}

// Writes one line per exported point of every exported frame; format(block, workerIndex) fills
// block.text, ending each line with the value cell of `values`. The pipeline's workers read the
// pieces, decode them, compute the times and make the text; this thread only writes. The blocks
// carry raw samples instead of values when the value column uses them, and the column is made
// ready on the workers before their first block's text. Reports progress after each block written.
// Answers the number of lines written.
template <typename FormatLines>
std::int64_t WriteWaveformLines(CFile& output, WaveformSource& source, const WaveformRange& range,
                                const ExportTuning& tuning, bool withTimes, ValueColumn& values,
                                FormatLines&& format) {
  const bool rawSamples = values.UsesRawSamples();
  const std::size_t pointBytes = source.BytesPerPoint();
  const std::int64_t blockPoints = BlockPointsFor(range, tuning);
  const std::int64_t blocksPerFrame = (range.PointCount() + blockPoints - 1) / blockPoints;
  const std::int64_t totalLines = range.PointCount() * range.ExportedFrames();
  auto read = [&](LineBlock& block, std::int64_t number) {
    const std::int64_t frameOffset = number / blocksPerFrame;
    const std::int64_t skip = number % blocksPerFrame * blockPoints;
    block.firstLine = frameOffset * range.PointCount() + skip;
    block.firstPoint = static_cast<std::int32_t>(range.firstIndex + skip);
    block.count = static_cast<std::int32_t>(std::min(blockPoints, range.PointCount() - skip));
    const WaveformSource::RunPiece piece{static_cast<std::int32_t>(range.firstFrameIndex + frameOffset),
                                         static_cast<std::int32_t>(range.firstIndex), range.PointCount(), skip,
                                         block.count};
    block.bytes.resize(static_cast<std::size_t>(block.count) * pointBytes);
    block.delivered = source.ReadPiece(block.bytes.data(), piece);
  };
  auto makeText = [&](LineBlock& block, std::int64_t, unsigned worker) {
    const auto count = static_cast<std::size_t>(block.count);
    if (rawSamples) {
      block.raw.resize(count);
      source.DecodeRawSamples(block.bytes.data(), block.delivered, count, block.raw.data());
    } else {
      block.values.resize(count);
      source.DecodeValues(block.bytes.data(), block.delivered, count, block.values.data());
    }
    if (withTimes) {
      block.times.resize(count);
      source.DecodeTimes(block.bytes.data(), block.firstPoint, count, block.times.data());
    }
    block.text.Clear();
    values.Prepare(block);
    format(block, worker);
  };
  const std::int64_t blocks = blocksPerFrame * range.ExportedFrames();
  auto write = [&](LineBlock& block, std::int64_t number) {
    if (number == 0) SetAsideRoomForBlocks(output, block.text.Size(), blocks);
    block.text.WriteTo(output);
    const std::int64_t linesDone = block.firstLine + block.count;
    NotifyProgress(static_cast<double>(linesDone) / static_cast<double>(totalLines), linesDone);
  };
  BlockPipeline<LineBlock> pipeline(tuning.threads, source.ReadsPiecesInParallel(), read, makeText);
  pipeline.Run(blocks, write);
  return totalLines;
}
