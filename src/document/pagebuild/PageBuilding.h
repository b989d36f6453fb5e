// Pieces of turning one system's recognition records into item streams:
// note lengths, time signatures from digit symbols and from what the
// streams already hold, and the page's object rectangles.
#ifndef TALLOWMERE_DOCUMENT_PAGEBUILD_PAGEBUILDING_H
#define TALLOWMERE_DOCUMENT_PAGEBUILD_PAGEBUILDING_H

#include <cstdint>
#include <vector>

#include "document/ItemCodec.h"
#include "document/PageRecord.h"
#include "document/pagebuild/Attachment.h"
#include "reading/PageRecords.h"

namespace pagebuild {

// Length of a duration code (7 whole down to 0 for 1/128) with dots, in
// units where a quarter note is `unit`; each dot adds half the last addition.
int CalcUnits(int durationCode, int dots, int unit);
// The same in 1/128 of a whole note; code 15 (a fret number) is 1.
int CalcshdsqUnits(int durationCode, int dots);

// Symbol codes of the digits 0-9 and the emitted mark.
constexpr int kDigitZero = 32, kDigitNine = 41;
constexpr int kEmitted = 10;

struct TimeSignature {
  int beats = -1, beatCode = -1;  // -1: none in force
};

// Gathers the digits of a time signature from symbols[first] on (those
// standing on the top line form the upper row), marking them emitted, and
// writes its item when the upper row reads 1-31 and the lower row a power
// of two up to 128. True when an item was written; the
// box of the taken digits is left in *left and *right either way.
bool TimeSignatureFromDigits(symbol* symbols, int count, int first, itemcodec::ItemEncoder& out,
                             TimeSignature* current, int* left, int* right);

// The time signature in force after the given streams of each slot, read
// in order (the score's, then the page's): the last real (not placeholder)
// one of the slot whose last one stands in the latest system; on a tie the
// later slot.
struct SlotStreams {
  std::vector<std::pair<const uint8_t*, int32_t>> parts;  // in reading order
};
TimeSignature LatestTimeSignature(const std::vector<SlotStreams>& slots, int version);

// Appends one object rectangle (image pixels) to the page's list, one per
// item written, in writing order. False, and nothing kept, once it holds
// kObjectRectLimit: earlier rectangles keep matching their items.
constexpr int kObjectRectLimit = 4096;
bool AddObjectRect(readscanattr* page, int left, int right, int top, int bottom,
                   float confidence = 0.0f);

// Image pixels to units of 0.2 mm and to millimetres at `dpi`; false
// (factors untouched) for a dpi that is not positive.
bool UnitFactors(int dpi, double* toPoint2mm, double* toMm);

// On the first system of score page 1 every slot below `slots` starts in
// the treble clef, the last of three or more in the bass clef.
void SetDefaultClefs(int firstSystem, int scorePage, int slots);

// Left edge in 0.2 mm of the system whose first stave is `first`: the
// smallest over its staves up to the first of another system.
int LeftMargin(const stave* staves, int first, int end, double toPoint2mm);

// Appends items to the reading set's stream of `slot`; false (nothing
// written) when the stream cannot grow.
bool AppendItemsT(int slot, const std::vector<uint8_t>& bytes);

// The order objects of one stave (index `staveIndex` in its system) are
// written in: the live note with the smallest key (its stem column and its
// centre averaged), the first on ties; -1 for none.
int NextNote(const PageArrays& page, int staveIndex, int shift);
// The live symbol with the smallest left x (the first on ties), among those
// whose centre is at or left of note `noteIndex`'s left x when one is
// given; -1 for none.
int NextSymbol(const PageArrays& page, int staveIndex, int noteIndex);

// Closes the system in every stave slot 1-12 with an end-of-line marker.
// A slot at or beyond `slots` that cannot grow only loses its marker;
// false when a slot in use cannot.
bool CloseSystemT(int slots);

// The rectangles of page texts (slot 0) that each system of the page being
// read wrote after its staves' items, system by system from the top. Slot 0
// holds no system ends, so page finishing learns here where those
// rectangles sit among the others. Building a page's first system clears it.
std::vector<int>& PageTextRects();
// Counts `rects` page-text rectangles as written after the system being
// built (the systems already closed in slot 1's reading stream).
void NotePageTextRects(int rects);

}  // namespace pagebuild

#endif
