// What the writers read a waveform through. Samples come as runs: the stored bytes of a piece of
// one read of a frame, read and decoded on the pipeline's threads, so that a run read in blocks of
// any size gives exactly what one read of it gives. Cells come as runs in the file's
// numbering. The header quantities and texts stay with the model's own face, `Waveform()`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "wfm/quen_wfm_base.h"

namespace morvane::detail {

class WaveformSource {
 public:
  virtual ~WaveformSource() = default;

  virtual QuenWfmBase& Waveform() = 0;

  // What the file says of itself beyond the model's operations, for outputs that describe it.
  struct FileFacts {
    int version = 0;  // 1 to 3; 0 for a source that is no file
    bool bigEndian = false;
    std::string valueUnits;  // of a waveform's values (a database's rows have GetVerticalUnits)
  };
  virtual FileFacts Facts() const { return {}; }

  // Points `skip` to `skip + count - 1` of one read of `total` points of `frame` from point `first`.
  struct RunPiece {
    std::int32_t frame;
    std::int32_t first;
    std::int64_t total;
    std::int64_t skip;
    std::int32_t count;
  };

  // The room one point takes in the bytes of a piece.
  virtual std::size_t BytesPerPoint() const = 0;
  // Reads a piece into `bytes` (count * BytesPerPoint() of room); answers how many of its points
  // were delivered. Pieces of a run, and cell runs, are read in order, one at a time, unless the
  // source reads in parallel: then any of them may be read on any threads at once.
  virtual std::size_t ReadPiece(unsigned char* bytes, const RunPiece& piece) = 0;
  virtual bool ReadsPiecesInParallel() const { return false; }

  // Decoding of a piece's bytes, on any thread. Points beyond `delivered` get the value of a point
  // the file does not hold.
  virtual void DecodeValues(const unsigned char* bytes, std::size_t delivered, std::size_t count,
                            double* values) const = 0;
  // The times of the points firstPoint, firstPoint + pointStep, ... of the frame, whose bytes
  // `bytes` holds one after another.
  virtual void DecodeTimes(const unsigned char* bytes, std::int64_t firstPoint, std::int64_t pointStep,
                           std::size_t count, double* times) const = 0;

  // Samples of 8 or 16 bits take few distinct values, so a writer can format each one once: the
  // width of such raw samples, or 0 when the source gives none.
  virtual int RawSampleBits() const = 0;
  // The raw samples of a piece; those beyond `delivered` are kMissingRawSample.
  virtual void DecodeRawSamples(const unsigned char* bytes, std::size_t delivered, std::size_t count,
                                std::int32_t* raw) const = 0;
  // The value DecodeValues gives for a raw sample.
  virtual double ScaledValueOf(std::int32_t raw) const = 0;
  static constexpr std::int32_t kMissingRawSample = std::numeric_limits<std::int32_t>::min();

  // How far the file reaches into `frames` consecutive frames from `firstFrame`, each read for
  // `count` points from point `first`: how many of those frames begin before the end of the file,
  // and how many points of the first of them do. Frames that overlap or stand still in the file
  // are counted as if each took its own room, so that a few bytes can never make many frames. A
  // source that is no file holds everything.
  struct HeldFrames {
    std::int64_t frames;
    std::int64_t firstFramePoints;
  };
  virtual HeldFrames FramesInFile(std::int64_t /*firstFrame*/, std::int64_t frames, std::int64_t /*first*/,
                                  std::int64_t count) {
    return {frames, count};
  }
  // Whether the cell that holds (column, row) begins before the end of the file, cells that overlap
  // or stand still counted in the same way.
  virtual bool CellBeginsInFile(std::int32_t /*column*/, std::int32_t /*row*/) { return true; }

  // The number of the cell that holds (column, row), or nothing when the database holds no cells
  // (every count is 0). Cells adjacent in the numbering are read together by ReadCellRun.
  virtual std::optional<std::int64_t> CellNumber(std::int32_t column, std::int32_t row) = 0;
  // The counts of cells first, first + 1, ...; a cell the file does not wholly hold counts 0.
  virtual void ReadCellRun(std::int64_t first, std::int64_t count, std::int64_t* counts) = 0;
};

}  // namespace morvane::detail
