#include "export/export_tuning.h"

#include <algorithm>
#include <cstdlib>

#include "platform/usable_cpus.h"

ExportTuning ExportTuning::ForThisMachine() {
  ExportTuning tuning;
  tuning.threads = std::clamp(usable_cpus::Count(), 1u, 8u);
  if (const char* setting = std::getenv("MORVANE_THREADS")) {
    int requested = std::atoi(setting);
    if (requested >= 1 && requested <= 64) tuning.threads = static_cast<unsigned>(requested);
  }
  return tuning;
}
