// What a writer is asked to do beside its output and its source: the part of the file to export
// and how, the work's spread over threads, and the format's cell separator and header file. Every
// writer takes this one value, so that no two writers order their arguments differently.
#pragma once

#include <string_view>

#include "export/export_tuning.h"
#include "export/number_spelling.h"
#include "morvane/export_settings.h"

namespace morvane::detail {

class CFile;

struct WriterJob {
  morvane::ExportSettings settings;
  ExportTuning tuning;
  std::string_view separator = "\t";  // between the cells of a text line
  CFile* headerFile = nullptr;        // the math layouts' header values, or none; may be the output itself

  NumberSpelling Spelling() const { return {settings.notANumber, settings.exactNumbers}; }
};

}  // namespace morvane::detail
