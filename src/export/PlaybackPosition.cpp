/*
 * Holds the playback state and turns an item's offset in a stave's stream into a system count and
 * a bar number on the shown page. Both public queries first check the offset with OnShownPage and
 * then let Walk count from the page's start, so they agree on which barlines count.
 */
#include "export/PlaybackPosition.h"

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"

bool g_PlaybackRunning = false;
bool playStave[kPageSlots] = {};
int playbackStave = kNoPlaybackPosition;
int playbackBar = kNoPlaybackPosition;
void (*g_StopMIDIHook)() = nullptr;

bool PlayingMIDI() { return g_PlaybackRunning; }

void StopMIDI() {
  if (g_StopMIDIHook) g_StopMIDIHook();
  else g_PlaybackRunning = false;
}

namespace {

constexpr int kStartRepeat = 2;

bool OnShownPage(int slot, int32_t offset, int32_t* from) {
  if (slot < 0 || slot >= kPageSlots || !manuscriptArea[slot] || CurrentPage < 1 ||
      CurrentPage > NumPages || CurrentPage > kMaxPages)
    return false;
  *from = PagePtr[CurrentPage - 1][slot];
  return offset >= *from && offset < manuscriptPtr[slot];
}

bool BarEnding(uint8_t b) { return (b & 7) == kItemBarline && b < 0x80 && (b >> 3) <= 8; }

// Walks the shown page's part of `slot` to and including `offset`.
void Walk(int slot, int32_t from, int32_t offset, int* bar, int* systems, bool* lastCounted) {
  const int version = CurrentScoreVersion.load();
  const uint8_t* s = manuscriptArea[slot];
  bool opened = false;  // a chord, rest or counted barline since the system began
  *lastCounted = false;
  for (int32_t at = from; at <= offset && at < manuscriptPtr[slot];) {
    const int n = ItemLengthAt(s, manuscriptPtr[slot], at, version);
    // An item without a positive length cannot move the walk on, so the counts stop here instead
    // of looping.
    if (n <= 0) break;
    // The flag is cleared for each item, so after the walk it speaks only for the last one read,
    // which is how countsAsBar learns about its own barline.
    const uint8_t b = s[at];
    *lastCounted = false;
    if (b == kEndOfLine) {
      ++*systems;
      *bar = 0;
      opened = false;
    } else if (BarEnding(b)) {
      // A start repeat that opens its system closes no bar.
      if (opened || (b >> 3) != kStartRepeat) {
        // A start repeat, a chord and a plain barline at the head of a system give 0, 0 and 1; a
        // start repeat after that gives 2.
        ++*bar;
        opened = true;
        *lastCounted = true;
      }
    } else if ((b & 7) == kItemChord || (b & 7) == kItemRest) {
      opened = true;
    }
    at += n;
  }
}

}  // namespace

bool countsAsBar(int slot, int32_t offset) {
  int32_t from = 0;
  if (!OnShownPage(slot, offset, &from) || !BarEnding(manuscriptArea[slot][offset])) return false;
  int bar = 0, systems = 0;
  bool counted = false;
  Walk(slot, from, offset, &bar, &systems, &counted);
  return counted;
}

bool getStaveAndBar(int slot, int32_t offset, int* bar, int* systems) {
  *bar = *systems = 0;
  int32_t from = 0;
  if (!OnShownPage(slot, offset, &from)) return false;
  bool counted = false;
  Walk(slot, from, offset, bar, systems, &counted);
  return true;
}
