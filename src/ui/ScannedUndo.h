// The undo and redo history of the stave edits on the scanned image, kept
// apart from the score's: a ring of 18 in-memory snapshots of the shown
// scan's staves with the selection and the scroll position. Every stave
// edit stores the state before it; the ring is emptied whenever a page
// image is shown. Main thread only.
#ifndef TALLOWMERE_UI_SCANNEDUNDO_H
#define TALLOWMERE_UI_SCANNEDUNDO_H

#include <cstdint>

#include "document/PageRecord.h"

constexpr int kScannedUndoSlots = 18;

// One snapshot: the staves of openScan (the first n used), their flags and
// line tables, the selection and the window's scroll offsets.
struct ScannedSnapshot {
  StaveData staves[kPageRecordStaves];
  uint8_t hasLineTable[kPageRecordStaves];
  uint8_t irregular[kPageRecordStaves];
  int16_t lineTables[kPageRecordStaves][kMaxStaveLines][kLineTableSamples];
  int n;
  int selected;
  int hscroll, vscroll;
};

struct ScannedUndoRing {
  int count = 0;    // slots from the oldest snapshot to the next write (0 empty)
  int oldest = 0;   // slot of the oldest snapshot
  int current = 0;  // slot of the next write; while stepping, the slot shown
  ScannedSnapshot* snapshots = nullptr;  // kScannedUndoSlots, made on first use
};
extern ScannedUndoRing ScannedUndo;
// The present state is the one in the last snapshot.
extern bool currScannedUndoStored;

void resetScannedUndoBuffer();
// Stores the present state as a snapshot; answers 1.
int updateScannedUndoBuffer();
bool canScannedUndo();
bool canScannedRedo();
// Step back or forward, beeping when not possible.
void undoScannedUndoBuffer();
void redoScannedUndoBuffer();
// Makes the snapshot at slot `current` the present state (not stored in the
// page store: the next stave edit stores it).
void showScannedUndoBufferPage();

#endif
