#include "export/cairo_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/file_exception.h"

namespace {

// What the loader said, for the failure's reason.
std::string LoaderReason() {
  const char* reason = ::dlerror();
  return reason != nullptr ? reason : "unknown reason";
}

template <typename Function>
void Resolve(void* library, const char* name, Function& function, std::string& failure) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  if (function == nullptr && failure.empty()) failure = LoaderReason();
}

}  // namespace

const CairoLibrary& Cairo() {
  static CairoLibrary library{};
  static std::string failure;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    // The name the build found, with the major version that its interface is.
    void* handle = ::dlopen(MORVANE_CAIRO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      failure = LoaderReason();
      return;
    }
#define MORVANE_CAIRO_RESOLVE(name) Resolve(handle, "cairo_" #name, library.name, failure);
    MORVANE_CAIRO_FUNCTIONS(MORVANE_CAIRO_RESOLVE)
#undef MORVANE_CAIRO_RESOLVE
  });
  if (!failure.empty()) {
    throw CFileException(CFileException::genericException, 0, MORVANE_CAIRO_SONAME,
                         "cairo cannot be loaded: " + failure);
  }
  return library;
}
