/*
 * Counts the processors open to this process: the active ones of all its groups when it spans
 * several, otherwise the bits set in its affinity mask, and 1 when that mask cannot be used.
 */
#include "platform/usable_cpus.h"

#include <windows.h>

#include <bit>
#include <vector>

namespace morvane::detail {

namespace usable_cpus {

namespace {

// A process of several processor groups may run on every processor of each.
unsigned GroupsCount(const std::vector<USHORT>& groups) {
  unsigned count = 0;
  for (USHORT group : groups) count += GetActiveProcessorCount(group);
  return count;
}

}  // namespace

unsigned Count() {
  USHORT groupCount = 0;
  // Called without an array, this fails but stores the number of groups, which sizes the vector
  // below.
  GetProcessGroupAffinity(GetCurrentProcess(), &groupCount, nullptr);
  if (groupCount > 1) {
    std::vector<USHORT> groups(groupCount);
    if (GetProcessGroupAffinity(GetCurrentProcess(), &groupCount, groups.data())) {
      groups.resize(groupCount);
      if (const unsigned count = GroupsCount(groups); count > 0) return count;
    }
  }
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
}

}  // namespace usable_cpus

}  // namespace morvane::detail
