/*
 * Adds up the hits of a database waveform in a grid of bins and paints them as a heat map on a
 * logarithmic colour scale. WriteDatabasePicture clips the grid and lays out the picture first,
 * because the plot's size in pixels limits the number of bins. SumIntoBins then reads the counts,
 * and only after that does WritePicture run the drawing callback, which works from the finished
 * bins. The largest bin sum scales both the heat map and the colour bar, so a colour means the
 * same count in both.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/cairo_library.h"
#include "export/database_blocks.h"
#include "export/database_traversal.h"
#include "export/export_range.h"
#include "export/picture_axes.h"
#include "export/picture_drawing.h"
#include "export/picture_text.h"
#include "export/pictures.h"
#include "export/writer_job.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

namespace {

// viridis, at eleven even steps: perceptually even, and readable without colour vision.
constexpr std::array<Colour, 11> kViridis{{{0x44 / 255.0, 0x01 / 255.0, 0x54 / 255.0},
                                           {0x48 / 255.0, 0x24 / 255.0, 0x75 / 255.0},
                                           {0x41 / 255.0, 0x44 / 255.0, 0x87 / 255.0},
                                           {0x35 / 255.0, 0x5f / 255.0, 0x8d / 255.0},
                                           {0x2a / 255.0, 0x78 / 255.0, 0x8e / 255.0},
                                           {0x21 / 255.0, 0x91 / 255.0, 0x8c / 255.0},
                                           {0x22 / 255.0, 0xa8 / 255.0, 0x84 / 255.0},
                                           {0x44 / 255.0, 0xbf / 255.0, 0x70 / 255.0},
                                           {0x7a / 255.0, 0xd1 / 255.0, 0x51 / 255.0},
                                           {0xbd / 255.0, 0xdf / 255.0, 0x26 / 255.0},
                                           {0xfd / 255.0, 0xe7 / 255.0, 0x25 / 255.0}}};

// Room right of the plot for the colour bar and its labels, in font sizes.
constexpr double kColourBarRoom = 8.0;

// Blends linearly between the two nearest steps: 0.25 gives at = 2.5, so halfway between entries 2
// and 3. Fractions outside 0..1 take the end colours.
Colour ColourAt(double fraction) {
  const double at = std::clamp(fraction, 0.0, 1.0) * (kViridis.size() - 1);
  // Stops one short of the last entry so that below + 1 exists: a fraction of 1 gives below = 9
  // and t = 1, which is entry 10 itself.
  const auto below = std::min(static_cast<std::size_t>(at), kViridis.size() - 2);
  const double t = at - static_cast<double>(below);
  const Colour& a = kViridis[below];
  const Colour& b = kViridis[below + 1];
  return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t};
}

// One ARGB32 pixel as a native 32-bit word. Alpha is full, so cairo's premultiplied channels equal
// the plain ones.
std::uint32_t Pixel(const Colour& colour) {
  auto channel = [](double value) { return static_cast<std::uint32_t>(std::lround(value * 255.0)); };
  return 0xFF000000u | channel(colour.red) << 16 | channel(colour.green) << 8 | channel(colour.blue);
}

// The summed counts of the cells that fall in each bin of a grid no larger than the plot.
struct Bins {
  // Either is 0 when the clipped grid has no cells, and `sums` is then empty.
  std::int64_t columns, rows;
  std::vector<double> sums;  // row after row, row 0 (the database's lowest) first

  double Largest() const { return sums.empty() ? 0.0 : *std::max_element(sums.begin(), sums.end()); }
};

// A bin holds the sum of its cells, so a lone hit still shows when many cells share a pixel. With
// fewer cells than pixels, each cell has its own bin.
Bins SumIntoBins(WaveformSource& source, const DatabaseGrid& grid, const PlotArea& plot, const ExportTuning& tuning) {
  const std::int64_t columns = std::max<std::int64_t>(0, grid.columns.ColumnCount());
  const std::int64_t rows = std::max<std::int32_t>(0, grid.rowCount);
  Bins bins{std::min<std::int64_t>(columns, plot.width), std::min<std::int64_t>(rows, plot.height), {}};
  bins.sums.assign(static_cast<std::size_t>(bins.columns * bins.rows), 0.0);
  // Past this point `rows` and `columns` are above 0, which the divisions below rely on.
  if (bins.sums.empty()) return bins;
  // Rows as lines, upward: each line's cells are consecutive in a row-ordered file.
  const DatabaseTraversal traversal(1, grid.columns, grid.rowCount);
  const DatabaseBlocks blocks(source, traversal, traversal.LineCount(), tuning.blockCells);
  // The counts are summed as they stand, so the encoding step has nothing to do.
  struct NoEncoding {
    void Encode(CellBlock&, const DatabaseBlocks&) const {}
  } encoder;
  ForEachDatabaseBlock(source, traversal, blocks, tuning, encoder, [&](const CellBlock& block, std::int64_t) {
    for (std::int64_t l = 0; l < block.lines; ++l) {
      // Multiplied before dividing, to spread the rows over all bins: with 600 rows in 400 bins,
      // rows 0 and 1 fall in bin 0 and row 2 in bin 1. The last row, 599, falls in bin 399.
      const std::int64_t row = (block.firstLine + l) * bins.rows / rows;
      double* line = bins.sums.data() + row * bins.columns;
      for (std::int64_t c = 0; c < block.cells; ++c) {
        const std::int64_t count = block.counts[static_cast<std::size_t>(l * block.cells + c)];
        // A block may begin partway along a line, hence firstCell. Cells without hits add nothing.
        if (count > 0) line[(block.firstCell + c) * bins.columns / columns] += static_cast<double>(count);
      }
    }
  });
  return bins;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { Cairo().surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A log scale from 1 to the largest sum; with nothing above 1, every hit is the top colour.
double LogFraction(double sum, double largest) { return largest > 1.0 ? std::log(sum) / std::log(largest) : 1.0; }

// An image of one pixel per bin, the highest row at its top; empty bins are the background.
Surface HeatImage(const Bins& bins) {
  // The size fits an int because the bins never outnumber the plot's pixels.
  Surface image(Cairo().image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(bins.columns),
                                           static_cast<int>(bins.rows)));
  // cairo reports a failed creation through the surface's status, not a null pointer, so this has
  // to come before the pixels are touched.
  if (Cairo().surface_status(image.get()) != CAIRO_STATUS_SUCCESS) throw PictureFailure{Cairo().surface_status(image.get())};
  Cairo().surface_flush(image.get());
  unsigned char* data = Cairo().image_surface_get_data(image.get());
  // cairo chooses the length of a row in bytes, so rows are stepped by the stride and not by the
  // number of columns.
  const int stride = Cairo().image_surface_get_stride(image.get());
  const double largest = bins.Largest();
  const std::uint32_t background = Pixel(kBackground);
  for (std::int64_t row = 0; row < bins.rows; ++row) {
    // The image's first row is its top one, so the order is turned over: of 400 rows, row 0 goes
    // to image row 399.
    auto* pixels = reinterpret_cast<std::uint32_t*>(data + (bins.rows - 1 - row) * stride);
    for (std::int64_t column = 0; column < bins.columns; ++column) {
      const double sum = bins.sums[static_cast<std::size_t>(row * bins.columns + column)];
      // Empty bins are sorted out before the logarithm, which has no value at 0. With a largest
      // sum of 10000, a sum of 100 gives 0.5, the middle colour.
      pixels[column] = sum > 0.0 ? Pixel(ColourAt(LogFraction(sum, largest))) : background;
    }
  }
  // Tells cairo that the pixels were changed behind its back; it could otherwise draw from an
  // older copy.
  Cairo().surface_mark_dirty(image.get());
  return image;
}

// Each bin a block of whole pixels.
void DrawHeatMap(cairo_t* context, const PlotArea& plot, const Bins& bins) {
  // Without bins the scale below would divide by 0; the frame and labels are drawn all the same.
  if (bins.sums.empty()) return;
  Surface image = HeatImage(bins);
  // The clip, translation and scale must not reach the labels drawn afterwards, which are placed
  // in picture pixels.
  Cairo().save(context);
  Cairo().rectangle(context, plot.left, plot.top, plot.width, plot.height);
  Cairo().clip(context);
  Cairo().translate(context, plot.left, plot.top);
  // From here one unit is one bin. A plot 800 pixels wide with 500 bins gives a scale of 1.6, so
  // bins are one or two pixels wide.
  Cairo().scale(context, static_cast<double>(plot.width) / static_cast<double>(bins.columns),
              static_cast<double>(plot.height) / static_cast<double>(bins.rows));
  Cairo().set_source_surface(context, image.get(), 0, 0);
  // Applies to the pattern that set_source_surface has just made, so it must follow that call.
  // Smoothing would blend neighbouring bins and blur single hits into the background.
  Cairo().pattern_set_filter(Cairo().get_source(context), CAIRO_FILTER_NEAREST);
  Cairo().paint(context);
  Cairo().restore(context);
}

std::string CountText(double count) {
  return count < 1e15 ? std::to_string(static_cast<std::int64_t>(count)) : EngineeringText(count, "");
}

// The colour map from 1 at the bottom to the largest sum at the top, beside the plot.
void DrawColourBar(cairo_t* context, const PictureLayout& layout, double largest) {
  const PlotArea& plot = layout.plot;
  const double font = layout.fontSize;
  // The bar ends 2.4 font sizes right of the plot and its labels begin at 2.8, which leaves them
  // 5.2 of the 8 in kColourBarRoom.
  const double left = plot.Right() + font * 1.2, width = font * 1.2;
  cairo_pattern_t* gradient = Cairo().pattern_create_linear(0, plot.Bottom(), 0, plot.top);
  for (std::size_t i = 0; i < kViridis.size(); ++i) {
    const Colour& c = kViridis[i];
    // The stops have the same even spacing as the steps in ColourAt, so bar and map agree.
    Cairo().pattern_add_color_stop_rgb(gradient, static_cast<double>(i) / (kViridis.size() - 1), c.red, c.green, c.blue);
  }
  Cairo().set_source(context, gradient);
  Cairo().rectangle(context, left, plot.top, width, plot.height);
  Cairo().fill(context);
  Cairo().pattern_destroy(gradient);
  SetColour(context, kTextColour);
  const double x = left + width + font * 0.4;
  // Without any hits the top reads 1, not 0, as the scale starts at 1.
  DrawText(context, CountText(std::max(1.0, largest)), x, plot.top + font * 0.7, Anchor::start);
  DrawText(context, "1", x, plot.Bottom(), Anchor::start);
  // The square root lies halfway up a log scale: for 10000 it is 100. Below 100 the mark would be
  // under 10 and tell little.
  if (largest >= 100.0) {
    // A middle mark where the scale's middle lies, to show that it is logarithmic.
    const double middle = std::round(std::sqrt(largest));
    // Placed by the rounded value it shows: for 1000 the mark reads 32 and sits at 0.502 of the
    // height.
    const double y = plot.Bottom() - LogFraction(middle, largest) * plot.height;
    DrawText(context, CountText(middle), x, y + font * 0.35, Anchor::start);
  }
}

}  // namespace

void WriteDatabasePicture(CFile& output, PictureKind kind, WaveformSource& source, const WriterJob& job) {
  const morvane::ExportSettings& s = job.settings;
  QuenWfmBase& waveform = source.Waveform();
  const DatabaseGrid grid = ClipDatabaseGrid(source, s, false);
  const PictureLayout layout = LayoutPicture(s.pictureWidth, s.pictureHeight, kColourBarRoom);
  const Bins bins = SumIntoBins(source, grid, layout.plot, job.tuning);

  const std::string timeUnit = ShowableText(waveform.GetHorizontalUnits());
  const std::int64_t columns = std::max<std::int64_t>(0, grid.columns.ColumnCount());
  // One drawn column spans `step` samples: 1 ns samples with a step of 4 make 4 ns.
  const double interval = waveform.GetSampleInterval() * static_cast<double>(grid.columns.step);
  const double first = waveform.GetSampleTime(static_cast<std::int32_t>(grid.columns.firstIndex));
  // The end of the last column, not its start, since each column has a width.
  const double last = first + interval * static_cast<double>(columns);
  // Each row spans its value to the next one's.
  const double bottom = waveform.GetVerticalValue(0);
  // Counts at least one row, so that the axis keeps a range when there are none. From -1 V in rows
  // of 10 mV, 200 rows reach 1 V.
  const double top = bottom + (waveform.GetVerticalValue(1) - bottom) * std::max<std::int32_t>(1, grid.rowCount);
  std::string title = ShowableText(waveform.GetLabel());
  if (!title.empty()) title += "    ";
  title += std::to_string(columns) + " \u00d7 " + std::to_string(std::max<std::int32_t>(0, grid.rowCount)) +
           " cells    hits, logarithmic";

  WritePicture(output, kind, s.pictureWidth, s.pictureHeight, [&](cairo_t* context) {
    UseFont(context, layout.fontSize);
    // First, as it fills the whole picture. One column and one row mean no grid lines, only the
    // border.
    DrawPlotFrame(context, s.pictureWidth, s.pictureHeight, layout, 1, 1);
    DrawHeatMap(context, layout.plot, bins);
    DrawTimeLabels(context, layout, first, last, timeUnit, kTimeDivisions);
    DrawValueLabels(context, layout, bottom, top, ShowableText(waveform.GetVerticalUnits()), kValueDivisions);
    DrawTitle(context, layout, title);
    DrawColourBar(context, layout, bins.Largest());
  });
}

}  // namespace morvane::detail
