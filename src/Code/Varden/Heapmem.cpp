// heapmem: the tracked allocator.
//
// Every block carries a small header with its size, so that the bytes held
// can be counted down when it is freed.
#include "Code/Varden/Heapmem.h"

#include <cstdlib>
#include <cstring>

#include "Code/Varden/Environ.h"

namespace {

// The alignment makes the header 16 bytes, so the caller's bytes behind it keep the 16-byte
// alignment of the block.
struct alignas(16) BlockHeader {
  int64_t size;
  int64_t pad;
};

heapmem_failfunction failfunction = nullptr;
int64_t totalallocated = 0;
int totalin100k = 0;
int64_t blocksheld = 0;
int64_t bytesheld = 0;

// Answers the address just past the header; rawfree steps back by one header to find the size and
// the start of the malloc block.
void* rawalloc(int size) {
  auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + static_cast<size_t>(size)));
  if (h == nullptr) return nullptr;
  h->size = size;
  h->pad = 0;
  ++blocksheld;
  bytesheld += size;
  return h + 1;
}

void rawfree(void* block) {
  BlockHeader* h = static_cast<BlockHeader*>(block) - 1;
  --blocksheld;
  bytesheld -= h->size;
  std::free(h);
}

// Gives 0 only when no fail function is set or the one set returns.
int fail(void** handle, int size) {
  if (failfunction != nullptr) failfunction(handle, size);
  return 0;
}

int allocinto(void** handle, int size, bool zero) {
  tm_insist(handle != nullptr && *handle == nullptr);
  if (size < 0) return fail(handle, size);
  // An empty request still gets one byte, so a filled handle is never null and the counts stay in
  // step.
  if (size == 0) size = 1;
  void* block = rawalloc(size);
  if (block == nullptr) return fail(handle, size);
  if (zero) std::memset(block, 0, static_cast<size_t>(size));
  *handle = block;
  totalallocated += size;
  // Whole units only: 250,000 bytes handed out give 2.
  totalin100k = static_cast<int>(totalallocated / 100000);
  return 1;
}

}  // namespace

int heapmem_alloc(void** handle, int size) { return allocinto(handle, size, false); }

int heapmem_zalloc(void** handle, int size) { return allocinto(handle, size, true); }

void heapmem_free(void** handle) {
  if (handle == nullptr || *handle == nullptr) return;
  rawfree(*handle);
  *handle = nullptr;
}

// Moves the array to a fresh block, which may also be smaller, and zeroes only the elements past
// oldcount.
int heapmem_extendarray(void** handle, int elemsize, int oldcount, int newcount) {
  tm_insist(handle != nullptr && *handle != nullptr);
  tm_insist(elemsize >= 0 && oldcount >= 0 && newcount >= 0);
  int64_t newbytes = static_cast<int64_t>(elemsize) * newcount;
  // The true byte count does not fit the int parameter, so -1 is reported in its place.
  if (newbytes > 0x7FFFFFFF) return fail(handle, -1);
  void* fresh = nullptr;
  // The old block is still in the caller's handle here, so a failure loses no data.
  if (!heapmem_alloc(&fresh, static_cast<int>(newbytes))) return 0;
  int keep = oldcount < newcount ? oldcount : newcount;
  size_t keepbytes = static_cast<size_t>(elemsize) * static_cast<size_t>(keep);
  std::memcpy(fresh, *handle, keepbytes);
  if (newcount > oldcount)
    std::memset(static_cast<char*>(fresh) + keepbytes, 0, static_cast<size_t>(newbytes) - keepbytes);
  // Freed only after the copy, which reads from it.
  heapmem_free(handle);
  *handle = fresh;
  return 1;
}

void heapmem_registerfailfunction(heapmem_failfunction f) { failfunction = f; }
int64_t heapmem_totalallocated() { return totalallocated; }
int heapmem_totalin100k() { return totalin100k; }
int64_t heapmem_blocksheld() { return blocksheld; }
int64_t heapmem_bytesheld() { return bytesheld; }
