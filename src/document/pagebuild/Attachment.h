// What hangs on a note or a symbol of a read page and in which order page
// building takes it, which accidental a note carries, where its stem
// stands, and whether two noteheads make one chord or sound together. All
// read the records only.
#ifndef TALLOWMERE_DOCUMENT_PAGEBUILD_ATTACHMENT_H
#define TALLOWMERE_DOCUMENT_PAGEBUILD_ATTACHMENT_H

#include <cstdint>

#include "document/pagebuild/TextRecords.h"
#include "reading/PageRecords.h"

namespace pagebuild {

constexpr int kMinTailLen = 1;  // shortest stem length that counts as a stem
constexpr int kTailStart = 4;

enum AttachPass { kEndPass = 0, kStartPass = 1 };

// 1-7 for the first accidental attached to the note, 0 for none.
int noteAccidental(const note* notes, int i);

// Iterators over the non-text attachments of note (symbol) i from
// *position: the next item's code, with *value its value and *position the
// index after it; -1 (nothing changed) when none is left. The end pass
// yields slur and hairpin ends, the start pass everything else. Links to a
// discarded slur, a hairpin that does not count, or a record outside its
// array are skipped, as are chord diagrams outside theirs.
int sthAttached(const PageArrays& page, int i, int32_t* value, int pass, int* position);
int sthAttachedSymbol(const PageArrays& page, int i, int32_t* value, int pass, int* position);

// Iterators over the text attachments (codes 16-31), skipping used texts,
// engine markers and references outside the arrays. For a note the result
// follows the text's type; for a symbol it is the attachment's code.
int textAttached(const PageArrays& page, const PageTexts& texts, int i, int32_t* value,
                 int* position);
int textAttachedSymbol(const PageArrays& page, const PageTexts& texts, int i, int32_t* value,
                       int* position);

// Column of note i's stem (its left edge when it has none).
int NoteTailX(const note* notes, int i, int shift);
// Whether notes a and b can share a stem, h being half the line gap.
bool CompatibleTails(const note* notes, int a, int b, int h);
// Whether a stem of a and one of b reach into the same rows.
bool TailNoteOverlap(const note* notes, int a, int b, int h);
// 0 apart, 1 touching within the tolerance, 2 overlapping, for a chord's
// first note a and a candidate b; sameTime false is the join test, true the
// test for notes sounding together.
int compatibleSametimeOverlap(const PageArrays& page, int a, int b, int shift, bool sameTime,
                              bool handwritten = false);

}  // namespace pagebuild

#endif
