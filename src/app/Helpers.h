// Small shared helpers: the cooperative stop check, an allocation that
// reports its own failure, number texts, names without their page numbers,
// and the robust mean of the recognisers.
#ifndef TALLOWMERE_APP_HELPERS_H
#define TALLOWMERE_APP_HELPERS_H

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

// 0 = stop now, 1 = carry on. With a non-zero flag, work on the main thread
// (no reading task running) also polls Escape and Command-period, at most
// once a centisecond; a press sets StopReading. Never polls the keyboard on
// a worker: a reading task stops only through StopReading. It does not end
// the task; its callers unwind.
int MTcheck(unsigned flag);

// Mem_Alloc with a message on failure (0 = silent); advice 1 appends string
// 614 and message 493 (the memory advice). 1 on success, 0 on failure.
int Mem_Alloc2(void** anchor, int size, int16_t msgno, int advice);
template <class T>
inline int Mem_Alloc2(T** anchor, int size, int16_t msgno, int advice) {
  void* p = *anchor;
  int ok = Mem_Alloc2(&p, size, msgno, advice);
  *anchor = static_cast<T*>(p);
  return ok;
}

// Decimal digits of a value of 0 or more (`buffer` of at least 12 units).
void IntToString(char16_t* buffer, int value);
// Four lower-case hexadecimal digits; 0x10000 and above (taken as unsigned,
// so every negative value too) give "ffff". `buffer` of at least 5 units.
void HexIntToString(char16_t* buffer, int value);

// Both answer tempstr (256 units), overwritten by the next call of either;
// main thread or one thread at a time. Longer names are cut to 255 units.
extern char16_t tempstr[256];
char16_t* LoseEndNumbers(const char16_t* name);
char16_t* LoseEndPageAndNumbers(const char16_t* name);

// The mean of the largest group of values within `tolerance` of one value;
// 0 for an empty array.
int CommonAverage(const int* values, int count, int tolerance);

#endif
