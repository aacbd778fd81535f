#include "export/picture_axes.h"

#include <array>
#include <charconv>
#include <cmath>

namespace morvane::detail {

namespace {

constexpr int kLowestExponent = -15;
constexpr std::array<std::string_view, 10> kPrefixes{"f", "p", "n", "\u00b5", "m", "", "k", "M", "G", "T"};

double NiceStepAtLeast(double wanted) {
  const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
  for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (factor * decade >= wanted) return factor * decade;
  }
  return 10.0 * decade;
}

}  // namespace

std::string EngineeringText(double value, std::string_view unit, double zeroBelow) {
  if (std::fabs(value) <= zeroBelow) value = 0.0;
  int exponent = 0;
  if (value != 0.0 && std::isfinite(value)) {
    exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)) / 3.0)) * 3;
    exponent = std::max(kLowestExponent, std::min(exponent, kLowestExponent + 3 * (static_cast<int>(kPrefixes.size()) - 1)));
  }
  const double mantissa = value / std::pow(10.0, exponent);
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, mantissa, std::chars_format::general, 4).ptr;
  std::string text(digits, end);
  const std::string_view prefix = kPrefixes[static_cast<std::size_t>((exponent - kLowestExponent) / 3)];
  if (!prefix.empty() || !unit.empty()) text += " ";
  text += prefix;
  text += unit;
  return text;
}

ValueRange FittedRange(double low, double high, int divisions) {
  if (!std::isfinite(low) || !std::isfinite(high)) return {-1.0, 1.0};
  double span = high - low;
  if (!(span > 0.0)) {
    // A flat trace sits in the middle.
    span = low != 0.0 ? std::fabs(low) * 0.2 : 2.0;
    low -= span / 2;
    high += span / 2;
  }
  const double margin = span * 0.05;
  const double wantedLow = low - margin, wantedHigh = high + margin;
  const ValueRange plain{wantedLow, wantedHigh};
  if (!std::isfinite(wantedLow) || !std::isfinite(wantedHigh) || !(wantedHigh > wantedLow)) {
    return std::isfinite(span) ? ValueRange{low, high} : ValueRange{-1.0, 1.0};
  }
  // Each step is larger than the one before, so the search ends; a span so small that its step
  // underflows (or stops growing) keeps the plain range.
  for (double step = NiceStepAtLeast((wantedHigh - wantedLow) / divisions), before = 0.0;
       std::isfinite(step) && step > before; before = step, step = NiceStepAtLeast(step * 1.01)) {
    // Centred on the data where a round first division allows it, else from below it.
    const double centred = std::round((wantedLow + wantedHigh) / 2 / step) * step - divisions / 2 * step;
    for (double first : {centred, std::floor(wantedLow / step) * step}) {
      if (first <= wantedLow && first + divisions * step >= wantedHigh && first + divisions * step > first) {
        return {first, first + divisions * step};
      }
    }
  }
  return plain;
}

}  // namespace morvane::detail
