#include "platform/console.h"

#include <cstdio>

namespace console {

namespace {
bool statusOnErrorStream = false;
}  // namespace

void PrintLine(Stream stream, std::initializer_list<std::string_view> pieces) {
  const bool toError = stream == Stream::error || (stream == Stream::status && statusOnErrorStream);
  std::FILE* file = toError ? stderr : stdout;
  for (std::string_view piece : pieces) std::fwrite(piece.data(), 1, piece.size(), file);
  std::fputc('\n', file);
  std::fflush(file);
}

void MoveStatusToErrorStream() { statusOnErrorStream = true; }

}  // namespace console
