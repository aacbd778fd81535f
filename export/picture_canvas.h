// The one surface every picture is drawn on: cairo writes a PNG or an SVG from the same drawing
// into the output file, so a picture takes the path of every other format to its file.
#pragma once

#include <cairo.h>

#include <functional>

namespace morvane::detail {

class CFile;

enum class PictureKind { png, svg };

// Draws a picture of width x height pixels with draw(context) and writes it to `output`. A failed
// write raises the output's CFileException; a failure of cairo itself raises PictureFailure.
void WritePicture(CFile& output, PictureKind kind, int width, int height,
                  const std::function<void(cairo_t*)>& draw);

struct PictureFailure {
  cairo_status_t status;
};

}  // namespace morvane::detail
