// Two menu commands that change one field of the selected items in place,
// without the edit block's store: a single rest's invisible flag (shown on
// the screen only, left out of printing and the performance view), and a
// chord's stave reference (its notes set against the drawn stave above or
// below: cross-stave notation).
//
// A run of these commands takes one undo snapshot, before its first change
// (until another edit or an undo moves the undo ring). A command that
// changed something marks the score unsaved and stores the page data.
// Main thread only.
#ifndef TALLOWMERE_EDITOR_RESTVISIBILITY_H
#define TALLOWMERE_EDITOR_RESTVISIBILITY_H

// Toggles the invisible flag (byte 1 bit 5) of drawn item n when it is a
// single rest: 1 when changed, 0 otherwise (n outside the page, a chord, a
// multi-bar rest, any other item).
int ToggleNoteVisibility(int n);
// The toggle for every selected item (the multi-selection, else editrectn).
void ToggleNotesVisibility();
// Moves chord n one drawn stave up (direction < 0) or down (> 0) by its
// stave reference (byte 2 bits 3-4: 0 its own stave, 1 the one above, 2 the
// one below; 3 is never changed). 1 when the field was written, 0 when the
// item is no chord, holds 3 or is already against that stave. Direction 0
// writes the field back unchanged, with no snapshot. Whether such a stave
// exists is the drawing's concern (the notes stay on their own stave then).
int AdjustNoteStaff(unsigned n, int direction);
// The move for every selected item.
void AdjustNotesStaff(int direction);

#endif
