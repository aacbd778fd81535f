// How the writers spread their work: the number of formatting threads and the size of the blocks
// in which points and cells are read and formatted. The output bytes never depend on these.
#pragma once

#include <cstdint>

namespace morvane::detail {

struct ExportTuning {
  unsigned threads = 1;                  // 1 formats on the caller's thread
  std::int32_t blockPoints = 64 * 1024;  // points read and formatted at a time, at most
  // Whether a value's text may be formatted once and copied: the table of 8- and 16-bit texts, and
  // the cache where the first block shows repeats. Off, every value is formatted.
  bool reuseValueTexts = true;
  std::int32_t blockCells = 64 * 1024;  // database cells read and formatted at a time

  // One thread per CPU the process may use (at most 64); MORVANE_THREADS (1 to 64) overrides, any
  // other value of it means the default.
  static ExportTuning ForThisMachine();
  // That many threads, or with 0 those of ForThisMachine.
  static ExportTuning WithThreads(unsigned threads);
};

}  // namespace morvane::detail
