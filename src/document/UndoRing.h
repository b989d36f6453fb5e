// The undo ring: before each change of the score the editor stores a
// snapshot of the whole score (a backup-form document without page data)
// and of the current page's working page data in the page store's "Undo"
// folder, with the view and selection of that moment. Undo and redo step
// through a ring of 102 slots (at most 101 snapshots kept). The ring covers
// one page: a snapshot on another page empties it first.
//
// Files: "Undo:Undo" + slot and "Undo:Data" + slot, slot as four hex digits.
// Main thread only.
#ifndef TALLOWMERE_DOCUMENT_UNDORING_H
#define TALLOWMERE_DOCUMENT_UNDORING_H

#include <cstdint>

constexpr int kUndoSlots = 102;
constexpr int kUndoMultiSelect = 1024;
constexpr int kNoteSelectionBytes = 31;

struct UndoSlot {
  int32_t editrectn = -1;                    // selected drawn object
  int16_t editmultn[kUndoMultiSelect] = {};  // multiple selection
  int16_t nedmults = 0;
  uint8_t selectedNote[kNoteSelectionBytes] = {};
  int32_t outputHScroll = 0, outputVScroll = 0;
  int32_t pageWidth = 0, pageHeight = 0, originX = 0, originY = 0;  // of openScan
};

struct UndoRing {
  int32_t count = 0;    // (current - oldest) mod 102
  int32_t oldest = 0;
  int32_t current = 0;  // next slot to write; while stepping, the slot shown
  int32_t page = 0;     // score page (1-based) of the ring
  int32_t pageId = 0;   // scan id of that page when the ring started
  const void* run = nullptr;  // the tag of the last move when it was a tagged snapshot
  UndoSlot slots[kUndoSlots];
};
extern UndoRing Undo;
// The present state is already stored in the ring.
extern bool currUndoStored;
// An edit asks for a snapshot before its next change; every snapshot an
// edit takes clears it.
extern bool g_UndoStorageRequired;

// The editor's side of a snapshot: it fills the selection and scroll fields
// of a slot and puts them back (with the window extent, the scroll bars, the
// edit block and the keypad) and redraws.
// Null members are skipped.
struct UndoHooks {
  void (*CaptureEditorState)(UndoSlot* slot) = nullptr;
  void (*RestoreEditorState)(const UndoSlot* slot) = nullptr;
  void (*RequestRedraw)() = nullptr;  // after the page data were put back
};
extern UndoHooks g_UndoHooks;

void resetUndoBuffer();
bool updateUndoBuffer();
// A run of commands that makes one undo step: its snapshot is taken with a
// tag of its own (any address), and before a later change of the run the
// ring answers whether its last move was that snapshot, with the present
// state not stored since (no other snapshot, undo, redo or reset between).
bool updateUndoBufferFor(const void* run);
bool lastUndoSnapshotWas(const void* run);
bool canUndo();
bool canRedo();
void undoUndoBuffer();
void redoUndoBuffer();
void showUndoBufferPage();

#endif
