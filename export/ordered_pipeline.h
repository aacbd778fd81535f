// Formats slots of work on worker threads and gives them back in the order they were submitted, so
// that a long record is formatted in parallel and still written in order. With one thread the work
// is done on the caller's thread and no thread is started.
//
// The caller fills a slot, submits it, and drains finished slots in order; at most `depth` slots are
// in flight, which bounds the memory whatever the length of the record.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

template <typename Slot>
class OrderedPipeline {
 public:
  // format(slot, workerIndex): runs on a worker; workerIndex < threads selects per-worker state.
  using Format = std::function<void(Slot&, unsigned workerIndex)>;

  OrderedPipeline(unsigned threads, Format format)
      : format_(std::move(format)), threads_(threads < 1 ? 1 : threads), entries_(threads_ == 1 ? 1 : threads_ + 2) {
    if (threads_ > 1) {
      for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this, i] { WorkerLoop(i); });
    }
  }

  ~OrderedPipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      queue_.clear();
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  OrderedPipeline(const OrderedPipeline&) = delete;
  OrderedPipeline& operator=(const OrderedPipeline&) = delete;

  // The slot to fill next. When every slot is in flight, the oldest is awaited and drained first.
  template <typename Drain>
  Slot& NextSlot(Drain&& drain) {
    if (submitted_ - drained_ == entries_.size()) DrainOldest(drain);
    return entries_[submitted_ % entries_.size()].slot;
  }

  // Submits the slot that NextSlot gave.
  void Submit() {
    Entry& entry = entries_[submitted_ % entries_.size()];
    ++submitted_;
    if (threads_ == 1) {
      format_(entry.slot, 0);
      entry.done = true;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      entry.done = false;
      entry.failure = nullptr;
      queue_.push_back(&entry);
    }
    workAvailable_.notify_one();
  }

  // Drains every submitted slot, oldest first.
  template <typename Drain>
  void DrainAll(Drain&& drain) {
    while (drained_ < submitted_) DrainOldest(drain);
  }

 private:
  // Slots are filled by different threads: each on cache lines of its own.
  struct alignas(64) Entry {
    Slot slot;
    bool done = true;
    std::exception_ptr failure;
  };

  template <typename Drain>
  void DrainOldest(Drain& drain) {
    Entry& entry = entries_[drained_ % entries_.size()];
    if (threads_ > 1) {
      std::unique_lock<std::mutex> lock(mutex_);
      slotDone_.wait(lock, [&] { return entry.done; });
      if (entry.failure) std::rethrow_exception(entry.failure);
    }
    ++drained_;
    drain(entry.slot);
  }

  void WorkerLoop(unsigned workerIndex) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      workAvailable_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      Entry* entry = queue_.front();
      queue_.pop_front();
      lock.unlock();
      std::exception_ptr failure;
      try {
        format_(entry->slot, workerIndex);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      entry->failure = failure;
      entry->done = true;
      slotDone_.notify_all();
    }
  }

  Format format_;
  unsigned threads_;
  std::vector<Entry> entries_;
  std::size_t submitted_ = 0;
  std::size_t drained_ = 0;

  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable slotDone_;
  std::deque<Entry*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};
