#include "export/matio_library.h"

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

const MatioLibrary& Matio() {
  static MatioLibrary library{};
  static std::string failure;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    // The name the build found, with the major version that its interface is.
    void* handle = ::dlopen(MORVANE_MATIO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      failure = LoaderReason();
      return;
    }
    Resolve(handle, "Mat_CreateVer", library.CreateVer, failure);
    Resolve(handle, "Mat_Close", library.Close, failure);
    Resolve(handle, "Mat_GetVersion", library.GetVersion, failure);
    Resolve(handle, "Mat_LogInitFunc", library.LogInitFunc, failure);
    Resolve(handle, "Mat_VarCreate", library.VarCreate, failure);
    Resolve(handle, "Mat_VarCreateStruct2", library.VarCreateStruct2, failure);
    Resolve(handle, "Mat_VarSetStructFieldByIndex", library.VarSetStructFieldByIndex, failure);
    Resolve(handle, "Mat_VarFree", library.VarFree, failure);
    Resolve(handle, "Mat_VarWrite", library.VarWrite, failure);
    Resolve(handle, "Mat_VarWriteAppend", library.VarWriteAppend, failure);
  });
  if (!failure.empty()) {
    throw CFileException(CFileException::genericException, 0, MORVANE_MATIO_SONAME,
                         "libmatio cannot be loaded: " + failure);
  }
  return library;
}
