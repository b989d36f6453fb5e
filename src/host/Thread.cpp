/*
 * Tells threads apart by one recorded main id and a counter for the rest.
 */
#include "host/Thread.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace host {
namespace {

std::mutex g_mainLock;
bool g_mainKnown = false;
std::thread::id g_mainId;
std::atomic<uint32_t> g_nextNumber{1};

void TakeCallerAsMainIfUnknown() {
  std::lock_guard<std::mutex> lock(g_mainLock);
  if (!g_mainKnown) {
    g_mainKnown = true;
    g_mainId = std::this_thread::get_id();
  }
}

}  // namespace

void MarkMainThread() {
  std::lock_guard<std::mutex> lock(g_mainLock);
  g_mainKnown = true;
  g_mainId = std::this_thread::get_id();
}

bool IsMainThread() {
  // Takes and releases the lock itself; calling it with the non-recursive mutex held would
  // deadlock.
  TakeCallerAsMainIfUnknown();
  std::lock_guard<std::mutex> lock(g_mainLock);
  return std::this_thread::get_id() == g_mainId;
}

uint32_t CurrentThreadNumber() {
  if (IsMainThread()) return 0;
  // The initialiser runs once per thread, so a number is drawn on the first ask and kept.
  thread_local uint32_t number = g_nextNumber.fetch_add(1);
  return number;
}

}  // namespace host
