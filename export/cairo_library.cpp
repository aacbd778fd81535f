/*
 * Fills one table of cairo function pointers under a once flag and keeps the failure text beside
 * it, both shared by all threads.
 */
#include "export/cairo_library.h"

#include <mutex>
#include <string>

#include "platform/file_exception.h"
#include "platform/shared_library.h"

namespace morvane::detail {

const CairoLibrary& Cairo() {
  static CairoLibrary library{};
  static std::string failure;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    // The name the build found, with the major version that its interface is.
    void* handle = shared_library::Open(MORVANE_CAIRO_SONAME, failure);
    if (handle == nullptr) return;
// For arc this looks up "cairo_arc" and fills library.arc.
#define MORVANE_CAIRO_RESOLVE(name) shared_library::Resolve(handle, "cairo_" #name, library.name, failure);
    MORVANE_CAIRO_FUNCTIONS(MORVANE_CAIRO_RESOLVE)
#undef MORVANE_CAIRO_RESOLVE
  });
  // A failed load is not retried: the flag stays set and the text remains, so later calls throw
  // too.
  if (!failure.empty()) {
    throw CFileException(CFileException::genericException, 0, MORVANE_CAIRO_SONAME,
                         "cairo cannot be loaded: " + failure);
  }
  return library;
}

}  // namespace morvane::detail
