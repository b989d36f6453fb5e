// Where playback stands, as the score window follows it: which stave slots
// are being played and the bar being played, counted within its system.
// The player itself is the program's (it sets g_PlaybackRunning while the
// music plays and installs g_StopMIDIHook); the editor's keys and the score
// drawing reach it through these. Main thread only.
#ifndef TALLOWMERE_EXPORT_PLAYBACKPOSITION_H
#define TALLOWMERE_EXPORT_PLAYBACKPOSITION_H

#include <cstdint>

#include "document/ManuscriptStore.h"  // kPageSlots

// No bar is being played.
constexpr int kNoPlaybackPosition = 0x10000;

extern bool g_PlaybackRunning;
// Per stave slot: being played.
extern bool playStave[kPageSlots];
// System ends before the played bar on the shown page, and the bar within
// that system; kNoPlaybackPosition for none.
extern int playbackStave;
extern int playbackBar;

bool PlayingMIDI();
// Stops playback through the player's hook (without one, only the flag
// clears). Nothing while nothing plays.
void StopMIDI();
extern void (*g_StopMIDIHook)();

// Whether the barline at `offset` of `slot` counts as the end of a bar: a
// bar-ending code (0-8), and not a start repeat that opens its system
// before any chord, rest or counted barline.
bool countsAsBar(int slot, int32_t offset);
// For slot `slot` of the shown page, walking from the page's start of the
// slot up to and including the item at `offset`: every end of system sets
// the bar number to 0 and adds a system; every barline that counts
// (countsAsBar) adds a bar. So the barline that opens bar n of a system
// answers n. False, outputs 0, when the slot or offset is not on the page.
bool getStaveAndBar(int slot, int32_t offset, int* bar, int* systems);

#endif
