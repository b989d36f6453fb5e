// From the pointer to the score: which drawn stave an object lies on, which
// object an item is, which line or string of a stave is under a window y,
// and which note of a chord was clicked.
//
// Document units throughout; the drawn-stave arrays hold depths (positive
// downwards) and the results are document y (upwards). Line positions count
// half line gaps upwards from eight gaps below the middle line: 16 the
// middle line, 12 and 20 the bottom and top lines of five. On tablature a
// "line" is a string, 0 the lowest. `s` is a stave slot, `d` a cross-stave
// displacement (-1, 0, +1) from the caret's drawn stave currStave.
#ifndef TALLOWMERE_EDITOR_HITTESTS_H
#define TALLOWMERE_EDITOR_HITTESTS_H

#include <cstdint>

// The drawn stave whose objects include index n (the drawing's getdstave):
// 65,536 past the last drawn stave.
int getdstave_wrap(int n);
// The first drawn object whose item is at `offset` of slot `s`; -1 none.
int getrectn(int s, int32_t offset);
// Document y of line position 0 (tablature: the lowest string) on drawn
// stave currStave with the spacing of slot s; 0 without a drawn stave.
int noteBaseY(int s);
// The line position (tablature: the string) under window y `wy` on slot
// s0 + d, drawn stave currStave + d: 0..32 on a normal stave (32 above its
// range, 0 below), -1..n on tablature (n lines: n above, -1 below). x is
// not used. Without that drawn stave or slot: 0.
int getNoteLine(int x, int wy, int s0, int d);
// The note of `chord` (an item; anything else has no notes) under the
// pointer: the first note on the line found, else the nearest within half a
// line (tablature: a string); -1 none.
int getNoteClicked(int x, int wy, int s0, int d, const uint8_t* chord);
// Only a note exactly on the line or string found; -1 otherwise.
int getNoteClickedStrict(int x, int wy, int s0, int d, const uint8_t* chord);
// The drawn-stave displacement a chord's cross-stave bits ask for on slot
// s: -1 the stave above (not above slot 1), +1 the stave below (not below
// the score's last slot), else 0.
int staffDispForCrossStaffNotes(const uint8_t* chord, int s);
// The top (bottom) depth of drawn stave i's band and of every drawn object
// on it or on no stave; 0 for a drawn stave that does not exist.
int findMinDrawnCoordForStave(int i);
int findMaxDrawnCoordForStave(int i);

#endif
