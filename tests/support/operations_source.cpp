/*
 * Copies a waveform's values and times into flat bytes, 16 per point, and decodes them again.
 * ReadPiece fills run_ when a run begins and serves the later pieces of that run from it, while
 * the decoders need nothing but the bytes. Cell numbers are split back into column and row by the
 * same record length that built them.
 */
#include "tests/support/operations_source.h"

#include <algorithm>
#include <cstring>

using namespace morvane::detail;

namespace testwfm {

std::size_t OperationsSource::ReadPiece(unsigned char* bytes, const RunPiece& piece) {
  QuenWfmBase& waveform = Waveform();
  // Pieces with a skip above 0 rely on run_ as this one left it, so a run's first piece has to
  // come before its others.
  if (piece.skip == 0) {
    run_.assign(static_cast<std::size_t>(piece.total), 0.0);
    waveform.ReadFrameSamples(run_.data(), piece.frame, piece.first, static_cast<std::int32_t>(piece.total));
  }
  for (std::int32_t j = 0; j < piece.count; ++j) {
    // With first 1000 and skip 200, j = 5 takes run_[205] and the time of sample 1205.
    const std::int64_t point = piece.skip + j;
    const double value = run_[static_cast<std::size_t>(point)];
    const double time = waveform.GetSampleTime(static_cast<std::int32_t>(piece.first + point));
    std::memcpy(bytes + j * BytesPerPoint(), &value, sizeof value);
    std::memcpy(bytes + j * BytesPerPoint() + sizeof value, &time, sizeof time);
  }
  return static_cast<std::size_t>(piece.count);
}

void OperationsSource::DecodeValues(const unsigned char* bytes, std::size_t /*delivered: all*/, std::size_t count,
                                    double* values) const {
  for (std::size_t j = 0; j < count; ++j) std::memcpy(&values[j], bytes + j * BytesPerPoint(), sizeof(double));
}

void OperationsSource::DecodeTimes(const unsigned char* bytes, std::int64_t /*firstPoint*/, std::int64_t /*pointStep*/,
                                   std::size_t count,
                                   double* times) const {
  for (std::size_t j = 0; j < count; ++j) {
    std::memcpy(&times[j], bytes + j * BytesPerPoint() + sizeof(double), sizeof(double));
  }
}

void OperationsSource::DecodeRawSamples(const unsigned char*, std::size_t, std::size_t count,
                                        std::int32_t* raw) const {
  // No raw samples exist here, so each one is reported as missing.
  std::fill(raw, raw + count, kMissingRawSample);
}

std::optional<std::int64_t> OperationsSource::CellNumber(std::int32_t column, std::int32_t row) {
  // Widened before multiplying, so large grids do not overflow 32 bits. Column 7 of row 3 in a
  // record of 1000 is cell 3007, which ReadCellRun splits back into 7 and 3.
  return column + static_cast<std::int64_t>(row) * Waveform().GetRecordLength();
}

void OperationsSource::ReadCellRun(std::int64_t first, std::int64_t count, std::int64_t* counts) {
  const std::int64_t columns = Waveform().GetRecordLength();
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t cell = first + i;
    counts[i] = Waveform().GetCellCount(static_cast<std::int32_t>(cell % columns),
                                        static_cast<std::int32_t>(cell / columns));
  }
}

}  // namespace testwfm
