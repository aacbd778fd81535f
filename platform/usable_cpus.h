// How many CPUs this process may keep busy at once: the CPUs of its affinity mask, or fewer when a
// cgroup CPU quota allows less. The number of CPUs the machine has says nothing about either.
#pragma once

#include <string_view>

namespace morvane::detail {

namespace usable_cpus {

// At least 1.
unsigned Count();

// Linux's cgroup quotas, which the POSIX build reads (a Windows job's CPU rate is not consulted).
// The CPUs that a quota of `quota` microseconds per `period` amounts to, rounded up; 0 when there
// is no limit (a quota of -1 or "max", or no sensible figures).
unsigned OfQuota(long long quota, long long period);

// The same for the text of a cgroup v2 "cpu.max" file: "max 100000" or "150000 100000".
unsigned OfCpuMax(std::string_view text);

}  // namespace usable_cpus

}  // namespace morvane::detail
