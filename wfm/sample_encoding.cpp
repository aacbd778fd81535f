/*
 * Turns stored sample bytes into numbers in three ways: scaled doubles, unscaled copies in the
 * stored type, or 8- and 16-bit integers widened to int32. A format code is first looked up in the
 * constant table, and the entry's type then picks one template instantiation for a whole run, so
 * the type is not tested per sample. The functions share nothing but that table; the caller owns
 * both the input bytes and the output room, which must fit count samples.
 */
#include "wfm/sample_encoding.h"

#include <cstring>

#include "wfm/byte_order.h"

namespace morvane::detail {

namespace sample_encoding {

namespace {

// The null values are doubles because Decode compares after widening the raw sample, which is
// exact for each type here. Codes 2, 3 and 6 have no row and so are not converted.
constexpr SampleEncoding kEncodings[] = {
    {0, SampleEncoding::Type::int16, 2, -32768.0},
    {1, SampleEncoding::Type::int32, 4, -32768.0},  // the int16 null value, not the smallest int32
    {4, SampleEncoding::Type::float32, 4, -32768.0},
    {5, SampleEncoding::Type::float64, 8, -32768.0},
    {7, SampleEncoding::Type::int8, 1, -128.0},
};

template <typename Raw, bool kSwap>
double ScaledAt(const unsigned char* bytes, std::size_t i, double scale, double offset) {
  return ScaleSample(static_cast<double>(byte_order::Load<Raw>(bytes + i * sizeof(Raw), kSwap)), scale, offset);
}

// The loop of one byte order without the test for nulls, four samples a step, which the compiler
// turns into vector instructions: each sample still gets its own multiply and add.
template <typename Raw, bool kSwap>
void Scale(const unsigned char* bytes, std::size_t count, double scale, double offset, double* values) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const double a = ScaledAt<Raw, kSwap>(bytes, i, scale, offset);
    const double b = ScaledAt<Raw, kSwap>(bytes, i + 1, scale, offset);
    const double c = ScaledAt<Raw, kSwap>(bytes, i + 2, scale, offset);
    const double d = ScaledAt<Raw, kSwap>(bytes, i + 3, scale, offset);
    // The four results are stored only once all are computed: bytes is unsigned char and may alias
    // values, so a store between the loads would keep the compiler from grouping them.
    values[i] = a;
    values[i + 1] = b;
    values[i + 2] = c;
    values[i + 3] = d;
  }
  // Takes the remainder: with count 10 the loop above leaves i at 8, and this one handles samples
  // 8 and 9.
  for (; i < count; ++i) values[i] = ScaledAt<Raw, kSwap>(bytes, i, scale, offset);
}

// One loop per byte order: a test of the order on every sample doubled the loop's instructions.
template <bool kSwap>
void WidenInt16(const unsigned char* bytes, std::size_t count, std::int32_t* raw) {
  for (std::size_t i = 0; i < count; ++i) raw[i] = byte_order::Load<std::int16_t>(bytes + 2 * i, kSwap);
}

template <typename Raw>
void Decode(const unsigned char* bytes, std::size_t count, bool swapBytes, double scale, double offset,
            bool markNulls, double nullValue, double* values) {
  if (!markNulls) {
    return swapBytes ? Scale<Raw, true>(bytes, count, scale, offset, values)
                     : Scale<Raw, false>(bytes, count, scale, offset, values);
  }
  for (std::size_t i = 0; i < count; ++i) {
    double raw = static_cast<double>(byte_order::Load<Raw>(bytes + i * sizeof(Raw), swapBytes));
    // The raw value is compared, not the scaled one: an int16 -32768 stays -32768.0, where scale
    // 0.5 and offset 1 would make it -16383. A NaN equals no null value and stays NaN.
    values[i] = raw == nullValue ? nullValue : ScaleSample(raw, scale, offset);
  }
}

template <typename Raw>
void Store(const unsigned char* bytes, std::size_t count, bool swapBytes, void* samples) {
  auto* to = static_cast<unsigned char*>(samples);
  for (std::size_t i = 0; i < count; ++i) {
    const Raw raw = byte_order::Load<Raw>(bytes + i * sizeof(Raw), swapBytes);
    std::memcpy(to + i * sizeof(Raw), &raw, sizeof(Raw));
  }
}

}  // namespace

const SampleEncoding* FindSampleEncoding(std::uint32_t sampleFormat) {
  for (const SampleEncoding& encoding : kEncodings) {
    if (encoding.code == sampleFormat) return &encoding;
  }
  return nullptr;
}

void DecodeSamples(const SampleEncoding& encoding, const unsigned char* bytes, std::size_t count, bool swapBytes,
                   double scale, double offset, bool markNulls, double* values) {
  double nullValue = encoding.nullValue;
  // Every enumerator needs its case here and in DecodeStoredSamples; without one the output would
  // stay unwritten.
  switch (encoding.type) {
    case SampleEncoding::Type::int8:
      return Decode<std::int8_t>(bytes, count, swapBytes, scale, offset, markNulls, nullValue, values);
    case SampleEncoding::Type::int16:
      return Decode<std::int16_t>(bytes, count, swapBytes, scale, offset, markNulls, nullValue, values);
    case SampleEncoding::Type::int32:
      return Decode<std::int32_t>(bytes, count, swapBytes, scale, offset, markNulls, nullValue, values);
    case SampleEncoding::Type::float32:
      return Decode<float>(bytes, count, swapBytes, scale, offset, markNulls, nullValue, values);
    case SampleEncoding::Type::float64:
      return Decode<double>(bytes, count, swapBytes, scale, offset, markNulls, nullValue, values);
  }
}

void DecodeStoredSamples(const SampleEncoding& encoding, const unsigned char* bytes, std::size_t count, bool swapBytes,
                         void* samples) {
  switch (encoding.type) {
    case SampleEncoding::Type::int8:
      return Store<std::int8_t>(bytes, count, swapBytes, samples);
    case SampleEncoding::Type::int16:
      return Store<std::int16_t>(bytes, count, swapBytes, samples);
    case SampleEncoding::Type::int32:
      return Store<std::int32_t>(bytes, count, swapBytes, samples);
    case SampleEncoding::Type::float32:
      return Store<float>(bytes, count, swapBytes, samples);
    case SampleEncoding::Type::float64:
      return Store<double>(bytes, count, swapBytes, samples);
  }
}

void DecodeRawIntegers(const SampleEncoding& encoding, const unsigned char* bytes, std::size_t count, bool swapBytes,
                       std::int32_t* raw) {
  if (encoding.type == SampleEncoding::Type::int8) {
    // A single byte has no order, so swapBytes plays no part; the cast keeps the sign, so 0xFF
    // gives -1 and not 255.
    for (std::size_t i = 0; i < count; ++i) raw[i] = static_cast<std::int8_t>(bytes[i]);
  } else {
    // Every other type is read as two-byte integers, so callers may pass only int8 and int16
    // encodings.
    swapBytes ? WidenInt16<true>(bytes, count, raw) : WidenInt16<false>(bytes, count, raw);
  }
}

}  // namespace sample_encoding

}  // namespace morvane::detail
