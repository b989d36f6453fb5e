/*
 * Carries tasks from any thread to the main one through a single locked queue. A post appends the
 * task, signals the condition variable and calls the wake hook. The main thread takes tasks from
 * the front and runs them with the lock released, so a task may post again.
 */
#include "host/EventQueue.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "host/Thread.h"

namespace host {
namespace {

struct Queue {
  std::mutex lock;
  std::condition_variable posted;
  std::deque<MainTask> tasks;
  std::function<void()> wake;
};

Queue& TheQueue() {
  static Queue* q = new Queue;  // lives to the end: workers may post during exit
  return *q;
}

}  // namespace

void PostToMain(MainTask task) {
  Queue& q = TheQueue();
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.tasks.push_back(std::move(task));
    wake = q.wake;
  }
  q.posted.notify_all();
  // Called on a copy outside the lock, so a hook that itself calls into the queue cannot deadlock.
  if (wake) wake();
}

size_t DrainMainQueue() {
  Queue& q = TheQueue();
  size_t ran = 0;
  for (;;) {
    MainTask task;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.tasks.empty()) break;
      task = std::move(q.tasks.front());
      q.tasks.pop_front();
    }
    // An empty task is not called, which would throw, yet it still counts as run.
    if (task) task();
    ++ran;
  }
  return ran;
}

bool WaitForMainTask(std::chrono::milliseconds timeout) {
  Queue& q = TheQueue();
  std::unique_lock<std::mutex> guard(q.lock);
  return q.posted.wait_for(guard, timeout, [&] { return !q.tasks.empty(); });
}

size_t PendingMainTasks() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  return q.tasks.size();
}

void RunOnMainAndWait(const MainTask& task) {
  if (IsMainThread()) {
    task();
    return;
  }
  std::mutex doneLock;
  std::condition_variable doneSignal;
  bool done = false;
  std::exception_ptr failure;
  PostToMain([&] {
    try {
      task();
    } catch (...) {
      // Kept for the waiting thread; escaping here would unwind the main loop and leave the waiter
      // blocked.
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> guard(doneLock);
    done = true;
    // Signalled under doneLock, so the waiter cannot return and destroy these locals while
    // notify_all still uses them.
    doneSignal.notify_all();
  });
  {
    std::unique_lock<std::mutex> guard(doneLock);
    doneSignal.wait(guard, [&] { return done; });
  }
  // A failure on the main thread belongs to the caller that asked for the work.
  if (failure) std::rethrow_exception(failure);
}

void SetMainWakeHook(std::function<void()> hook) {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.wake = std::move(hook);
}

}  // namespace host
