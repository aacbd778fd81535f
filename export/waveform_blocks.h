// The shared engine of the two waveform writers: points are read in blocks on the caller's thread
// (the source is not shared between threads), decoded and formatted on the pipeline's threads, and
// written in order. Memory stays constant whatever the record length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "export/export_range.h"
#include "export/export_tuning.h"
#include "export/ordered_pipeline.h"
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
// block.text. This thread only reads the pieces; decoding, times and text are made on the
// pipeline's threads. With rawSamples the blocks carry raw samples instead of values. Reports
// progress after each block written. Answers the number of lines written.
template <typename FormatLines>
std::int64_t WriteWaveformLines(CFile& output, WaveformSource& source, const WaveformRange& range,
                                const ExportTuning& tuning, bool withTimes, bool rawSamples,
                                FormatLines&& format) {
  const std::size_t pointBytes = source.BytesPerPoint();
  // A short record is no reason to start threads.
  const std::int64_t blockPoints = std::max<std::int32_t>(1, tuning.blockPoints);
  const std::int64_t blocks = (range.PointCount() + blockPoints - 1) / blockPoints * range.ExportedFrames();
  const auto threads = static_cast<unsigned>(std::clamp<std::int64_t>(blocks, 1, std::max(1u, tuning.threads)));
  OrderedPipeline<LineBlock> pipeline(threads, [&](LineBlock& block, unsigned worker) {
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
  });
  const std::int64_t totalLines = range.PointCount() * range.ExportedFrames();
  auto write = [&](LineBlock& block) {
    block.text.WriteTo(output);
    const std::int64_t linesDone = block.firstLine + block.count;
    NotifyProgress(static_cast<double>(linesDone) / static_cast<double>(totalLines), linesDone);
  };
  std::int64_t line = 0;
  for (std::int64_t frame = range.firstFrameIndex; frame <= range.lastFrameIndex; ++frame) {
    for (std::int64_t start = range.firstIndex; start <= range.lastIndex; start += blockPoints) {
      const auto count = static_cast<std::int32_t>(std::min(blockPoints, range.lastIndex - start + 1));
      LineBlock& block = pipeline.NextSlot(write);
      block.firstLine = line;
      block.firstPoint = static_cast<std::int32_t>(start);
      block.count = count;
      const WaveformSource::RunPiece piece{static_cast<std::int32_t>(frame), static_cast<std::int32_t>(range.firstIndex),
                                           range.PointCount(), start - range.firstIndex, count};
      block.bytes.resize(static_cast<std::size_t>(count) * pointBytes);
      block.delivered = source.ReadPiece(block.bytes.data(), piece);
      pipeline.Submit();
      line += count;
    }
  }
  pipeline.DrainAll(write);
  return line;
}
