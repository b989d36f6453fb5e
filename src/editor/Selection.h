// The selection: single (editrectn) or multiple (editmultn, nedmults), the
// chosen notes of a selected chord (selectedNote), and the tests on single
// items the editing commands make.
//
// Every held index is a drawn-object index of the page shown; an entry of
// editmultn set to -1 waits for removeDeletedSelections. Main thread only.
#ifndef TALLOWMERE_EDITOR_SELECTION_H
#define TALLOWMERE_EDITOR_SELECTION_H

#include <cstdint>

// The smallest (largest) selected index: of the multi-selection when there
// is one (65,536 and -1 when all its entries wait for removal), else
// editrectn.
int firstSelectedObject();
int lastSelectedObject();
// Compacts the multi-selection over its -1 entries, keeping their order;
// none left clears the selection, one left becomes the single selection.
void removeDeletedSelections();
// Adds an index to the multi-selection; false when it is full or the index
// is not a drawn object of the page.
bool addMultiSelection(int n);
// Ends a multi-selection of one entry (or none) in a single selection: the
// one entry becomes selrectn with all its notes chosen and the
// multi-selection empties (its staves redrawn first with `redrawStaves`);
// then the edit box takes the drawn box of selrectn and selrectn is loaded
// as the edit item. False when nothing was loaded.
bool collapseMultiSelection(bool redrawStaves);

// The chosen notes of the selected chord. Note numbers 0-31; others are
// ignored. The all/none forms touch the first 31 flags.
void selectAllNotesInChord();
void deselectAllNotesInChord();
void selectSingleNoteInChord(int n);
void selectNoteInChord(int n);
// The first chosen note of the chord at p among its notes (31 when p is no
// chord); 0 when none is chosen.
int firstSelectedNoteInChord(const uint8_t* p);
// Flips note n; when no note of the chord at p stays chosen the item leaves
// the selection (its multi-selection entry, or the single selection).
void toggleNoteInChord(int n, const uint8_t* p);

// 0 <-> 1, 2 <-> 3, anything else 0.
int oppositeVoice(int v);
void swapints(int* a, int* b);
void swapsints(int16_t* a, int16_t* b);
// Sign-and-magnitude offsets of text and group items.
int resolveNegativeFlag8(int b);
int resolveNegativeFlag16(int w);
// The horizontal display offset of an item: always -1.
int objptrDisp(const uint8_t* item);

// Whether the new item q may replace the selected item p in place. Both
// are whole items; texts are compared by their misc codes.
bool compatibleObjects(const uint8_t* p, const uint8_t* q);

// Keeps every held index (editrectn, selrectn, the multi-selection) naming
// the same object after drawn object n was inserted (indices from n on move
// up by one) or deleted (indices equal to n become -1, later ones move down).
void renumberHeldIndices(int n, bool inserted);

// Drops the selection and the chosen notes.
void clearSelection();

#endif
