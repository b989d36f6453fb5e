// Tuplets: a group item placed before the first chord or rest it covers.
// The template form (edit block, cut buffer) holds n in byte 3 (bit 7 the
// bracket) and m in byte 4; the attached form holds the length and voice
// in bytes 1-2 and the unit - 1 in byte 4.
// Main thread only.
#ifndef TALLOWMERE_EDITOR_TUPLETS_H
#define TALLOWMERE_EDITOR_TUPLETS_H

#include <cstdint>

// Messages: nested in a tuplet of the voice, running into a later one,
// numbers out of range.
constexpr int kMsgTupletNested = 487;
constexpr int kMsgTupletOverlaps = 488;
constexpr int kMsgTupletNumbers = 489;

// Whether drawn object n lies inside an earlier tuplet of voice v.
bool NestingTuplet(int n, int v);
// Whether a tuplet of voice v starts before the notes of voice v from
// drawn object n on add up to `length`.
bool OverlappingTuplet(int n, int v, int length);
// Attaches the template `tuplet` before the selected chord or rest (`item`
// its bytes). Counts outside 2..127 attach nothing.
void AddTupletToNote(uint8_t* tuplet, const uint8_t* item);
// n in the time of m on the selected chord or rest; n outside 2..127
// does nothing.
void CreateQuickTuplet(int n, int m, bool bracket);
// A quick tuplet on a single selection; otherwise the tuplet is placed with
// the pointer (n 2..127 and m 0..126, else message 489).
void CreateTuplet(int n, int m, bool bracket);
// Shows or hides the bracket of every tuplet of the score, on every page.
void applyTupletFormat(bool bracket);

#endif
