// heapmem, sheapmem: the engine's two allocators.
//
// A handle is the address of a block pointer; an empty handle holds null.
// Both allocators write the new block into the handle and null it again
// when they free it, so modules keep their arrays in module-level pointers.
//
// heapmem (tracked): zero-filling on request, refuses a handle that is not
// empty (failed check), keeps a running total of the bytes handed out
// (never reduced by frees). sheapmem (plain): realloc-style growth.
//
// On failure the registered fail function runs (the engine's unwinds
// through environ_outofmemory and does not return); without one the
// allocation answers 0 and leaves the handle as it was. A size that cannot
// be had (negative, or an array whose byte count does not fit an int) is a
// failure of the same kind, never a wrapped size.
//
// For leak checks both also count the blocks and bytes they hold now.
#ifndef TALLOWMERE_CODE_VARDEN_HEAPMEM_H
#define TALLOWMERE_CODE_VARDEN_HEAPMEM_H

#include <cstdint>

using heapmem_failfunction = void (*)(void** handle, int size);

int heapmem_alloc(void** handle, int size);
int heapmem_zalloc(void** handle, int size);
void heapmem_free(void** handle);
int heapmem_extendarray(void** handle, int elemsize, int oldcount, int newcount);
void heapmem_registerfailfunction(heapmem_failfunction fail);
// Bytes handed out so far, and the same in whole units of 100,000 bytes.
int64_t heapmem_totalallocated();
int heapmem_totalin100k();
// Blocks and bytes held now (allocated and not yet freed).
int64_t heapmem_blocksheld();
int64_t heapmem_bytesheld();

int sheapmem_alloc(void** handle, int size);
int sheapmem_extend(void** handle, int newsize);
void sheapmem_free(void** handle);
void sheapmem_registerfailfunction(heapmem_failfunction fail);
int64_t sheapmem_blocksheld();
int64_t sheapmem_bytesheld();

// Typed handles: the same operations on T**.
template <class T>
inline int heapmem_alloc(T** handle, int size) {
  void* p = *handle;
  int ok = heapmem_alloc(&p, size);
  *handle = static_cast<T*>(p);
  return ok;
}
template <class T>
inline int heapmem_zalloc(T** handle, int size) {
  void* p = *handle;
  int ok = heapmem_zalloc(&p, size);
  *handle = static_cast<T*>(p);
  return ok;
}
template <class T>
inline void heapmem_free(T** handle) {
  void* p = *handle;
  heapmem_free(&p);
  *handle = static_cast<T*>(p);
}
template <class T>
inline int heapmem_extendarray(T** handle, int elemsize, int oldcount, int newcount) {
  void* p = *handle;
  int ok = heapmem_extendarray(&p, elemsize, oldcount, newcount);
  *handle = static_cast<T*>(p);
  return ok;
}
template <class T>
inline int sheapmem_alloc(T** handle, int size) {
  void* p = *handle;
  int ok = sheapmem_alloc(&p, size);
  *handle = static_cast<T*>(p);
  return ok;
}
template <class T>
inline int sheapmem_extend(T** handle, int newsize) {
  void* p = *handle;
  int ok = sheapmem_extend(&p, newsize);
  *handle = static_cast<T*>(p);
  return ok;
}
template <class T>
inline void sheapmem_free(T** handle) {
  void* p = *handle;
  sheapmem_free(&p);
  *handle = static_cast<T*>(p);
}

#endif
