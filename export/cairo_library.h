// cairo, loaded when the first picture is drawn instead of at every start. Linked, it brings some
// twenty more shared libraries (fontconfig, freetype, pixman, X11 among them) into every run: text
// conversions started slower, and under an address-space limit with many threads they ran out of
// room where they had fitted before.
#pragma once

#include <cairo-svg.h>
#include <cairo.h>

// The functions the pictures call, each a member named as the function without its prefix.
#define MORVANE_CAIRO_FUNCTIONS(X) \
  X(arc) \
  X(clip) \
  X(close_path) \
  X(create) \
  X(destroy) \
  X(fill) \
  X(get_source) \
  X(image_surface_create) \
  X(image_surface_get_data) \
  X(image_surface_get_stride) \
  X(line_to) \
  X(move_to) \
  X(paint) \
  X(pattern_add_color_stop_rgb) \
  X(pattern_create_linear) \
  X(pattern_destroy) \
  X(pattern_set_filter) \
  X(rectangle) \
  X(restore) \
  X(save) \
  X(scale) \
  X(select_font_face) \
  X(set_dash) \
  X(set_font_size) \
  X(set_line_join) \
  X(set_line_width) \
  X(set_source) \
  X(set_source_rgba) \
  X(set_source_surface) \
  X(show_text) \
  X(status) \
  X(status_to_string) \
  X(stroke) \
  X(surface_destroy) \
  X(surface_finish) \
  X(surface_flush) \
  X(surface_mark_dirty) \
  X(surface_status) \
  X(surface_write_to_png_stream) \
  X(svg_surface_create_for_stream) \
  X(svg_surface_set_document_unit) \
  X(text_extents) \
  X(translate)

namespace morvane::detail {

struct CairoLibrary {
#define MORVANE_CAIRO_MEMBER(name) decltype(&cairo_##name) name;
  MORVANE_CAIRO_FUNCTIONS(MORVANE_CAIRO_MEMBER)
#undef MORVANE_CAIRO_MEMBER
};

// The library, loaded on the first call; raises CFileException with the system's reason when it
// cannot be loaded.
const CairoLibrary& Cairo();

}  // namespace morvane::detail
