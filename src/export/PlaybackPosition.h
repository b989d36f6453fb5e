// Where playback stands, as the score window follows it: which stave slots
// are being played and the bar being played, counted within its system.
// No player is built yet: PlayingMIDI answers false until one sets
// g_PlaybackRunning. Main thread only.
#ifndef TALLOWMERE_EXPORT_PLAYBACKPOSITION_H
#define TALLOWMERE_EXPORT_PLAYBACKPOSITION_H

#include <cstdint>

#include "document/ManuscriptStore.h"  // kPageSlots

extern bool g_PlaybackRunning;
// Per stave slot: being played.
extern bool playStave[kPageSlots];
// System ends before the played bar on the shown page, and the bar within
// that system.
extern int playbackStave;
extern int playbackBar;

bool PlayingMIDI();
void StopMIDI();

// The bar number within its system (barlines before the item since the
// system began; stave-start barlines do not count) and the number of
// system ends before the item at `offset` of `slot`, both from the current
// page's start of the slot. False, outputs 0, when the slot or offset is
// not on the page.
bool getStaveAndBar(int slot, int32_t offset, int* bar, int* systems);

#endif
