// Small shared helpers: an allocation that reports its own failure, number
// texts and names without their page numbers. The reading task's shared
// state is in platform/ReadingState.h, the recognisers' robust mean in
// host/CommonAverage.h.
#ifndef TALLOWMERE_PLATFORM_HELPERS_H
#define TALLOWMERE_PLATFORM_HELPERS_H

#include <cstdint>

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

#endif
