/*
 * Wraps dlopen and dlsym, copying the loader's message into the caller's string on failure.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace morvane::detail {

namespace shared_library {

namespace {

// What the loader said, for the failure's reason.
std::string LoaderReason() {
  const char* reason = ::dlerror();
  return reason != nullptr ? reason : "unknown reason";
}

}  // namespace

void* Open(const char* soname, std::string& failure) {
  // RTLD_NOW makes unresolved functions fail here, not at a later call.
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) failure = LoaderReason();
  return library;
}

void* Symbol(void* library, const char* name, std::string& failure) {
  void* symbol = ::dlsym(library, name);
  // The first failure's reason survives when one string serves several lookups.
  if (symbol == nullptr && failure.empty()) failure = LoaderReason();
  return symbol;
}

}  // namespace shared_library

}  // namespace morvane::detail
