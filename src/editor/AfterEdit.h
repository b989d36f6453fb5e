// The three ends of every single-item edit: storing the edit block over the
// selected item or as a new item, deleting the selected item, and the
// chain that follows both (undo snapshot, the stream and its tables, voice,
// stems, the bar's order and same-time flags, anchors, page borders,
// redraw, page data, saved mark). Dialogs, keys, the keypad and the pointer
// handlers all end here.
//
// Inside a multi-selection the chain stops after the streams and tables:
// the caller redraws, stores and marks the page once for all items.
// Main thread only.
#ifndef TALLOWMERE_EDITOR_AFTEREDIT_H
#define TALLOWMERE_EDITOR_AFTEREDIT_H

#include <cstdint>

// Stores the edit block (amend: over editrectn; else a new item after it,
// or before it with InsertBefore) and runs the chain. `setVoice` gives a
// stored chord, rest or group the keypad's voice; `undo` takes a snapshot
// first; `anchors` recomputes the stave's anchors; `thisStaveOnly` keeps a
// key signature on its stave even with the Command key held. With note
// pitches kept, a clef or key change also reaches the identical clefs or
// keys that follow it on the stave. Nothing when editrectn < 0.
void updateEditor(bool amend, bool setVoice, bool undo, bool anchors, bool thisStaveOnly);
// The store and chain without the clef and key propagation.
void updateEditor_Main(bool amend, bool setVoice, bool undo, bool anchors, bool thisStaveOnly);
// Deletes editrectn and runs the deletion chain. The first clef of a
// drawn stave stays, its first key signature becomes an empty hidden one.
void updateEditorDel(bool undo, bool anchors);

#endif
