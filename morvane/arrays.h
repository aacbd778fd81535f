// Whole arrays of a waveform file read into memory of the caller's: the values of frames of
// points, the samples as stored, the points' times and a database's counts. The reads are cut into
// blocks and spread over the converter's threads; each fills its part of the caller's memory, so
// the result is the same on any number of threads.
//
//   morvane::WaveformFile scope("scope.wfm");
//   const morvane::HeldArrays held = morvane::HeldByFile(scope);
//   std::vector<double> volts(held.frames.count * held.points.count);
//   morvane::ReadValues(scope, held.frames, held.points, volts.data());
//
// Indices count from 0. A run that reaches outside the record, or a step below 1, raises Error
// (invalidRequest), as does a read of samples from a database or of counts from a waveform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "morvane/waveform_file.h"

namespace morvane {

// The indices first, first + step, ...: `count` of them.
struct IndexRun {
  std::int64_t first = 0;
  std::int64_t count = 0;
  std::int64_t step = 1;
};

// What a file holds of its waveform, as the array formats export it: the frames that begin in the
// file (a header may claim far more), and the points of the first of them up to where the file ends.
// A later frame that the file holds only in part reads its missing points as NaN.
struct HeldArrays {
  IndexRun frames;
  IndexRun points;
};
HeldArrays HeldByFile(WaveformFile& file);

// `threads` 0 reads on one thread per CPU the process may use (at most 64), or MORVANE_THREADS.

// The scaled values (raw * scale + offset, the very doubles that the text layouts print) of the
// points of the frames, frame after frame, into frames.count * points.count doubles. A point that
// the file does not hold, by its end or by a read error, is NaN; the file's Delivery() says which.
void ReadValues(WaveformFile& file, IndexRun frames, IndexRun points, double* values, unsigned threads = 0);

// How the samples are stored; the stored samples are read in this type.
enum class StoredType { int8, int16, int32, float32, float64 };
StoredType StoredSampleType(WaveformFile& file);
std::size_t SizeOf(StoredType type);

// The samples as stored, unscaled, in the machine's byte order, laid out as ReadValues lays out
// the values, into frames.count * points.count samples of StoredSampleType(file). A sample that the
// file does not hold is 0: Delivery() says how many.
void ReadStoredSamples(WaveformFile& file, IndexRun frames, IndexRun points, void* samples, unsigned threads = 0);

// The times of the points (the columns of a database), relative to the trigger, into points.count
// doubles.
void ReadTimes(WaveformFile& file, IndexRun points, double* times);

// A database's counts as the math layout and the npy format traverse them in `orientation` (1 to 4):
// a line per row (1 upward, 2 downward) or per column (3, 4), with a count for each column, or each
// row, of the line. The columns and rows that begin beyond the end of the file are left out.
struct MatrixShape {
  std::int64_t rows = 0;
  std::int64_t columns = 0;
};
MatrixShape CountsShape(WaveformFile& file, std::int32_t orientation);
// Into shape.rows * shape.columns counts, line after line; a cell that the file does not wholly
// hold counts 0.
void ReadCounts(WaveformFile& file, std::int32_t orientation, std::int64_t* counts, unsigned threads = 0);

}  // namespace morvane
