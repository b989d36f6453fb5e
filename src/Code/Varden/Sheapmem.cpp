// sheapmem: the plain allocator, for arrays that grow by reallocation.
#include <cstdlib>

#include "Code/Varden/Heapmem.h"

namespace {

// Hands out malloc blocks, each preceded by a 16-byte header that records its size, and keeps
// running totals of blocks and bytes held. The caller's pointer is the address just past the
// header, so extending and freeing step back one header to reach the real block. Failures go
// through one optional hook and come back as 0.
struct alignas(16) BlockHeader {
  int64_t size;
  int64_t pad;
};

heapmem_failfunction failfunction = nullptr;
int64_t blocksheld = 0;
int64_t bytesheld = 0;

int fail(void** handle, int size) {
  if (failfunction != nullptr) failfunction(handle, size);
  return 0;
}

}  // namespace

int sheapmem_alloc(void** handle, int size) {
  if (handle == nullptr || size < 0) return fail(handle, size);
  auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + static_cast<size_t>(size)));
  if (h == nullptr) return fail(handle, size);
  h->size = size;
  h->pad = 0;
  ++blocksheld;
  bytesheld += size;
  *handle = h + 1;
  return 1;
}

int sheapmem_extend(void** handle, int newsize) {
  if (handle == nullptr || newsize < 0) return fail(handle, newsize);
  if (*handle == nullptr) return sheapmem_alloc(handle, newsize);
  BlockHeader* old = static_cast<BlockHeader*>(*handle) - 1;
  int64_t oldsize = old->size;
  auto* h = static_cast<BlockHeader*>(std::realloc(old, sizeof(BlockHeader) + static_cast<size_t>(newsize)));
  // A failed realloc leaves the old block alive, so the handle and totals stay as they were.
  if (h == nullptr) return fail(handle, newsize);
  h->size = newsize;
  // The block count stays; growing 100 bytes to 150 adds 50.
  bytesheld += newsize - oldsize;
  *handle = h + 1;
  return 1;
}

void sheapmem_free(void** handle) {
  if (handle == nullptr || *handle == nullptr) return;
  BlockHeader* h = static_cast<BlockHeader*>(*handle) - 1;
  --blocksheld;
  bytesheld -= h->size;
  std::free(h);
  *handle = nullptr;
}

void sheapmem_registerfailfunction(heapmem_failfunction f) { failfunction = f; }
int64_t sheapmem_blocksheld() { return blocksheld; }
int64_t sheapmem_bytesheld() { return bytesheld; }
