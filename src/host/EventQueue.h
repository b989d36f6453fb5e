// The main thread's event queue.
//
// Any thread posts work for the main thread; the main loop drains it in the
// order posted. This is how the reading task's events, alerts raised on a
// worker and redraw requests reach the thread that owns the windows.
//
// The event loop (GLib with a display, a plain loop headless) installs a
// wake-up hook so that a post from another thread wakes it at once.
#ifndef TALLOWMERE_HOST_EVENTQUEUE_H
#define TALLOWMERE_HOST_EVENTQUEUE_H

#include <chrono>
#include <cstddef>
#include <functional>

namespace host {

using MainTask = std::function<void()>;

// Queue a task for the main thread. Safe from any thread, main included.
void PostToMain(MainTask task);

// Main thread: run every task queued so far, in order, including tasks that
// those tasks post. Answers how many ran.
size_t DrainMainQueue();

// Main thread: wait until a task is queued or the timeout passes. Answers
// whether a task is waiting.
bool WaitForMainTask(std::chrono::milliseconds timeout);

// Number of tasks waiting.
size_t PendingMainTasks();

// Run a task on the main thread and wait until it has run. On the main
// thread it runs at once. A worker blocks until the main loop drains it.
void RunOnMainAndWait(const MainTask& task);

// Called (from the posting thread) after every post, so the event loop can
// wake. Null removes it.
void SetMainWakeHook(std::function<void()> hook);

}  // namespace host

#endif
