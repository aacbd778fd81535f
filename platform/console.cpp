#include "platform/console.h"

#include <cstdio>

namespace console {

void PrintLine(Stream stream, std::initializer_list<std::string_view> pieces) {
  std::FILE* file = stream == Stream::output ? stdout : stderr;
  for (std::string_view piece : pieces) std::fwrite(piece.data(), 1, piece.size(), file);
  std::fputc('\n', file);
  std::fflush(file);
}

}  // namespace console
