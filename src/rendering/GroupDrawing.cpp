// Groups kept open while a stave is walked: slurs, ties, pedal marks and
// ornaments in eight slots per voice, the tuplet of each voice, and the
// closing of ties, beams and tuplets at barlines and system ends.
#include <algorithm>

#include "document/ManuscriptStore.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/MusicDrawing.h"
#include "rendering/MusicItems.h"
#include "rendering/PassDrawing.h"
#include "rendering/ScoreRenderer.h"

namespace music {

namespace {

bool Highlight(int colour) { return colour >= HCol1 && colour <= HCol4; }

// Draws a finished group and frees its slot, so callers must not read `s` afterwards. Slots keep
// depths, which grow downwards, while runTimeGroup takes y upwards, hence the changed signs. The
// colour found on entry is put back after the call.
void Close(pagepass::PassState& st, GroupSlot& s, int endX, int endDepth, int32_t endOffset) {
  const int saved = passdraw::Colour();
  htgcol = s.colour;
  runTimeGroup(s.type, s.byte3, s.byte4, s.startX, -s.startY, endX, -endDepth, s.entry, st.half,
               st.tabGap, -st.staveTopY, manuscriptArea[st.slot], s.chordOffset, endOffset,
               st.dstave, st.slot, nullptr);
  passdraw::SetColour(saved);
  s = GroupSlot{};
}

// The scan rectangle of the group's object, as depths.
bool Rect(const pagepass::PassState& st, const GroupSlot& s, int* x1, int* y1, int* x2, int* y2) {
  return getdrawncoords(s.object, st.slot, st.staveTopY, x1, y1, x2, y2) &&
         (*x1 | *y1 | *x2 | *y2) != 0;
}

}  // namespace

// Reads a group item and keeps it open until later chords or rests have used up its length. The
// top two bits of item[2] are the voice and the low six the high part of a 14-bit length: 0x41
// with item[1] = 0x80 is voice 1, length 384. Type 15, and types 0 to 3 with no length, are
// recorded on stave -1 and open nothing.
void Group(pagepass::PassState& st, const uint8_t* item, int32_t offset) {
  const int type = (item[0] >> 3) & 15;
  const int length = ((item[2] << 8) & 0x3fff) | item[1];
  const int voice = item[2] >> 6;
  if (type == 15 || (type <= 3 && item[1] == 0 && (item[2] & 0x3F) == 0)) {
    updatedrawndata(0, 0, 0, 0, -1, st.slot, offset);
    return;
  }
  StaveGroups& groups = Groups(st.slot);
  int colour = passdraw::Colour();
  // Colours above 7 give way to the colour of the item's voice.
  if (colour > 7) colour = HCol1 + voice;
  GroupSlot* free = nullptr;
  for (auto& s : groups.slots[voice])
    if (s.type == -1) {
      free = &s;
      break;
    }
  if (!free) {  // eight open already: recorded, never drawn
    updatexpos(&st.objn, &st.x, item, 5, st.dstave);
    updatedrawndata(0, 0, 0, 0, -1, st.slot, offset);
    return;
  }
  // Both indices are taken before the two calls below, which record this item and are handed the
  // object counter to change.
  const int entry = ndrawn;
  const int object = st.objn;
  updatexpos(&st.objn, &st.x, item, 5, st.dstave);
  updatedrawndata(0, 0, 0, 0, st.dstave, st.slot, offset);
  if (type == 0) {
    TupletVoices& t = groups.tuplets;
    // The count of notes times the size of one, in the units TupletAfter subtracts: item[3] = 3
    // and item[4] = 3 give 3 * 32 = 96, and a length of 8 gives 64 as the actual time.
    const int total = (item[3] & 0x7f) * (item[4] * 8 + 8);
    t.pending[voice] = total;
    t.written[voice] = total;
    t.actual[voice] = length * 8;
    t.numbers[voice] = item[3];
    t.entry[voice] = entry;
    t.colour[voice] = colour;
    t.object[voice] = object;
    // -100 means no left edge yet; TupletAfter sets it at the first duration, or AtBarline does if
    // none came.
    t.startX[voice] = -100;
    groups.tupletThisBar[voice] = true;
    return;
  }
  GroupSlot& s = *free;
  s = GroupSlot{};
  s.type = type;
  s.length = length;
  s.byte3 = item[3];
  s.byte4 = item[4];
  s.colour = colour;
  s.entry = entry;
  s.object = object;
}

// Reads a hairpin into the first free slot of any voice, as the next chord of any voice will draw
// it. The seven data bytes start at 2 before version 3 and at 3 from then on; a shorter item, or
// no free slot, leaves nothing open.
void OpenHairpin(pagepass::PassState& st, const uint8_t* item, int len) {
  const int at = st.version < 3 ? 2 : 3;
  if (len < at + 7) return;
  const uint8_t* p = item + at;
  const int code = item[0] >> 3;
  // The top bit is a sign, not part of a two's complement number. Set, it puts the hairpin above
  // the stave middle: at 3.0 units, 0x85 is stored as depth -15 and 0x05 as 15.
  auto signedY = [](uint8_t b) { return (b & 0x80) ? (b & 0x7F) : -(b & 0x7F); };
  const int dx = ((p[1] & 0x7F) << 8 | p[0]) * ((p[1] & 0x80) ? -1 : 1);
  StaveGroups& groups = Groups(st.slot);
  for (auto& voice : groups.slots)
    for (auto& s : voice) {
      if (s.type != -1) continue;
      s = GroupSlot{};
      // 274 starts at a point and spreads to the right; 275 starts wide and ends in a point.
      s.type = code == 18 ? 274 : 275;
      s.length = 16384;
      s.colour = passdraw::Colour();
      s.entry = ndrawn;
      s.hairX = int(dx * mm0_5topix);
      s.hairStart = -int(signedY(p[2]) * mm0_5topix);
      s.hairLength = int((p[3] | p[4] << 8) * mm0_5topix);
      s.hairEnd = -int(signedY(p[5]) * mm0_5topix);
      s.hairOpening = int(p[6] * mm0_5topix);
      return;
    }
}

namespace {

// A hairpin is drawn at the next chord of any voice.
void DrawHairpin(pagepass::PassState& st, GroupSlot& s, int chordX) {
  const int middle = StaveMiddle(st);
  const int x1 = chordX + s.hairX, x2 = x1 + s.hairLength;
  const int start = middle + s.hairStart, end = middle + s.hairEnd, o = s.hairOpening;
  const int saved = passdraw::Colour();
  if (DrawAttachment && Highlight(s.colour)) {
    passdraw::SetColour(attachmentcol);
    Dotted(chordX, -middle, x1, -start, PRINTED_LINE_THICKNESS);
  }
  passdraw::SetColour(s.colour);
  if (s.type == 274) {
    StemLine(x1, -start, x2, -(end + o), PRINTED_LINE_THICKNESS);
    StemLine(x1, -start, x2, -(end - o), PRINTED_LINE_THICKNESS);
  } else {
    StemLine(x1, -(start + o), x2, -end, PRINTED_LINE_THICKNESS);
    StemLine(x1, -(start - o), x2, -end, PRINTED_LINE_THICKNESS);
  }
  passdraw::SetColour(saved);
  // The recorded box is centred on the wide end and filed under the entry noted when the hairpin
  // was read.
  const int open = s.type == 274 ? end : start;
  updatedrawndata3(x1, x2, open - o, open + o, st.dstave, s.entry);
  s = GroupSlot{};
}

}  // namespace

// Draws the waiting hairpins, then takes each open group of the chord's voice through ageing,
// starting and closing. Ageing comes first, so the chord that starts a group does not count
// towards it but the one that ends it does: with length 64 and chords of 32 units, the first
// starts it, the second brings 32 and the third 64, which closes it.
void GroupsAtChord(pagepass::PassState& st, const uint8_t* item, const ChordPlace& place,
                   int32_t offset) {
  const int v = (item[1] >> 2) & 15;
  const int dots = (item[1] >> 6) & 3;
  const int g = st.gap;
  StaveGroups& groups = Groups(st.slot);
  for (auto& voice : groups.slots)
    for (auto& s : voice)
      if (s.type == 274 || s.type == 275) DrawHairpin(st, s, place.x);
  for (auto& s : groups.slots[place.voice]) {
    if (s.type == -1) continue;
    // A tie gains its whole length at once, so the next chord with notes in the voice closes it
    // whatever its duration.
    if (s.started) s.elapsed += s.type == 2 ? s.length : GroupUnits(v, dots);
    // A chord without notes lets time pass but can neither start nor close a group.
    if (place.notes == 0) continue;
    const bool above = s.byte4 & 0x80;
    int n;
    if (place.tab) {
      n = above ? place.topNote : place.lowNote + st.tabGap;
    } else if (above) {
      n = place.topNote - 5;
      // A slur on the stem side moves further out for value codes up to 6, and more for the lower
      // ones. With a gap of 8, code 2 adds 27 + 9 = 36 and code 5 adds 27. The branch below
      // mirrors this for stems down.
      if (s.type == 1 && !place.down && v <= 6) n -= 3 * g + 3 + (v <= 4 ? 15 - 3 * v : 0);
    } else {
      n = place.lowNote + g - 2;
      if (s.type == 1 && place.down && v <= 6) n += 3 * g + 3 + (v <= 4 ? 15 - 3 * v : 0);
    }
    int rx1 = 0, ry1 = 0, rx2 = 0, ry2 = 0;
    // For these types a scan rectangle that is not all zero takes the place of the positions
    // worked out from the chord.
    const bool rect = (s.type == 1 || s.type == 10 || s.type == 12) && Rect(st, s, &rx1, &ry1, &rx2, &ry2);
    if (!s.started) {
      if (s.type == 2) {
        s.startX = place.x + (place.tab ? 6 : place.down ? 10 : 11) +
                   (place.tab ? 0 : 4 * place.crowded);
        s.startY = n;
      } else if (rect) {
        s.startX = rx1;
        s.startY = ry1;
      } else {
        s.startX = place.x + 3;
        s.startY = place.down ? n - 1 : n + 2;
      }
      s.chordX = place.x;
      s.chordOffset = offset;
      s.started = true;
    }
    // A group of length 0 passes here on the chord that started it and closes at once.
    if (s.elapsed < s.length) continue;
    int endX, endY;
    if (s.type == 2) {
      endX = place.x - (place.tab ? 2 : place.down ? 1 : 0);
      endY = 0;
    } else if (rect) {
      endX = rx2;
      endY = ry2;
    } else if (s.type == 1) {
      endX = place.x + 3;
      endY = place.down ? n - 1 : n + 2;
    } else {
      endX = place.x + 3;
      // The remaining types end at their starting depth and so run level.
      endY = s.startY;
    }
    if (DrawAttachment && (s.type == 10 || s.type == 12) && Highlight(s.colour)) {
      passdraw::SetColour(attachmentcol);
      Dotted(s.chordX, -StaveMiddle(st), s.startX, -s.startY, PRINTED_LINE_THICKNESS);
    }
    Close(st, s, endX, endY, offset);
  }
}

// Adds a rest's duration to the voice's groups. Only types 10 and 12 can start or close on a rest;
// the others wait for a chord. The duration counts even on the rest that starts the group, so a
// group of length 64 opens and closes on a single rest of 64.
void GroupsAtRest(pagepass::PassState& st, int voice, int duration, int x, int depth,
                  int32_t offset) {
  StaveGroups& groups = Groups(st.slot);
  for (auto& s : groups.slots[voice]) {
    if (s.type == -1 || s.type >= 274) continue;
    s.elapsed += duration;
    if (s.type != 10 && s.type != 12) continue;
    // Without a scan rectangle the rest's own depth anchors the group.
    int rx1 = 0, ry1 = 0, rx2 = 0, ry2 = 0;
    const bool rect = Rect(st, s, &rx1, &ry1, &rx2, &ry2);
    if (!s.started) {
      s.startX = rect ? rx1 : x + 3;
      s.startY = rect ? ry1 : depth + 2;
      s.chordX = x;
      s.chordOffset = offset;
      s.started = true;
    }
    if (s.elapsed < s.length) continue;
    Close(st, s, rect ? rx2 : x + 3, rect ? ry2 : s.startY, offset);
  }
}

// Counts a duration off the voice's tuplet and draws it when nothing is left. From 96, three
// durations of 32 end exactly at 0; two of 64 would reach -32, which is set to 0 and drawn as an
// overrun.
void TupletAfter(pagepass::PassState& st, int voice, int duration, int recordLeft,
                 int recordRight) {
  TupletVoices& t = Groups(st.slot).tuplets;
  if (t.pending[voice] <= 0) return;
  if (t.startX[voice] == -100) t.startX[voice] = recordLeft - 1;
  t.pending[voice] -= duration;
  bool overrun = false;
  if (t.pending[voice] < 0) {
    t.pending[voice] = 0;
    overrun = true;
  }
  if (t.pending[voice] == 0)
    DrawTuplet(t, voice, st.dstave, st.slot, st.staveTopY, st.gap, 0, 0, passdraw::Colour(),
               nullptr, 0, nullptr, overrun, recordRight);
}

// Draws tuplets still held at the barline as overruns, with the barline as right edge, so that
// none runs into the next bar. Voices with a negative count are skipped.
void AtBarline(pagepass::PassState& st) {
  if (st.ground || !st.visible || st.slot == 0) return;
  StaveGroups& groups = Groups(st.slot);
  TupletVoices& t = groups.tuplets;
  for (int v = 0; v < 4; ++v) {
    if (t.pending[v] < 0) continue;
    if (t.startX[v] == -100) t.startX[v] = st.x - 2;
    DrawTuplet(t, v, st.dstave, st.slot, st.staveTopY, st.gap, 0, 0, passdraw::Colour(), nullptr,
               0, nullptr, true, st.x);
  }
  for (bool& b : groups.tupletThisBar) b = false;
}

// Closes started ties 16 units before the current x, then flushes the channels and ends the
// tuplets. Groups of other types keep their slots and can go on in the next system.
void AtSystemEnd(pagepass::PassState& st, int32_t offset) {
  if (st.ground || !st.visible || st.slot == 0) return;
  StaveGroups& groups = Groups(st.slot);
  for (auto& voice : groups.slots)
    for (auto& s : voice)
      if (s.type == 2 && s.started) Close(st, s, st.x - 16, 0, offset);
  for (int c = 0; c < kChannels; ++c) FlushChannel(st, c);
  AtBarline(st);
}

}  // namespace music
