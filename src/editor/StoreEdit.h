// Changing one stave stream in place while every table that points into
// the streams stays in step: the stream length and the later page starts,
// the drawn-object table and the drawn staves' ends, the open page's
// rectangles and confidences, and the held selection. The three primitives
// work on one stream; the two drivers carry a barline, key or time
// signature to the same place of every stave of the page.
//
// A stream grows before anything moves: when it cannot, message 434 is
// shown once and nothing changes. A page already holding 4,096 objects
// takes no new one (message 435): the table would lose its last object.
// Main thread only.
#ifndef TALLOWMERE_EDITOR_STOREEDIT_H
#define TALLOWMERE_EDITOR_STOREEDIT_H

#include <cstdint>

// Replaces the item at offset o of slot s by the edit block, its page-image
// rectangle becoming (x1, x2, y1, y2). False (nothing changed) when the
// item is not a drawn object of the page, is a stream marker, or the stream
// cannot grow. The first argument is not read.
bool EditorAmend(uint8_t* unused, int o, int s, int x1, int x2, int y1, int y2);
// Inserts the edit block at offset o of slot s as drawn object n (`after`:
// it follows object n - 1 on that one's drawn stave). False when nothing
// was inserted.
bool EditorAdd(uint8_t* unused, int o, int s, int n, int x1, int x2, int y1, int y2, bool after);
// Deletes the item at offset o of slot s (`stream` is not read). False when
// the item is not a drawn object of the page or is a stream marker.
bool EditorDel(uint8_t* stream, int o, int s);

// The edit block (a barline, key or time signature) amends, or is inserted
// at, the matching place of every stave of the page; then the page data
// are stored and the score marked changed (not inside a multi-selection).
// `insertedBefore` says the new item goes before the selected one.
void updateEditorM(bool amend, bool insertedBefore = false);
// Deletes the selected barline, key or time signature and the matching
// item of every stave.
void updateEditorMDel();

namespace editstore {

// The growth of slot s by `growth` bytes (at least 4 are asked for); on
// failure message 434 and false. Nothing is asked for growth <= 0.
bool Grow(int s, int growth);
// The `oldLength` bytes at o of slot s become the `newLength` bytes given;
// the stream length and the later page starts follow. The room must be
// there (Grow).
void ReplaceBytes(int s, int32_t o, int oldLength, const uint8_t* bytes, int newLength);
// Message 435 and true when the page cannot take one more object.
bool PageFull();
// Drawn object n and its rectangle made (the rectangle only where the page
// has rectangles that far), later ones moved up; the held indices follow.
// Entries on slot s at offsets >= o move by `length`. The new entry is
// the edit block's item.
void InsertObject(int n, int s, int32_t o, int length, int ds, int x1, int x2, int y1, int y2);
// Drawn object n and its rectangle removed; entries on slot s at offsets
// >= o move back by `length`; the drawn staves from ds on end one earlier.
void RemoveObject(int n, int s, int32_t o, int length, int ds);
// Entries after n on slot s move by delta.
void MoveLaterOffsets(int n, int s, int delta);
// The length of the item at o of slot s; 0 outside the stream.
int LengthAt(int s, int32_t o);
// The drawn stave of object n, -1 when none.
int DrawnStaveOf(int n);
// Whether a multi-selection is being edited item by item.
bool InMultiSelection();
// The score window redraws drawn stave ds (nothing for none).
void RedrawDrawnStave(int ds);

}  // namespace editstore

#endif
