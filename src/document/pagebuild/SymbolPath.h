// The items a symbol of a read stave becomes (clefs, key and time
// signatures, barlines, rests), each with its object rectangle, and the
// state of the stave being built that they change.
#ifndef TALLOWMERE_DOCUMENT_PAGEBUILD_SYMBOLPATH_H
#define TALLOWMERE_DOCUMENT_PAGEBUILD_SYMBOLPATH_H

#include <cstdint>

#include "document/ItemCodec.h"
#include "document/PageRecord.h"
#include "document/pagebuild/PageBuilding.h"
#include "reading/PageRecords.h"

namespace pagebuild {

// One slot of one system while it is built.
struct SlotBuild {
  itemcodec::ItemEncoder* out = nullptr;  // the slot's items of this system
  int slot = 1;
  const stave* staves = nullptr;  // the page's staves
  int staveCount = 0;
  int pageStave = 0;  // the page stave standing in this slot
  readscanattr* page = nullptr;
  bool advancedCorrection = false;
  TimeSignature current;
  bool firstNoteOrRest = true;  // the placeholders are still due
  bool nothingEmitted = true;
  int32_t barStart = 0;  // offset in *out where the bar began
  int barFirstRect = 0;
};

// Writes the items of symbols[k] (and of the digits that follow it in a
// time signature), marks what it used emitted and keeps the slot's clef in
// force. Codes without an item are only marked. False when the slot's
// encoder has failed.
bool EmitSymbol(SlotBuild& b, symbol* symbols, int count, int k);

// The stave-position item that opens the slot's stave in a system: the
// system's left margin and the stave's top in 0.2 mm, with a rectangle
// outside the page (-100 to -99 across) covering the stave's rows.
void EmitStavePosition(SlotBuild& b, int leftMargin, double toPoint2mm);

// The two placeholder time signatures due before a slot's first note or
// rest when advanced correction is on (none otherwise).
void EmitLeadingPlaceholders(SlotBuild& b);

}  // namespace pagebuild

#endif
