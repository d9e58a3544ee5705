// Work done on a thread of its own, in the order it is given, while the
// giver goes on: the output's sound is encoded beside its pictures this way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace cli::output {

class OrderedWork {
 public:
  // At most `waiting` pieces of work wait at once; Add waits for room.
  explicit OrderedWork(size_t waiting);
  // Drops the work still waiting, and waits for the piece under way.
  ~OrderedWork();
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // Queues `work`. Rethrows what earlier work raised: the work after a
  // failure is dropped.
  void Add(std::function<void()> work);
  // Waits until every piece given is done; rethrows what one raised.
  void Finish();

 private:
  void Run();
  void RethrowFailure();  // with mutex_ held

  const size_t waiting_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  bool busy_ = false;  // a piece is under way
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace cli::output
