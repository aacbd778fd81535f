// What every writer shares: the line end, the file-error line and the progress hook.
#pragma once

#include <cstdint>

#include <string_view>

#include "morvane/progress.h"
#include "platform/file.h"
#include "platform/file_exception.h"

namespace morvane::detail {

// Reports the error's description as the reason of a failure (see failure_report.h).
void ReportFileException(const CFileException& exception);

// What every line written to `file` ends with: the file's own line end, CR LF in text mode.
std::string_view GetLineTerminator(const CFile& file);

// Whoever shows the progress listens with the library's own call.
using morvane::ProgressListener;

// Called by the writers on the thread that writes, after each line or block of lines, with the
// fraction done and the points (or database cells) written so far. 0 means continue, and it always
// answers 0: progress never cancels a conversion.
int NotifyProgress(double fractionDone, std::int64_t pointsDone);

// Sets aside in `output` the room that `blocks` blocks like the first one, of `firstBlockBytes`,
// would take: blocks but the last hold as many points or cells, and lines vary little in width.
// A product too large for a position asks for more than any disk has, which is then refused.
inline void SetAsideRoomForBlocks(CFile& output, std::size_t firstBlockBytes, std::int64_t blocks) {
  const auto bytes = static_cast<std::int64_t>(firstBlockBytes);
  const std::int64_t room = bytes > 0 && blocks > INT64_MAX / bytes ? INT64_MAX : bytes * blocks;
  output.SetAsideRoom(room);
}

}  // namespace morvane::detail
