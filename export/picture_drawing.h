// What the waveform and database pictures share: the colours, the text, the grid of divisions and
// the axes' labels around the plot area.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>

#include "export/picture_layout.h"

namespace morvane::detail {

struct Colour {
  double red, green, blue;
};

inline constexpr Colour kBackground{0.06, 0.07, 0.08};
inline constexpr Colour kTextColour{0.85, 0.85, 0.85};

void SetColour(cairo_t* context, const Colour& colour, double alpha = 1.0);

// The picture's font, at `size` pixels.
void UseFont(cairo_t* context, double size);

enum class Anchor { start, middle, end };

// `text` with its baseline at y, beginning, centred on or ending at x; answers its width.
double DrawText(cairo_t* context, std::string_view text, double x, double y, Anchor anchor);
double TextWidth(cairo_t* context, std::string_view text);

// The background, the plot area's border and its grid of divisions.
void DrawPlotFrame(cairo_t* context, int width, int height, const PictureLayout& layout, int columns, int rows);

// The labels of the divisions: from `first` at the plot's left to `last` at its right, and from
// `low` at its bottom to `high` at its top, each with its unit. Labels that would crowd each other
// are thinned out.
void DrawTimeLabels(cairo_t* context, const PictureLayout& layout, double first, double last, std::string_view unit,
                    int divisions);
void DrawValueLabels(cairo_t* context, const PictureLayout& layout, double low, double high, std::string_view unit,
                     int divisions);

// The title line above the plot.
void DrawTitle(cairo_t* context, const PictureLayout& layout, std::string_view title);

}  // namespace morvane::detail
