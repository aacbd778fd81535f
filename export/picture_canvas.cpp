#include "export/picture_canvas.h"

#include <cairo-svg.h>

#include <exception>
#include <memory>

#include "platform/file.h"

namespace {

// cairo's writes reach the file through this; an exception must not cross cairo's C frames, so
// the first one is kept, cairo is told the write failed, and it is raised again afterwards.
struct FileStream {
  CFile& file;
  std::exception_ptr failure;

  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* stream = static_cast<FileStream*>(closure);
    if (stream->failure) return CAIRO_STATUS_WRITE_ERROR;
    try {
      stream->file.Write(data, length);
    } catch (...) {
      stream->failure = std::current_exception();
      return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
  }

  void Check(cairo_status_t status) const {
    if (failure) std::rethrow_exception(failure);
    if (status != CAIRO_STATUS_SUCCESS) throw PictureFailure{status};
  }
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

Surface NewSurface(PictureKind kind, int width, int height, FileStream& stream) {
  if (kind == PictureKind::png) return Surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  Surface surface(cairo_svg_surface_create_for_stream(FileStream::Write, &stream, width, height));
  // One unit a pixel, so that a renderer draws the picture at the size asked for.
  cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
  return surface;
}

}  // namespace

void WritePicture(CFile& output, PictureKind kind, int width, int height,
                  const std::function<void(cairo_t*)>& draw) {
  FileStream stream{output, nullptr};
  Surface surface = NewSurface(kind, width, height, stream);
  stream.Check(cairo_surface_status(surface.get()));
  {
    Context context(cairo_create(surface.get()));
    draw(context.get());
    stream.Check(cairo_status(context.get()));
  }
  if (kind == PictureKind::png) {
    stream.Check(cairo_surface_write_to_png_stream(surface.get(), FileStream::Write, &stream));
  } else {
    cairo_surface_finish(surface.get());
    stream.Check(cairo_surface_status(surface.get()));
  }
}
