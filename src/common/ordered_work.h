// Work on numbered items spread over a few threads, handed back in item order.
// A job asks for item 0, 1, 2 ... with take(); meanwhile worker threads make
// the items ahead of it, at most a window's worth, so that memory stays
// bounded by the window and not by the item count.
#pragma once

#include <climits>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

template <typename Result>
class OrderedWork {
public:
  // make(i) builds item i on some thread; halted() is asked before each item
  // is started, and once it says true no further item starts. With one
  // thread (or when no thread can be started) take() makes each item itself,
  // on the calling thread. At most `window` items (twice the threads when 0)
  // are made ahead of the one taken next.
  OrderedWork(int count, int threads, std::function<Result(int)> make,
              std::function<bool()> halted, int window = 0)
      : count_(count),
        window_(window > 0 ? window : threads * 2),
        make_(std::move(make)),
        halted_(std::move(halted)) {
    if (threads <= 1 || count <= 1) return;
    for (int t = 0; t < threads && t < count; ++t) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // the threads already running do the work
      }
    }
  }

  ~OrderedWork() { finish(); }

  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // Item `index`, taken in order 0, 1, 2 ...; nothing when the run was
  // halted before the item was started.
  std::optional<Result> take(int index) {
    if (workers_.empty()) {
      if (halted_()) return std::nullopt;
      return make_(index);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    taken_ = index;
    changed_.notify_all();
    const auto made = [&] { return !ready_.empty() && ready_.front().has_value(); };
    // Once halted, an item nobody started, or whose start was refused, never comes.
    const auto abandoned = [&] { return stopped_ && (next_ <= index || index >= haltedAt_); };
    changed_.wait(lock, [&] { return made() || abandoned(); });
    if (!made()) return std::nullopt;
    Result result = std::move(*ready_.front());
    ready_.pop_front();
    ++first_;
    taken_ = index + 1;
    changed_.notify_all();
    return result;
  }

  // Stops starting items and waits for the ones being made; their results
  // are dropped.
  void finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
      if (worker.joinable()) worker.join();
  }

private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopped_ || next_ >= count_ || next_ < taken_ + window_; });
      if (stopped_ || next_ >= count_) return;
      const int index = next_++;
      ready_.emplace_back();  // the slot of `index`: ready_[index - first_]
      lock.unlock();
      std::optional<Result> made;
      if (!halted_()) made.emplace(make_(index));
      lock.lock();
      if (!made) {
        stopped_ = true;
        if (index < haltedAt_) haltedAt_ = index;
      } else {
        ready_[static_cast<size_t>(index - first_)] = std::move(made);
      }
      changed_.notify_all();
    }
  }

  const int count_;
  const int window_;
  std::function<Result(int)> make_;
  std::function<bool()> halted_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::optional<Result>> ready_;  // items first_ .. next_-1
  int first_ = 0;   // the next item take() hands out
  int next_ = 0;    // the next item a worker starts
  int taken_ = 0;   // the item the consumer waits for or will ask for next
  int haltedAt_ = INT_MAX;  // the first item whose start was refused
  bool stopped_ = false;
};
