/*
 * Reads samples, times and database counts into arrays that the caller provides, without writing
 * any output file. The readers first check the request against the header, and raise an Error
 * before the caller's memory is touched. Samples and counts then run through the export pipeline,
 * with an encoder that stores each block in the array instead of making text. Blocks may arrive on
 * several threads, so each one works out its own place in the array.
 */
#include "morvane/arrays.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "export/database_blocks.h"
#include "export/database_traversal.h"
#include "export/export_range.h"
#include "export/export_tuning.h"
#include "export/waveform_blocks.h"
#include "library/waveform_file_parts.h"
#include "morvane/error.h"
#include "wfm/sample_encoding.h"

namespace morvane {

using namespace detail;

namespace {

// Raises unless every index of `run` lies in [0, size).
void RequireRunWithin(const std::string& path, const char* what, const IndexRun& run, std::int64_t size) {
  // Checked first, and for empty runs too, because the division below needs a step above zero.
  if (run.step < 1) {
    throw Error(ErrorKind::invalidRequest, path,
                "a step of " + std::to_string(run.step) + " between " + what + " is below 1");
  }
  // Dividing the room left after first, instead of multiplying count by step, keeps huge requests
  // from overflowing. With size 10, first 2 and step 3 the room is (9 - 2) / 3 = 2 steps, so a
  // count of 3 (indices 2, 5, 8) passes and 4 is refused. An empty run passes whatever its first
  // is.
  const bool within = run.count == 0 || (run.count > 0 && run.first >= 0 && run.first < size &&
                                         run.count - 1 <= (size - 1 - run.first) / run.step);
  if (!within) {
    throw Error(ErrorKind::invalidRequest, path,
                std::to_string(run.count) + " " + what + " from " + std::to_string(run.first) + " by " +
                    std::to_string(run.step) + " do not lie within the " + std::to_string(size) + " of " + path);
  }
}

// The waveform's parts, once the frames and points are known to lie within its record.
FileParts& SamplesOf(WaveformFile& file, const IndexRun& frames, const IndexRun& points) {
  FileParts& parts = ConvertiblePartsOf(file);
  if (parts.info.isDatabase) throw Error(ErrorKind::invalidRequest, parts.path, "a database holds no samples");
  // A header that counts no frame holds one, as the layouts export it.
  RequireRunWithin(parts.path, "frames", frames, std::max(1, parts.info.frameCount));
  RequireRunWithin(parts.path, "points", points, parts.info.recordLength);
  return parts;
}

// Both ends are inclusive: 4 points from 10 by 5 end at 25. Counts must be at least 1, or the last
// index falls before the first, which is why ForEachBlockOf returns early on empty runs.
WaveformRange RangeOf(std::int64_t frame, std::int64_t frames, const IndexRun& points) {
  WaveformRange range{};
  range.firstIndex = points.first;
  range.lastIndex = points.first + (points.count - 1) * points.step;
  range.firstFrameIndex = frame;
  range.lastFrameIndex = frame + frames - 1;
  range.step = points.step;
  range.recordPoints = range.PointCount();
  range.recordFrames = frames;
  return range;
}

// Hands every block of the frames' points to decode(block, firstLine) on the pipeline's threads,
// where firstLine counts the block's first point in the whole read. Consecutive frames make one run
// of the pipeline; frames with a step, one run each.
template <typename Decode>
void ForEachBlockOf(WaveformSource& source, const IndexRun& frames, const IndexRun& points, unsigned threads,
                    const Decode& decode) {
  if (frames.count == 0 || points.count == 0) return;
  const ExportTuning tuning = ExportTuning::WithThreads(threads);
  struct Encoder {
    const Decode& decode;
    std::int64_t linesBefore;
    void Encode(LineBlock& block, unsigned) const { decode(block, linesBefore + block.firstLine); }
  };
  auto nothingToWrite = [](const LineBlock&, std::int64_t, std::int64_t) {};
  const bool consecutive = frames.step == 1 || frames.count == 1;
  // Frames 0, 2 and 4 of 100 points each make three runs whose lines start at 0, 100 and 200, so
  // skipped frames leave no gaps in the array.
  for (std::int64_t f = 0; f < (consecutive ? 1 : frames.count); ++f) {
    Encoder encoder{decode, f * points.count};
    ForEachWaveformBlock(source, RangeOf(frames.first + f * frames.step, consecutive ? frames.count : 1, points),
                         tuning, encoder, nothingToWrite);
  }
}

const SampleEncoding& EncodingOf(const FileParts& parts) { return *parts.waveform->Encoding(); }

}  // namespace

// Clips with ClipWaveformRange, as Extent does for its written ranges. Databases and files with no
// frame to export give a default HeldArrays, not an error.
HeldArrays HeldByFile(WaveformFile& file) {
  FileParts& parts = ConvertiblePartsOf(file);
  if (parts.info.isDatabase) return {};
  ExportSettings settings;
  settings.lastFrame = 0;
  settings.firstFrameEndsWithFile = true;
  const WaveformRange range = ClipWaveformRange(*parts.waveform, settings);
  if (range.ExportedFrames() <= 0) return {};
  return {{range.firstFrameIndex, range.ExportedFrames(), 1}, {range.firstIndex, range.PointCount(), 1}};
}

// Point p of the f-th chosen frame lands at values[f * points.count + p], so the caller must
// provide room for frames.count * points.count doubles.
void ReadValues(WaveformFile& file, IndexRun frames, IndexRun points, double* values, unsigned threads) {
  FileParts& parts = SamplesOf(file, frames, points);
  const QuenWfm& source = *parts.waveform;
  ForEachBlockOf(*parts.waveform, frames, points, threads, [&](const LineBlock& block, std::int64_t firstLine) {
    source.DecodeValues(block.bytes.data(), block.delivered, static_cast<std::size_t>(block.count),
                        values + firstLine);
  });
}

StoredType StoredSampleType(WaveformFile& file) {
  // Default runs will do, as only the refusal of databases is wanted and no sample is read.
  FileParts& parts = SamplesOf(file, {}, {});
  switch (EncodingOf(parts).type) {
    case SampleEncoding::Type::int8:
      return StoredType::int8;
    case SampleEncoding::Type::int16:
      return StoredType::int16;
    case SampleEncoding::Type::int32:
      return StoredType::int32;
    case SampleEncoding::Type::float32:
      return StoredType::float32;
    case SampleEncoding::Type::float64:
      break;
  }
  return StoredType::float64;
}

std::size_t SizeOf(StoredType type) {
  switch (type) {
    case StoredType::int8:
      return 1;
    case StoredType::int16:
      return 2;
    case StoredType::int32:
    case StoredType::float32:
      return 4;
    case StoredType::float64:
      break;
  }
  return 8;
}

// Lays samples out in the order ReadValues uses, but with encoding.width bytes for each instead of
// a double.
void ReadStoredSamples(WaveformFile& file, IndexRun frames, IndexRun points, void* samples, unsigned threads) {
  FileParts& parts = SamplesOf(file, frames, points);
  const SampleEncoding& encoding = EncodingOf(parts);
  const bool swapBytes = parts.waveform->SwapsBytes();
  const auto width = static_cast<std::size_t>(encoding.width);
  auto* to = static_cast<unsigned char*>(samples);
  ForEachBlockOf(*parts.waveform, frames, points, threads, [&](const LineBlock& block, std::int64_t firstLine) {
    unsigned char* at = to + static_cast<std::size_t>(firstLine) * width;
    sample_encoding::DecodeStoredSamples(encoding, block.bytes.data(), block.delivered, swapBytes, at);
    // Points that were not delivered become zero, so no old memory shows through. A block of 100
    // points with 60 delivered at width 2 gets 120 decoded bytes and then 80 zero bytes, which
    // look the same as real zero samples.
    std::memset(at + block.delivered * width, 0, (static_cast<std::size_t>(block.count) - block.delivered) * width);
  });
}

// Accepts databases too, whose columns have times as points do, so it does not go through
// SamplesOf.
void ReadTimes(WaveformFile& file, IndexRun points, double* times) {
  FileParts& parts = ConvertiblePartsOf(file);
  RequireRunWithin(parts.path, parts.info.isDatabase ? "columns" : "points", points, parts.info.recordLength);
  parts.waveform->DecodeTimes(nullptr, points.first, points.step, static_cast<std::size_t>(points.count), times);
}

namespace {

// The database's parts, once it is known to be one and the orientation to be one of the four.
FileParts& CellsOf(WaveformFile& file, std::int32_t orientation) {
  FileParts& parts = ConvertiblePartsOf(file);
  if (!parts.info.isDatabase) throw Error(ErrorKind::invalidRequest, parts.path, "a waveform holds no counts");
  if (orientation < 1 || orientation > 4) {
    throw Error(ErrorKind::invalidRequest, parts.path,
                "orientation " + std::to_string(orientation) + " is none of 1 to 4");
  }
  return parts;
}

// The traversal of the cells that the file holds, as the math layout clips them.
DatabaseTraversal TraversalOf(FileParts& parts, std::int32_t orientation) {
  ExportSettings settings;
  settings.orientation = orientation;
  const DatabaseGrid grid = ClipDatabaseGrid(*parts.waveform, settings, false);
  return DatabaseTraversal(orientation, grid.columns, grid.rowCount);
}

// A negative number of cells per line becomes 0 columns, so ReadCounts can test for emptiness with
// == 0.
MatrixShape ShapeOf(const DatabaseTraversal& traversal) {
  return {traversal.LineCount(), std::max<std::int64_t>(0, traversal.CellsPerLine())};
}

}  // namespace

// Tells the caller how much to allocate for ReadCounts: rows * columns counts. Both use
// TraversalOf and ShapeOf, so they agree for the same file and orientation.
MatrixShape CountsShape(WaveformFile& file, std::int32_t orientation) {
  return ShapeOf(TraversalOf(CellsOf(file, orientation), orientation));
}

void ReadCounts(WaveformFile& file, std::int32_t orientation, std::int64_t* counts, unsigned threads) {
  FileParts& parts = CellsOf(file, orientation);
  const DatabaseTraversal traversal = TraversalOf(parts, orientation);
  const MatrixShape shape = ShapeOf(traversal);
  if (shape.rows == 0 || shape.columns == 0) return;
  const DatabaseBlocks blocks(*parts.waveform, traversal, shape.rows, ExportTuning::WithThreads(threads).blockCells);
  struct Encoder {
    std::int64_t* counts;
    std::int64_t columns;
    // A block may cover only part of each line, so lines are copied one at a time. With 1000
    // columns, firstLine 2, firstCell 300 and 100 cells, the line l = 1 goes from offset 100 in
    // the block to 3 * 1000 + 300 = 3300 in the array.
    void Encode(const CellBlock& block, const DatabaseBlocks&) const {
      for (std::int64_t l = 0; l < block.lines; ++l) {
        std::memcpy(counts + (block.firstLine + l) * columns + block.firstCell,
                    block.counts.data() + l * block.cells, static_cast<std::size_t>(block.cells) * sizeof *counts);
      }
    }
  } encoder{counts, shape.columns};
  ForEachDatabaseBlock(*parts.waveform, traversal, blocks, ExportTuning::WithThreads(threads), encoder,
                       [](const CellBlock&, std::int64_t) {});
}

}  // namespace morvane
