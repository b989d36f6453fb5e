/*
 * Allocates and releases the five recognition arrays of a page as one set, so that a page holds
 * all or none.
 */
#include "reading/PageRecords.h"

#include <cstdlib>

bool AllocatePageArrays(PageArrays* a) {
  // Frees first, so the struct must already hold valid or null pointers.
  FreePageArrays(a);
  a->symbols = static_cast<symbol*>(std::calloc(kSymbolCapacity, sizeof(symbol)));
  a->notes = static_cast<note*>(std::calloc(kNoteCapacity, sizeof(note)));
  a->slurs = static_cast<slurtie*>(std::calloc(kSlurCapacity, sizeof(slurtie)));
  a->hairpins = static_cast<hairpin*>(std::calloc(kHairpinCapacity, sizeof(hairpin)));
  a->frames = static_cast<guitarframe*>(std::calloc(kFrameCapacity, sizeof(guitarframe)));
  if (a->symbols && a->notes && a->slurs && a->hairpins && a->frames) return true;
  // free accepts null, so a partial set can go.
  FreePageArrays(a);
  return false;
}

void FreePageArrays(PageArrays* a) {
  std::free(a->symbols);
  std::free(a->notes);
  std::free(a->slurs);
  std::free(a->hairpins);
  std::free(a->frames);
  *a = PageArrays{};
}
