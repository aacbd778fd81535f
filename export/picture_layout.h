// Where a picture puts its parts: the text size and the plot area, from the picture's size alone,
// so that a small picture keeps its axes readable and a large one its proportions.
#pragma once

#include <cstdint>

#include "morvane/export_settings.h"

namespace morvane::detail {

struct PlotArea {
  int left, top, width, height;
  int Right() const { return left + width; }
  int Bottom() const { return top + height; }
};

struct PictureLayout {
  double fontSize;
  PlotArea plot;
};

// `sideRoom` in font sizes to the right of the plot, for a colour bar and its labels.
PictureLayout LayoutPicture(int width, int height, double sideRoom = 1.5);

// The sides a picture may have, in pixels.
using morvane::kLargestPictureSide;
using morvane::kSmallestPictureSide;

// A waveform's grid: 10 horizontal by 8 vertical divisions, as a scope shows them.
inline constexpr int kTimeDivisions = 10;
inline constexpr int kValueDivisions = 8;

// Where exported point p of `points` is drawn across the plot: the time axis runs from the first
// point to where the point after the last would be.
inline double PointX(const PlotArea& plot, std::int64_t point, std::int64_t points) {
  return plot.left + static_cast<double>(point) * plot.width / static_cast<double>(points);
}

// The height within the plot of a value, from `high` at its top to `low` at its bottom.
inline double ValueY(const PlotArea& plot, double value, double low, double high) {
  return plot.top + (high - value) / (high - low) * plot.height;
}

}  // namespace morvane::detail
