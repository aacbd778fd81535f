// Blocks of output made on worker threads and written in order by the caller's thread, which does
// nothing but write: each worker claims the next block number from one counter, reads and formats
// that block into its slot of a fixed ring, and marks it ready; the caller waits for the next block
// in order and writes it. The ring bounds the memory whatever the number of blocks.
//
// A source that cannot read in parallel is read in block order, one block at a time. With one
// thread, or when no worker can be started, the caller makes every block itself; with more, as many
// workers start and the caller only writes. One thread per CPU is the rule (export_tuning.cpp),
// measured on a 15-CPU machine that ran nothing else, pinned to its first 1 to 4 CPUs: whole runs
// in milliseconds by thread count (MORVANE_THREADS), medians of two sets of 9 alternating runs in
// opposite orders, of 10 M points and of a 4000 x 4000 database:
//
//   CPUs  case           1 thread  2 threads  3 threads  4 threads  5 threads  6 threads
//   1     int16 /CSV      190/161    206/184    207/182
//         int16 /MLAB       53/67      54/72      58/76
//         float32 /CSV    360/337    362/368    361/403
//         database /CSV     46/47      50/52      52/53
//   2     int16 /CSV      166/239    122/138    127/144    128/141
//         int16 /MLAB       70/65      52/57      51/60      65/65
//         float32 /CSV    359/404    264/281    271/269    241/262
//         database /CSV     48/48      36/38      35/34      37/34
//   3     int16 /CSV                 105/101    109/107    114/103    113/97
//         int16 /MLAB                  58/47      59/46      59/42      67/47
//         float32 /CSV               182/221    163/203    169/197    164/203
//         database /CSV                40/41      43/47      42/45      40/43
//   4     int16 /CSV                 122/123      95/99    102/100    108/97     110/100
//         int16 /MLAB                  49/57      56/57      57/58      54/60      59/60
//         float32 /CSV               240/190    165/150    169/154    158/143    161/139
//         database /CSV                37/34      35/31      36/33      36/32      35/34
//
// On one CPU a writer apart from the formatting loses. From two CPUs on, one worker per CPU is
// within the noise of the best: half as many lose the text layouts (one thread on two CPUs, two on
// four), and more are alike (float32 gains a little from four workers on two CPUs, /MLAB loses).
//
// On all 15 CPUs, where the writing thread is the bound, 8 workers were faster than 15 in three
// sets of 11 to 15 alternating runs (int16 /CSV 0.90 to 0.98 of the time, /MLAB 0.88 to 0.99,
// float32 /CSV 0.87 to 0.95, the database 0.89 to 0.92); on 8 CPUs 4 to 8 were alike. But with
// --exact, whose shortest texts make the formatting the bound again, 8 workers took 1.4 times as
// long as 15 on float32 /CSV (9 alternating runs): the rule stays one per CPU, since no fixed
// number serves both.
//
// The caller starts only the first worker, and worker i starts workers 2i + 1 and 2i + 2 before it
// takes a block: starting a thread is slow enough that fifteen starts in a row on the caller's
// thread held back the first write by some 4 ms. A worker that cannot start takes the workers below
// it with it; those that did start share the blocks.
//
// Memory is a limit like the others: a block that could not be read or formatted for want of memory
// ends the threads and frees the ring once every block before it is written, and the run goes on
// from that block with half the threads, down to the caller alone. Only a block that the caller
// alone cannot make fails.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <thread>
#include <vector>

#include "platform/address_wait.h"
#include "platform/thread_start.h"

namespace morvane::detail {

template <typename Slot, typename StartThread = ThreadStarter>
class BlockPipeline {
 public:
  // read(slot, block) fills the block's input; format(slot, block, worker) makes its text, with
  // worker < threads selecting per-worker state; write(slot, block) runs on the caller's thread.
  using Read = std::function<void(Slot&, std::int64_t block)>;
  using Format = std::function<void(Slot&, std::int64_t block, unsigned worker)>;
  using Write = std::function<void(Slot&, std::int64_t block)>;

  BlockPipeline(unsigned threads, bool parallelReads, Read read, Format format, StartThread startThread = {})
      : threads_(std::max(1u, threads)), parallelReads_(parallelReads), read_(std::move(read)),
        format_(std::move(format)), startThread_(std::move(startThread)) {}

  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;
  ~BlockPipeline() { Stop(); }

  // Makes and writes blocks 0 to blocks - 1. A failure to read, format or write a block is raised
  // here once every block before it is written; no later block is written.
  void Run(std::int64_t blocks, const Write& write) {
    std::int64_t first = 0;
    for (unsigned threads = threads_;; threads = std::max(1u, threads / 2)) {
      try {
        RunFrom(first, blocks, threads, write);
        return;
      } catch (const OutOfMemoryAt& stop) {
        if (threads == 1) std::rethrow_exception(stop.failure);
        first = stop.block;
      }
    }
  }

 private:
  // The hand-offs are 32-bit words, which a thread waits on by their own address. A wider atomic
  // waits on a word shared with others, and every notify on it wakes all the waiting workers: with
  // many idle workers, that cost the writer more than their work saved. A word holds a block number
  // in its low 31 bits, which cannot be mistaken for another: a block waited for is never two laps
  // of the ring ahead of its word. The top bit says that the run is over.
  using Word = std::atomic<std::uint32_t>;
  static constexpr std::uint32_t kStopped = 0x8000'0000u;

  static constexpr std::uint32_t Mark(std::int64_t block) {
    return static_cast<std::uint32_t>(block) & ~kStopped;
  }

  // Slots are filled by different threads: each on cache lines of its own. The hand-offs are
  // atomics waited on one by one, so that the writer never waits for a worker to be scheduled.
  // Each word keeps 8 bytes to itself: packed side by side, they made databases on 2 CPUs some 5%
  // slower (measured; the cause was not found).
  struct alignas(64) Entry {
    Slot slot;
    alignas(8) Word ready{Mark(-1)};    // the block the slot holds, once made
    alignas(8) Word freeFor{Mark(-1)};  // the block that may use the slot next
    std::exception_ptr failure;
  };

  Entry& EntryOf(std::int64_t block) { return entries_[static_cast<std::size_t>(block) % entries_.size()]; }

  // Raised by the writing thread at a block that was not made for want of memory, once every block
  // before it is written.
  struct OutOfMemoryAt {
    std::int64_t block;
    std::exception_ptr failure;
  };

  static bool IsOutOfMemory(const std::exception_ptr& failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      return true;
    } catch (...) {
      return false;
    }
  }

  // Makes and writes blocks first to blocks - 1 on `threads` threads; the threads end and the ring
  // is freed before it returns or raises.
  void RunFrom(std::int64_t first, std::int64_t blocks, unsigned threads, const Write& write) {
    blocks_ = blocks;
    // A single block is no reason to start threads.
    const auto workers =
        static_cast<unsigned>(blocks - first < 2 || threads < 2 ? 0 : std::min<std::int64_t>(blocks - first, threads));
    entries_ = std::vector<Entry>(workers == 0 ? 1 : workers + 2);
    for (std::int64_t block = first; block < first + static_cast<std::int64_t>(entries_.size()); ++block) {
      EntryOf(block).freeFor.store(Mark(block));
    }
    next_.store(first);
    nextRead_.store(Mark(first));
    workers_ = std::vector<std::thread>(workers);
    if (workers == 0 || !StartWorker(0)) {
      for (std::int64_t block = first; block < blocks; ++block) {
        Slot& slot = entries_[0].slot;
        read_(slot, block);
        format_(slot, block, 0);
        write(slot, block);
      }
      entries_.clear();
      return;
    }
    try {
      for (std::int64_t block = first; block < blocks; ++block) WriteInTurn(block, write, threads);
    } catch (...) {
      Stop();
      entries_.clear();
      throw;
    }
    Stop();
    entries_.clear();
  }

  // Waits until `word` marks `block`; false when the run stopped first.
  static bool AwaitBlock(Word& word, std::int64_t block) {
    const std::uint32_t wanted = Mark(block);
    for (std::uint32_t seen = word.load(std::memory_order_acquire); seen != wanted;
         seen = word.load(std::memory_order_acquire)) {
      if (seen & kStopped) return false;
      address_wait::WaitWhile(word, seen);
    }
    return true;
  }

  static void Publish(Word& word, std::int64_t block) {
    word.store(Mark(block), std::memory_order_release);
    address_wait::WakeAll(word);
  }

  static void PublishStop(Word& word) {
    word.fetch_or(kStopped, std::memory_order_release);
    address_wait::WakeAll(word);
  }

  // A worker's std::thread is set by the thread that starts it, and looked at by Stop() only once
  // that thread is joined.
  bool StartWorker(unsigned worker) {
    return startThread_(workers_[worker], worker, [this, worker] { RunWorker(worker); });
  }

  void RunWorker(unsigned worker) {
    for (unsigned child = 2 * worker + 1; child <= 2 * worker + 2 && child < workers_.size(); ++child) {
      StartWorker(child);
    }
    WorkerLoop(worker);
  }

  void WriteInTurn(std::int64_t block, const Write& write, unsigned threads) {
    Entry& entry = EntryOf(block);
    AwaitBlock(entry.ready, block);
    if (entry.failure) {
      if (threads > 1 && IsOutOfMemory(entry.failure)) throw OutOfMemoryAt{block, entry.failure};
      std::rethrow_exception(entry.failure);
    }
    write(entry.slot, block);
    Publish(entry.freeFor, block + static_cast<std::int64_t>(entries_.size()));
  }

  void WorkerLoop(unsigned worker) {
    for (;;) {
      const std::int64_t block = next_.fetch_add(1);
      if (block >= blocks_) return;
      Entry& entry = EntryOf(block);
      // The slot is free once the block that used it before, entries_.size() earlier, is written.
      if (!AwaitBlock(entry.freeFor, block)) return;
      if (!MakeBlock(entry, block, worker)) return;
    }
  }

  // Reads and formats a block into its entry and marks it ready, its failure included; false
  // when the run stopped before its turn to read.
  bool MakeBlock(Entry& entry, std::int64_t block, unsigned worker) {
    std::exception_ptr failure;
    if (!ReadInTurn(entry.slot, block, failure)) return false;
    if (!failure) {
      try {
        format_(entry.slot, block, worker);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    entry.failure = failure;
    Publish(entry.ready, block);
    return true;
  }

  // False when the run stops before this block's turn to read came.
  bool ReadInTurn(Slot& slot, std::int64_t block, std::exception_ptr& failure) {
    if (!parallelReads_ && !AwaitBlock(nextRead_, block)) return false;
    try {
      read_(slot, block);
    } catch (...) {
      failure = std::current_exception();
    }
    // A stop that came during the read must stay, or the workers still waiting their turn would
    // wait for ever.
    std::uint32_t turn = Mark(block);
    if (!parallelReads_ && nextRead_.compare_exchange_strong(turn, Mark(block + 1), std::memory_order_release)) {
      address_wait::WakeAll(nextRead_);
    }
    return true;
  }

  void Stop() {
    for (Entry& entry : entries_) PublishStop(entry.freeFor);
    PublishStop(nextRead_);
    // In the order of the workers: each is joined after the one that started it, which is then done
    // starting it.
    for (std::thread& worker : workers_) {
      if (worker.joinable()) worker.join();
    }
    workers_.clear();
  }

  const unsigned threads_;
  const bool parallelReads_;
  Read read_;
  Format format_;
  std::int64_t blocks_ = 0;
  std::vector<Entry> entries_;
  std::atomic<std::int64_t> next_{0};
  alignas(8) Word nextRead_{0};
  StartThread startThread_;
  std::vector<std::thread> workers_;  // worker i's, started by worker (i - 1) / 2 or, the first, here
};

}  // namespace morvane::detail
