/*
 * Checks the number of usable CPUs drawn from a quota and from a cgroup text, on fixed inputs
 * where 0 means no limit was found, and from the affinity mask of the running thread.
 */
#include "platform/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

using namespace morvane::detail;

namespace {

// 150000 over 100000 is 1.5 CPUs and gives 2; 50000 gives 1. A quota of -1 or 0, or a period of 0,
// gives 0.
TEST(UsableCpusTest, QuotaRoundsUpToWholeCpus) {
  struct Case {
    long long quota, period;
    unsigned cpus;
  };
  const Case cases[] = {{200000, 100000, 2}, {150000, 100000, 2}, {50000, 100000, 1},
                        {100000, 100000, 1}, {-1, 100000, 0},     {0, 100000, 0},     {100000, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(usable_cpus::OfQuota(c.quota, c.period), c.cpus) << c.quota << "/" << c.period;
}

TEST(UsableCpusTest, ReadsTheCgroupCpuMaxText) {
  EXPECT_EQ(usable_cpus::OfCpuMax("max 100000\n"), 0u);
  EXPECT_EQ(usable_cpus::OfCpuMax("250000 100000\n"), 3u);
  EXPECT_EQ(usable_cpus::OfCpuMax("100000 100000"), 1u);
  EXPECT_EQ(usable_cpus::OfCpuMax(""), 0u);
  EXPECT_EQ(usable_cpus::OfCpuMax("garbage"), 0u);
}

// The affinity mask, not the machine's CPU count, bounds the answer; a thread of its own keeps the
// narrowed mask away from the rest of the tests.
TEST(UsableCpusTest, FollowsTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  // The lowest CPU in the mask, since CPU 0 may be outside it.
  const int first = [&] {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &all)) return cpu;
    }
    return -1;
  }();
  ASSERT_GE(first, 0);
  EXPECT_LE(usable_cpus::Count(), static_cast<unsigned>(CPU_COUNT(&all)));

  unsigned narrowed = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // If the mask cannot be set, narrowed stays 0 and the check after the join fails.
    if (sched_setaffinity(0, sizeof one, &one) == 0) narrowed = usable_cpus::Count();
  }).join();
  EXPECT_EQ(narrowed, 1u);
}

}  // namespace
