// The shared engine of the waveform writers: points are read in blocks on the pipeline's threads,
// an encoder turns each block into its bytes (text lines, or fixed-size values), and the blocks are
// written in order. Memory stays constant whatever the record length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "export/export_range.h"
#include "export/export_tuning.h"
#include "export/block_pipeline.h"
#include "export/line_block.h"
#include "export/writer_conventions.h"
#include "platform/file.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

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

// Keeps every `step`-th of the `count` points whose bytes lie from `bytes` on, in place; answers
// how many of the kept points lie within the `delivered` points read.
inline std::size_t KeepEveryStep(unsigned char* bytes, std::size_t pointBytes, std::int64_t step, std::int32_t count,
                                 std::size_t delivered) {
  for (std::int32_t j = 1; j < count; ++j) {
    std::memmove(bytes + static_cast<std::size_t>(j) * pointBytes,
                 bytes + static_cast<std::size_t>(j * step) * pointBytes, pointBytes);
  }
  return std::min<std::size_t>(static_cast<std::size_t>(count), (delivered + static_cast<std::size_t>(step) - 1) /
                                                                    static_cast<std::size_t>(step));
}

// Hands the blocks of every exported point of every exported frame over in order: the pipeline's
// workers read the pieces and encoder.Encode(block, workerIndex) makes each block's bytes from
// them, appending to block.encoded; consume(block, number, blocks) then runs on this thread, which
// does nothing else. With a step, a block reads the points
// from its first to its last and keeps those of the step; its reach is held to the tuning's block
// so that a large step takes no more memory. Reports progress after each block consumed. Answers
// the number of points handed over.
template <typename Encoder, typename Consume>
std::int64_t ForEachWaveformBlock(WaveformSource& source, const WaveformRange& range, const ExportTuning& tuning,
                                  Encoder& encoder, Consume&& consume) {
  const std::size_t pointBytes = source.BytesPerPoint();
  const std::int64_t step = range.step;
  const std::int64_t blockPoints =
      step == 1 ? BlockPointsFor(range, tuning)
                : std::min(BlockPointsFor(range, tuning), std::max<std::int64_t>(1, tuning.blockPoints / step));
  const std::int64_t blocksPerFrame = (range.PointCount() + blockPoints - 1) / blockPoints;
  const std::int64_t totalLines = range.PointCount() * range.ExportedFrames();
  auto read = [&](LineBlock& block, std::int64_t number) {
    const std::int64_t frameOffset = number / blocksPerFrame;
    const std::int64_t skip = number % blocksPerFrame * blockPoints;
    block.firstLine = frameOffset * range.PointCount() + skip;
    block.firstPoint = static_cast<std::int32_t>(range.firstIndex + skip * step);
    block.pointStep = static_cast<std::int32_t>(step);
    block.count = static_cast<std::int32_t>(std::min(blockPoints, range.PointCount() - skip));
    const auto reach = static_cast<std::int32_t>((block.count - 1) * step + 1);
    const WaveformSource::RunPiece piece{static_cast<std::int32_t>(range.firstFrameIndex + frameOffset),
                                         static_cast<std::int32_t>(range.firstIndex), range.SpanPoints(),
                                         skip * step, reach};
    block.bytes.resize(static_cast<std::size_t>(reach) * pointBytes);
    block.delivered = source.ReadPiece(block.bytes.data(), piece);
    if (step > 1) {
      block.delivered = KeepEveryStep(block.bytes.data(), pointBytes, step, block.count, block.delivered);
      block.bytes.resize(static_cast<std::size_t>(block.count) * pointBytes);
    }
  };
  auto encode = [&](LineBlock& block, std::int64_t, unsigned worker) {
    block.encoded.Clear();
    encoder.Encode(block, worker);
  };
  const std::int64_t blocks = blocksPerFrame * range.ExportedFrames();
  auto write = [&](LineBlock& block, std::int64_t number) {
    consume(block, number, blocks);
    const std::int64_t linesDone = block.firstLine + block.count;
    NotifyProgress(static_cast<double>(linesDone) / static_cast<double>(totalLines), linesDone);
  };
  BlockPipeline<LineBlock> pipeline(tuning.threads, source.ReadsPiecesInParallel(), read, encode);
  pipeline.Run(blocks, write);
  return totalLines;
}

// The engine's blocks written to `output` in order.
template <typename Encoder>
std::int64_t WriteWaveformBlocks(CFile& output, WaveformSource& source, const WaveformRange& range,
                                 const ExportTuning& tuning, Encoder& encoder) {
  return ForEachWaveformBlock(source, range, tuning, encoder,
                              [&](const LineBlock& block, std::int64_t number, std::int64_t blocks) {
                                if (number == 0) SetAsideRoomForBlocks(output, block.encoded.Size(), blocks);
                                block.encoded.WriteTo(output);
                              });
}

}  // namespace morvane::detail
