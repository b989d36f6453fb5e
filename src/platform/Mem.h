// Memory blocks held through an anchor, and relocatable blocks (handles).
//
// An anchor is a pointer variable that holds a block's address or null; the
// functions take its address so they can set it. Contents are not cleared.
// Mem_Extend, Mem_MidExtend and Mem_ReAlloc may move the block: its anchor
// is updated, so keep only the anchor, not copies of the address.
//
// Handles are growable heap blocks for the score streams: *h is the data.
// SetHandleSize may move the data; a locked handle keeps its data where it
// is, so it refuses to change size (unlock, resize, lock again).
//
// Tests can make the next allocations fail (Mem_FailAllocationsForTesting)
// to run the out-of-memory paths.
#ifndef TALLOWMERE_PLATFORM_MEM_H
#define TALLOWMERE_PLATFORM_MEM_H

#include <cstddef>

bool Mem_Alloc(void** anchor, int size);
int Mem_Size(void** anchor);
bool Mem_Extend(void** anchor, int add);
bool Mem_MidExtend(void** anchor, int offset, int add);
bool Mem_ReAlloc(void** anchor, int size);
void Mem_MoveAnchor(void** from, void** to);
void Mem_Free(void** anchor);
void Mem_Compact();
bool Mem_CheckHeap();

// Typed anchors: Mem_Alloc(&bytes, 100) with unsigned char* bytes.
template <class T>
inline bool Mem_Alloc(T** anchor, int size) {
  void* p = *anchor;
  bool ok = Mem_Alloc(&p, size);
  *anchor = static_cast<T*>(p);
  return ok;
}
template <class T>
inline int Mem_Size(T** anchor) {
  void* p = *anchor;
  return Mem_Size(&p);
}
template <class T>
inline bool Mem_Extend(T** anchor, int add) {
  void* p = *anchor;
  bool ok = Mem_Extend(&p, add);
  *anchor = static_cast<T*>(p);
  return ok;
}
template <class T>
inline bool Mem_MidExtend(T** anchor, int offset, int add) {
  void* p = *anchor;
  bool ok = Mem_MidExtend(&p, offset, add);
  *anchor = static_cast<T*>(p);
  return ok;
}
template <class T>
inline bool Mem_ReAlloc(T** anchor, int size) {
  void* p = *anchor;
  bool ok = Mem_ReAlloc(&p, size);
  *anchor = static_cast<T*>(p);
  return ok;
}
template <class T>
inline void Mem_MoveAnchor(T** from, T** to) {
  void* a = *from;
  void* b = *to;
  Mem_MoveAnchor(&a, &b);
  *from = static_cast<T*>(a);
  *to = static_cast<T*>(b);
}
template <class T>
inline void Mem_Free(T** anchor) {
  void* p = *anchor;
  Mem_Free(&p);
  *anchor = static_cast<T*>(p);
}

// Relocatable blocks.
typedef char** Handle;
Handle NewHandle(int size);      // null when it cannot be had (or size < 0)
void DisposeHandle(Handle h);    // null is allowed
int GetHandleSize(Handle h);     // 0 for null
bool SetHandleSize(Handle h, int size);  // false: unchanged
void HLock(Handle h);
void HUnlock(Handle h);
bool HIsLocked(Handle h);

// Copies the block of *from into a new locked handle in *to, then unlocks
// and frees *from and nulls it. When the copy cannot be had, shows message
// 670, leaves *from as it was and *to null, and answers 670; else 0.
// Nothing happens for a null anchor or handle.
int MemH_MoveAnchor(Handle* from, Handle* to);

// The next `count` allocations (blocks and handles) succeed and those after
// fail; -1 turns this off.
void Mem_FailAllocationsForTesting(int count);

#endif
