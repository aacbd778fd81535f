// Reading of the waveform file header: typed field readers and one reader per header block. Every
// field consumes exactly its width, in file order, from the file's current position; there is no
// seek. A reader answers false when the file layer raised; a field that the end of the file cuts
// short is left as it was (zero).
#pragma once

#include <cstddef>

#include "platform/file.h"
#include "wfm/byte_order.h"
#include "wfm/wfm_file_header.h"

namespace morvane::detail {

namespace header_reader {

inline constexpr std::uint16_t kLittleEndianMark = 0x0F0F;
inline constexpr std::uint16_t kBigEndianMark = 0xF0F0;

template <typename T>
bool ReadField(CFile& file, T& destination, bool swapBytes) {
  unsigned char bytes[sizeof(T)];
  try {
    if (file.Read(bytes, sizeof(T)) == sizeof(T)) destination = byte_order::Load<T>(bytes, swapBytes);
  } catch (...) {
    return false;
  }
  return true;
}

// A text field: copied as stored, never reversed. `destination` has width + 1 bytes, the last zero.
bool ReadText(CFile& file, char* destination, std::size_t width);

// 1 for anything but ":WFM#002" and ":WFM#003".
int VersionOf(const char* versionString);

bool ReadStaticFileInfo(CFile& file, StaticFileInfo& block, bool& swapBytes);
bool ReadHeaderBlocks(CFile& file, WfmFileHeader& header, bool swapBytes, int version);
bool ReadWaveformHeader(CFile& file, WaveformHeader& block, bool swapBytes, int version);
bool ReadExplicitDimension(CFile& file, ExplicitDimension& block, bool swapBytes, int version);
bool ReadImplicitDimension(CFile& file, ImplicitDimension& block, bool swapBytes, int version);
bool ReadUserView(CFile& file, UserView& block, bool swapBytes, int version);
bool ReadTimeBase(CFile& file, TimeBase& block, bool swapBytes);
bool ReadUpdateSpec(CFile& file, UpdateSpec& block, bool swapBytes);
bool ReadCurveInfo(CFile& file, CurveInfo& block, bool swapBytes);

}  // namespace header_reader

}  // namespace morvane::detail
