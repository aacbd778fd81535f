#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "export/cairo_library.h"
#include "export/export_range.h"
#include "export/picture_axes.h"
#include "export/picture_drawing.h"
#include "export/picture_envelope.h"
#include "export/picture_text.h"
#include "export/pictures.h"
#include "export/writer_job.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

namespace {

constexpr std::array<Colour, 8> kFrameColours{{{1.00, 0.84, 0.00},
                                               {0.00, 0.80, 1.00},
                                               {1.00, 0.35, 0.80},
                                               {0.35, 1.00, 0.35},
                                               {1.00, 0.55, 0.10},
                                               {0.55, 0.55, 1.00},
                                               {1.00, 0.25, 0.25},
                                               {0.90, 0.90, 0.90}}};
constexpr Colour kTriggerColour{1.00, 0.55, 0.10};
// Legends name the frames up to this many; beyond, they are counted.
constexpr std::int64_t kNamedFrames = 8;

const Colour& FrameColour(std::int64_t frameOffset) {
  return kFrameColours[static_cast<std::size_t>(frameOffset % static_cast<std::int64_t>(kFrameColours.size()))];
}

struct Scene {
  const PlotArea& plot;
  ValueRange values;
  double alpha;
};

// The pixel row of a value: the row that holds its height, kept just outside the plot when the
// value lies beyond the range, so that no coordinate can overflow; the clip cuts those away.
double RowOf(const Scene& scene, double value) {
  const PlotArea& plot = scene.plot;
  const double y = ValueY(plot, value, scene.values.low, scene.values.high);
  if (!(y >= plot.top)) return plot.top - 1;
  if (y >= plot.Bottom()) return value >= scene.values.low ? plot.Bottom() - 1 : plot.Bottom();
  return std::floor(y);
}

// One pixel-wide bar per column from its lowest to its highest value, stretched to meet the bar
// before it, so that a steep edge stays one unbroken trace.
void DrawEnvelope(cairo_t* context, const Scene& scene, const FrameEnvelope& envelope) {
  bool previous = false;
  double previousLow = 0.0, previousHigh = 0.0;
  for (std::size_t column = 0; column < envelope.low.size(); ++column) {
    if (!envelope.Holds(column)) {
      previous = false;
      continue;
    }
    double low = envelope.low[column], high = envelope.high[column];
    if (previous) {
      low = std::min(low, previousHigh);
      high = std::max(high, previousLow);
    }
    previous = true;
    previousLow = envelope.low[column];
    previousHigh = envelope.high[column];
    const double top = RowOf(scene, high), bottom = RowOf(scene, low);
    Cairo().rectangle(context, scene.plot.left + static_cast<double>(column), top, 1.0, bottom - top + 1.0);
  }
  Cairo().fill(context);
}

// A line through the points; a point between two gaps is a dot.
void DrawPointLine(cairo_t* context, const Scene& scene, const FrameEnvelope& envelope) {
  const auto columns = static_cast<std::int64_t>(envelope.low.size());
  auto valueOf = [&](std::int64_t point) {
    return envelope.low[static_cast<std::size_t>(ColumnOfPoint(point, envelope.points, columns))];
  };
  auto heightOf = [&](double value) {
    const double y = ValueY(scene.plot, value, scene.values.low, scene.values.high);
    return std::clamp(y, scene.plot.top - 1.0, scene.plot.Bottom() + 1.0);
  };
  Cairo().set_line_width(context, 1.5);
  Cairo().set_line_join(context, CAIRO_LINE_JOIN_ROUND);
  for (std::int64_t point = 0; point < envelope.points;) {
    if (std::isnan(valueOf(point))) {
      ++point;
      continue;
    }
    const double x = PointX(scene.plot, point, envelope.points), y = heightOf(valueOf(point));
    std::int64_t end = point + 1;
    if (end == envelope.points || std::isnan(valueOf(end))) {
      Cairo().arc(context, x, y, 1.5, 0.0, 2 * M_PI);
      Cairo().fill(context);
    } else {
      Cairo().move_to(context, x, y);
      for (; end < envelope.points && !std::isnan(valueOf(end)); ++end) {
        Cairo().line_to(context, PointX(scene.plot, end, envelope.points), heightOf(valueOf(end)));
      }
      Cairo().stroke(context);
    }
    point = end;
  }
}

void DrawFrame(cairo_t* context, const Scene& scene, std::int64_t frameOffset, const FrameEnvelope& envelope) {
  SetColour(context, FrameColour(frameOffset), scene.alpha);
  if (envelope.OnePointPerColumn()) {
    DrawPointLine(context, scene, envelope);
  } else {
    DrawEnvelope(context, scene, envelope);
  }
}

// A small triangle under the time axis where the trigger's time lies within the span shown.
void DrawTriggerMark(cairo_t* context, const PictureLayout& layout, double first, double last) {
  const PlotArea& plot = layout.plot;
  const double x = plot.left + (0.0 - first) / (last - first) * plot.width;
  if (!(x >= plot.left && x <= plot.Right())) return;
  const double size = layout.fontSize * 0.5;
  SetColour(context, kTriggerColour);
  Cairo().move_to(context, x, plot.Bottom() + 1);
  Cairo().line_to(context, x - size, plot.Bottom() + 1 + size * 1.4);
  Cairo().line_to(context, x + size, plot.Bottom() + 1 + size * 1.4);
  Cairo().close_path(context);
  Cairo().fill(context);
}

// The frame numbers and their colours at the right of the title line, or their count.
void DrawLegend(cairo_t* context, const PictureLayout& layout, const WaveformRange& range) {
  const std::int64_t frames = range.ExportedFrames();
  if (frames < 2) return;
  const double font = layout.fontSize, y = layout.plot.top - font * 0.9;
  double x = layout.plot.Right();
  auto entry = [&](const std::string& text, const Colour& colour) {
    SetColour(context, kTextColour);
    x -= DrawText(context, text, x, y, Anchor::end) + font * 0.4;
    SetColour(context, colour);
    Cairo().rectangle(context, x - font * 0.8, y - font * 0.75, font * 0.8, font * 0.8);
    Cairo().fill(context);
    x -= font * 1.6;
  };
  if (frames > kNamedFrames) {
    entry(std::to_string(frames) + " frames", FrameColour(0));
    return;
  }
  for (std::int64_t offset = frames - 1; offset >= 0; --offset) {
    entry("frame " + std::to_string(range.firstFrameIndex + offset + 1), FrameColour(offset));
  }
}

std::string TitleOf(QuenWfmBase& waveform, const WaveformRange& range, std::string_view timeUnit) {
  std::string title = ShowableText(waveform.GetLabel());
  if (!title.empty()) title += "    ";
  title += std::to_string(waveform.GetRecordLength()) + " points";
  if (range.PointCount() != waveform.GetRecordLength()) title += ", " + std::to_string(range.PointCount()) + " shown";
  title += "    " + EngineeringText(waveform.GetSampleInterval(), timeUnit) + " apart";
  title += "    trigger at point " + std::to_string(waveform.GetTriggerPoint());
  return title;
}

}  // namespace

void WriteWaveformPicture(CFile& output, PictureKind kind, WaveformSource& source, const WriterJob& job) {
  const morvane::ExportSettings& s = job.settings;
  QuenWfmBase& waveform = source.Waveform();
  const WaveformRange range = ClipWaveformRange(source, s);
  const PictureLayout layout = LayoutPicture(s.pictureWidth, s.pictureHeight);
  const std::int64_t columns = layout.plot.width;
  const std::int64_t frames = std::max<std::int64_t>(0, range.ExportedFrames());

  // One frame is kept and drawn; several are read once for the range that fits them all, unless
  // it is given, and then again as they are drawn, so that memory holds one frame at a time.
  std::optional<FrameEnvelope> onlyFrame;
  double low = std::numeric_limits<double>::infinity(), high = -low;
  // A range given through the library may be empty or unbounded: the data's range serves then.
  const bool given = s.fixedRange && std::isfinite(s.rangeHigh - s.rangeLow) && s.rangeLow < s.rangeHigh;
  if (frames == 1 || (frames > 1 && !given)) {
    CollectEnvelopes(source, range, job.tuning, columns, [&](std::int64_t, const FrameEnvelope& envelope) {
      for (std::size_t c = 0; c < envelope.low.size(); ++c) {
        if (!envelope.Holds(c)) continue;
        low = std::min(low, envelope.low[c]);
        high = std::max(high, envelope.high[c]);
      }
      if (frames == 1) onlyFrame = envelope;
    });
  }
  const ValueRange values = given ? ValueRange{s.rangeLow, s.rangeHigh}
                                         : FittedRange(low <= high ? low : NAN, low <= high ? high : NAN, kValueDivisions);

  const std::string timeUnit = ShowableText(waveform.GetHorizontalUnits());
  const double interval = waveform.GetSampleInterval();
  const double stepTime = interval * static_cast<double>(range.step);
  const double first = waveform.GetSampleTime(static_cast<std::int32_t>(range.firstIndex));
  const double last = first + stepTime * static_cast<double>(range.PointCount());

  WritePicture(output, kind, s.pictureWidth, s.pictureHeight, [&](cairo_t* context) {
    UseFont(context, layout.fontSize);
    DrawPlotFrame(context, s.pictureWidth, s.pictureHeight, layout, kTimeDivisions, kValueDivisions);
    DrawTimeLabels(context, layout, first, last, timeUnit, kTimeDivisions);
    // A waveform's values carry the unit of its samples; the header's vertical unit is a database's.
    DrawValueLabels(context, layout, values.low, values.high, ShowableText(source.Facts().valueUnits),
                    kValueDivisions);
    DrawTitle(context, layout, TitleOf(waveform, range, timeUnit));
    DrawLegend(context, layout, range);
    DrawTriggerMark(context, layout, first, last);

    const PlotArea& plot = layout.plot;
    Cairo().save(context);
    Cairo().rectangle(context, plot.left, plot.top, plot.width, plot.height);
    Cairo().clip(context);
    const Scene scene{plot, values, frames > 1 ? 0.6 : 1.0};
    if (onlyFrame) {
      DrawFrame(context, scene, 0, *onlyFrame);
    } else if (frames > 1) {
      CollectEnvelopes(source, range, job.tuning, columns, [&](std::int64_t offset, const FrameEnvelope& envelope) {
        DrawFrame(context, scene, offset, envelope);
      });
    }
    Cairo().restore(context);
  });
}

}  // namespace morvane::detail
