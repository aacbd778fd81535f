#include "morvane/export_settings.h"

namespace morvane {

ExportSettings DefaultExportSettings() {
  ExportSettings settings;
  settings.firstPoint = 1;
  settings.lastPoint = 0;  // through the last point of the record
  settings.orientation = 1;
  settings.includeHeader = 1;
  settings.firstFrame = 1;
  settings.lastFrame = 1;
  return settings;
}

}  // namespace morvane
