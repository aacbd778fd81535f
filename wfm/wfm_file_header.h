// The parsed header of a waveform file: one record per header block, fields in file order, numbers
// already in host byte order. Texts hold one byte more than their width in the file, always zero,
// so they are terminated even when the file fills the field.
#pragma once

#include <cstdint>

namespace morvane::detail {

struct StaticFileInfo {
  std::uint16_t byteOrderMark;
  char versionString[9];
  char byteCountDigits;
  std::int32_t bytesToEndOfFile;
  std::int8_t bytesPerPoint;
  std::int32_t curveBufferOffset;
  std::int32_t horizontalZoomScale;
  float horizontalZoomPosition;
  double verticalZoomScale;
  float verticalZoomPosition;
  char label[33];
  std::int32_t frameCountMinusOne;
};

struct WaveformHeader {
  std::uint32_t setType;
  std::uint32_t waveformCount;
  std::int64_t acquisitionCounter;
  std::int64_t transactionCounter;
  std::int32_t slotId;
  std::int32_t isStatic;
  std::uint32_t updateSpecCount;
  std::uint32_t implicitDimensionCount;
  std::uint32_t explicitDimensionCount;
  std::uint32_t dataType;
  std::int64_t generalPurposeCounter;
  std::uint32_t accumulatedWaveformCount;
  std::uint32_t targetAccumulationCount;
  std::uint32_t curveRefCount;
  std::uint32_t requestedFrameCount;
  std::uint32_t acquiredFrameCount;
  std::uint16_t summaryFrameType;  // versions 2 and 3 only
  std::uint32_t pixmapDisplayFormat;
  std::int64_t pixmapMaxValue;
};

struct UserView {
  double userScale;
  char userUnits[21];
  double userOffset;
  double pointDensity;  // a uint32 in the file before version 3
  double hRef;
  double trigDelay;
};

struct ExplicitDimension {
  double scale;
  double offset;
  std::uint32_t size;
  char units[21];
  double extentMin;
  double extentMax;
  double resolution;
  double refPoint;
  std::uint32_t sampleFormat;
  std::uint32_t storageType;
  std::int32_t nValue;
  std::int32_t overRange;
  std::int32_t underRange;
  std::int32_t highRange;
  std::int32_t lowRange;
  UserView userView;
};

struct ImplicitDimension {
  double scale;
  double offset;
  std::uint32_t size;
  char units[21];
  double extentMin;
  double extentMax;
  double resolution;
  double refPoint;
  std::uint32_t spacing;
  UserView userView;
};

struct TimeBase {
  std::uint32_t realPointSpacing;
  std::int32_t sweep;
  std::int32_t typeOfBase;
};

struct UpdateSpec {
  std::uint32_t realPointOffset;
  double ttOffset;
  double fracSec;
  std::int32_t gmtSec;
};

struct CurveInfo {
  std::int32_t stateFlags;
  std::int32_t checksumType;
  std::int16_t checksum;
  std::uint32_t prechargeStartOffset;
  std::uint32_t dataStartOffset;
  std::uint32_t postchargeStartOffset;
  std::uint32_t postchargeStopOffset;
  std::uint32_t endOfCurveBufferOffset;
};

struct WfmFileHeader {
  StaticFileInfo staticFileInfo;
  WaveformHeader waveformHeader;
  ExplicitDimension explicitDimension1;
  ExplicitDimension explicitDimension2;
  ImplicitDimension implicitDimension1;
  ImplicitDimension implicitDimension2;
  TimeBase timeBase1;
  TimeBase timeBase2;
  UpdateSpec updateSpec;
  CurveInfo curveInfo;
};

}  // namespace morvane::detail
