// Thread identity.
//
// The program has one main thread (the one that runs the event loop and
// owns every window) and worker threads such as the reading task. Code that
// must not run on a worker (showing an alert, touching a window) asks
// IsMainThread(); code that keeps per-thread state asks CurrentThreadNumber().
#ifndef TALLOWMERE_HOST_THREAD_H
#define TALLOWMERE_HOST_THREAD_H

#include <cstdint>

namespace host {

// Records the calling thread as the main thread. Called once, first thing in
// main(); until then the first thread to ask IsMainThread() is taken as main.
void MarkMainThread();

bool IsMainThread();

// A small number for the calling thread: 0 for the main thread, then 1, 2, ...
// in the order threads first ask. Numbers are never reused.
uint32_t CurrentThreadNumber();

}  // namespace host

#endif
