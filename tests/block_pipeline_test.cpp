// The block pipeline: blocks come out in order whatever the threads, a source that cannot read in
// parallel is read in order, and a failure anywhere ends the run with every earlier block written
// and no later one, whoever made the blocks: with two threads the caller makes blocks too.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/block_pipeline.h"

namespace {

struct Slot {
  std::int64_t read = -1;
  std::string text;
};

enum class Stage { none, read, format, write };

struct Outcome {
  std::vector<std::int64_t> written;
  std::vector<std::int64_t> readOrder;
  bool raised = false;
};

// Runs `blocks` blocks; the stage `failing` raises at block `failAt`.
Outcome RunBlocks(unsigned threads, bool parallelReads, std::int64_t blocks, Stage failing = Stage::none,
                  std::int64_t failAt = -1) {
  Outcome outcome;
  std::mutex readLock;
  auto read = [&](Slot& slot, std::int64_t block) {
    if (failing == Stage::read && block == failAt) throw std::runtime_error("read");
    slot.read = block;
    std::lock_guard<std::mutex> lock(readLock);
    outcome.readOrder.push_back(block);
  };
  auto format = [&](Slot& slot, std::int64_t block, unsigned worker) {
    if (worker >= threads) throw std::logic_error("worker index out of range");
    if (failing == Stage::format && block == failAt) throw std::runtime_error("format");
    slot.text = std::to_string(slot.read * 3);
  };
  BlockPipeline<Slot> pipeline(threads, parallelReads, read, format);
  try {
    pipeline.Run(blocks, [&](Slot& slot, std::int64_t block) {
      if (failing == Stage::write && block == failAt) throw std::runtime_error("write");
      // The slot holds the block's own text, made from the block's own input.
      if (slot.text != std::to_string(block * 3)) throw std::logic_error("a slot out of turn");
      outcome.written.push_back(block);
    });
  } catch (const std::runtime_error&) {
    outcome.raised = true;
  }
  return outcome;
}

std::vector<std::int64_t> Upto(std::int64_t count) {
  std::vector<std::int64_t> numbers;
  for (std::int64_t i = 0; i < count; ++i) numbers.push_back(i);
  return numbers;
}

}  // namespace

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
