/*
 * Runs queued work one piece at a time on a single thread, which keeps the order. One mutex guards
 * the queue and flags, and one condition variable signals every change. A piece's exception is
 * stored by Run and rethrown to the giver by the next Add or Finish.
 */
#include "output/ordered_work.h"

#include <utility>

namespace cli::output {

// A limit of 0 is raised to 1, or Add would wait for room that never comes.
OrderedWork::OrderedWork(size_t waiting) : waiting_(waiting > 0 ? waiting : 1), thread_([this] { Run(); }) {}

OrderedWork::~OrderedWork() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    work_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

void OrderedWork::RethrowFailure() {
  if (!failure_) return;
  std::exception_ptr failure = failure_;
  failure_ = nullptr;  // raised once; the work given after it was dropped
  std::rethrow_exception(failure);
}

void OrderedWork::Add(std::function<void()> work) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return work_.size() < waiting_ || failure_; });
  RethrowFailure();
  work_.push_back(std::move(work));
  changed_.notify_all();
}

void OrderedWork::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return (work_.empty() && !busy_) || failure_; });
  RethrowFailure();
}

void OrderedWork::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !work_.empty() || stopping_; });
    if (stopping_) return;
    std::function<void()> work = std::move(work_.front());
    work_.pop_front();
    busy_ = true;
    // Unlocked so that Add can queue meanwhile; busy_ keeps Finish waiting although the queue may
    // be empty.
    lock.unlock();
    std::exception_ptr failure;
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    busy_ = false;
    if (failure) {
      failure_ = failure;
      work_.clear();
    }
    changed_.notify_all();
  }
}

}  // namespace cli::output
