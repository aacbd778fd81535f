// The sample encodings of vector data, as one table: width, type and the null value that only the
// block reader recognises. Decoding turns raw samples into raw * scale + offset, in double.
#pragma once

#include <cstddef>
#include <cstdint>

struct SampleEncoding {
  enum class Type { int8, int16, int32, float32, float64 };
  std::uint32_t code;
  Type type;
  int width;         // bytes per stored sample
  double nullValue;  // given out unscaled by ReadSamples
};

// The encoding of a `sampleFormat` code, or nullptr for a code that is not converted.
const SampleEncoding* FindSampleEncoding(std::uint32_t sampleFormat);

// Decodes `count` samples stored back to back at `bytes`. With `markNulls`, a raw value equal to
// the encoding's null value is given as that value itself.
void DecodeSamples(const SampleEncoding& encoding, const unsigned char* bytes, std::size_t count, bool swapBytes,
                   double scale, double offset, bool markNulls, double* values);
