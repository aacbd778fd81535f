// The Morvane library: read oscilloscope waveform files (.wfm) and convert them to text.
//
//   morvane::WaveformFile scope("scope.wfm");
//   std::vector<double> volts = scope.ReadSamples(0, 0, scope.Info().recordLength);
//   morvane::Convert(scope, morvane::FormatCode("csv"), morvane::DefaultExportSettings(), std::cout);
//
// Every failure raises morvane::Error; nothing here ends the process.
#pragma once

#include "morvane/arrays.h"
#include "morvane/conversion.h"
#include "morvane/error.h"
#include "morvane/export_extent.h"
#include "morvane/export_settings.h"
#include "morvane/file_info.h"
#include "morvane/formats.h"
#include "morvane/progress.h"
#include "morvane/request.h"
#include "morvane/version.h"
#include "morvane/waveform_file.h"
