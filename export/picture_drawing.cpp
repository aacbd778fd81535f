/*
 * Draws the text, frame and axis labels on a cairo context whose state carries over from call to
 * call. UseFont has to come before anything that measures or draws text, and DrawPlotFrame before
 * the plot's contents, since it paints over the whole picture. Both label functions space their
 * divisions evenly and let LabelStride decide how many to skip.
 */
#include "export/cairo_library.h"
#include "export/picture_drawing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "export/picture_axes.h"

namespace morvane::detail {

namespace {

constexpr Colour kGridColour{0.28, 0.30, 0.32};
constexpr Colour kBorderColour{0.50, 0.52, 0.55};

// The labels to show: every `stride`-th, so that each has the room it needs.
int LabelStride(double room, double needed, int divisions) {
  // Without room only the two ends are labelled.
  if (room <= 0.0) return divisions;
  // Labels needing 130 pixels with 80 per division get a stride of 2. The lower limit of 1 keeps
  // the label loops moving.
  return std::clamp(static_cast<int>(std::ceil(needed / room)), 1, divisions);
}

}  // namespace

void SetColour(cairo_t* context, const Colour& colour, double alpha) {
  Cairo().set_source_rgba(context, colour.red, colour.green, colour.blue, alpha);
}

void UseFont(cairo_t* context, double size) {
  // DejaVu Sans, found through fontconfig, holds every character a label may turn into.
  Cairo().select_font_face(context, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  Cairo().set_font_size(context, size);
}

double TextWidth(cairo_t* context, std::string_view text) {
  // cairo wants a terminated string, which a string_view does not promise.
  const std::string terminated(text);
  cairo_text_extents_t extents;
  Cairo().text_extents(context, terminated.c_str(), &extents);
  // The advance, unlike the inked width, includes spaces at the ends.
  return extents.x_advance;
}

// Uses the colour and font set on the context at the time.
double DrawText(cairo_t* context, std::string_view text, double x, double y, Anchor anchor) {
  const double width = TextWidth(context, text);
  const double start = anchor == Anchor::start ? x : anchor == Anchor::middle ? x - width / 2 : x - width;
  const std::string terminated(text);
  Cairo().move_to(context, start, y);
  Cairo().show_text(context, terminated.c_str());
  return width;
}

void DrawPlotFrame(cairo_t* context, int width, int height, const PictureLayout& layout, int columns, int rows) {
  SetColour(context, kBackground);
  Cairo().rectangle(context, 0, 0, width, height);
  Cairo().fill(context);
  const PlotArea& plot = layout.plot;
  Cairo().set_line_width(context, 1.0);
  SetColour(context, kGridColour);
  const double dash[] = {2.0, 3.0};
  Cairo().set_dash(context, dash, 2, 0.0);
  // Lines on pixel centres, so that each is one pixel wide.
  for (int i = 1; i < columns; ++i) {
    // With the plot at 91 and 800 wide, the first of 10 divisions lies at 171.5, so the stroke
    // covers exactly pixel 171.
    const double x = std::floor(plot.left + plot.width * static_cast<double>(i) / columns) + 0.5;
    Cairo().move_to(context, x, plot.top);
    Cairo().line_to(context, x, plot.Bottom());
  }
  for (int i = 1; i < rows; ++i) {
    const double y = std::floor(plot.top + plot.height * static_cast<double>(i) / rows) + 0.5;
    Cairo().move_to(context, plot.left, y);
    Cairo().line_to(context, plot.Right(), y);
  }
  Cairo().stroke(context);
  // The dashes would otherwise stay on for the border and later lines.
  Cairo().set_dash(context, nullptr, 0, 0.0);
  SetColour(context, kBorderColour);
  // Half a pixel outside the plot, so that the border covers none of its pixels and the contents
  // drawn later do not cover the border.
  Cairo().rectangle(context, plot.left - 0.5, plot.top - 0.5, plot.width + 1, plot.height + 1);
  Cairo().stroke(context);
}

void DrawTimeLabels(cairo_t* context, const PictureLayout& layout, double first, double last, std::string_view unit,
                    int divisions) {
  const PlotArea& plot = layout.plot;
  // A billionth of the span: over 10 ms, anything within 10 ps of 0 is rounding error and prints
  // as 0.
  const double zeroBelow = std::fabs(last - first) * 1e-9;
  auto valueAt = [&](int i) { return first + (last - first) * i / divisions; };
  double widest = 0.0;
  // All labels are measured, since the prefix and digits of each differ; the widest decides the
  // stride.
  for (int i = 0; i <= divisions; ++i) widest = std::max(widest, TextWidth(context, EngineeringText(valueAt(i), unit, zeroBelow)));
  const int stride = LabelStride(static_cast<double>(plot.width) / divisions, widest * 1.15, divisions);
  SetColour(context, kTextColour);
  const double y = plot.Bottom() + layout.fontSize * 1.5;
  for (int i = 0; i <= divisions; i += stride) {
    // The outer labels grow inward to stay within the plot's width. The right end has one only if
    // the stride divides the divisions: a stride of 3 in 10 stops at 9.
    const Anchor anchor = i == 0 ? Anchor::start : i == divisions ? Anchor::end : Anchor::middle;
    DrawText(context, EngineeringText(valueAt(i), unit, zeroBelow), plot.left + plot.width * static_cast<double>(i) / divisions,
             y, anchor);
  }
}

void DrawValueLabels(cairo_t* context, const PictureLayout& layout, double low, double high, std::string_view unit,
                     int divisions) {
  const PlotArea& plot = layout.plot;
  const double zeroBelow = std::fabs(high - low) * 1e-9;
  // Stacked labels need room by their height, so the font size counts and not the text's width.
  const int stride = LabelStride(static_cast<double>(plot.height) / divisions, layout.fontSize * 1.3, divisions);
  SetColour(context, kTextColour);
  for (int i = 0; i <= divisions; i += stride) {
    const double value = low + (high - low) * i / divisions;
    // Lowers the baseline by about half a digit's height, which centres the number on its
    // division.
    const double y = plot.Bottom() - plot.height * static_cast<double>(i) / divisions + layout.fontSize * 0.35;
    DrawText(context, EngineeringText(value, unit, zeroBelow), plot.left - layout.fontSize * 0.5, y, Anchor::end);
  }
}

void DrawTitle(cairo_t* context, const PictureLayout& layout, std::string_view title) {
  SetColour(context, kTextColour);
  DrawText(context, title, layout.plot.left, layout.plot.top - layout.fontSize * 0.9, Anchor::start);
}

}  // namespace morvane::detail
