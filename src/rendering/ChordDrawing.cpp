// Chords: placement, heads, accidentals, ledger lines, tablature frets,
// dots, stems, flags or beam points, and the chord's record.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/ScoreFile.h"
#include "platform/Fonts.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/MusicDrawing.h"
#include "rendering/MusicItems.h"
#include "rendering/PassDrawing.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/SymbolHelpers.h"

// Filled by Chord for the chord being edited, indexed by note position 0 to 31. The x array is
// written only at positions the chord contains, the y array at all 32.
int ednotexs[32] = {};
int ednoteys[32] = {};
int ednotex = 0;
int edledgerx1 = 0;
int edledgerx2 = 0;

// Sets the pen as well as returning the colour. A slot outside the page's range counts as not
// hidden, and out may be null.
int SetHiddenGuitarColour(int slot, int hiddenColour, int colour, const char* a, const char* b,
                          const char** out) {
  const bool hidden = slot >= 0 && slot < kPageSlots && TabStave[slot] && !g_PrintGuitarTabRhythm;
  const int chosen = hidden ? hiddenColour : colour;
  if (out) *out = hidden ? a : b;
  passdraw::SetColour(chosen);
  return chosen;
}

namespace music {

namespace {

// Beam points and waiting marks collect here between chords until FlushChannel draws the group.
BeamChannel g_channels[kChannels];
StaveGroups g_groups[kManSlots];
// The chord before, for chords at the same time.
int g_prevLow = 14, g_prevHigh = 14;

// Indexed by the top three bits of a note byte; 0 means no accidental.
const char* const kAccidentals[8] = {"",      "natural", "sharp",    "flat",
                                     "dsharp", "dflat",   "natsharp", "natflat"};

int Scaled(int v) { return CScoreRenderer::ScaleAppoggToStaff(v); }

int Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// The top of the stave below, from its own stave-position item of this
// system; the stave's own top when there is none.
int TopOfStaveBelow(const pagepass::PassState& st) {
  const int s = st.slot + 1;
  if (s >= st.slots || !manuscriptArea[s]) return st.staveTopY;
  const uint8_t* stream = manuscriptArea[s];
  // The position item's fields start one byte later from version 3 on, and the length test below
  // covers the two bytes read.
  const int at = st.version < 3 ? 2 : 3;
  int32_t pos = st.pos[s];
  // Looks at no more than eight items from the stave's current position and stops at a marker or
  // at an item without a valid length, so damaged data cannot make it run on.
  for (int guard = 0; guard < 8 && pos < st.end[s]; ++guard) {
    const uint8_t b = stream[pos];
    if (b == 0x80) break;
    const int len = ItemLengthAt(stream, st.end[s], pos, st.version);
    if (len <= 0) break;
    if ((b & 7) == 7 && (b >> 3) == 16 && len >= at + 4)
      return int(Read16(stream + pos + at + 2) * mm0_1topix);
    pos += len;
  }
  return st.staveTopY;
}

}  // namespace

// An index out of range is clamped and so shares the first or last entry.
BeamChannel& Channel(int c) { return g_channels[std::clamp(c, 0, kChannels - 1)]; }
StaveGroups& Groups(int slot) { return g_groups[std::clamp(slot, 0, kManSlots - 1)]; }

bool RhythmDrawn(const pagepass::PassState& st) {
  if (!TabStave[st.slot] || g_PrintGuitarTabRhythm) return true;
  // A tablature stave with its rhythm switched off still shows it while editing, in the hidden
  // colour, but not in print or in performance mode.
  return !st.printing && !g_PerformanceMode;
}

int NoteDepth(const pagepass::PassState& st, int r, uint8_t note) {
  if (TabStave[st.slot]) {
    // Strings count from the bottom: with six lines, string 0 lies five gaps below r and string 5
    // on r. A string beyond the stave's lines falls on the top one.
    const int string = std::min(note >> 5, st.lines - 1);
    return r + (st.lines - string - 1) * st.tabGap;
  }
  // With five lines, position 20 gives r itself, the top line, and position 12 gives eight half
  // gaps below it, the bottom line.
  return r + int((st.lines - (note & 31) + 15) * st.half);
}

// Value 4 gives 16, with one dot 24 and with two dots 28. Halving is in whole numbers, so dots on
// value 0 add nothing.
int GroupUnits(int value, int dots) {
  int d = 1 << value, add = d;
  for (int i = 0; i < dots; ++i) {
    add /= 2;
    d += add;
  }
  return d;
}

void StartWalk(pagepass::PassState& st) {
  for (auto& c : g_channels) c.count = c.marks = 0;
  g_prevLow = g_prevHigh = 14;
  // Open groups are reset only at the start of the stave's stream, so they survive from one system
  // to the next; beams do not.
  if (st.pos[st.slot] == st.start[st.slot]) g_groups[st.slot] = StaveGroups{};
}

void FlushChannel(pagepass::PassState& st, int c) {
  BeamChannel& ch = Channel(c);
  if (ch.count <= 0) return;
  const int base = st.dstave >= 0 && st.dstave == currStave ? 7 : st.baseColour;
  const int saved = passdraw::Colour();
  if (RhythmDrawn(st)) {
    const int colour = SetHiddenGuitarColour(st.slot, 3, base, nullptr, nullptr, nullptr);
    drawlastbeams(ch.x, ch.y, ch.levels, ch.down, ch.right, &ch.count, ch.colour, ch.hidden,
                  ch.markX, ch.markY, ch.markCode, &ch.marks, nullptr, colour, 0, 0);
  }
  // Cleared even if nothing was drawn, as otherwise the points of a hidden group would join the
  // next beam.
  ch.count = 0;
  passdraw::SetColour(saved);
}

// The item needs at least its five header bytes, with the note bytes after them sorted from low to
// high; the tests for seconds and the ledger lines rely on that order.
void Chord(pagepass::PassState& st, const uint8_t* item, int len, int32_t offset) {
  // The count in the first byte is cut to the bytes present: a count of 3 in an item of 7 bytes
  // yields 2 notes.
  const int n = std::clamp(std::min(item[0] >> 3, len - 5), 0, 31);
  const int v = (item[1] >> 2) & 15;
  const int dots = (item[1] >> 6) & 3;
  const bool sameTime = item[1] & 1;
  const int staveRef = (item[2] >> 3) & 3;
  const bool grace = item[3] & 0x80;
  const int shape = item[4] & 3;
  const bool alternate = item[4] & 4;
  const int voice = (item[4] >> 3) & 3;
  const bool down = item[4] & 0x20;
  // Values above 4 have no flags, so their beam bit is ignored.
  const bool beamed = (item[4] & 0x40) && v <= 4;
  const bool newGroup = item[4] & 0x80;
  const bool tab = TabStave[st.slot];
  const int k = st.lines;
  const int g = st.gap;
  const double h = st.half;
  const bool rhythm = RhythmDrawn(st);
  const uint8_t* notes = item + 5;
  // Read before updatexpos, which gets a pointer to the counter.
  const int self = st.objn;  // this chord's object number
  const int base = st.dstave >= 0 && st.dstave == currStave ? 7 : st.baseColour;

  // 1. Accidentals (or lower strings) need room on the left.
  for (int i = 0; i < n; ++i)
    if (notes[i] > 31) {
      st.x += 8;
      break;
    }
  // 2. Reference top.
  int r = st.staveTopY;
  if (staveRef == 1 && st.dstave >= 1 && st.slot >= 2) {
    const int lines = std::clamp(int(StaveNumLines[st.slot - 1]), 1, 6);
    // Moves up by half the height of the stave above: with 5 lines and a gap of 6 that is 12.
    r = dstavey[st.dstave - 1] - (lines - 1) * passdraw::VLineGap(st.slot - 1) / 2;
  } else if (staveRef == 2 && st.slot + 1 < st.slots) {
    // The stave below is walked after this one: its top comes from its own
    // stave position in this pass, never from an earlier drawing.
    r = TopOfStaveBelow(st);
  }
  // 3. Grace size.
  if (grace) passdraw::SetAppoggiatura(true);
  const int w = Scaled(8);
  int low = 31, high = 0;
  for (int i = 0; i < n; ++i) {
    low = std::min(low, notes[i] & 31);
    high = std::max(high, notes[i] & 31);
  }
  // 4. Placement.
  int extra = 0;
  if (sameTime) {
    st.x = st.lastChordX;
    // Chords clash when their ranges overlap or lie one step apart: after a chord on 14 to 16, one
    // whose lowest note is 17 still has to move aside.
    if (n > 0 && low <= g_prevHigh + 1 && high >= g_prevLow - 1) {
      if (down) {
        st.x = st.lastChordX + 8;
      } else {
        st.x = st.lastChordX - 6;
        // Makes up for the step of 6 to the left, so the following item ends up 6 further right
        // than without the clash.
        extra = 12;
      }
    }
  }
  updatexpos(&st.objn, &st.x, item, len, st.dstave);
  // 5. Voice colour.
  int colour = passdraw::Colour();
  // Colours above 7 mean a selected chord and turn into the voice's highlight colour; voice
  // colours replace only the plain colour 7, and not on the object being edited.
  if (colour > 7) colour = HCol1 + voice;
  else if (ShowChannels && !g_PerformanceMode && colour == 7 && self != editrectn)
    colour = VCol1 + voice;
  passdraw::SetColour(colour);
  // 6. Ledger thresholds.
  int above = k >= 5 ? k + 17 : 99, below = k >= 5 ? 15 - k : -99;

  ChordPlace place;
  place.x = st.x;
  place.down = down;
  place.beamed = beamed;
  place.tab = tab;
  place.value = v;
  place.voice = voice;
  place.notes = n;
  // At full size an up stem stands at x + 9 and a down stem at x + 1, the right and left edges of
  // a head 8 wide around x + 5.
  const int centre = st.x + Scaled(tab ? 6 : 5);
  place.centre = centre;
  place.stemX = tab || down ? centre - w / 2 : centre + w / 2;
  if (n > 0) {
    place.lowByte = notes[0];
    place.topByte = notes[n - 1];
    place.lowNote = NoteDepth(st, r, notes[0]);
    place.topNote = NoteDepth(st, r, notes[n - 1]);
    for (int i = 0; i < n; ++i)
      if ((i > 0 && (notes[i] & 31) - (notes[i - 1] & 31) <= 1) ||
          (i + 1 < n && (notes[i + 1] & 31) - (notes[i] & 31) <= 1))
        ++place.crowded;
  }
  // 7. Open groups at this chord.
  GroupsAtChord(st, item, place, offset);
  // 8. The empty chord.
  if (n == 0) {
    updatedrawndata(st.x, st.x + 8, r + g, r + 3 * g, st.dstave, st.slot, offset);
    st.x += 8;
    if (grace) passdraw::SetAppoggiatura(false);
    passdraw::SetColour(base);
    return;
  }
  // 9. Beam channel.
  const int c = voice + (alternate ? 4 : 0);
  BeamChannel& ch = Channel(c);
  // Unless this chord continues the waiting group, that group is finished now. Values above 6
  // leave it waiting.
  if (ch.count > 0 && v <= 6 && !(beamed && !newGroup)) FlushChannel(st, c);
  passdraw::SetColour(colour);
  if (beamed && (newGroup || ch.count == 0)) {
    ch.count = 0;
    // Decides the hook's side if the group ends up with one chord: right after an explicit start,
    // left otherwise.
    ch.right = newGroup;
  }
  // 10. Seconds.
  bool seconds = false;
  if (!tab)
    for (int i = 1; i < n; ++i)
      if ((notes[i] & 31) - (notes[i - 1] & 31) <= 1) seconds = true;
  // Displaced heads go to the left of a down stem, so the whole chord moves right by one head to
  // make room.
  if (!tab && down && seconds) {
    st.x += w;
    place.x = st.x;
    place.centre += w;
    place.stemX += w;
  }
  const int stemX = place.stemX;
  // 11. Notes, lowest first.
  const bool selected = colour >= HCol1 && colour <= HCol4;
  const bool edited = self == editrectn && nedmults == 0;
  int minHead = 1 << 30, maxHead = -(1 << 30), maxHeadRight = -(1 << 30);
  int dotColumn = -(1 << 30);
  bool prevKept = false;
  int prevPos = -10;
  bool displaced[32] = {};
  int headX[32] = {};
  for (int i = 0; i < n; ++i) {
    const int p = notes[i] & 31;
    // Only a note next to a head in its normal place is displaced, so in a run of 14, 15, 16 just
    // the middle one changes sides.
    if (!tab && i > 0 && prevKept && p - prevPos <= 1) {
      displaced[i] = true;
      headX[i] = down ? stemX - w : stemX + w;
    } else {
      headX[i] = stemX;
    }
    prevKept = !displaced[i];
    prevPos = p;
    dotColumn = std::max(dotColumn, headX[i]);
  }
  // Accidental shifts, from the top note down: every second of a run of
  // clashing accidentals moves left by the width of the one above it.
  int accShift[32] = {};
  {
    bool shiftedAbove = false;
    int lastAcc = -1;
    for (int i = n - 1; i >= 0; --i) {
      const int acc = tab ? 0 : notes[i] >> 5;
      if (!acc) continue;
      // Accidentals up to three positions apart clash. In a run the shift alternates, giving two
      // columns instead of an ever wider staircase.
      if (lastAcc >= 0 && (notes[lastAcc] & 31) - (notes[i] & 31) <= 3 && !shiftedAbove) {
        accShift[i] = accwidth(notes[lastAcc] >> 5);
        shiftedAbove = true;
      } else {
        shiftedAbove = false;
      }
      bool near = false;
      for (int j = 0; j < n; ++j)
        if (j != i && std::abs((notes[j] & 31) - (notes[i] & 31)) <= 1 &&
            ((notes[j] >> 5) || displaced[j] != displaced[i]))
          near = true;
      bool anyDisplaced = false;
      for (int j = 0; j < n; ++j) anyDisplaced = anyDisplaced || displaced[j];
      // Near a neighbour that has an accidental or stands on the other side, the sign moves left
      // by its own width too, clearing the heads.
      if ((anyDisplaced || down) && near) accShift[i] += accwidth(acc);
      lastAcc = i;
    }
  }
  const int ledgerColour = st.dstave >= 0 && st.dstave == currStave ? 7 : st.baseColour;
  int fretWidth = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t b = notes[i];
    const int p = b & 31;
    const int y = NoteDepth(st, r, b);
    int noteColour = colour;
    if (selected || (edited && i < 32 && selectedNote[i]))
      noteColour = HCol1 + voice;
    else if (ShowChannels && !g_PerformanceMode)
      noteColour = VCol1 + voice;
    passdraw::SetColour(noteColour);
    const int hx = headX[i];
    const char* head = nullptr;
    int headRight = 8;
    if (!tab) {
      // Ledger lines above and below, only those not drawn yet.
      const int left = (down ? hx : hx - w) - 2;
      const int right = (down ? hx + w : hx) + 2;
      // Chords with seconds have heads on both sides of the stem, so the ledger line is lengthened
      // by one head on the displaced side.
      const bool longer = seconds && (p >= above || p <= below);
      const double x1 = left - (longer && down ? w : 0);
      const double x2 = right + (longer && !down ? w : 0) + passdraw::OneDeviceUnit();
      if (p >= above || p <= below) {
        passdraw::SetColour(ledgerColour);
        if (p >= above) {
          int q = above;
          for (; q <= p && q <= 31; q += 2) {
            const int ly = r + int((k - q + 15) * h);
            passdraw::Line(x1, -ly, x2, -ly, PRINTED_LINE_THICKNESS);
          }
          // Holds the next line still to draw. A note at 25 draws 22 and 24 and leaves 26, so a
          // higher note in the same chord repeats neither.
          above = q;
        }
        if (p <= below) {
          int q = below;
          for (; q >= p && q >= 0; q -= 2) {
            const int ly = r + int((k - q + 15) * h);
            passdraw::Line(x1, -ly, x2, -ly, PRINTED_LINE_THICKNESS);
          }
          below = q;
        }
        passdraw::SetColour(noteColour);
      }
      double at = hx;
      if (shape == 1) {
        head = "xhead";
      } else if (shape == 0) {
        if (v == 7 || v == 8) {
          head = v == 7 ? "sbhead" : "bhead";
          headRight = v == 7 ? 10 : 11;
          at = hx - w - 0.3;
        } else {
          head = v == 6 ? "mhead" : "chead";
        }
      }
      // Shapes 2 and 3 have no head here, but the accidental and the dots are still drawn.
      if (head) music::Symbol(head, at, -y, !down && v < 7);
      const int acc = b >> 5;
      if (acc) {
        const int ax = place.centre - w / 2 - Scaled(9) - accShift[i];
        music::Symbol(kAccidentals[acc], ax, -y, false);
        // Widens the box to the accidental: the 2 added here is taken off again when x1 is set.
        minHead = std::min(minHead, ax + 2);
      }
    } else if (shape == 1) {
      music::Symbol("xhead", stemX + 4, -y, true);
      headRight = 11;
    } else {
      char fret[8];
      std::snprintf(fret, sizeof fret, "%d", p);
      // Each digit counts as 5 wide, so fret 12 clears a patch 12 wide and 6 high; without it the
      // string line would run through the number.
      fretWidth = 5 * int(std::strlen(fret));
      const int paper = st.hasRects && st.dstave != currStave && !st.printing
                            ? passdraw::kPageColour
                            : 0;
      passdraw::SetColour(paper);
      passdraw::Fill(stemX - fretWidth / 2.0 - 1, -(y + 3), fretWidth + 2, 6);
      passdraw::SetColour(noteColour);
      music::Text(fret, stemX - fretWidth / 2.0, -(y + 3), tabfont);
    }
    minHead = std::min(minHead, hx);
    maxHead = std::max(maxHead, hx);
    maxHeadRight = std::max(maxHeadRight, hx + headRight);
    // Dots, in the space at or above the note.
    if (rhythm && dots > 0) {
      // Rounding to even puts the dots in a space. On five lines, position 14 is a line and its
      // dot goes half a gap higher, while 15 is a space and keeps its depth.
      const int kk = k & ~1, pp = p & ~1;
      const int dy = r + int((kk - pp + 15) * h);
      const int from = (seconds ? dotColumn : hx) +
                       Scaled(v == 7 ? 2 : v == 8 ? 4 : 0) + 1 + int(3 * h) +
                       (tab ? fretWidth - 7 : 0);
      for (int d = 0; d < dots; ++d)
        music::Symbol("dot", from + d * (int(h) + 1), -dy, false);
    }
    // Must come after the note's own drawing: the pen colour left by the last note is read after
    // the loop for the stem, flags and beam points.
    SetHiddenGuitarColour(st.slot, 3, base, nullptr, nullptr, nullptr);
    if (edited) {
      ednotexs[p] = hx - 2;
      for (int j = 0; j < 32; ++j) ednoteys[j] = r + g + int((20 - j) * h) - 4;
      ednotex = st.x - 2;
      edledgerx1 = st.x - 3;
      edledgerx2 = st.x + g + 2 + (v == 7 ? 3 : v == 8 ? 5 : 0);
    }
  }
  const int rhythmColour = passdraw::Colour();
  // 12. Stem.
  int stemEnd = down ? place.lowNote : place.topNote;
  if (v <= 6) {
    const int levels = 5 - v;
    double length;
    if (v >= 3) length = (beamed ? 5 : 7) * h;
    else length = beamed ? 4 * levels + 3 * h : 5 * levels + 5 * h;
    length = passdraw::ScaleToStaff(length);
    if (grace) length = CScoreRenderer::ScaleAppogg(length);
    if (down) length += 1;
    const int topLine = r + int((k - 20 + 15) * h);
    if (!down) {
      int end = int(place.topNote - length);
      // Depth grows downwards, so the minimum makes the stem of a low note reach at least the
      // middle line, two gaps below the top one. Grace chords are exempt.
      if (!grace) end = std::min(end, topLine + (beamed ? 3 : 2) * g);
      stemEnd = end;
      if (rhythm && !tab)
        passdraw::Line(stemX, -(place.lowNote - 1), stemX, -end, PRINTED_LINE_THICKNESS);
      else if (rhythm)
        passdraw::Line(stemX, -(place.topNote + st.tabGap / 2), stemX, -end,
                       PRINTED_LINE_THICKNESS);
    } else {
      int end = int(place.lowNote + length);
      if (!grace) end = std::max(end, topLine + (beamed ? 1 : 2) * g + 1);
      stemEnd = end;
      if (rhythm)
        passdraw::Line(stemX, -(place.topNote + 1.5), stemX, -end, PRINTED_LINE_THICKNESS);
    }
  }
  // 13. Beam point or flags.
  if (v <= 4) {
    // The stem drawn above is provisional: drawlastbeams later extends it from this point to the
    // beam. Depths are negated because beams work with y upwards. Once the group is full, further
    // chords get flags instead.
    if (beamed && ch.count < kBeamChords) {
      const int i = ch.count++;
      ch.x[i] = stemX;
      ch.y[i] = -stemEnd;
      ch.levels[i] = 5 - v;
      ch.colour[i] = rhythmColour;
      ch.down[i] = down;
      ch.hidden[i] = !rhythm;
    } else if (rhythm) {
      char flag[8];
      // The digit is the number of flags, so an up stem of value 3 uses flagu2.
      std::snprintf(flag, sizeof flag, "flag%c%d", down ? 'd' : 'u', 5 - v);
      music::Symbol(flag, stemX, down ? -stemEnd : -(stemEnd + Scaled(19)), false);
    }
  }
  // 14. Box.
  int x1 = minHead - 2;
  int x2 = maxHeadRight + (down || tab ? 1 : -(w / 2 + 2));
  x2 = std::max(x2, x1 + 2);
  place.top = std::min(place.topNote, place.lowNote);
  place.bottom = std::max(place.topNote, place.lowNote) + g;
  // Keeps space for long stems on the stem side, 10 for an unbeamed value 2. ChordMarks receives
  // the widened box, so this has to come first.
  if (v <= 4 && !down && (voice == 0 || voice == 2))
    place.top -= std::max(0, 5 * (4 - v) - (beamed ? g : 0));
  if (v <= 4 && down && (voice == 1 || voice == 3))
    place.bottom += std::max(0, 5 * (4 - v) - (beamed ? g : 0));
  passdraw::SetColour(colour);
  ChordMarks(st, item, place, c);
  // 15. Record, advance, tuplet.
  if (grace) passdraw::SetAppoggiatura(false);
  // Stored before the advance, so that a following chord at the same time can start from this
  // chord's x.
  st.lastChordX = st.x;
  updatedrawndata(x1, x2 + dots * (int(h) + 2), place.top - int(h), place.bottom - int(h),
                  st.dstave, st.slot, offset);
  st.x += dots * (int(h) + 1) + 3 * g + extra;
  DrawFingering(st, x1, x2 + dots * (int(h) + 2));
  // Alternate chords pass a length of 0. Otherwise the unit is 1/1024 of a whole note: value 4
  // without dots gives 128.
  TupletAfter(st, voice, alternate ? 0 : 8 * GroupUnits(v, dots), x1, x2);
  g_prevLow = low;
  g_prevHigh = high;
  // The range is extended by two positions on the stem's side.
  st.lastChordLow = down ? low - 2 : low;
  st.lastChordHigh = down ? high : high + 2;
  passdraw::SetColour(base);
}

}  // namespace music
