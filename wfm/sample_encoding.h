// The sample encodings of vector data, as one table: width, type and the null value that only the
// block reader recognises. Decoding turns raw samples into raw * scale + offset, in double.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvane::detail {

struct SampleEncoding {
  enum class Type { int8, int16, int32, float32, float64 };
  std::uint32_t code;
  Type type;
  int width;         // bytes per stored sample
  double nullValue;  // given out unscaled by ReadSamples
};

namespace sample_encoding {

// The physical value of a raw sample. Every reader goes through this one expression, so a value
// computed from a raw sample elsewhere is the very same double.
inline double ScaleSample(double raw, double scale, double offset) { return raw * scale + offset; }

// The encoding of a `sampleFormat` code, or nullptr for a code that is not converted.
const SampleEncoding* FindSampleEncoding(std::uint32_t sampleFormat);

// Decodes raw 8- or 16-bit integer samples without scaling them.
void DecodeRawIntegers(const SampleEncoding& encoding, const unsigned char* bytes, std::size_t count, bool swapBytes,
                       std::int32_t* raw);

// Copies `count` samples stored back to back at `bytes` into `samples`, each in the encoding's own
// type and the machine's byte order, unscaled.
void DecodeStoredSamples(const SampleEncoding& encoding, const unsigned char* bytes, std::size_t count, bool swapBytes,
                         void* samples);

// Decodes `count` samples stored back to back at `bytes`. With `markNulls`, a raw value equal to
// the encoding's null value is given as that value itself.
void DecodeSamples(const SampleEncoding& encoding, const unsigned char* bytes, std::size_t count, bool swapBytes,
                   double scale, double offset, bool markNulls, double* values);

}  // namespace sample_encoding

}  // namespace morvane::detail
