// libmatio, loaded when the first MAT file is written instead of at every start. Linked, it and
// the HDF5 beneath it bring 34 more shared libraries (curl, TLS, Kerberos among them) into every
// run, which took the start of any conversion, text ones too, from 3 to 14 ms (measured).
#pragma once

#include <matio.h>

namespace morvane::detail {

struct MatioLibrary {
  decltype(&Mat_CreateVer) CreateVer;
  decltype(&Mat_Close) Close;
  decltype(&Mat_GetVersion) GetVersion;
  decltype(&Mat_LogInitFunc) LogInitFunc;
  decltype(&Mat_VarCreate) VarCreate;
  decltype(&Mat_VarCreateStruct2) VarCreateStruct2;
  decltype(&Mat_VarSetStructFieldByIndex) VarSetStructFieldByIndex;
  decltype(&Mat_VarFree) VarFree;
  decltype(&Mat_VarWrite) VarWrite;
  decltype(&Mat_VarWriteAppend) VarWriteAppend;
};

// The library, loaded on the first call; raises CFileException with the system's reason when it
// cannot be loaded.
const MatioLibrary& Matio();

}  // namespace morvane::detail
