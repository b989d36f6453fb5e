#include "export/PlaybackPosition.h"

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"

bool g_PlaybackRunning = false;
bool playStave[kPageSlots] = {};
int playbackStave = 0;
int playbackBar = 0;

bool PlayingMIDI() { return g_PlaybackRunning; }
void StopMIDI() { g_PlaybackRunning = false; }

bool getStaveAndBar(int slot, int32_t offset, int* bar, int* systems) {
  *bar = *systems = 0;
  if (slot < 0 || slot >= kPageSlots || !manuscriptArea[slot] || CurrentPage < 1 ||
      CurrentPage > NumPages || CurrentPage > kMaxPages)
    return false;
  const int32_t from = PagePtr[CurrentPage - 1][slot];
  if (offset < from || offset > manuscriptPtr[slot]) return false;
  const int version = CurrentScoreVersion.load();
  const uint8_t* s = manuscriptArea[slot];
  for (int32_t at = from; at < offset;) {
    const int n = ItemLengthAt(s, manuscriptPtr[slot], at, version);
    if (n <= 0) break;
    if (s[at] == kEndOfLine) {
      ++*systems;
      *bar = 0;
    } else if ((s[at] & 7) == kItemBarline && s[at] < 0x80 && (s[at] >> 3) != 9) {
      ++*bar;
    }
    at += n;
  }
  return true;
}
