// The numbers of a picture's axes: values in engineering notation with SI prefixes, and a vertical
// range that fits the data in divisions of round sizes, as a scope's volts per division are.
#pragma once

#include <string>
#include <string_view>

namespace morvane::detail {

// "1.5 ms", "-500 µs", "0 V": up to four significant digits, the prefix chosen per value; a value
// within `zeroBelow` of 0 is 0, so that a sum that should be 0 does not print as "2.2e-20".
std::string EngineeringText(double value, std::string_view unit, double zeroBelow = 0.0);

struct ValueRange {
  double low;
  double high;  // above low
};

// A range around low..high (either may be NaN when there is no data) with a small margin, cut into
// `divisions` of 1, 2, 2.5 or 5 times a power of ten.
ValueRange FittedRange(double low, double high, int divisions);

}  // namespace morvane::detail
