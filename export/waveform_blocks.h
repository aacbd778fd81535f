// The shared engine of the two waveform writers: points are read, decoded and formatted in blocks on
// the pipeline's threads and written in order. Memory stays constant whatever the record length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "export/export_range.h"
#include "export/export_tuning.h"
#include "export/block_pipeline.h"
#include "export/text_line.h"
#include "export/writer_conventions.h"
#include "platform/file.h"
#include "wfm/waveform_source.h"

struct LineBlock {
  std::int64_t firstLine = 0;  // index of the block's first line in the whole output
  std::int32_t firstPoint = 0;
  std::int32_t count = 0;
  std::vector<unsigned char> bytes;  // the piece as the source read it
  std::size_t delivered = 0;         // points of it that the source delivered
  std::vector<double> times;         // filled when the lines carry times
  std::vector<double> values;        // filled unless the raw samples are used
  std::vector<std::int32_t> raw;     // filled when they are
  TextLine text;  // the formatted lines, with the output file's own line ends
};

// Writes one line per exported point of every exported frame; format(block, workerIndex) fills
// block.text. The pipeline's workers read the pieces, decode them, compute the times and make the
// text; this thread only writes. With rawSamples the blocks carry raw samples instead of values.
// Reports progress after each block written. Answers the number of lines written.
template <typename FormatLines>
std::int64_t WriteWaveformLines(CFile& output, WaveformSource& source, const WaveformRange& range,
                                const ExportTuning& tuning, bool withTimes, bool rawSamples,
                                FormatLines&& format) {
  const std::size_t pointBytes = source.BytesPerPoint();
  const std::int64_t blockPoints = std::max<std::int32_t>(1, tuning.blockPoints);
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
