#include "app/batch_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/run_driver.h"
#include "morvane/request.h"
#include "platform/console.h"
#include "platform/interrupt_cleanup.h"
#include "platform/thread_start.h"

namespace morvane::cli {

namespace console = detail::console;
namespace interrupt_cleanup = detail::interrupt_cleanup;
using detail::TryStartThread;


namespace {

void PrintSummary(std::size_t converted, std::size_t lacking, std::size_t failed) {
  const std::string withDataMissing = lacking == 0 ? "" : " (" + std::to_string(lacking) + " with data missing)";
  console::PrintLine(console::Stream::error, {"Morvane: ", std::to_string(converted), " converted", withDataMissing,
                                              ", ", std::to_string(failed), " failed"});
}

// No more conversions at once than there are runs.
unsigned Workers(unsigned jobs, std::size_t runs) {
  return static_cast<unsigned>(std::clamp<std::size_t>(jobs, 1, std::max<std::size_t>(runs, 1)));
}

// How many conversions may go at once: all the workers, until the process runs out of file
// descriptors (`ulimit -n`); then no more than were going without running out.
class RunGate {
 public:
  explicit RunGate(unsigned allowed) : allowed_(allowed) {}

  void Enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return active_ < allowed_; });
    ++active_;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    --active_;
    changed_.notify_all();
  }
  // Leaves after a run that found no file descriptor free; answers whether others were going, which
  // hold descriptors that their end frees: the run is then tried again.
  bool LeaveOutOfFiles() {
    std::lock_guard<std::mutex> lock(mutex_);
    --active_;
    const bool others = active_ > 0;
    if (others) allowed_ = std::min(allowed_, active_);
    changed_.notify_all();
    return others;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned allowed_;
  unsigned active_ = 0;
};

// A run that finds no file descriptor free waits for fewer runs and is tried again; only a run that
// runs out alone fails.
int RunThroughGate(RunGate& gate, const RunRequest& run) {
  for (;;) {
    gate.Enter();
    const int status = RunConversion(run, true);
    if (status != kOutOfFileDescriptors) {
      gate.Leave();
      return status;
    }
    if (!gate.LeaveOutOfFiles()) break;
  }
  gate.Enter();
  const int status = RunConversion(run);
  gate.Leave();
  return status;
}

}  // namespace

unsigned FormattingThreadsPerRun(unsigned machineThreads, unsigned jobs, std::size_t runs) {
  return std::max(1u, machineThreads / Workers(jobs, runs));
}

int RunBatch(std::vector<RunRequest> runs, unsigned jobs, bool quiet) {
  const unsigned workers = Workers(jobs, runs.size());
  const unsigned threadsPerRun = FormattingThreadsPerRun(morvane::DefaultFormattingThreads(), jobs, runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    RunRequest& run = runs[i];
    if (run.formattingThreads == 0) run.formattingThreads = threadsPerRun;
    if (runs.size() >= 2) {
      run.reporting.runNumber = i + 1;
      run.reporting.runCount = runs.size();
    }
  }

  std::vector<int> results(runs.size(), 1);
  std::atomic<std::size_t> next{0};
  RunGate gate(workers);
  auto work = [&] {
    for (std::size_t i = next++; i < runs.size(); i = next++) results[i] = RunThroughGate(gate, runs[i]);
  };
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < workers; ++i) {
    // An interruption is then taken on this thread, which only waits.
    interrupt_cleanup::SignalsHeld held;
    if (!TryStartThread(helpers, work)) break;  // the runs go on with the threads there are
  }
  work();
  for (std::thread& helper : helpers) helper.join();

  const auto failed = static_cast<std::size_t>(std::count(results.begin(), results.end(), 1));
  const auto lacking =
      static_cast<std::size_t>(std::count(results.begin(), results.end(), kConvertedWithDataMissing));
  if (runs.size() >= 2 && !quiet) PrintSummary(runs.size() - failed, lacking, failed);
  if (failed != 0) return 1;
  return lacking != 0 ? kConvertedWithDataMissing : 0;
}

}  // namespace morvane::cli
