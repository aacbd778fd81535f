// The shared engine of the two waveform writers: points are read in blocks on the caller's thread
// (the waveform is not shared between threads), formatted on the pipeline's threads, and written in
// order. Memory stays constant whatever the record length.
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
#include "wfm/quen_wfm.h"
#include "wfm/quen_wfm_base.h"

struct LineBlock {
  std::int64_t firstLine = 0;  // index of the block's first line in the whole output
  std::int32_t firstPoint = 0;
  std::int32_t count = 0;
  std::vector<double> times;
  std::vector<unsigned char> bytes;  // the stored samples, when they are decoded on a worker
  std::size_t delivered = 0;         // whole samples among them
  std::vector<double> values;        // filled unless the raw samples are used
  std::vector<std::int32_t> raw;     // filled when they are
  TextLine text;  // the formatted lines, with the output file's own line ends
};

// Writes one line per exported point of every exported frame; format(block, workerIndex) fills
// block.text. With rawSamples (8- and 16-bit samples of our own file) the blocks carry raw samples
// instead of values. Values that the waveform does not fill are 0. Reports progress after each
// block written. Answers the number of lines written.
template <typename FormatLines>
std::int64_t WriteWaveformLines(CFile& output, QuenWfmBase& waveform, const WaveformRange& range,
                                const ExportTuning& tuning, bool withTimes, bool rawSamples,
                                FormatLines&& format) {
  QuenWfm* const file = dynamic_cast<QuenWfm*>(&waveform);
  // Over our own file this thread only reads: decoding and times are left to the formatting
  // threads. Any other waveform is asked for each value and time here.
  const bool decodeOnWorkers = file != nullptr && file->IsVectorData() && file->Encoding() != nullptr;
  const std::size_t sampleWidth = decodeOnWorkers ? static_cast<std::size_t>(file->Encoding()->width) : 0;
  const bool timesOnWorkers = withTimes && file != nullptr;
  const double interval = timesOnWorkers ? waveform.GetSampleInterval() : 0.0;
  const std::int32_t triggerPoint = timesOnWorkers ? waveform.GetTriggerPoint() : 0;
  // A short record is no reason to start threads.
  const std::int64_t blockPoints = std::max<std::int32_t>(1, tuning.blockPoints);
  const std::int64_t blocks = (range.PointCount() + blockPoints - 1) / blockPoints * range.ExportedFrames();
  const auto threads = static_cast<unsigned>(std::clamp<std::int64_t>(blocks, 1, std::max(1u, tuning.threads)));
  OrderedPipeline<LineBlock> pipeline(threads, [&](LineBlock& block, unsigned worker) {
    const auto count = static_cast<std::size_t>(block.count);
    if (decodeOnWorkers && rawSamples) {
      block.raw.resize(count);
      file->DecodeRawSamples(block.bytes.data(), block.delivered, count, block.raw.data());
    } else if (decodeOnWorkers) {
      block.values.resize(count);
      file->DecodeValues(block.bytes.data(), block.delivered, count, block.values.data());
    }
    if (timesOnWorkers) {
      block.times.resize(static_cast<std::size_t>(block.count));
      for (std::int32_t j = 0; j < block.count; ++j) {
        block.times[j] = QuenWfm::SampleTimeOf(interval, triggerPoint, block.firstPoint + j);
      }
    }
    block.text.Clear();
    format(block, worker);
  });
  const std::int64_t totalLines = range.PointCount() * range.ExportedFrames();
  auto write = [&](LineBlock& block) {
    block.text.WriteLinesTo(output);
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
      const auto frameIndex = static_cast<std::int32_t>(frame);
      const auto firstIndex = static_cast<std::int32_t>(range.firstIndex);
      if (decodeOnWorkers) {
        block.bytes.resize(static_cast<std::size_t>(count) * sampleWidth);
        block.delivered = file->ReadFrameBytesOfRun(block.bytes.data(), frameIndex, firstIndex, start - firstIndex, count);
      } else {
        block.values.assign(static_cast<std::size_t>(count), 0.0);
        waveform.ReadFrameSamples(block.values.data(), frameIndex, static_cast<std::int32_t>(start), count);
      }
      if (withTimes && !timesOnWorkers) {
        block.times.resize(static_cast<std::size_t>(count));
        for (std::int32_t j = 0; j < count; ++j) {
          block.times[j] = waveform.GetSampleTime(static_cast<std::int32_t>(start + j));
        }
      }
      pipeline.Submit();
      line += count;
    }
  }
  pipeline.DrainAll(write);
  return line;
}
