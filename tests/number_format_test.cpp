#include "platform/number_format.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace morvane::detail;

namespace {

using numfmt::FormatDecimal;
using numfmt::FormatFixed;
using numfmt::FormatGeneral;

struct GeneralFormat {
  int width;
  int precision;
};

// The conversions the writers use: "%12.9g", "%12.7g", "%5.3g", "%g".
constexpr GeneralFormat kGeneralFormats[] = {{12, 9}, {12, 7}, {5, 3}, {0, 6}};
constexpr int kFixedPrecision = 6;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- Reference: the C runtime in the C locale, with the output formats' two differences applied.

// snprintf in the C locale whatever the process locale is; uselocale only affects this thread.
template <typename... Args>
std::string CLocalePrintf(const char* format, Args... args) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const locale_t previous = uselocale(cLocale);
  const int length = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  uselocale(previous);
  return text;
}

// printf writes at least two exponent digits; the output formats want at least three.
std::string WidenExponent(std::string text) {
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  const std::size_t digits = e + 2;  // past the sign, which printf always writes
  if (text.size() - digits < 3) text.insert(digits, 3 - (text.size() - digits), '0');
  return text;
}

std::string ReferenceGeneral(double value, int width, int precision) {
  const std::string text = value != value ? "nan" : WidenExponent(CLocalePrintf("%.*g", precision, value));
  return CLocalePrintf("%*s", width, text.c_str());
}

std::string ReferenceFixed(double value, int precision) {
  return value != value ? "nan" : CLocalePrintf("%.*f", precision, value);
}

// ---- The functions under test, run in a buffer of exactly the documented room plus a guard zone.

constexpr char kGuardByte = '\x7f';
constexpr std::size_t kBufferSize = 1024;

template <typename Format>
std::string RunInRoom(std::size_t room, Format format) {
  std::vector<char> buffer(kBufferSize, kGuardByte);
  const char* end = format(buffer.data());
  const std::size_t length = static_cast<std::size_t>(end - buffer.data());
  EXPECT_LE(length, room) << "text overruns the documented room";
  for (std::size_t i = room; i < buffer.size(); ++i) {
    if (buffer[i] != kGuardByte) {
      ADD_FAILURE() << "wrote past the documented room at offset " << i;
      break;
    }
  }
  return std::string(buffer.data(), length);
}

std::string General(double value, int width, int precision) {
  return RunInRoom(static_cast<std::size_t>(width) + numfmt::kGeneralSlack,
                   [&](char* out) { return FormatGeneral(out, value, width, precision); });
}

std::string Fixed(double value, int precision) {
  return RunInRoom(numfmt::kFixedIntegerDigits + static_cast<std::size_t>(precision),
                   [&](char* out) { return FormatFixed(out, value, precision); });
}

std::string Decimal(std::int64_t value) {
  return RunInRoom(numfmt::kDecimalCapacity, [&](char* out) { return FormatDecimal(out, value); });
}

std::string Describe(double value) {
  return CLocalePrintf("%a (%.17g)", value, value);
}

// Compares every conversion in use on `value`; false once `failures` reaches the reporting cap.
bool CompareAllFormats(double value, int& failures) {
  constexpr int kMaxReported = 10;
  for (const GeneralFormat& f : kGeneralFormats) {
    const std::string expected = ReferenceGeneral(value, f.width, f.precision);
    const std::string actual = General(value, f.width, f.precision);
    if (actual != expected) {
      ADD_FAILURE() << "%" << f.width << "." << f.precision << "g of " << Describe(value) << ": got \""
                    << actual << "\", printf gives \"" << expected << "\"";
      if (++failures >= kMaxReported) return false;
    }
  }
  const std::string expected = ReferenceFixed(value, kFixedPrecision);
  const std::string actual = Fixed(value, kFixedPrecision);
  if (actual != expected) {
    ADD_FAILURE() << "%.6f of " << Describe(value) << ": got \"" << actual << "\", printf gives \"" << expected
                  << "\"";
    if (++failures >= kMaxReported) return false;
  }
  return true;
}

// Zeros, subnormals, the %g style boundaries (exponent -5/-4 and precision), values whose rounding
// carries into a new digit (and may so change the style), ties, big integers and the extremes.
const std::vector<double> kEdgeValues = {
    0.0, -0.0, 4.9e-324, -4.9e-324, 2.2250738585072009e-308, DBL_MIN, -DBL_MIN, 1e-308,
    1e-100, 1e-7, 1e-6, 0.000001, 1e-5, 0.0001, 0.00012345, 9.9995e-5, 9.99999995e-5, 0.0009995,
    0.1, 1.0 / 3.0, 0.5, 1.0, 1.125, 2.675, 0.99999999995, 9.9999995, 99999.95, 999999.5,
    999999999.5, 0.0000005, 0.0000015, 2.5e-7, 123456789.0, 2.5e10, 123456789012.0, 1e15, 1e15 + 0.5,
    9007199254740993.0, 1e16, 1e17, 1e21, 1e22, 1e100, 1e300, 1e308, DBL_MAX,
    -1.0, -1.5, -0.000123456, -9.9999995, -999999.5, -2.5e10, -1e100, -1e300, -DBL_MAX,
    kNaN, -kNaN, kInf, -kInf};

TEST(NumberFormatTest, MatchesPrintfOnEdgeValues) {
  int failures = 0;
  for (double value : kEdgeValues) {
    if (!CompareAllFormats(value, failures)) return;
  }
}

TEST(NumberFormatTest, MatchesPrintfOnRandomValues) {
  constexpr int kSamples = 100000;
  std::mt19937_64 random(20240611);
  int failures = 0;

  // Every bit pattern: all exponents, subnormals, NaN payloads.
  for (int i = 0; i < kSamples; ++i) {
    if (!CompareAllFormats(std::bit_cast<double>(random()), failures)) return;
  }

  // Samples as a waveform gives them: a 16-bit code times a decade-spread scale plus an offset.
  std::uniform_int_distribution<int> code(std::numeric_limits<std::int16_t>::min(),
                                          std::numeric_limits<std::int16_t>::max());
  std::uniform_int_distribution<int> decade(-15, 6);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  for (int i = 0; i < kSamples; ++i) {
    const double scale = mantissa(random) * std::pow(10.0, decade(random));
    const double offset = (i % 2 == 0) ? 0.0 : mantissa(random) * std::pow(10.0, decade(random) + 4) * scale;
    if (!CompareAllFormats(code(random) * scale + offset, failures)) return;
  }
}

TEST(NumberFormatTest, ExactGeneralText) {
  struct Case {
    double value;
    int width;
    int precision;
    const char* expected;
  };
  const Case cases[] = {
      {0.000001, 0, 6, "1e-006"},
      {2.5e10, 12, 9, "    2.5e+010"},
      {1e100, 0, 6, "1e+100"},
      {1e-100, 5, 3, "1e-100"},
      {999999.5, 0, 6, "1e+006"},         // a tie rounding to even carries into the exponent
      {1234.0, 0, 0, "1e+003"},           // precision 0 counts as 1
      {-0.0, 0, 6, "-0"},
      {0.0, 5, 3, "    0"},
      {kNaN, 12, 9, "         nan"},
      {-kNaN, 5, 3, "  nan"},
      {kInf, 0, 6, "inf"},
      {-kInf, 12, 7, "        -inf"},
      {-1.25e-10, 12, 9, "  -1.25e-010"},  // the widened exponent costs a blank of the field
      {-1.5e-10, 5, 3, "-1.5e-010"},      // and overflows a narrow field as printf does
  };
  for (const Case& c : cases) {
    EXPECT_EQ(General(c.value, c.width, c.precision), c.expected)
        << "%" << c.width << "." << c.precision << "g of " << Describe(c.value);
  }
}

TEST(NumberFormatTest, ExactFixedAndDecimalText) {
  EXPECT_EQ(Fixed(-0.0, 6), "-0.000000");
  EXPECT_EQ(Fixed(2.5e10, 6), "25000000000.000000");
  EXPECT_EQ(Fixed(kNaN, 6), "nan");
  EXPECT_EQ(Fixed(-kNaN, 6), "nan");
  EXPECT_EQ(Fixed(-kInf, 6), "-inf");
  // Printed in full, far past the 255 characters some runtimes stop at.
  const std::string huge = Fixed(-DBL_MAX, 6);
  EXPECT_EQ(huge.size(), 1u + 309u + 1u + 6u);
  EXPECT_EQ(huge.substr(0, 8), "-1797693");
  EXPECT_EQ(huge.substr(huge.size() - 7), ".000000");

  // Both sides of every change in the number of digits, and random values of every length.
  std::vector<std::int64_t> decimals = {-32768, 2147483647, -2147483648LL - 1,
                                        std::numeric_limits<std::int64_t>::max(),
                                        std::numeric_limits<std::int64_t>::min()};
  for (std::int64_t power = 1;; power *= 10) {
    for (std::int64_t value : {power - 1, power, -power, 1 - power}) decimals.push_back(value);
    if (power > std::numeric_limits<std::int64_t>::max() / 10) break;
  }
  std::mt19937_64 random(13);
  for (int i = 0; i < 2000; ++i) decimals.push_back(static_cast<std::int64_t>(random() >> (random() % 64)));
  for (std::int64_t value : decimals) {
    EXPECT_EQ(Decimal(value), CLocalePrintf("%" PRId64, value));
  }
  EXPECT_EQ(Decimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

std::string Shortest(double value) {
  char buffer[numfmt::kGeneralSlack];
  return std::string(buffer, numfmt::FormatShortest(buffer, value));
}

TEST(NumberFormatTest, ShortestTextReadsBackExactly) {
  EXPECT_EQ(Shortest(-5e-7), "-5e-007");  // fixed digits would give "-0.000000"
  EXPECT_EQ(Shortest(0.1), "0.1");
  EXPECT_EQ(Shortest(1e22), "1e+022");
  EXPECT_EQ(Shortest(123456789012.0), "123456789012");
  EXPECT_EQ(Shortest(-DBL_MAX), "-1.7976931348623157e+308");
  EXPECT_EQ(Shortest(4.9406564584124654e-324), "5e-324");
  EXPECT_EQ(Shortest(-0.0), "-0");
  EXPECT_EQ(Shortest(-kNaN), "nan");
  EXPECT_EQ(Shortest(-kInf), "-inf");
  // Neighbouring sample times of a delayed timebase stay apart.
  const double delayed = 1.0 + 1e-12;
  EXPECT_NE(Shortest(delayed), Shortest(std::nextafter(delayed, 2.0)));

  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    const std::string text = Shortest(value);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)), std::bit_cast<std::uint64_t>(value))
        << text;
  }
}

// Restores the process locale that a test replaced.
class ProcessLocaleRestorer {
 public:
  ProcessLocaleRestorer() : saved_(std::setlocale(LC_ALL, nullptr)) {}
  ~ProcessLocaleRestorer() { std::setlocale(LC_ALL, saved_.c_str()); }
  ProcessLocaleRestorer(const ProcessLocaleRestorer&) = delete;
  ProcessLocaleRestorer& operator=(const ProcessLocaleRestorer&) = delete;

 private:
  std::string saved_;
};

TEST(NumberFormatTest, DecimalPointIgnoresProcessLocale) {
  ProcessLocaleRestorer restorer;
  const char* const candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                                    "fr_FR",       "nl_NL.UTF-8", "ru_RU.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8"};
  const char* chosen = nullptr;
  for (const char* name : candidates) {
    if (std::setlocale(LC_ALL, name) != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";

  SCOPED_TRACE(chosen);
  EXPECT_EQ(General(1.5, 12, 9), "         1.5");
  EXPECT_EQ(General(-2.5e-10, 0, 6), "-2.5e-010");
  EXPECT_EQ(Fixed(0.25, 6), "0.250000");
  int failures = 0;
  for (double value : kEdgeValues) {
    if (!CompareAllFormats(value, failures)) return;
  }
}

}  // namespace
