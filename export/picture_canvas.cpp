#include "export/cairo_library.h"
#include "export/picture_canvas.h"

#include <cairo-svg.h>

#include <cctype>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <memory>

#include "platform/file.h"

namespace morvane::detail {

namespace {

// cairo's PNG reaches the file through this; an exception must not cross cairo's C frames, so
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

// cairo names an SVG's groups and images after counters of the whole process ("surface9",
// "image13"), so the same picture drawn twice would differ. Every such name is given the number of
// its first appearance in the document instead; no other text of an SVG is ours, since the label is
// drawn as glyph outlines.
std::string WithNumberedIds(const std::string& svg) {
  std::string out;
  out.reserve(svg.size());
  std::map<std::string, int> numbers;
  std::size_t at = 0;
  while (at < svg.size()) {
    const std::size_t quote = svg.find_first_of("\"#", at);
    if (quote == std::string::npos) break;
    out.append(svg, at, quote + 1 - at);
    at = quote + 1;
    for (std::string_view kind : {"surface", "image"}) {
      if (svg.compare(at, kind.size(), kind) != 0) continue;
      std::size_t end = at + kind.size();
      while (end < svg.size() && std::isdigit(static_cast<unsigned char>(svg[end]))) ++end;
      if (end == at + kind.size() || end == svg.size() || svg[end] != '"') continue;
      const std::string name = svg.substr(at, end - at);
      const auto [entry, added] = numbers.emplace(name, static_cast<int>(numbers.size()) + 1);
      out += std::string(kind) + std::to_string(entry->second);
      at = end;
      break;
    }
  }
  out.append(svg, at, std::string::npos);
  return out;
}

// Collects what cairo writes, to be written once it is complete.
struct MemoryStream {
  std::string bytes;

  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<MemoryStream*>(closure)->bytes.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  }
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { Cairo().surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { Cairo().destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

Surface NewSurface(PictureKind kind, int width, int height, MemoryStream& svg) {
  if (kind == PictureKind::png) return Surface(Cairo().image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  Surface surface(Cairo().svg_surface_create_for_stream(MemoryStream::Write, &svg, width, height));
  // One unit a pixel, so that a renderer draws the picture at the size asked for.
  Cairo().svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
  return surface;
}

}  // namespace

void WritePicture(CFile& output, PictureKind kind, int width, int height,
                  const std::function<void(cairo_t*)>& draw) {
  FileStream stream{output, nullptr};
  MemoryStream svg;
  Surface surface = NewSurface(kind, width, height, svg);
  stream.Check(Cairo().surface_status(surface.get()));
  {
    Context context(Cairo().create(surface.get()));
    draw(context.get());
    stream.Check(Cairo().status(context.get()));
  }
  if (kind == PictureKind::png) {
    stream.Check(Cairo().surface_write_to_png_stream(surface.get(), FileStream::Write, &stream));
  } else {
    Cairo().surface_finish(surface.get());
    stream.Check(Cairo().surface_status(surface.get()));
    const std::string numbered = WithNumberedIds(svg.bytes);
    output.Write(numbered.data(), numbered.size());
  }
}

}  // namespace morvane::detail
