/*
 * Derives the font size from the picture's sides, then the margins from the font, leaving the rest
 * to the plot.
 */
#include "export/picture_layout.h"

#include <algorithm>
#include <cmath>

namespace morvane::detail {

PictureLayout LayoutPicture(int width, int height, double sideRoom) {
  const double font = std::clamp(std::min(width / 1.6, static_cast<double>(height)) / 45.0, 6.0, 14.0);
  auto room = [&](double fonts) { return static_cast<int>(std::lround(fonts * font)); };
  PlotArea plot{room(6.5), room(2.6), 0, 0};
  // Margins wider than the picture still leave 8 pixels, so later divisions by the plot's size
  // hold.
  plot.width = std::max(8, width - plot.left - room(sideRoom));
  plot.height = std::max(8, height - plot.top - room(3.2));
  return {font, plot};
}

}  // namespace morvane::detail
