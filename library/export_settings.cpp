/*
 * Returns a value-initialized ExportSettings, whose own definition supplies the defaults.
 */
#include "morvane/export_settings.h"

namespace morvane {
ExportSettings DefaultExportSettings() { return ExportSettings{}; }

}  // namespace morvane
