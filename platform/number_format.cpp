#include "platform/number_format.h"

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

namespace morvane::detail {

namespace numfmt {

namespace {

// printf takes a negative precision as if none were given.
constexpr int kDefaultPrecision = 6;
// The room that kGeneralSlack reserves holds 17 significant digits, which is every digit a double
// has; printf would print more (exact binary expansion), so larger precisions are not supported.
constexpr int kMaxGeneralPrecision = 17;

int EffectiveGeneralPrecision(int precision) {
  if (precision < 0) return kDefaultPrecision;
  if (precision == 0) return 1;
  assert(precision <= kMaxGeneralPrecision);
  return precision > kMaxGeneralPrecision ? kMaxGeneralPrecision : precision;  // stays in the room
}

char* CopyText(char* out, const char* text, std::size_t length) {
  std::memcpy(out, text, length);
  return out + length;
}

// to_chars would write "-nan" for a NaN with the sign bit set; the output formats want "nan".
char* WriteNonFinite(char* out, double value) {
  if (std::isnan(value)) return CopyText(out, "nan", 3);
  return std::signbit(value) ? CopyText(out, "-inf", 4) : CopyText(out, "inf", 3);
}

// Like printf, to_chars writes at least two exponent digits. The only exponent that needs widening
// is "e+dd" or "e-dd", which always sits in the last four characters.
char* WidenExponent(char* text, char* end) {
  if (end - text >= 4 && end[-4] == 'e') {
    end[0] = end[-1];
    end[-1] = end[-2];
    end[-2] = '0';
    ++end;
  }
  return end;
}

// ---- "%.<P>g" by a scaled integer, for P up to 9.
//
// For |v| normal, with decimal exponent E = floor(log10 |v|) and k = P - 1 - E, the P significant
// digits are the exact product |v|·10^k rounded to an integer n (10^(P-1) <= n <= 10^P, the last
// meaning a carry into E + 1).
//
// Error bound. Only |k| <= 22 is taken: 10^|k| is then exact in a double (5^22 < 2^53), so
// m = |v| * 10^k, or |v| / 10^-k, is a single correctly rounded operation. As m < 10^9 < 2^30,
// |m - |v|·10^k| <= ulp(m) / 2 <= 2^-24. The nearest integer to the exact product changes only at
// half-integers, so it is floor(m) + (frac(m) > 1/2) unless |frac(m) - 1/2| <= 2^-24; floor(m)
// and frac(m) are exact, since m < 2^52.
//
// What takes std::to_chars: a product within kTieMargin (2^-20, headroom over 2^-24) of a half,
// which covers every exact tie (to be rounded to even) and the doubles next to one; subnormals;
// |k| > 22, that is |v| outside about 10^(P-23) to 10^(P+21); infinities and NaN. Zero is written
// directly.
//
// Exponent. With 2^b <= |v| < 2^(b+1), E is e0 = floor(b·log10 2) or e0 + 1, and a product
// m >= 10^P says it is e0 + 1. Rounding can put m just past either end of [10^(P-1), 10^P) only when
// the exact product is within 2^-24 of that end; the rounded digits are then the same at either
// scale (10^(P-1), with the carry counted), so no second correction is needed.
constexpr int kMaxScaledPrecision = 9;
constexpr int kMaxScale = 22;

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint32_t kIntegerPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                                 100000, 1000000, 10000000, 100000000, 1000000000};

struct ScaledDigits {
  char digits[24];  // the P digits, trailing zeros included; room for fixed-size copies
  int significant;  // digits left once trailing zeros are dropped, at least 1
  int exponent;     // decimal exponent of the first digit
  bool negative;
};

// The eight decimal digits of x < 10^8 as byte values 0 to 9, the first digit in the lowest byte:
// two halves of four digits, each split into pairs and then into single digits, all lanes at once.
[[gnu::always_inline]] inline std::uint64_t EightDigitValues(std::uint64_t x) {
  const std::uint64_t fours = (x / 10000) | ((x % 10000) << 32);
  const std::uint64_t hundreds = ((fours * 10486) >> 20) & ((0x7Full << 32) | 0x7F);
  const std::uint64_t pairs = ((fours - 100 * hundreds) << 16) + hundreds;
  const std::uint64_t tens = ((pairs * 103) >> 10) & ((0xFull << 48) | (0xFull << 32) | (0xFull << 16) | 0xF);
  return tens + ((pairs - 10 * tens) << 8);
}

// The P digits of n (10^(P-1) <= n < 10^P) and how many remain without trailing zeros.
template <int P>
[[gnu::always_inline]] inline void SetDigits(std::uint32_t n, ScaledDigits& out) {
  if constexpr (P == 7) {
    // The layouts' value format, for any value: its upper three and lower four digits from two
    // tables, with no arithmetic on the digits.
    const std::uint32_t high = n / 10000;  // 100 to 999
    const LowerFourDigits& low = kLowerFourDigits[n - high * 10000];
    std::memcpy(out.digits, &kSmallDecimals[high], sizeof kSmallDecimals[high]);  // its length byte is replaced next
    std::memcpy(out.digits + 3, low.text, 4);
    // The lower four's count is for nine digits; without them, the zeros of the upper three.
    out.significant = low.significant != 0 ? low.significant - 2 : DigitsWithoutTrailingZeros(high, 3);
    return;
  }
  std::uint64_t lanes;
  int first = 0;
  if constexpr (P == 9) {
    out.digits[0] = static_cast<char>('0' + n / 100000000);
    lanes = EightDigitValues(n % 100000000);
    first = 1;
  } else {
    lanes = EightDigitValues(n);
  }
  // The last digit is the highest byte: zero bytes above the last nonzero one are trailing zeros.
  const int trailingZeros = std::countl_zero(lanes) / 8;
  // Drop the leading zero lanes of a number shorter than eight digits.
  const std::uint64_t text = (lanes + 0x3030303030303030ull) >> (8 * (8 - (P - first)));
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.digits + first, &text, 8);
  } else {
    for (int i = 0; i < 8; ++i) out.digits[first + i] = static_cast<char>(text >> (8 * i));
  }
  out.significant = P - trailingZeros;
}

// Fills `out` for a value the scaled path covers; false sends the value to std::to_chars.
template <int P>
[[gnu::always_inline]] inline bool ScaleToDigits(double value, ScaledDigits& out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  out.negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if ((bits << 1) == 0) {
    out.digits[0] = '0';
    out.significant = 1;
    out.exponent = 0;
    return true;
  }
  if (biased == 0 || biased == 0x7FF) return false;  // subnormal, infinite or NaN
  // floor(b·log10 2) for |b| <= 1650, by a fixed-point multiplier.
  int exponent = ((biased - 1023) * 78913) >> 18;
  int scale = P - 1 - exponent;
  if (scale > kMaxScale || scale - 1 < -kMaxScale) return false;
  const double magnitude = std::fabs(value);
  auto scaled = [&] { return scale >= 0 ? magnitude * kPowersOfTen[scale] : magnitude / kPowersOfTen[-scale]; };
  double m = scaled();
  if (m >= kPowersOfTen[P]) {
    ++exponent;
    --scale;
    m = scaled();
  }
  const auto whole = static_cast<std::uint32_t>(m);
  const double fraction = m - static_cast<double>(whole);
  if (std::fabs(fraction - 0.5) <= kTieMargin) return false;
  std::uint32_t n = whole + (fraction > 0.5 ? 1 : 0);
  if (n == kIntegerPowersOfTen[P]) {
    n = kIntegerPowersOfTen[P - 1];
    ++exponent;
  }
  SetDigits<P>(n, out);
  out.exponent = exponent;
  return true;
}

// The text printf's %g makes of the digits: exponent style below 1e-4 and from 10^P on, fixed
// style between; trailing zeros, and a point left without decimals, dropped. The exponent, at most
// 31 in size here, gets three digits. Each style sizes its own field: one path per style, and with
// a width known when inlined, no test of it. Fixed-size copies may write digits past the end,
// always inside the documented room.
template <int P>
[[gnu::always_inline]] inline char* WriteScaledGeneral(char* out, const char* digits, int significant, int exponent, bool negative, int width) {
  const int s = significant;
  const int e = exponent;
  if (e < 0 && e >= -4) {
    const int lead = 1 - e;  // "0." and the zeros after it
    char* t = StartField(out, width, negative, lead + s);
    std::memcpy(t, "0.000000", 8);
    std::memcpy(t + lead, digits, 16);
    return t + lead + s;
  }
  if (e >= 0 && e < P) {
    const int integer = e + 1;
    const int body = s > integer ? s + 1 : integer;
    char* t = StartField(out, width, negative, body);
    std::memcpy(t, digits, 16);
    if (s > integer) {
      t[integer] = '.';
      std::memcpy(t + integer + 1, digits + integer, 8);
    }
    return t + body;
  }
  const int mantissa = s > 1 ? s + 1 : 1;  // the digits and their point
  char* t = StartField(out, width, negative, mantissa + 5);
  t[0] = digits[0];
  t[1] = '.';
  std::memcpy(t + 2, digits + 1, 8);
  t += mantissa;
  const int magnitude = e < 0 ? -e : e;
  t[0] = 'e';
  t[1] = e < 0 ? '-' : '+';
  t[2] = '0';
  t[3] = static_cast<char>('0' + magnitude / 10);
  t[4] = static_cast<char>('0' + magnitude % 10);
  return t + 5;
}

// The text of "%<width>.<P>g", or nullptr for a value the scaled path leaves to std::to_chars.
template <int P>
[[gnu::always_inline]] inline char* FormatScaled(char* out, double value, int width) {
  ScaledDigits digits;
  if (!ScaleToDigits<P>(value, digits)) return nullptr;
  return WriteScaledGeneral<P>(out, digits.digits, digits.significant, digits.exponent, digits.negative, width);
}

constexpr char* (*kScaledFormats[])(char*, double, int) = {
    nullptr,          FormatScaled<1>, FormatScaled<2>, FormatScaled<3>, FormatScaled<4>,
    FormatScaled<5>, FormatScaled<6>, FormatScaled<7>, FormatScaled<8>, FormatScaled<9>};

}  // namespace


template <int Precision, int Width>
char* FormatGeneral(char* out, double value) {
  static_assert(Precision >= 1 && Precision <= kMaxScaledPrecision);
  if (char* end = FormatScaled<Precision>(out, value, Width)) return end;
  return FormatGeneralByToChars(out, value, Width, Precision);
}

template char* FormatGeneral<7, 12>(char* out, double value);

char* FormatGeneral(char* out, double value, int width, int precision) {
  precision = EffectiveGeneralPrecision(precision);
  if (precision <= kMaxScaledPrecision) {
    if (char* end = kScaledFormats[precision](out, value, width)) return end;
  }
  return FormatGeneralByToChars(out, value, width, precision);
}

// The scaled path with the power of ten of the value before. Why it is exact: m = |v|·10^k by
// one correctly rounded operation with 10^k exact (|k| <= 22), the same m and the same bound as in
// ScaleToDigits, whatever value chose k. The digits are those of E = 8 - k when m lies in
// [10^8, 10^9): fl is monotonic, so m < 10^9 means the exact product is below 10^9, and m >= 10^8
// leaves it at most 2^-24 below 10^8, where the digits at exponent E - 1 round up and carry into
// the same "100000000" at E. A product outside that range, within kTieMargin of a half, or
// rounding up to 10^9 starts over; so do zero, subnormals, infinities and NaN, whose m is outside
// it. The digits of n are its upper five, n / 10^4, kept while they repeat, and its lower four.
char* NineDigitRun::WriteScaled(char* out, double value, int width) {
  const double magnitude = std::fabs(value);
  const double m = divide_ ? magnitude / power_ : magnitude * power_;
  if (!(m >= 1e8 && m < 1e9)) return StartOver(out, value, width);
  const auto whole = static_cast<std::uint32_t>(m);
  const double fraction = m - static_cast<double>(whole);
  if (std::fabs(fraction - 0.5) <= kTieMargin) return StartOver(out, value, width);
  const std::uint32_t n = whole + (fraction > 0.5 ? 1 : 0);
  if (n == 1000000000) return StartOver(out, value, width);
  const std::uint32_t upper = n / 10000;
  const std::uint32_t lower = n - upper * 10000;
  if (upper != upper_) {
    // Every few lines in a run of times (every fifth at 2e-10 s in 1e-5 s): from the tables.
    const std::uint32_t high = upper / 100;  // 100 to 999
    const std::uint32_t low = upper - high * 100;
    std::memcpy(digits_, &kSmallDecimals[high], sizeof kSmallDecimals[high]);  // its length byte is replaced next
    std::memcpy(digits_ + 3, kDigitPairs.data() + 2 * low, 2);
    upper_ = upper;
    upperSignificant_ = DigitsWithoutTrailingZeros(upper, 5);
  }
  if (layout_ != Layout::other && width <= 16) return WriteLaidOut(out, width, std::signbit(value), lower);
  PutLowerDigits(digits_ + 5, lower);
  return WriteScaledGeneral<9>(out, digits_, Significant(lower), exponent_, std::signbit(value), width);
}

char* NineDigitRun::StartOver(char* out, double value, int width) {
  ScaledDigits digits{};
  upper_ = 0;
  if (!ScaleToDigits<9>(value, digits)) {
    power_ = 0;  // keeps the next value off the fast path until one takes the scaled path
    divide_ = false;
    return FormatGeneralByToChars(out, value, width, 9);
  }
  const int scale = 8 - digits.exponent;
  exponent_ = digits.exponent;
  SetLayout();
  // ScaleToDigits ends at a scale of -22 or more; the check keeps the table index safe regardless.
  power_ = scale < -kMaxScale ? 0 : kPowersOfTen[scale >= 0 ? scale : -scale];
  divide_ = scale < 0 && power_ != 0;
  return WriteScaledGeneral<9>(out, digits.digits, digits.significant, digits.exponent, digits.negative, width);
}

void NineDigitRun::SetLayout() {
  const int e = exponent_;
  if (e >= -4 && e <= -1) {
    layout_ = Layout::fraction;
    leadLength_ = 1 - e;
  } else if (e < -4 || e >= 9) {
    // The exponents of the scaled path stay below 100 in size, as WriteScaledGeneral assumes.
    const int magnitude = e < 0 ? -e : e;
    layout_ = magnitude < 100 ? Layout::exponent : Layout::other;
    const char text[8] = {'e', e < 0 ? '-' : '+', '0', static_cast<char>('0' + magnitude / 10 % 10),
                          static_cast<char>('0' + magnitude % 10)};
    std::memcpy(exponentText_, text, sizeof text);
  } else {
    layout_ = Layout::other;
  }
}

char* FormatGeneralByToChars(char* out, double value, int width, int precision) {
  precision = EffectiveGeneralPrecision(precision);
  // The text is built apart so that the padding, which depends on its widened length, can go first.
  char text[kGeneralSlack];
  char* end;
  if (std::isfinite(value)) {
    end = WidenExponent(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision).ptr);
  } else {
    end = WriteNonFinite(text, value);
  }
  const auto length = static_cast<std::size_t>(end - text);
  return CopyText(PadTo(out, width, length), text, length);
}

char* FormatShortest(char* out, double value) {
  if (!std::isfinite(value)) return WriteNonFinite(out, value);
  return WidenExponent(out, std::to_chars(out, out + kGeneralSlack, value).ptr);
}

char* FormatFixed(char* out, double value, int precision) {
  if (precision < 0) precision = kDefaultPrecision;
  if (!std::isfinite(value)) return WriteNonFinite(out, value);
  const std::size_t capacity = kFixedIntegerDigits + static_cast<std::size_t>(precision);
  return std::to_chars(out, out + capacity, value, std::chars_format::fixed, precision).ptr;
}

}  // namespace numfmt

}  // namespace morvane::detail
