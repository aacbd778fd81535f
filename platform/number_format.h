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

#include <cstddef>
#include <cstdint>

namespace numfmt {

// Room that FormatGeneral needs beyond the field width: sign, 17 significant digits, point,
// exponent "e+308".
inline constexpr std::size_t kGeneralSlack = 32;
// Room that FormatFixed needs: "-" + 309 integer digits + "." + precision digits.
inline constexpr std::size_t kFixedIntegerDigits = 311;
// Room that FormatDecimal needs: "-9223372036854775808".
inline constexpr std::size_t kDecimalCapacity = 20;

// "%d" and "%lld": plain signed decimal. `out` needs kDecimalCapacity bytes.
char* FormatDecimal(char* out, std::int64_t value);

// "%<width>.<precision>g" (width 0 means none; precision 0 counts as 1, as in printf).
// `out` needs width + kGeneralSlack bytes; bytes past the returned end, inside that room, may be
// overwritten.
char* FormatGeneral(char* out, double value, int width, int precision);

// The same text by std::to_chars alone, the reference that FormatGeneral is tested against.
char* FormatGeneralByToChars(char* out, double value, int width, int precision);

// The shortest text that reads back to exactly `value`, fixed or with an exponent, whichever is
// shorter (std::to_chars' choice), the exponent widened as above. `out` needs kGeneralSlack bytes.
char* FormatShortest(char* out, double value);

// "%.<precision>f" of a value of any magnitude, printed in full.
// `out` needs kFixedIntegerDigits + precision bytes.
char* FormatFixed(char* out, double value, int precision);

}  // namespace numfmt
