// FormatGeneral makes "%g" up to nine digits from a scaled integer; std::to_chars, which rounds
// correctly, must give the very same text for every double. The values that test the error bound
// are those next to a rounding tie and next to a change of decimal exponent.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/number_format.h"

namespace {

// Every precision the fast path covers, and the writers' formats among them.
constexpr int kPrecisions[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr int kWidths[] = {0, 12};

class ScaledGeneralTest : public ::testing::Test {
 protected:
  // Compares every precision and width on `value` and its two neighbours.
  void CheckWithNeighbours(double value) {
    Check(value);
    Check(std::nextafter(value, -std::numeric_limits<double>::infinity()));
    Check(std::nextafter(value, std::numeric_limits<double>::infinity()));
  }

  void Check(double value) {
    for (int precision : kPrecisions) {
      for (int width : kWidths) {
        char fast[64];
        char reference[64];
        const std::string got(fast, numfmt::FormatGeneral(fast, value, width, precision));
        const std::string want(reference, numfmt::FormatGeneralByToChars(reference, value, width, precision));
        if (got != want && ++failures_ <= 10) {
          char bits[64];
          std::snprintf(bits, sizeof bits, "%a", value);
          ADD_FAILURE() << "%" << width << "." << precision << "g of " << bits << ": \"" << got
                        << "\", to_chars gives \"" << want << "\"";
        }
      }
    }
  }

  int failures_ = 0;
};

TEST_F(ScaledGeneralTest, HardCases) {
  const double cases[] = {
      0.0, -0.0, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
      DBL_MIN, -DBL_MIN, 2.2250738585072009e-308, DBL_MAX, -DBL_MAX,
      // exact ties, which round to even, and doubles just off decimal ties
      0.5, 1.5, 2.5, 0.125, 0.375, 1.25e-3, 2.675, 1.0000000005, 1.00000005, 12345678.5, 123456789.5,
      0.0000123456785, 9.5, 99.5, 999999.5, 9999999.5, 99999999.5, 999999999.5, 2.5e-7, 1.5e20,
      // rounding that carries into a new decimal exponent, and so can change the style
      9.9999999949999, 9.999999995, 9.99999995, 0.000099999999995, 0.00009999995, 999999999.49, 999999999.6,
      9999999.4, 9999999.6, 99999999.9, 9.9999995e-5, 9.99999995e21, 9.9999995e22,
      // style and window boundaries
      1e-4, 1e-5, 0.0001, 0.00010000001, 1e7, 1e8, 1e9, 1e-13, 1e-14, 1e-15, 1e-16, 1e21, 1e22, 1e23, 1e24,
      // the times and values the writers print most
      1e-9, 2e-10, -2e-3, 0.0125, -0.5, 3.14159265, 1.0 / 3.0, 2.0 / 3.0, 1e-9 * 1234567, 0.1 + 0.2};
  for (double value : cases) {
    CheckWithNeighbours(value);
    CheckWithNeighbours(-value);
  }
  for (int exponent = -330; exponent <= 310; ++exponent) CheckWithNeighbours(std::pow(10.0, exponent));
}

// A decimal number of P + 1 digits ending in 5 is a tie at P digits; the double nearest to it lies
// a little above or below, or on it, and both neighbours must round as to_chars rounds them.
TEST_F(ScaledGeneralTest, DecimalTiesAndTheirNeighbours) {
  std::mt19937_64 random(13);
  for (int digits = 2; digits <= 10; ++digits) {
    const auto low = static_cast<std::int64_t>(std::pow(10.0, digits - 2));
    std::uniform_int_distribution<std::int64_t> leading(low, low * 10 - 1);
    for (int exponent = -24; exponent <= 24; ++exponent) {
      for (int i = 0; i < 40; ++i) {
        const double tie = std::stod(std::to_string(leading(random) * 10 + 5) + "e" + std::to_string(exponent));
        CheckWithNeighbours(tie);
        CheckWithNeighbours(-tie);
      }
    }
  }
}

TEST_F(ScaledGeneralTest, RandomValues) {
  constexpr int kSamples = 200000;
  std::mt19937_64 random(20261222);
  std::uniform_int_distribution<int> binaryExponent(-60, 80);
  std::uniform_int_distribution<std::int64_t> index(-20000000, 20000000);
  const double intervals[] = {1e-9, 2e-10, 4e-9, 1e-12, 2.5e-8, 1.0 / 3.0 * 1e-6};
  for (int i = 0; i < kSamples && failures_ == 0; ++i) {
    // every bit pattern: all exponents, subnormals, NaN payloads
    Check(std::bit_cast<double>(random()));
    // any significand at exponents inside and around the scaled window
    Check(std::ldexp(static_cast<double>(random() >> 11) * 0x1p-53 + 0.5, binaryExponent(random)));
    // sample times: an interval times a point index, as the writers compute them
    Check(intervals[i % std::size(intervals)] * static_cast<double>(index(random)));
  }
}

}  // namespace
