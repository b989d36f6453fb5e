// The state the reading task shares with the main thread and the document:
// the stop flag and the cooperative stop check that long loops poll, the
// task's handle, and the page the reading pipeline works on.
//
// Flags that both threads touch are atomics; the page numbers are set by the
// main thread before a read starts and only read while it runs.
#ifndef TALLOWMERE_PLATFORM_READINGSTATE_H
#define TALLOWMERE_PLATFORM_READINGSTATE_H

#include <atomic>
#include <cstdint>

// Set to stop the current read (by the main thread, or by MTcheck on
// Escape); cleared by the reading pipeline when a read starts.
extern std::atomic<bool> StopReading;
// The reading task's handle: non-zero while a page is read on the task.
extern std::atomic<uintptr_t> ReadingThread;
// The centisecond reading (Time_Monotonic) from which the keyboard may be
// polled again.
extern std::atomic<uint32_t> NextTime;

// The reading pipeline's page: the ScanList index of the scan being read, the
// score page (from 1) the reading task reads into, and whether the pipeline
// is handing its results to the score now.
extern int ReadingPage;
extern int readPage;
extern bool inoutput;

// 0 = stop now, 1 = carry on. With a non-zero flag, work on the main thread
// (no reading task running) also polls Escape and Command-period, at most
// once a centisecond; a press sets StopReading. Never polls the keyboard on
// a worker: a reading task stops only through StopReading. It does not end
// the task; its callers unwind.
int MTcheck(unsigned flag);

#endif
