#include "export/export_tuning.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

ExportTuning ExportTuning::ForThisMachine() {
  ExportTuning tuning;
  unsigned hardware = std::thread::hardware_concurrency();
  tuning.threads = std::clamp(hardware, 1u, 8u);
  if (const char* setting = std::getenv("MORVANE_THREADS")) {
    int requested = std::atoi(setting);
    if (requested >= 1 && requested <= 64) tuning.threads = static_cast<unsigned>(requested);
  }
  return tuning;
}
