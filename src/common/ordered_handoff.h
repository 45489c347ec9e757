// Items handed from one thread to the workers of another stage by number:
// put(i) once item i is ready, take(i) waits for it. close() wakes every
// waiting taker with nothing, so a stopped run never leaves a worker waiting.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

template <typename Item>
class OrderedHandoff {
public:
  void put(int index, Item item) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.emplace(index, std::move(item));
    }
    changed_.notify_all();
  }

  // Item `index` once put (each is taken once); nothing after close().
  std::optional<Item> take(int index) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || items_.count(index) != 0; });
    auto found = items_.find(index);
    if (found == items_.end()) return std::nullopt;
    Item item = std::move(found->second);
    items_.erase(found);
    return item;
  }

  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      items_.clear();
    }
    changed_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, Item> items_;
  bool closed_ = false;
};
