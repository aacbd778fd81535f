#include "export/export_tuning.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/usable_cpus.h"

namespace morvane::detail {

namespace {

// A whole number from 1 to 64, or nothing: any other setting leaves the default.
unsigned RequestedThreads(const char* setting) {
  const char* end = setting + std::strlen(setting);
  unsigned requested = 0;
  auto [stop, error] = std::from_chars(setting, end, requested);
  if (error != std::errc{} || stop != end || requested < 1 || requested > 64) return 0;
  return requested;
}

}  // namespace

ExportTuning ExportTuning::ForThisMachine() {
  ExportTuning tuning;
  // Workers claim their blocks themselves, so every CPU the process may use still pays. One worker
  // per CPU was measured on 1 to 4 CPUs against fewer and more; the figures are in block_pipeline.h.
  tuning.threads = std::clamp(usable_cpus::Count(), 1u, 64u);
  if (const char* setting = std::getenv("MORVANE_THREADS")) {
    if (unsigned requested = RequestedThreads(setting)) tuning.threads = requested;
  }
  return tuning;
}

// The machine is asked (its CPUs, its cgroup quotas) only when the threads are left open: a batch
// names them for every run.
ExportTuning ExportTuning::WithThreads(unsigned threads) {
  if (threads == 0) return ForThisMachine();
  ExportTuning tuning;
  tuning.threads = threads;
  return tuning;
}

}  // namespace morvane::detail
