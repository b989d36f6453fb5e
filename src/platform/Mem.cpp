/*
 * Keeps two kinds of heap block: anchored blocks, whose size sits in a header just before the
 * caller's bytes, and handles, whose address is that of a record with the data pointer, size and
 * lock count. Anchored blocks are made and resized through Resize, while handles make their own
 * malloc and realloc calls. Both ask MayAllocate before growing, so one test counter can fail
 * either kind. A block must be released by the routine of its own kind, because neither address
 * handed out is one that malloc returned.
 */
#include "platform/Mem.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Code/Unicode/Utils/ResStrings.h"
#include "platform/AlertText.h"

namespace {

// Each block carries its size in front of the caller's bytes; the header
// keeps the caller's bytes aligned for any type.
struct alignas(std::max_align_t) BlockHeader {
  size_t size;
};

std::atomic<int> g_allocationsLeft{-1};

// A negative counter means no limit. From 2, two calls take it to 1 and 0, and later calls fail
// until it is set again. A failed exchange reloads `left`, so threads never take the same permit.
bool MayAllocate() {
  int left = g_allocationsLeft.load();
  while (left >= 0) {
    if (left == 0) return false;
    if (g_allocationsLeft.compare_exchange_weak(left, left - 1)) return true;
  }
  return true;
}

BlockHeader* HeaderOf(void* p) { return static_cast<BlockHeader*>(p) - 1; }

void* Resize(void* p, size_t size) {
  if (!MayAllocate()) return nullptr;
  // realloc of null acts as malloc, so one path serves new and existing blocks. On failure the old
  // block is still valid and its anchor must stay.
  void* raw = std::realloc(p ? HeaderOf(p) : nullptr, sizeof(BlockHeader) + size);
  if (!raw) return nullptr;
  BlockHeader* h = static_cast<BlockHeader*>(raw);
  h->size = size;
  return h + 1;
}

struct HandleRec {
  char* data;  // first, so that a Handle (&data) is also the record's address
  int size;
  int locks;
};

HandleRec* RecOf(Handle h) { return reinterpret_cast<HandleRec*>(h); }

}  // namespace

bool Mem_Alloc(void** anchor, int size) {
  if (!anchor) return false;
  *anchor = nullptr;
  if (size < 0) return false;
  *anchor = Resize(nullptr, size_t(size));
  return *anchor != nullptr;
}

int Mem_Size(void** anchor) {
  if (!anchor || !*anchor) return 0;
  return int(HeaderOf(*anchor)->size);
}

bool Mem_ReAlloc(void** anchor, int size) {
  if (!anchor || size < 0) return false;
  void* p = Resize(*anchor, size_t(size));
  if (!p) return false;
  *anchor = p;
  return true;
}

bool Mem_Extend(void** anchor, int add) {
  if (!anchor || !*anchor || add < 0) return false;
  // Summed in 64 bits, so 2147483000 + 1000 is refused here instead of overflowing an int.
  long long size = (long long)Mem_Size(anchor) + add;
  if (size > 0x7FFFFFFF) return false;
  return Mem_ReAlloc(anchor, int(size));
}

bool Mem_MidExtend(void** anchor, int offset, int add) {
  if (!anchor || !*anchor || add < 0) return false;
  int old = Mem_Size(anchor);
  if (!Mem_Extend(anchor, add)) return false;
  // With 10 bytes, offset 4 and add 3, bytes 4-9 move to 7-12 and the gap keeps its old contents.
  // An offset outside the old block only grows it.
  if (offset >= 0 && offset < old) {
    char* b = static_cast<char*>(*anchor);
    std::memmove(b + offset + add, b + offset, size_t(old - offset));
  }
  return true;
}

void Mem_MoveAnchor(void** from, void** to) {
  if (!from || !to || !*from) return;
  *to = *from;
  *from = nullptr;
}

void Mem_Free(void** anchor) {
  if (!anchor || !*anchor) return;
  std::free(HeaderOf(*anchor));
  *anchor = nullptr;
}

void Mem_Compact() {}
bool Mem_CheckHeap() { return true; }

Handle NewHandle(int size) {
  if (size < 0 || !MayAllocate()) return nullptr;
  HandleRec* rec = new (std::nothrow) HandleRec{nullptr, 0, 0};
  if (!rec) return nullptr;
  // The extra byte keeps a handle of size 0 from asking malloc for nothing, which may answer null.
  rec->data = static_cast<char*>(std::malloc(size_t(size) + 1));
  if (!rec->data) {
    delete rec;
    return nullptr;
  }
  rec->size = size;
  return &rec->data;
}

void DisposeHandle(Handle h) {
  if (!h) return;
  HandleRec* rec = RecOf(h);
  std::free(rec->data);
  delete rec;
}

int GetHandleSize(Handle h) { return h ? RecOf(h)->size : 0; }

bool SetHandleSize(Handle h, int size) {
  if (!h || size < 0) return false;
  HandleRec* rec = RecOf(h);
  if (rec->locks > 0 && size != rec->size) return false;
  if (size > rec->size && !MayAllocate()) return false;
  char* p = static_cast<char*>(std::realloc(rec->data, size_t(size) + 1));
  if (!p) return false;
  rec->data = p;
  rec->size = size;
  return true;
}

void HLock(Handle h) {
  if (h) ++RecOf(h)->locks;
}

void HUnlock(Handle h) {
  if (h && RecOf(h)->locks > 0) --RecOf(h)->locks;
}

bool HIsLocked(Handle h) { return h && RecOf(h)->locks > 0; }

int MemH_MoveAnchor(Handle* from, Handle* to) {
  if (!from || !*from || !to) return 0;
  Handle copy = NewHandle(GetHandleSize(*from));
  if (!copy) {
    *to = nullptr;
    char16_t text[512];
    UniLoadString(nullptr, 670, text, 512);
    platform::ShowStopAlert(132, text);
    return 670;
  }
  if (GetHandleSize(*from) > 0) std::memcpy(*copy, **from, size_t(GetHandleSize(*from)));
  HLock(copy);
  *to = copy;
  HUnlock(*from);
  DisposeHandle(*from);
  *from = nullptr;
  return 0;
}

void Mem_FailAllocationsForTesting(int count) { g_allocationsLeft = count < 0 ? -1 : count; }
