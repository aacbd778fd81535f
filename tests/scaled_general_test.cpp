// FormatGeneral makes "%g" up to nine digits from a scaled integer, and NineDigitRun "%.9g" of
// sample times from the scale of the time before; std::to_chars, which rounds correctly, must give
// the very same text for every double. The values that test the error bound are those next to a
// rounding tie and next to a change of decimal exponent.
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

using namespace morvane::detail;

namespace {

// Every precision the fast path covers, and the writers' formats among them.
constexpr int kPrecisions[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr int kWidths[] = {0, 12, 16, 17};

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
        Compare(got, want, value, width, precision);
      }
    }
    // The value column's format, fixed at compile time.
    char fixed[64];
    char reference[64];
    const std::string got(fixed, numfmt::FormatGeneral<7, 12>(fixed, value));
    Compare(got, std::string(reference, numfmt::FormatGeneralByToChars(reference, value, 12, 7)), value, 12, 7);
  }

  void Compare(const std::string& got, const std::string& want, double value, int width, int precision) {
    if (got != want && ++failures_ <= 10) {
      char bits[64];
      std::snprintf(bits, sizeof bits, "%a", value);
      ADD_FAILURE() << "%" << width << "." << precision << "g of " << bits << ": \"" << got
                    << "\", to_chars gives \"" << want << "\"";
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

// The times of a block, interval × (first + j) as the sources compute them: every line of the run
// must be FormatGeneral's text, which is to_chars' text.
class NineDigitRunTest : public ::testing::Test {
 protected:
  void CheckRun(double interval, std::int64_t first, std::int64_t count) {
    for (int width : kWidths) {
      numfmt::NineDigitRun run;
      for (std::int64_t j = 0; j < count && failures_ < 10; ++j) {
        const double time = interval * static_cast<double>(first + j);
        char got[64];
        char general[64];
        char reference[64];
        const std::string text(got, run.Write(got, time, width));
        const std::string fast(general, numfmt::FormatGeneral(general, time, width, 9));
        const std::string want(reference, numfmt::FormatGeneralByToChars(reference, time, width, 9));
        if (text != want || fast != want) {
          ++failures_;
          char bits[64];
          std::snprintf(bits, sizeof bits, "%a", time);
          ADD_FAILURE() << "%" << width << ".9g of " << bits << " (" << interval << " x " << first + j << "): run \""
                        << text << "\", FormatGeneral \"" << fast << "\", to_chars \"" << want << "\"";
        }
      }
    }
  }

  int failures_ = 0;
};

TEST_F(NineDigitRunTest, HardRuns) {
  struct Run {
    double interval;
    std::int64_t first;
    std::int64_t count;
  };
  const Run runs[] = {
      // exact ties at nine digits on every other line (123456789.5, 12345678.25, ...), and decimal
      // ties that intervals without an exact double only come near
      {0.5, 246913000, 4000}, {0.25, 49382000, 4000}, {0.125, 987654000, 4000}, {1e-10, 12345678900, 4000},
      {5e-10, 2469135700, 4000}, {2.5e-3, 493827000, 4000}, {1.0 / 3.0, 370370000, 4000},
      // through zero, with every decimal exponent below the first lines on the way
      {1e-9, -3000, 6000}, {-2e-10, -5000, 10000}, {4e-9, -2000000, 4000}, {0.1, -100, 200},
      // fractions of either sign with one to four zeros after the point, trailing zeros among
      // their digits, and the carries from 0.0999999999 to 0.1 that change the lead
      {1e-5, -100000, 200000}, {-1.25e-7, -8000000, 16000}, {1e-9, -100000100, 400}, {1e-13, 999999999000, 4000},
      // exponent changes inside a run: 1e-4 (style), 1 to 100, 1e9 (style and a carry past
      // 999999999.5), and the largest scale the fast path takes
      {3e-9, 33000, 2000}, {1e-3, 990, 200000}, {7.0, 142856000, 2000}, {0.5, 1999999990, 40},
      {1e22, 1, 2000}, {1e28, 1, 2000}, {9.99999995e21, 1, 1000},
      // huge and tiny intervals, subnormal times, and values with no finite time
      {1e300, -1000, 2000}, {1e-300, -1000, 2000}, {std::numeric_limits<double>::denorm_min(), -1000, 2000},
      {DBL_MAX, -2, 5}, {std::numeric_limits<double>::infinity(), -2, 5},
      {std::numeric_limits<double>::quiet_NaN(), 0, 3}, {0.0, -2, 5},
      // large point numbers and offsets
      {1e-9, std::int64_t{1} << 40, 4000}, {2e-10, -3000000000000, 4000}, {1e-12, (std::int64_t{1} << 52) - 2000, 4000},
      {1.0, (std::int64_t{1} << 53) - 2000, 4000}};
  for (const Run& run : runs) CheckRun(run.interval, run.first, run.count);
}

TEST_F(NineDigitRunTest, RandomRuns) {
  std::mt19937_64 random(2026122213);
  std::uniform_int_distribution<int> binaryExponent(-60, 20);
  std::uniform_int_distribution<std::int64_t> start(-20000000, 20000000);
  for (int i = 0; i < 400 && failures_ == 0; ++i) {
    const double interval = std::ldexp(static_cast<double>(random() >> 11) * 0x1p-53 + 0.5, binaryExponent(random));
    CheckRun(i % 2 == 0 ? interval : -interval, start(random), 2000);
  }
}

}  // namespace
