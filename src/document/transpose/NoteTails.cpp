// Stem directions of a beamed group: every chord of the group's voice takes
// the direction the mean line of all its notes asks for, and the ties of
// that voice in the same stretch follow.
#include "document/transpose/NoteTails.h"

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"

namespace {

constexpr int kMaxLineItems = 256;
constexpr int kMiddleLine = 15;  // a mean above it is above the middle line

int Duration(const uint8_t* chord) { return (chord[1] >> 2) & 15; }
int Voice(const uint8_t* chord) { return (chord[4] >> 3) & 3; }
bool Beamed(const uint8_t* chord) { return chord[4] & 0x40; }
bool StartsBeam(const uint8_t* chord) { return chord[4] & 0x80; }
bool IsChord(const uint8_t* p) { return (p[0] & 7) == 4; }
// A tie, built or read (bits 0-6 the group kind and the tie type).
bool IsTie(const uint8_t* p) { return (p[0] & 0x7F) == 22; }

}  // namespace

void updateNoteTailDirection(int slot, int32_t offset) {
  if (slot < 0 || slot >= kPageSlots || !manuscriptArea[slot]) return;
  const uint8_t* s = manuscriptArea[slot];
  const int32_t length = manuscriptPtr[slot];
  const int version = CurrentScoreVersion.load();
  if (TabStave[slot] || offset < 0 || offset >= length) return;
  if (ItemLengthAt(s, length, offset, version) < 5 || !IsChord(s + offset)) return;
  if (Duration(s + offset) > 6) return;

  // The line holding the chord: from after the last end-of-line item before
  // it to the next one.
  int32_t start = 0;
  for (int32_t at = 0; at < offset;) {
    const int n = ItemLengthAt(s, length, at, version);
    if (n <= 0) return;
    at += n;
    if (s[at - n] == kEndOfLine) start = at;
  }
  int32_t items[kMaxLineItems];
  int count = 0, self = -1;
  for (int32_t at = start; at < length && count < kMaxLineItems;) {
    const int n = ItemLengthAt(s, length, at, version);
    if (n <= 0 || s[at] == kEndOfLine) break;
    if (at == offset) self = count;
    items[count++] = at;
    at += n;
  }
  if (self < 0) return;
  const int voice = Voice(s + offset);
  const auto chordOfVoice = [&](int i) {
    return ItemLengthAt(s, length, items[i], version) >= 5 && IsChord(s + items[i]) &&
           Voice(s + items[i]) == voice;
  };

  // Back to the group's first chord.
  int first = self;
  for (int i = self - 1, after = self; i >= 0; --i) {
    if (!chordOfVoice(i)) continue;
    const uint8_t* c = s + items[i];
    if (!Beamed(c) || Duration(c) > 4 || StartsBeam(s + items[after])) break;
    first = after = i;
  }
  // Forward: the notes of every chord of the group.
  int sum = 0, notes = 0, last = first;
  bool seen = false;
  for (int i = first; i < count; ++i) {
    if (!chordOfVoice(i)) continue;
    const uint8_t* c = s + items[i];
    if (seen && (!Beamed(c) || Duration(c) > 4 || StartsBeam(c))) break;
    seen = true;
    const int cross = (c[2] >> 3) & 3;
    for (int k = 0; k < (c[0] >> 3); ++k)
      sum += (c[5 + k] & 31) + (cross == 1 ? -32 : cross == 2 ? 32 : 0);
    notes += c[0] >> 3;
    last = i;
  }
  if (notes == 0) return;
  const bool down = sum / notes > kMiddleLine;
  uint8_t* w = manuscriptArea[slot];
  for (int i = first; i <= last; ++i) {
    uint8_t* p = w + items[i];
    if (chordOfVoice(i)) {
      p[4] = uint8_t(down ? p[4] | 0x20 : p[4] & ~0x20);
    } else if (IsTie(p) && ItemLengthAt(s, length, items[i], version) >= 5 &&
               ((p[2] >> 6) & 3) == voice) {
      p[4] = uint8_t(down ? p[4] | 0x80 : p[4] & ~0x80);
    }
  }
}
