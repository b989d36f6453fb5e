// The engine's noteheads of a stave as note records (see EngineSymbols.h).
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Code/Varden/Barcalcsi.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Varden.h"
#include "document/PageRecord.h"
#include "reading/StaveGeometry.h"
#include "recognition/EngineSymbols.h"
#include "recognition/NoteList.h"

bool g_UseVardenArticulation = true;

namespace {

constexpr int kEnginePage = 0;

int Certainty(int cost) { return vardencost_to_tallowmerepercentagecertainty(cost); }

// Stores the offset as a signed 16-bit number in two bytes, low byte first: -3 is kept as FD, FF.
// Readers must join the bytes in that order and restore the sign.
void SetStemOffset(note* n, int entry, int offset) {
  const uint16_t v = uint16_t(int16_t(offset));
  n->tailX[entry][0] = uint8_t(v & 0xFF);
  n->tailX[entry][1] = uint8_t(v >> 8);
}

}  // namespace

// Lowers the value one step from 5 for each flag or beam, never below 0, so two flags give type 3.
// Flags win over beams. With more beams on the right than the left, the right count decides and
// beamRight is set; otherwise the left count decides. One left and two right give type 3 with
// beamRight 1. With neither flags nor beams the note is left as it was.
void EngineHeadValue(int flags, int beamsLeft, int beamsRight, note* n) {
  if (flags > 0) {
    n->type = std::max(0, 5 - flags);
    n->beamed = 0;
    n->beamRight = 1;
  } else if (beamsLeft < beamsRight && beamsRight > 0) {
    n->type = std::max(0, 5 - beamsRight);
    n->beamed = 1;
    n->beamRight = 1;
  } else if (beamsLeft > 0) {
    n->type = std::max(0, 5 - beamsLeft);
    n->beamed = 1;
    n->beamRight = 0;
  }
}

int EngineAccidentalCode(int accid) {
  switch (accid) {
    case Natural: return 128;
    // A natural before a sharp or flat cancels a double one: the note
    // sounds with the single accidental.
    case Sharp: case NaturalSharp: return 129;
    case Flat: case NaturalFlat: return 130;
    case DoubleSharp: return 131;
    case DoubleFlat: return 132;
    default: return 0;
  }
}

// Appends the accidental of head `slot` to note i. It returns false and changes nothing when the
// item list is full or the code is outside 128 to 134.
bool addVardenAppenditureToNote(int16_t code, note* notes, int i, const MScriptChord* chord, int slot) {
  note& n = notes[i];
  if (n.nItems >= kAttachedItems || code < 128 || code > 134) return false;
  const MScriptNote& s = chord->notes[slot];
  geometry_box box;
  int cost;
  // A second accidental object, such as the natural before a sharp, shares one item with the
  // first: box and cost are asked for both together.
  if (s.accidental2.type >= 0) {
    const MusicObjectIndex both[2] = {s.accidental, s.accidental2};
    box = mscript_getbboxfrommultiplemois(both, 2);
    cost = mscript_getcostfrommultiplemois(both, 2);
  } else {
    box = mscript_getbboxfrommoi(s.accidental.type, s.accidental.index);
    cost = mscript_getcostfrommoi(s.accidental.type, s.accidental.index);
  }
  // Without a usable box the item is still added, with a zero box, so the accidental itself is not
  // lost.
  if (box.left == INT_MIN || box.left > box.right || box.top > box.bottom) box = geometry_box{0, 0, 0, 0};
  n.items[n.nItems] = EngineAppenditure(box, code, cost, n.stave);
  ++n.nItems;
  return true;
}

// Appends one record for each full-size head the engine found on the stave, walking bars, chords
// and heads in turn. It returns false only when the system or stave is not one the engine has;
// reaching the note limit just ends the adding, and the result is still true.
bool Varden_FindNoteheads(const stave* staves, int staveInSystem, note* notes, int* noteCount, int noteStave,
                          int s) {
  const int system = staves[s].group;
  if (system < 0 || system >= mscript_nofsystems(kEnginePage)) return false;
  if (staveInSystem < 0 || staveInSystem >= mscript_nofstavesinsystem(kEnginePage, system)) return false;
  mscript_getsstave(kEnginePage, system, staveInSystem);
  StaveContext ctx;
  setSlightShift(staves, s, readScan.dpi, &ctx);
  const int lines = staves[s].nlines;
  // Stem lengths are divided by the gap, so it is kept at 1 or more.
  const int gap = std::max(1, fxdpttoint(findstav_spacingforstave(s)));
  const int bars = mscript_nofbarsinstave(kEnginePage, system, staveInSystem);
  for (int b = 0; b < bars; ++b) {
    int nchords = 0;
    const MScriptChord* chords = mscript_getchordsinbar(kEnginePage, system, staveInSystem, b, &nchords);
    for (int c = 0; c < nchords; ++c) {
      const MScriptChord& ch = chords[c];
      for (int k = 0; k < ch.nofnotes && *noteCount <= kNoteLimit - 1; ++k) {
        const MScriptNote& slot = ch.notes[k];
        if (slot.shape > Solid) continue;  // grace heads and rests
        note& n = notes[*noteCount];
        std::memset(&n, 0, sizeof n);
        n.certainty = int16_t(Certainty(mscript_getcostfrommoi(slot.notehead.type, slot.notehead.index)));
        // The cap of 5 keeps every engine head live, since only a dodgy above 5 counts as dropped:
        // certainty 97 gives -2, and certainty 80 gives 5 instead of 15.
        n.dodgy = int16_t(std::min(5, 95 - n.certainty));
        geometry_box box = mscript_getbboxfrommoi(slot.notehead.type, slot.notehead.index);
        if (box.left == INT_MIN || box.left > box.right || box.top > box.bottom) box = geometry_box{0, 0, 0, 0};
        n.x1 = int16_t(box.left);
        n.y1 = int16_t(box.top);
        n.x2 = int16_t(box.right);
        n.y2 = int16_t(box.bottom);
        // Positions run against the engine's p, and staves of two or three lines need a shift: p =
        // 4 gives 12 on five lines, 13 on two and 10 on three.
        n.pos = int16_t(16 - slot.p + (lines == 2 ? 1 : lines == 3 ? -2 : 0));
        static const int kTypeOfShape[4] = {8, 7, 6, 5};
        n.type = kTypeOfShape[slot.shape];
        n.dots = int16_t(std::min(3, std::max(0, int(ch.naugdots))));
        n.stave = int16_t(noteStave);
        n.bonus = kEngineBonus;
        n.staveY = int16_t(findstav_lineposn(s, 0, n.x1));
        n.gap = int16_t(gap);
        n.voice = int8_t(ch.voiceID & 0xFF);
        if (!niffratisimpossible(ch.tuplettransform) && ch.tupletID >= 0) {
          // Read with the chord's transform: N notes (the transform's
          // bottom) in the time of M (its top).
          const int normal = getniffrattop(ch.tuplettransform), notes = getniffratbottom(ch.tuplettransform);
          // Inside this block `notes` is the tuplet's count and hides the note array. Equal
          // counts, or ones outside 1 to 127, leave the tuplet fields zero from the memset.
          if (notes != normal && notes > 0 && notes < 128 && normal > 0 && normal < 128) {
            n.tupletCount = uint8_t(notes);
            n.tupletNormal = uint8_t(normal);
            // The id is moved to 1 to 255 so that 0 can stand for no tuplet; engine ids 255 apart
            // share a number.
            n.tupletId = uint8_t(ch.tupletID % 255 + 1);
          }
        }
        const bool up = ch.stemup != 0;
        const int side = slot.normalside ? 1 : 0;
        n.tailDown = up ? 0 : 1;
        // A head on the normal side has its stem on the right when the stem goes up and on the
        // left when it goes down; a displaced head has the opposite.
        n.tailRight = uint8_t(up ? side : 1 - side);
        // The entry filled is 2 * tailDown + tailRight, so just one of the four is set. Its length
        // is in stave gaps, rounded: 70 pixels at a gap of 20 give 4. Its offset is measured
        // inwards from the head's edge on the stem's side, plus `shift`, so a stem up to `shift`
        // columns outside the head still gives no negative number. Heads with a virtual stem or
        // none keep zeros.
        if (!ch.virtualstem && ch.stem >= 0) {
          const int shift = Tailstart * ctx.SlightShift;
          const int x = ch.stemtop.column;
          auto length = [&](int pixels) { return int16_t(float(pixels) / float(gap) + 0.5f); };
          if (up && side == 0) {
            n.tailLen[0] = length(n.y1 - ch.stemtop.row);
            SetStemOffset(&n, 0, x - n.x1 + shift);
          } else if (up) {
            n.tailLen[1] = length(n.y1 - ch.stemtop.row);
            SetStemOffset(&n, 1, n.x2 - x + shift);
          } else if (side == 1) {
            n.tailLen[2] = length(ch.stembottom.row - n.y2);
            SetStemOffset(&n, 2, x - n.x1 + shift);
          } else {
            n.tailLen[3] = length(ch.stembottom.row - n.y2);
            SetStemOffset(&n, 3, n.x2 - x + shift);
          }
        }
        // Only type 5 heads are shortened by flags and beams; the other shapes already have their
        // value.
        if (n.type == 5) EngineHeadValue(ch.nflags, ch.beam.nofleft, ch.beam.nofright, &n);
        if (g_UseVardenAccidentals && slot.accidental.type >= 0) {
          const int code = EngineAccidentalCode(slot.accid);
          // The note is still at index *noteCount here, so the count must go up only after its
          // accidental is attached.
          if (code != 0) addVardenAppenditureToNote(int16_t(code), notes, *noteCount, &ch, k);
        }
        ++*noteCount;
      }
    }
  }
  return true;
}

int EngineMarkCode(int kind) {
  // Accent, marcato, tenuto and the bowings are articulation items; staccato,
  // staccatissimo and the pause share the chord's fermata field.
  static const int kCode[8] = {152, 149, 153, 150, 155, 144, 156, 157};
  // A kind outside the table gives 0, which the caller takes as nothing to attach.
  return kind >= 0 && kind < 8 ? kCode[kind] : 0;
}

namespace {

bool BoxUsable(const geometry_box& b) { return b.left != INT_MIN && b.left <= b.right && b.top <= b.bottom; }

// The live note of group stave `place` that meets a head of `ch` and lies
// nearest to the row `y`; -1 when none.
int MarkedNote(const MScriptChord& ch, int y, const note* notes, int noteCount, int place) {
  // Boxes that merely touch count as meeting. The strict comparison keeps the earlier note when
  // two are equally near; with the mark at row 40 and heads centred on rows 60 and 80, the first
  // is chosen.
  int best = -1, bestDistance = INT_MAX;
  for (int k = 0; k < ch.nofnotes && k < MSCRIPT_MAXNOTES; ++k) {
    const geometry_box h = mscript_getbboxfrommoi(ch.notes[k].notehead.type, ch.notes[k].notehead.index);
    if (!BoxUsable(h)) continue;
    for (int i = 0; i < noteCount; ++i) {
      const note& n = notes[i];
      if (n.stave != place || n.dodgy > 5) continue;
      if (n.x1 > h.right || n.x2 < h.left || n.y1 > h.bottom || n.y2 < h.top) continue;
      const int distance = std::abs((n.y1 + n.y2) / 2 - y);
      if (distance < bestDistance) best = i, bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

// Hangs the engine's expression marks on the notes of every stave in the group that starts at
// `first`. The group's notes must be in the list already, as marks are matched to them by
// position. Nothing checks for marks attached before, so a second call would add them again.
void Varden_AttachMarks(const stave* staves, int staveCount, note* notes, int noteCount, int first) {
  if (first < 0 || first >= staveCount) return;
  const int end = first + numStavesinGroup(staves, staveCount, first);
  for (int s = first; s < end && s < staveCount; ++s) {
    const int system = staves[s].group;
    const int staveInSystem = getStaveInSystemFromAbsoluteStave(staves, staveCount, unsigned(s));
    // A stave without a system in the engine is passed over, and the rest of the group goes on.
    if (system < 0 || system >= mscript_nofsystems(kEnginePage)) continue;
    if (staveInSystem < 0 || staveInSystem >= mscript_nofstavesinsystem(kEnginePage, system)) continue;
    // Notes carry their stave's place in the group counted from 0, while `ingroup` counts from 1.
    const int place = staves[s].ingroup - 1;
    const int bars = mscript_nofbarsinstave(kEnginePage, system, staveInSystem);
    for (int b = 0; b < bars; ++b) {
      int nchords = 0;
      const MScriptChord* chords = mscript_getchordsinbar(kEnginePage, system, staveInSystem, b, &nchords);
      for (int c = 0; c < nchords; ++c) {
        const MScriptChord& ch = chords[c];
        for (int e = 0; e < ch.nofexpressions && e < MSCRIPT_MAXEXPRESSIONS; ++e) {
          const MusicObjectIndex& moi = ch.expressions[e];
          const int code = EngineMarkCode(barcalcs_articulationofexpression(moi.type));
          const geometry_box box = mscript_getbboxfrommoi(moi.type, moi.index);
          if (code == 0 || !BoxUsable(box)) continue;
          const int i = MarkedNote(ch, (box.top + box.bottom) / 2, notes, noteCount, place);
          // When the nearest note has no room left the mark is dropped; it does not pass to the
          // chord's next head.
          if (i < 0 || notes[i].nItems >= kAttachedItems) continue;
          note& n = notes[i];
          n.items[n.nItems++] = EngineAppenditure(box, int16_t(code), mscript_getcostfrommoi(moi.type, moi.index),
                                                  n.stave);
        }
      }
    }
  }
}
