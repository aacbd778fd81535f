// The block pipeline: blocks come out in order whatever the threads, a source that cannot read in
// parallel is read in order, a failure anywhere ends the run with every earlier block written and no
// later one, whoever made the blocks, the caller only writes whenever workers run, workers that
// cannot start leave the blocks to those that did, and a run out of memory goes on with fewer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "export/block_pipeline.h"

using namespace morvane::detail;

namespace {

struct Slot {
  std::int64_t read = -1;
  std::string text;
};

enum class Stage { none, read, format, write };

// Starts the workers as the pipeline does, but for those listed, which cannot start; each start
// waits `delay` first, so that starts can still be going on when the run ends.
struct ChosenStarts {
  std::set<unsigned> failing;
  std::chrono::microseconds delay{0};
  std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
  std::shared_ptr<std::set<unsigned>> asked = std::make_shared<std::set<unsigned>>();

  template <typename Function>
  bool operator()(std::thread& thread, unsigned worker, Function&& function) const {
    std::this_thread::sleep_for(delay);
    {
      std::lock_guard<std::mutex> hold(*lock);
      asked->insert(worker);
    }
    return failing.count(worker) == 0 && TryStartThread(thread, std::forward<Function>(function));
  }
};

struct Outcome {
  std::vector<std::int64_t> written;
  std::vector<std::int64_t> readOrder;
  std::set<unsigned> formatters;  // the workers that formatted a block
  std::int64_t madeByCaller = 0;  // blocks formatted on the thread that runs the pipeline
  std::set<unsigned> asked;       // the workers whose start was asked for
  bool raised = false;
};

// Which threads run out of memory, at which stage: every worker that is not the caller's thread
// (those of `workers` alone, when some are named, at the format), or the caller's thread too.
struct Starving {
  Stage stage = Stage::none;
  std::set<unsigned> workers;
  bool callerToo = false;
};

// Runs `blocks` blocks; the stage `failing` raises at block `failAt`.
Outcome RunBlocks(unsigned threads, bool parallelReads, std::int64_t blocks, Stage failing = Stage::none,
                  std::int64_t failAt = -1, const ChosenStarts& starts = {}, const Starving& starving = {}) {
  Outcome outcome;
  const std::thread::id caller = std::this_thread::get_id();
  auto starves = [&](Stage stage, unsigned worker) {
    if (starving.stage != stage) return false;
    if (std::this_thread::get_id() == caller) return starving.callerToo;
    return starving.workers.empty() || starving.workers.count(worker) != 0;
  };
  std::mutex readLock;
  auto read = [&](Slot& slot, std::int64_t block) {
    if (starves(Stage::read, 0)) throw std::bad_alloc();
    if (failing == Stage::read && block == failAt) throw std::runtime_error("read");
    slot.read = block;
    std::lock_guard<std::mutex> lock(readLock);
    outcome.readOrder.push_back(block);
  };
  auto format = [&](Slot& slot, std::int64_t block, unsigned worker) {
    if (worker >= threads) throw std::logic_error("worker index out of range");
    if (starves(Stage::format, worker)) throw std::bad_alloc();
    if (failing == Stage::format && block == failAt) throw std::runtime_error("format");
    slot.text = std::to_string(slot.read * 3);
    std::lock_guard<std::mutex> lock(readLock);
    outcome.formatters.insert(worker);
    if (std::this_thread::get_id() == caller) ++outcome.madeByCaller;
  };
  BlockPipeline<Slot, ChosenStarts> pipeline(threads, parallelReads, read, format, starts);
  try {
    pipeline.Run(blocks, [&](Slot& slot, std::int64_t block) {
      if (failing == Stage::write && block == failAt) throw std::runtime_error("write");
      // The slot holds the block's own text, made from the block's own input.
      if (slot.text != std::to_string(block * 3)) throw std::logic_error("a slot out of turn");
      outcome.written.push_back(block);
    });
  } catch (const std::runtime_error&) {
    outcome.raised = true;
  } catch (const std::bad_alloc&) {
    outcome.raised = true;
  }
  outcome.asked = *starts.asked;
  return outcome;
}

std::vector<std::int64_t> Upto(std::int64_t count) {
  std::vector<std::int64_t> numbers;
  for (std::int64_t i = 0; i < count; ++i) numbers.push_back(i);
  return numbers;
}

}  // namespace

// With workers (two threads or more, two blocks or more) the caller only writes; otherwise it makes
// every block.
TEST(BlockPipeline, BlocksComeOutInOrderAndSequentialSourcesAreReadInOrder) {
  for (unsigned threads : {1u, 2u, 3u, 8u}) {
    for (bool parallelReads : {false, true}) {
      for (std::int64_t blocks : {0, 1, 2, 7, 500}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, parallel " << parallelReads << ", " << blocks);
        Outcome outcome = RunBlocks(threads, parallelReads, blocks);
        EXPECT_FALSE(outcome.raised);
        EXPECT_EQ(outcome.written, Upto(blocks));
        if (!parallelReads) {
          EXPECT_EQ(outcome.readOrder, Upto(blocks));
        }
        EXPECT_EQ(outcome.readOrder.size(), static_cast<std::size_t>(blocks));
        EXPECT_EQ(outcome.madeByCaller, threads >= 2 && blocks >= 2 ? 0 : blocks);
      }
    }
  }
}

TEST(BlockPipeline, AFailureEndsTheRunAfterEveryEarlierBlockIsWritten) {
  for (unsigned threads : {1u, 2u, 4u}) {
    for (bool parallelReads : {false, true}) {
      for (Stage stage : {Stage::read, Stage::format, Stage::write}) {
        for (std::int64_t failAt : {0, 5, 199}) {
          SCOPED_TRACE(testing::Message() << threads << " threads, parallel " << parallelReads << ", stage "
                                          << static_cast<int>(stage) << ", block " << failAt);
          Outcome outcome = RunBlocks(threads, parallelReads, 200, stage, failAt);
          EXPECT_TRUE(outcome.raised);
          EXPECT_EQ(outcome.written, Upto(failAt));
        }
      }
    }
  }
}

// Worker i starts workers 2i + 1 and 2i + 2: one that cannot start takes those below it along, and
// the others share every block, down to the caller alone when the first cannot start. A failure
// still ends the run at its block.
TEST(BlockPipeline, WorkersThatCannotStartLeaveTheBlocksToThoseThatDid) {
  struct Case {
    std::set<unsigned> failing;
    std::set<unsigned> asked;    // of 8 workers
    std::set<unsigned> working;  // those that may format a block; none: the caller makes all
  };
  const Case cases[] = {
      {{}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {{0}, {0}, {}},
      {{1}, {0, 1, 2, 5, 6}, {0, 2, 5, 6}},
      {{2, 3}, {0, 1, 2, 3, 4}, {0, 1, 4}},
      {{7}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6}},
      {{1, 2, 3, 4, 5, 6, 7}, {0, 1, 2}, {0}},
  };
  for (const Case& c : cases) {
    for (bool parallelReads : {false, true}) {
      for (Stage stage : {Stage::none, Stage::format}) {
        SCOPED_TRACE(testing::Message() << "failing starts " << testing::PrintToString(c.failing) << ", parallel "
                                        << parallelReads << ", stage " << static_cast<int>(stage));
        ChosenStarts starts;
        starts.failing = c.failing;
        const std::int64_t failAt = stage == Stage::none ? -1 : 150;
        Outcome outcome = RunBlocks(8, parallelReads, 300, stage, failAt, starts);
        EXPECT_EQ(outcome.raised, stage != Stage::none);
        EXPECT_EQ(outcome.written, Upto(stage == Stage::none ? 300 : failAt));
        if (!parallelReads) {
          EXPECT_EQ(outcome.readOrder, Upto(static_cast<std::int64_t>(outcome.readOrder.size())));
        }
        EXPECT_EQ(outcome.asked, c.asked);
        if (c.working.empty()) {
          EXPECT_EQ(outcome.madeByCaller, static_cast<std::int64_t>(outcome.written.size()));
        } else {
          EXPECT_EQ(outcome.madeByCaller, 0);
          EXPECT_TRUE(std::includes(c.working.begin(), c.working.end(), outcome.formatters.begin(),
                                    outcome.formatters.end()))
              << "formatted by " << testing::PrintToString(outcome.formatters);
        }
      }
    }
  }
}

// A run that fails at its first block ends while workers are still starting others: it waits for
// every start, and nothing is written.
TEST(BlockPipeline, ARunThatEndsWhileWorkersStartWaitsForThem) {
  for (Stage stage : {Stage::read, Stage::format, Stage::write}) {
    SCOPED_TRACE(static_cast<int>(stage));
    ChosenStarts starts;
    starts.delay = std::chrono::milliseconds(2);
    Outcome outcome = RunBlocks(16, true, 100, stage, 0, starts);
    EXPECT_TRUE(outcome.raised);
    EXPECT_TRUE(outcome.written.empty());
  }
}

// A block not made for want of memory ends the threads once every block before it is written, and
// the run goes on from it with half the threads, down to the caller alone: the same blocks in the
// same order. Only a caller without memory fails.
TEST(BlockPipeline, WorkersWithoutMemoryLeaveTheBlocksToTheOthers) {
  struct Case {
    std::string name;
    Starving starving;
    bool raised;
  };
  const Case cases[] = {
      {"every worker at its first read", {Stage::read, {}, false}, false},
      {"every worker at its first format", {Stage::format, {}, false}, false},
      {"workers 0 and 3 at their first format", {Stage::format, {0, 3}, false}, false},
      {"the caller too", {Stage::format, {}, true}, true},
  };
  for (const Case& c : cases) {
    for (unsigned threads : {2u, 4u, 8u}) {
      for (bool parallelReads : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads, parallel " << parallelReads);
        Outcome outcome = RunBlocks(threads, parallelReads, 300, Stage::none, -1, {}, c.starving);
        EXPECT_EQ(outcome.raised, c.raised);
        if (!c.raised) {
          EXPECT_EQ(outcome.written, Upto(300));
        }
        if (c.starving.workers.empty() && !c.raised) {
          // Blocks the caller made ahead before a restart are made again after it.
          EXPECT_GE(outcome.madeByCaller, 300) << "every block is left to the caller";
        }
      }
    }
  }
}
