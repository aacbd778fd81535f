// A cache of value texts starts from zeroed memory: no value, zero among them, may find an entry
// it never stored, and a value found again gives the text that formatting gives.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>

#include "export/value_text_cache.h"
#include "platform/number_format.h"

using namespace morvane::detail;

namespace {

// The reference text, made without a cache. The formatter returns the length and, being an
// argument, runs before the string is built, so the buffer is filled when it is copied.
std::string Formatted(double value, int width, int precision) {
  char text[64];
  return std::string(text, numfmt::FormatGeneral(text, value, width, precision));
}

// The same call through the cache; it counts as one lookup.
std::string Cached(ValueTextCache& cache, double value, int width, int precision) {
  char text[64];
  return std::string(text, cache.FormatGeneral(text, value, width, precision));
}

TEST(ValueTextCache, AFreshCacheFindsNothingAndGivesFormattedTextsOnceStored) {
  // 0.0 has all bits clear and the smallest subnormal only the lowest one set, so they come
  // closest to matching zeroed memory. -0.0 must miss too, though it compares equal to the 0.0
  // stored just before.
  const double values[] = {0.0,
                           -0.0,
                           std::bit_cast<double>(std::uint64_t{1}),  // the smallest subnormal
                           -std::numeric_limits<double>::denorm_min(),
                           1.0,
                           -0.1234567,
                           1e-5,
                           123456789.0,
                           DBL_MAX,
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity()};
  for (const int precision : {7, 9}) {
    // A new cache for each precision, so hits and lookups count from 0 again.
    ValueTextCache cache;
    std::uint64_t lookups = 0;
    for (double value : values) {
      SCOPED_TRACE(testing::Message() << value << " at precision " << precision);
      const std::string want = Formatted(value, 12, precision);
      EXPECT_EQ(Cached(cache, value, 12, precision), want);
      ++lookups;
      EXPECT_EQ(cache.Hits(), 0u) << "a first lookup found an entry";
      EXPECT_EQ(cache.Lookups(), lookups);
    }
    // Each value must now hit, which also requires that none of the eleven has displaced another's
    // entry.
    for (double value : values) {
      SCOPED_TRACE(testing::Message() << value << " again at precision " << precision);
      const std::uint64_t hits = cache.Hits();
      EXPECT_EQ(Cached(cache, value, 12, precision), Formatted(value, 12, precision));
      EXPECT_EQ(cache.Hits(), hits + 1);
    }
  }
}

TEST(ValueTextCache, AReleasedCacheStartsEmptyAgain) {
  ValueTextCache cache;
  EXPECT_EQ(Cached(cache, 0.5, 12, 7), Formatted(0.5, 12, 7));
  EXPECT_EQ(Cached(cache, 0.5, 12, 7), Formatted(0.5, 12, 7));
  EXPECT_EQ(cache.Hits(), 1u);
  // Release drops the entries but keeps the hit count: it stays at 1 through the miss that follows
  // and reaches 2 once 0.5 is stored again.
  cache.Release();
  EXPECT_EQ(Cached(cache, 0.5, 12, 7), Formatted(0.5, 12, 7));
  EXPECT_EQ(cache.Hits(), 1u) << "a value found in a released cache";
  EXPECT_EQ(Cached(cache, 0.5, 12, 7), Formatted(0.5, 12, 7));
  EXPECT_EQ(cache.Hits(), 2u);
}

}  // namespace
