// Shared libraries loaded by name when first needed, instead of linked: their functions are
// resolved one by one, and the loader's reason kept for the failure that the caller raises.
#pragma once

#include <string>

namespace morvane::detail {

namespace shared_library {

// The library of that soname, or nullptr with the loader's reason in `failure`.
void* Open(const char* soname, std::string& failure);

// The function `name` of an open library, or nullptr with the reason in `failure` when that is
// still empty.
void* Symbol(void* library, const char* name, std::string& failure);

template <typename Function>
void Resolve(void* library, const char* name, Function& function, std::string& failure) {
  function = reinterpret_cast<Function>(Symbol(library, name, failure));
}

}  // namespace shared_library

}  // namespace morvane::detail
