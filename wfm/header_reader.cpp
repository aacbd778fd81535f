/*
 * Decodes the header of a waveform file by reading it strictly front to back, with no seeking
 * here, so the order of the reads is the file layout. ReadStaticFileInfo comes first because it
 * finds the byte order that every later block needs. ReadHeaderBlocks then takes that flag and a
 * version number and runs the block readers in turn, all sharing the one file position. Failure
 * travels up as false through && chains, and fields read before it keep their new values.
 */
#include "wfm/header_reader.h"

#include <cstring>

namespace morvane::detail {

namespace header_reader {

namespace {

// Reads fields one after another in one byte order; each call answers whether the read succeeded,
// so a block reader is a chain of && that stops at the first failure.
class FieldSequence {
 public:
  FieldSequence(CFile& file, bool swapBytes) : file_(file), swapBytes_(swapBytes) {}

  // Must match the stored width and type of the field, since the destination's type selects what
  // is read.
  template <typename T>
  bool operator()(T& destination) {
    return ReadField(file_, destination, swapBytes_);
  }
  // Chosen over the general overload for char arrays. The last element is kept for the terminator,
  // so a char[9] takes 8 bytes from the file.
  template <std::size_t N>
  bool operator()(char (&text)[N]) {
    return ReadText(file_, text, N - 1);
  }

 private:
  // Held by reference, so every sequence built on the same file carries on where the previous one
  // stopped.
  CFile& file_;
  bool swapBytes_;
};

}  // namespace

// The destination needs room for width + 1 chars. An exception from the read becomes false, and
// then no terminator is written.
bool ReadText(CFile& file, char* destination, std::size_t width) {
  try {
    file.Read(destination, width);
  } catch (...) {
    return false;
  }
  destination[width] = '\0';
  return true;
}

// Compares exactly 8 bytes, so the argument must have that many readable. Any string other than
// the two listed counts as version 1.
int VersionOf(const char* versionString) {
  if (std::memcmp(versionString, ":WFM#002", 8) == 0) return 2;
  if (std::memcmp(versionString, ":WFM#003", 8) == 0) return 3;
  return 1;
}

bool ReadStaticFileInfo(CFile& file, StaticFileInfo& block, bool& swapBytes) {
  // Read without swapping because the order is not known yet; the mark's value as seen by the host
  // reveals it.
  if (!ReadField(file, block.byteOrderMark, false)) return false;
  // An unknown mark ends the read here, leaving the caller's swapBytes untouched.
  if (block.byteOrderMark != kLittleEndianMark && block.byteOrderMark != kBigEndianMark) return false;
  swapBytes = block.byteOrderMark == kBigEndianMark;
  FieldSequence in(file, swapBytes);
  return in(block.versionString) && in(block.byteCountDigits) && in(block.bytesToEndOfFile) &&
         in(block.bytesPerPoint) && in(block.curveBufferOffset) && in(block.horizontalZoomScale) &&
         in(block.horizontalZoomPosition) && in(block.verticalZoomScale) &&
         in(block.verticalZoomPosition) && in(block.label) && in(block.frameCountMinusOne);
}

bool ReadHeaderBlocks(CFile& file, WfmFileHeader& header, bool swapBytes, int version) {
  std::uint16_t headerSize = 0;  // read and discarded: the layout is fixed by the version
  // Reading the size still matters: it moves the file position on to the waveform header.
  return ReadField(file, headerSize, swapBytes) &&
         ReadWaveformHeader(file, header.waveformHeader, swapBytes, version) &&
         ReadExplicitDimension(file, header.explicitDimension1, swapBytes, version) &&
         ReadExplicitDimension(file, header.explicitDimension2, swapBytes, version) &&
         ReadImplicitDimension(file, header.implicitDimension1, swapBytes, version) &&
         ReadImplicitDimension(file, header.implicitDimension2, swapBytes, version) &&
         ReadTimeBase(file, header.timeBase1, swapBytes) && ReadTimeBase(file, header.timeBase2, swapBytes) &&
         ReadUpdateSpec(file, header.updateSpec, swapBytes) && ReadCurveInfo(file, header.curveInfo, swapBytes);
}

bool ReadWaveformHeader(CFile& file, WaveformHeader& block, bool swapBytes, int version) {
  FieldSequence in(file, swapBytes);
  // For version 1 the `version < 2` test short-circuits to true, so summaryFrameType consumes no
  // bytes and keeps its prior value, and pixmapDisplayFormat follows acquiredFrameCount directly.
  return in(block.setType) && in(block.waveformCount) && in(block.acquisitionCounter) &&
         in(block.transactionCounter) && in(block.slotId) && in(block.isStatic) && in(block.updateSpecCount) &&
         in(block.implicitDimensionCount) && in(block.explicitDimensionCount) && in(block.dataType) &&
         in(block.generalPurposeCounter) && in(block.accumulatedWaveformCount) &&
         in(block.targetAccumulationCount) && in(block.curveRefCount) && in(block.requestedFrameCount) &&
         in(block.acquiredFrameCount) && (version < 2 || in(block.summaryFrameType)) &&
         in(block.pixmapDisplayFormat) && in(block.pixmapMaxValue);
}

bool ReadExplicitDimension(CFile& file, ExplicitDimension& block, bool swapBytes, int version) {
  FieldSequence in(file, swapBytes);
  // The user view closes the block and depends on the version, so it has its own reader, which
  // continues from the position after lowRange.
  return in(block.scale) && in(block.offset) && in(block.size) && in(block.units) && in(block.extentMin) &&
         in(block.extentMax) && in(block.resolution) && in(block.refPoint) && in(block.sampleFormat) &&
         in(block.storageType) && in(block.nValue) && in(block.overRange) && in(block.underRange) &&
         in(block.highRange) && in(block.lowRange) && ReadUserView(file, block.userView, swapBytes, version);
}

bool ReadImplicitDimension(CFile& file, ImplicitDimension& block, bool swapBytes, int version) {
  FieldSequence in(file, swapBytes);
  return in(block.scale) && in(block.offset) && in(block.size) && in(block.units) && in(block.extentMin) &&
         in(block.extentMax) && in(block.resolution) && in(block.refPoint) && in(block.spacing) &&
         ReadUserView(file, block.userView, swapBytes, version);
}

bool ReadUserView(CFile& file, UserView& block, bool swapBytes, int version) {
  FieldSequence in(file, swapBytes);
  if (!(in(block.userScale) && in(block.userUnits) && in(block.userOffset))) return false;
  if (version >= 3) {
    if (!in(block.pointDensity)) return false;
  } else {
    // Before version 3 the density is stored as a 32-bit unsigned integer. It goes through a local
    // of that type so the right number of bytes is consumed, then is widened: a stored 500 becomes
    // 500.0.
    std::uint32_t pointDensity = 0;
    if (!in(pointDensity)) return false;
    block.pointDensity = static_cast<double>(pointDensity);
  }
  return in(block.hRef) && in(block.trigDelay);
}

bool ReadTimeBase(CFile& file, TimeBase& block, bool swapBytes) {
  FieldSequence in(file, swapBytes);
  return in(block.realPointSpacing) && in(block.sweep) && in(block.typeOfBase);
}

bool ReadUpdateSpec(CFile& file, UpdateSpec& block, bool swapBytes) {
  FieldSequence in(file, swapBytes);
  return in(block.realPointOffset) && in(block.ttOffset) && in(block.fracSec) && in(block.gmtSec);
}

// Last block in the chain, so on success the file is positioned just after endOfCurveBufferOffset.
bool ReadCurveInfo(CFile& file, CurveInfo& block, bool swapBytes) {
  FieldSequence in(file, swapBytes);
  return in(block.stateFlags) && in(block.checksumType) && in(block.checksum) &&
         in(block.prechargeStartOffset) && in(block.dataStartOffset) && in(block.postchargeStartOffset) &&
         in(block.postchargeStopOffset) && in(block.endOfCurveBufferOffset);
}

}  // namespace header_reader

}  // namespace morvane::detail
