// The edit block: one whole item in the stream format, which every change
// to the score passes through. One template buffer per item kind holds the
// last item of that kind loaded or made (a new item of a kind starts from
// it); editBlock points at the one in use.
//
// Main thread only.
#ifndef TALLOWMERE_EDITOR_EDITBLOCK_H
#define TALLOWMERE_EDITOR_EDITBLOCK_H

#include <cstdint>

// Capacities: the longest item of each kind (a chord of 31 notes, a text of
// the largest 16-bit length).
constexpr int kChordBlockBytes = 37;
constexpr int kMiscBlockBytes = 65539;
extern uint8_t edbarlineBlock[2];
extern uint8_t edclefBlock[2];
extern uint8_t edkeysigBlock[1];
extern uint8_t edtimesigBlock[2];
extern uint8_t ednotesBlock[kChordBlockBytes];
extern uint8_t edrestBlock[2];
extern uint8_t edgroupingBlock[5];
extern uint8_t edmiscBlock[kMiscBlockBytes];
// Scratch copies of an edit block for the quick edit and the keypad.
extern uint8_t editBuf[65540];
extern uint8_t editBuf2[65568];

// The template buffer of kind k (0-7) and its capacity.
uint8_t* TemplateBlock(int kind);
int TemplateCapacity(int kind);
// Length of the item in the edit block, within its buffer's capacity.
int EditBlockLength();

// Start-up: the templates' defaults (a normal barline, a treble clef, one
// flat, common time 4/4, an empty quarter chord, a quarter rest, a triplet
// group, an empty text), the editor's state reset and the undo ring
// emptied. Runs once, before any window exists.
void setupEditor();

// Loads the edit block for the selection (selrectn) or, with none, finds
// the insertion point under the caret (currStave, crectx1, irectx1). True
// when the edit block is ready; false when there is no insertion point, or
// the selection is not a drawn object of the page (it is dropped).
bool seteditBlock();

// Puts the editor's side of the undo ring in place: the selection, the
// chosen notes and the scroll offsets go with each snapshot and come back
// with it.
void InstallEditorUndoHooks();

#endif
