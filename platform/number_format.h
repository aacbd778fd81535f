// Number conversions of the writers: printf-style fields written straight into a buffer.
//
// Each function writes what printf writes in the C locale for the named conversion, with two
// differences that the output formats rely on:
//   - every exponent has a sign and at least three digits ("1e-006", "2.5e+010"); a field width
//     applies to the widened text;
//   - any NaN is "nan" (never "-nan"); infinities are "inf" and "-inf".
// The decimal point is always '.', whatever the process locale.
//
// The functions write into a caller's buffer and return the end of the text; no terminating zero is
// written. They are built on std::to_chars, which is locale-free and correctly rounded, except that
// "%g" up to nine significant digits is made from a scaled integer with a proven error bound and
// leaves only values near a rounding tie to std::to_chars.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvane::detail {

namespace numfmt {

// Room that FormatGeneral needs beyond the field width: sign, 17 significant digits, point,
// exponent "e+308".
inline constexpr std::size_t kGeneralSlack = 32;
// Room that FormatFixed needs: "-" + 309 integer digits + "." + precision digits.
inline constexpr std::size_t kFixedIntegerDigits = 311;
// Room that FormatDecimal needs: "-9223372036854775808".
inline constexpr std::size_t kDecimalCapacity = 20;

// The texts "00" to "99", one after the other.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The texts of 0 to 999, each in three bytes and its length.
struct SmallDecimal {
  char text[3];
  unsigned char length;
};
inline constexpr std::array<SmallDecimal, 1000> kSmallDecimals = [] {
  std::array<SmallDecimal, 1000> texts{};
  for (int i = 0; i < 1000; ++i) {
    const int length = i < 10 ? 1 : i < 100 ? 2 : 3;
    for (int at = length - 1, rest = i; at >= 0; --at, rest /= 10) texts[i].text[at] = static_cast<char>('0' + rest % 10);
    texts[i].length = static_cast<unsigned char>(length);
  }
  return texts;
}();

// Blanks before a text of `length` characters in a field of `width` (0: none); answers where the
// text goes. A field of at most 16 is filled whole, one fixed-size store inside the caller's room.
[[gnu::always_inline]] inline char* PadTo(char* out, int width, std::size_t length) {
  if (width <= 0 || static_cast<std::size_t>(width) <= length) return out;
  const std::size_t padding = static_cast<std::size_t>(width) - length;
  if (width <= 16) {
    std::memset(out, ' ', 16);
  } else {
    std::memset(out, ' ', padding);
  }
  return out + padding;
}

// The blanks before a text of `body` characters and its sign in a field of `width`, then the sign;
// answers where the body goes.
[[gnu::always_inline]] inline char* StartField(char* out, int width, bool negative, int body) {
  char* t = PadTo(out, width, static_cast<std::size_t>(body + (negative ? 1 : 0)));
  if (negative) *t++ = '-';
  return t;
}

// How many of the `count` digits of n (n < 10^count) remain without their trailing zeros, at
// least one.
constexpr int DigitsWithoutTrailingZeros(std::uint32_t n, int count) {
  for (; count > 1 && n % 10 == 0; n /= 10) --count;
  return count;
}

// The texts of 0 to 9999 in four digits, leading zeros included, and how many of the nine digits of
// a number whose last four they are remain without trailing zeros: 6 to 9, and 0 for 0000, whose
// count depends on the digits before. Used for the values' seven digits; the times' nine, which come
// in runs, measured faster with digit pairs and tests that the branch predictor learns.
struct LowerFourDigits {
  char text[4];
  std::uint8_t significant;
};
inline constexpr std::array<LowerFourDigits, 10000> kLowerFourDigits = [] {
  std::array<LowerFourDigits, 10000> texts{};
  for (int i = 0; i < 10000; ++i) {
    for (int at = 3, rest = i; at >= 0; --at, rest /= 10) texts[i].text[at] = static_cast<char>('0' + rest % 10);
    texts[i].significant = static_cast<std::uint8_t>(i == 0 ? 0 : 5 + DigitsWithoutTrailingZeros(i, 4));
  }
  return texts;
}();

// "%d" and "%lld": plain signed decimal. `out` needs kDecimalCapacity bytes, and bytes past the
// returned end, inside that room, may be overwritten. Inline and from tables, the counts of a
// database below 1000 without a branch on their length: the database writers make one per cell,
// with one 4-byte copy of the whole entry, its length byte landing past the text.
inline char* FormatDecimal(char* out, std::int64_t value) {
  static_assert(sizeof(SmallDecimal) == 4);
  if (static_cast<std::uint64_t>(value) < 1000) {
    const SmallDecimal& small = kSmallDecimals[static_cast<std::size_t>(value)];
    __builtin_memcpy(out, &small, sizeof small);
    return out + small.length;
  }
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  int digits = 1;
  for (std::uint64_t bound = 10; magnitude >= bound; bound *= 10) {
    if (++digits == 20) break;  // 10^20 does not fit: every larger magnitude has 20 digits
  }
  char* const end = out + digits;
  char* at = end;
  for (; magnitude >= 100; magnitude /= 100) {
    at -= 2;
    __builtin_memcpy(at, kDigitPairs.data() + 2 * (magnitude % 100), 2);
  }
  if (magnitude >= 10) {
    __builtin_memcpy(at - 2, kDigitPairs.data() + 2 * magnitude, 2);
  } else {
    at[-1] = static_cast<char>('0' + magnitude);
  }
  return end;
}

// "%<width>.<precision>g" (width 0 means none; precision 0 counts as 1, as in printf).
// `out` needs width + kGeneralSlack bytes; bytes past the returned end, inside that room, may be
// overwritten.
char* FormatGeneral(char* out, double value, int width, int precision);

// The same with the precision (1 to 9) and the width fixed at compile time, for a column of values
// that all take one format: no dispatch per value, which was 6% of the instructions of a float32
// "/CSV", and the field's length and padding folded into one path per layout. Made for the
// formats that the writers use.
template <int Precision, int Width>
char* FormatGeneral(char* out, double value);

// A scaled product within this distance of a half is left to std::to_chars (number_format.cpp
// says why).
inline constexpr double kTieMargin = 0x1p-20;

// "%<width>.9g" of values that come in a run, mostly of one decimal exponent, like the times of
// a block: the text of FormatGeneral(out, value, width, 9) for each, made with less work.
// A value reuses the scale of the one before and the digits of its upper five places when they
// are the same; any other goes the whole way. `out` needs width + kGeneralSlack bytes.
class NineDigitRun {
 public:
  // Inline, for the most common times: a value of either sign written as a fraction from 0.0001
  // to 0.9999... or with an exponent, in a field of at most 16, that shares its scale and its
  // upper five digits with the value before. Its text is the blanks that fill the field, the
  // sign, and the nine digits less their trailing zeros after a fixed lead ("0." and the zeros
  // after it) or before a fixed exponent ("e-007"). Out of line it cost as many instructions as
  // the rest of a line of int16 "/CSV"; left to the compiler, it stayed a call that cost some ten
  // instructions a line more than forced into the writers' loops.
  [[gnu::always_inline]] char* Write(char* out, double value, int width) {
    const double m = divide_ ? std::fabs(value) / power_ : std::fabs(value) * power_;
    if (layout_ == Layout::other || width > 16 || !(m >= 1e8 && m < 1e9)) return WriteScaled(out, value, width);
    const auto whole = static_cast<std::uint32_t>(m);
    const double fraction = m - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) <= kTieMargin) return WriteScaled(out, value, width);
    const std::uint32_t n = whole + (fraction > 0.5 ? 1 : 0);
    const std::uint32_t lower = n % 10000;
    if (n / 10000 != upper_) return WriteScaled(out, value, width);
    return WriteLaidOut(out, width, std::signbit(value), lower);
  }

 private:
  // The text of a value in the run's layout, a fraction or with an exponent, from the upper five
  // digits in digits_ and the lower four. The upper five are copied from digits_ and the lower four
  // stored over what follows them: a wide load of digits_ just after narrow stores into it would
  // wait for those stores.
  [[gnu::always_inline]] char* WriteLaidOut(char* out, int width, bool negative, std::uint32_t lower) const {
    const int significant = Significant(lower);
    if (layout_ == Layout::fraction) {
      char* t = StartField(out, width, negative, leadLength_ + significant);
      std::memcpy(t, "0.000000", 8);
      std::memcpy(t + leadLength_, digits_, 16);
      PutLowerDigits(t + leadLength_ + 5, lower);
      return t + leadLength_ + significant;
    }
    const int mantissa = significant > 1 ? significant + 1 : 1;  // the digits and their point
    char* t = StartField(out, width, negative, mantissa + 5);
    t[0] = digits_[0];
    t[1] = '.';
    std::memcpy(t + 2, digits_ + 1, 8);
    PutLowerDigits(t + 6, lower);
    std::memcpy(t + mantissa, exponentText_, 8);
    return t + mantissa + 5;
  }

  // The text of the lower four of the nine digits at `at`.
  static void PutLowerDigits(char* at, std::uint32_t lower) {
    std::memcpy(at, kDigitPairs.data() + 2 * (lower / 100), 2);
    std::memcpy(at + 2, kDigitPairs.data() + 2 * (lower % 100), 2);
  }

  // How many of the nine digits remain without their trailing zeros; the upper five are those of
  // upper_.
  int Significant(std::uint32_t lower) const {
    const std::uint32_t high = lower / 100;
    const std::uint32_t low = lower % 100;
    return lower == 0 ? upperSignificant_ : low != 0 ? (low % 10 != 0 ? 9 : 8) : (high % 10 != 0 ? 7 : 6);
  }

  // Any value: by the scale of the one before where it fits, else the whole way.
  char* WriteScaled(char* out, double value, int width);
  char* StartOver(char* out, double value, int width);
  void SetLayout();

  char digits_[24] = {};   // the nine digits of the last value, room for fixed-size copies
  int exponent_ = 0;       // its decimal exponent; the scale is 10^(8 - exponent_)
  double power_ = 0;       // 10^|8 - exponent_|, 0 until a value took the scaled path
  bool divide_ = false;    // the scale is negative: divide by power_
  // How Write lays out a value of exponent_ inline: a fraction, for exponents -4 to -1; with an
  // exponent, below -4 and from 9 on, as "%.9g" writes them; other exponents out of line.
  enum class Layout : unsigned char { other, fraction, exponent };
  Layout layout_ = Layout::other;
  int leadLength_ = 0;      // a fraction's "0." and the zeros after it
  char exponentText_[8] = {};  // the exponent's text, "e-007", and room for a fixed-size copy
  std::uint32_t upper_ = 0;  // the upper five digits in digits_ as a number, 0 when unset
  int upperSignificant_ = 0;  // those five without their trailing zeros
};

// The same text by std::to_chars alone, the reference that FormatGeneral is tested against.
char* FormatGeneralByToChars(char* out, double value, int width, int precision);

// The shortest text that reads back to exactly `value`, fixed or with an exponent, whichever is
// shorter (std::to_chars' choice), the exponent widened as above. `out` needs kGeneralSlack bytes.
char* FormatShortest(char* out, double value);

// "%.<precision>f" of a value of any magnitude, printed in full.
// `out` needs kFixedIntegerDigits + precision bytes.
char* FormatFixed(char* out, double value, int precision);

}  // namespace numfmt

}  // namespace morvane::detail
