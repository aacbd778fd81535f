/*
 * Opens libmatio once per process and fills a shared table of function pointers, through which
 * callers reach the library. Threads that arrive during the first call wait until the table is
 * filled. The outcome is kept as well: after a failed load each later call throws the same reason
 * again and does not retry.
 */
#include "export/matio_library.h"

#include <mutex>
#include <string>

#include "platform/file_exception.h"
#include "platform/shared_library.h"

namespace morvane::detail {

const MatioLibrary& Matio() {
  static MatioLibrary library{};
  static std::string failure;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    // The name the build found, with the major version that its interface is.
    void* handle = shared_library::Open(MORVANE_MATIO_SONAME, failure);
    // The pointers stay null here; the check of failure after call_once is what keeps such a table
    // from callers.
    if (handle == nullptr) return;
    shared_library::Resolve(handle, "Mat_CreateVer", library.CreateVer, failure);
    shared_library::Resolve(handle, "Mat_Close", library.Close, failure);
    shared_library::Resolve(handle, "Mat_GetVersion", library.GetVersion, failure);
    shared_library::Resolve(handle, "Mat_LogInitFunc", library.LogInitFunc, failure);
    shared_library::Resolve(handle, "Mat_VarCreate", library.VarCreate, failure);
    shared_library::Resolve(handle, "Mat_VarCreateStruct2", library.VarCreateStruct2, failure);
    shared_library::Resolve(handle, "Mat_VarSetStructFieldByIndex", library.VarSetStructFieldByIndex, failure);
    shared_library::Resolve(handle, "Mat_VarFree", library.VarFree, failure);
    shared_library::Resolve(handle, "Mat_VarWrite", library.VarWrite, failure);
    shared_library::Resolve(handle, "Mat_VarWriteAppend", library.VarWriteAppend, failure);
  });
  if (!failure.empty()) {
    throw CFileException(CFileException::genericException, 0, MORVANE_MATIO_SONAME,
                         "libmatio cannot be loaded: " + failure);
  }
  return library;
}

}  // namespace morvane::detail
