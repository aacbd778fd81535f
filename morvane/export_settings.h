// What part of a waveform file an export writes, and how. Point and frame numbers count from 1;
// every layout clips them to the record.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace morvane {

// The sides of a picture, in pixels, that a conversion accepts.
inline constexpr std::int32_t kSmallestPictureSide = 64;
inline constexpr std::int32_t kLargestPictureSide = 16384;

// ExportSettings{} is what a run that is told nothing exports: every point of the first frame, with
// the header cells, a database in order 1.
struct ExportSettings {
  std::int32_t firstPoint = 1;
  std::int32_t lastPoint = 0;     // 0 or less, or beyond the record: through the last point
  std::int32_t orientation = 1;   // database traversal, 1 to 4; any other fails the conversion
  std::int32_t includeHeader = 1;
  std::int32_t firstFrame = 1;
  std::int32_t lastFrame = 1;
  std::string notANumber = "#N/A";  // the text of a sample that is not a number
  bool exactNumbers = false;        // every number in its shortest form that reads back exactly
  bool unixLineEnds = false;        // lines end with LF alone instead of CR LF
  // A first frame that the file holds only in part ends where the file ends, instead of keeping its
  // record length with the points it lacks written as missing. Frames and database cells that lie
  // wholly beyond the end of the file are never exported.
  bool firstFrameEndsWithFile = false;
  bool syncToDisk = false;          // a conversion succeeds only once its files are on the disk
  // Points (or database columns) chosen by their time relative to the trigger, in the record's
  // horizontal units, in place of firstPoint and lastPoint: those whose time lies from firstTime
  // to lastTime, both included.
  bool pointsByTime = false;
  double firstTime = -std::numeric_limits<double>::infinity();
  double lastTime = std::numeric_limits<double>::infinity();
  // Of the chosen points, the first and every pointStep-th after it: decimation without filtering.
  std::int32_t pointStep = 1;
  // Plain tables: a line naming the columns, then a line per point with a column per frame (per
  // database line, its row value or time and its counts); the math layouts give the bare
  // points-by-frames matrix. A format without a table ignores it.
  bool table = false;
  // Pictures: their size in pixels, and the vertical range of a waveform in the file's vertical
  // units, which fits the data unless fixedRange.
  std::int32_t pictureWidth = 1200;
  std::int32_t pictureHeight = 600;
  bool fixedRange = false;
  double rangeLow = 0.0;
  double rangeHigh = 0.0;
};

// The same as ExportSettings{}.
ExportSettings DefaultExportSettings();

}  // namespace morvane
