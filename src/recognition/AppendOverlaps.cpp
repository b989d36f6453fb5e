/*
 * Settles which reading stays when an item attached to a note shares its place with a head, a
 * stem, a symbol, a beam or another note's item. The passes take the loser out of its list at
 * once, so later comparisons no longer see it and results depend on the order of the passes;
 * FindNoteAppenditures sets that order for the accidental and dot passes. After a removal an index
 * or reference can name another record, so the loops correct or take it again before use.
 */
#include "recognition/AppendOverlaps.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "document/PageRecord.h"
#include "reading/EngineMask.h"
#include "reading/StaveGeometry.h"
#include "recognition/Appenditures.h"
#include "recognition/BeamCleanup.h"
#include "recognition/EngineSymbols.h"
#include "recognition/NoteList.h"
#include "recognition/SymbolList.h"

namespace {

// A record with more doubt than this keeps its slot but takes no part in the passes.
constexpr int kLive = 5;
// A note's bonus below this marks the application's own reading; from 100 up it is the engine's.
constexpr int kEngine = 100;
constexpr int kRestEighth = 68, kRestQuarter = 69;

bool Live(const note& n) { return n.dodgy <= kLive; }
bool FromApp(const note& n) { return n.bonus < kEngine; }
bool SmallApp(const note& n) { return n.small && FromApp(n); }
bool IsAccidental(int code) { return code >= 128 && code <= 134; }
bool IsMark(int code) { return code >= 144 && code <= 159; }

// Strict overlap of two boxes given as (x1, x2, y1, y2).
bool Meet(int ax1, int ax2, int ay1, int ay2, int bx1, int bx2, int by1, int by2) {
  // Boxes that only share an edge do not meet: one ending at column 40 and one starting at 40 stay
  // apart.
  return ax2 > bx1 && bx2 > ax1 && ay2 > by1 && by2 > ay1;
}
bool HeadMeets(const note& n, const appenditure& a) {
  return Meet(n.x1, n.x2, n.y1, n.y2, a.x1, a.x2, a.y1, a.y2);
}
// Rows are not compared, so a symbol far above or below an item still meets it; callers compare
// the staves themselves.
bool ColumnsMeet(const symbol& s, const appenditure& a) { return s.x1 < a.x2 && a.x1 < s.x2; }

// Removes note k; an index above it moves down with the list.
void DropNote(note* notes, int* count, int k, int* i) {
  // The caller's index follows its note: with i at 7, dropping 3 leaves i at 6, the same record.
  // Callers must rule out k equal to i beforehand.
  removeNote(notes, count, k);
  if (k < *i) --*i;
}

}  // namespace

void removeAppend(note* notes, int n, int item) {
  note& nt = notes[n];
  if (item < 0 || item >= nt.nItems) return;
  // Source and target overlap, hence memmove; for the last item the length is zero and nothing
  // moves.
  std::memmove(nt.items + item, nt.items + item + 1, sizeof(appenditure) * size_t(nt.nItems - item - 1));
  --nt.nItems;
  std::memset(nt.items + nt.nItems, 0, sizeof(appenditure));
}

// Two scans per live note: first its accidentals against the other heads, then, if it is dotted,
// the spot right of its head. It has to follow the dot finders, since the second scan rests on the
// dots count.
void removeNoteheadAppendOverlaps(note* notes, int* count) {
  for (int i = 0; i < *count; ++i) {
    if (!Live(notes[i])) continue;
    // Heads under this note's accidentals.
    for (int a = 0; a < notes[i].nItems; ++a) {
      if (!IsAccidental(notes[i].items[a].code)) continue;
      for (int k = 0; k < *count;) {
        const appenditure item = notes[i].items[a];
        const note& o = notes[k];
        if (k != i && Live(o) && FromApp(o) && o.stave == notes[i].stave && HeadMeets(o, item)) {
          DropNote(notes, count, k, &i);
          continue;
        }
        ++k;
      }
    }
    if (notes[i].dots <= 0) continue;
    // Open or small heads where the dot stands.
    for (int k = 0; k < *count;) {
      const note& d = notes[i];
      const note& o = notes[k];
      const int G = d.gap, H = G / 2;
      bool drop = k != i && Live(o) && FromApp(o) && o.stave == d.stave && (o.type > 5 || o.small) &&
                  o.x2 > d.x2 + H && o.x1 < d.x2 + 2 * H && o.y2 > d.y1 - G && o.y1 < d.y2;
      // A type 6 head goes only when another live note at its position stands just left of it,
      // ending at most half a gap before it; the dotted note itself can be that one.
      if (drop && o.type == 6) {
        drop = false;
        for (int p = 0; p < *count && !drop; ++p) {
          const note& q = notes[p];
          drop = p != k && Live(q) && q.stave == o.stave && q.pos == o.pos && q.x2 >= o.x1 - o.gap / 2 &&
                 q.x1 < o.x1;
        }
      }
      if (drop) {
        DropNote(notes, count, k, &i);
        continue;
      }
      ++k;
    }
  }
}

// Works out for each live application note where its chord begins, then questions the items ending
// a gap or more left of that. Heads within four positions decide first, items of neighbouring
// notes second.
void deleteDistantOnes(note* notes, int* count) {
  for (int i = 0; i < *count; ++i) {
    const note& n = notes[i];
    if (!Live(n) || !FromApp(n)) continue;
    const int w = n.x2 - n.x1, G = n.gap;
    // The other head of a second set left of this one is the chord's front:
    // the accidentals of both stand before it.
    int front = n.x1;
    for (int k = 0; k < *count; ++k) {
      const note& o = notes[k];
      if (k == i || !Live(o) || o.stave != n.stave || SmallApp(o) || std::abs(o.pos - n.pos) != 1) continue;
      if (o.x1 < front && o.x2 >= n.x1 - G / 3) front = o.x1;
    }
    for (int ai = 0; ai < notes[i].nItems;) {
      const appenditure& a = n.items[ai];
      // With the front at 200 and a gap of 20, an item ending at 181 stays and one ending at 180
      // has to be explained.
      if (a.x2 > front - G) {
        ++ai;
        continue;
      }
      bool beside = false, covered = false;
      for (int k = 0; k < *count; ++k) {
        const note& o = notes[k];
        if (k == i || !Live(o) || o.stave != n.stave || SmallApp(o)) continue;
        if (std::abs(o.pos - n.pos) > 4 || o.x2 <= a.x1 + G / 4) continue;
        if (n.tailRight) {
          if (o.x1 < n.x1 - w / 4) covered = true;
        } else if (!o.tailRight) {
          covered = true;
        } else if (o.x2 < n.x1 - w / 4) {
          covered = true;
        } else if (o.x2 < (n.x1 + n.x2) / 2) {
          beside = true;
        }
      }
      // A head beside the note keeps the item even if another head covers it; covered alone
      // deletes it. With neither, an item of a nearby application note in the same rows, starting
      // left of this head and reaching past the item's left edge, accounts for the distance.
      bool keep = beside;
      if (!beside && !covered) {
        for (int r = 0; r < *count && !keep; ++r) {
          const note& o = notes[r];
          if (r == i || !Live(o) || !FromApp(o) || o.stave != n.stave || std::abs(o.pos - n.pos) > 4) continue;
          for (int b = 0; b < o.nItems && !keep; ++b) {
            const appenditure& q = o.items[b];
            keep = a.y1 < q.y2 && a.y2 > q.y1 && q.x1 < n.x1 - w / 4 && q.x2 > a.x1;
          }
        }
      }
      if (keep) {
        ++ai;
      } else {
        removeAppend(notes, i, ai);
      }
    }
  }
}

namespace {

// Left and right accidental of a double item (132-134); other codes give
// the single ones a split part of a double turns into.
int16_t LeftPart(int code) { return code == 132 ? int16_t(130) : int16_t(128); }
// Code 132 splits into 130 and 130, 133 into 128 and 129, 134 into 128 and 130.
int16_t RightPart(int code) { return code == 133 ? int16_t(129) : int16_t(130); }
bool IsDouble(int code) { return code >= 132 && code <= 134; }

}  // namespace

void updateDoubles(note* notes, int* count) {
  for (int i = 0; i < *count; ++i) {
    if (!Live(notes[i]) || !FromApp(notes[i])) continue;
    for (int pi = 0; pi < notes[i].nItems; ++pi) {
      appenditure& p = notes[i].items[pi];
      if (!IsDouble(p.code)) continue;
      for (int k = i + 1; k < *count; ++k) {
        if (!Live(notes[k]) || !FromApp(notes[k])) continue;
        for (int qi = 0; qi < notes[k].nItems; ++qi) {
          appenditure& q = notes[k].items[qi];
          if (q.stave != p.stave || !(p.y1 < q.y2 && q.y1 < p.y2)) continue;
          const int w = q.x2 - q.x1;
          if (IsDouble(q.code) && q.x2 >= p.x1 + w / 4 && q.x1 <= p.x2 - w / 4) {
            const int16_t pc = p.code;
            p.code = LeftPart(pc);
            q.code = RightPart(q.code);
          } else if (q.x2 >= p.x1 + w / 2 && q.x1 <= p.x2 - w / 2) {
            // Say p is 133 on columns 100 to 140 and q spans 125 to 145. The centre of q, 135,
            // lies right of 120, so q stands for the right part and p becomes 128.
            p.code = (q.x1 + q.x2) / 2 > (p.x1 + p.x2) / 2 ? LeftPart(p.code) : RightPart(p.code);
          }
        }
      }
    }
  }
}

void removeAppendAppendOverlaps(note* notes, int* count) {
  for (int i = 0; i < *count; ++i) {
    if (!Live(notes[i]) || !FromApp(notes[i])) continue;
    const int G = notes[i].gap / 4;
    for (int ai = 0; ai < notes[i].nItems; ++ai) {
      bool removedA = false;
      for (int k = i + 1; k < *count && !removedA; ++k) {
        const note& o = notes[k];
        if (!Live(o) || !FromApp(o)) continue;
        const int dp = std::abs(o.pos - notes[i].pos);
        if (dp == 0 || dp > 3) continue;
        for (int bi = 0; bi < notes[k].nItems;) {
          const appenditure& a = notes[i].items[ai];
          const appenditure& b = notes[k].items[bi];
          const bool conflict = a.stave == b.stave &&
                                (std::abs(a.x1 - b.x1) <= G || std::abs(a.x2 - b.x2) <= G) &&
                                a.y1 < b.y2 && b.y1 < a.y2;
          if (!conflict) {
            ++bi;
            continue;
          }
          // Source counts in an item's favour: doubt 4 with source 2 weighs 2 and beats doubt 3
          // with source 0. On a tie the later note's item goes.
          if (a.dubiousness - a.source > b.dubiousness - b.source) {
            removeAppend(notes, i, ai);
            removedA = true;
            break;
          }
          removeAppend(notes, k, bi);
        }
      }
      if (removedA) --ai;  // the item that moved in is examined next
    }
  }
}

void removeSymbolAppendOverlaps(symbol* symbols, int* symbolCount, note* notes, int* count) {
  for (int j = 0; j < *symbolCount;) {
    const symbol& s = symbols[j];
    bool drop = false;
    if ((s.code == kRestEighth || s.code == kRestQuarter) && s.ownBonus < kEngine) {
      for (int i = 0; i < *count && !drop; ++i) {
        const note& n = notes[i];
        if (!Live(n) || SmallApp(n)) continue;
        for (int a = 0; a < n.nItems && !drop; ++a) drop = n.items[a].stave == s.stave && ColumnsMeet(s, n.items[a]);
      }
    }
    if (drop) {
      removeSymbol(symbols, symbolCount, j);
    } else {
      ++j;
    }
  }
}

void removeNotetailAppendOverlaps(note* notes, int* count, const stave* staves, int staveCount, int first) {
  for (int f = 0; f < *count; ++f) {
    if (!Live(notes[f])) continue;
    // Note staves count within the group, so the page stave has to be found before gaps and stem
    // shifts can be asked for.
    const int s = ItemGroupStave(staves, staveCount, first, notes[f].stave);
    if (s < 0) continue;
    const float hg = float(calcStaveGapDbl(staves, staveCount, unsigned(s), &readScan) / 2);
    const int G = calcStaveGapInt(staves, staveCount, unsigned(s), &readScan);
    StaveContext ctx;
    setSlightShift(staves, s, readScan.dpi, &ctx);
    for (int ai = 0; ai < notes[f].nItems; ++ai) {
      if (notes[f].items[ai].code == kItemOtherAccidental) continue;
      for (int j = 0; j < *count;) {
        const appenditure& a = notes[f].items[ai];
        const note& o = notes[j];
        bool drop = false;
        if (j != f && Live(o) && FromApp(o) && o.type <= 6 && o.stave == notes[f].stave) {
          if (o.type == 6 && HeadMeets(o, a)) {
            drop = true;
          } else {
            // The head's stem direction picks the entry: up left 0, up right 1, down left 2, down
            // right 3.
            const int v = (o.tailDown ? 2 : 0) + (o.tailRight ? 1 : 0);
            const int L = o.tailLen[v];
            if (L == 1 || L == 2) {
              const int column = o.tailRight ? o.x2 + Tailstart * ctx.SlightShift - o.tailX[v][0]
                                             : o.x1 - Tailstart * ctx.SlightShift + o.tailX[v][0];
              // With a half gap of 10, length 2 gives 50 rows. For a head at row 300 and a gap of
              // 20, an upward stem covers 250 to 320, a downward one 300 to 370.
              const int t = int((2 * L + 1) * hg);
              const int top = o.tailDown ? o.y1 : o.y1 - t;
              const int bottom = o.tailDown ? o.y1 + G + t : o.y1 + G;
              drop = a.x1 <= column && column <= a.x2 && bottom > a.y1 && top < a.y2;
            }
          }
        }
        if (drop) {
          // f is corrected with the list, so it still names the same note and the stave measures
          // taken above stay valid.
          DropNote(notes, count, j, &f);
          continue;
        }
        ++j;
      }
    }
  }
}

// Here the item loses, so this has to follow removeSymbolAppendOverlaps: a quaver or crotchet rest
// dropped there would otherwise take the item away first.
void removeSymbolAppendOverlaps2(symbol* symbols, int* symbolCount, note* notes, int* count) {
  for (int j = 0; j < *symbolCount; ++j) {
    const symbol& s = symbols[j];
    // Ink the symbol finder could not name is no reading against the item.
    if (s.code == kSymNone) continue;
    for (int i = 0; i < *count; ++i) {
      if (!Live(notes[i])) continue;
      if (g_UseVardenKeysigs && !FromApp(notes[i])) continue;
      for (int a = 0; a < notes[i].nItems;) {
        const appenditure& it = notes[i].items[a];
        // The engine's accidentals stand while they are taken from it (a
        // symbol's columns often reach over the accidental of the next note).
        const bool spared = g_UseVardenAccidentals && !FromApp(notes[i]) && IsAccidental(it.code);
        if (!spared && it.stave == s.stave && ColumnsMeet(s, it)) {
          removeAppend(notes, i, a);
        } else {
          ++a;
        }
      }
    }
  }
}

// Each live note starts as both top and bottom and loses a flag to any overlapping head of its
// chord that lies beyond it. Of positions 3, 5 and 7, 7 keeps isHighest, 3 keeps isLowest and 5
// neither; a lone head keeps both. Notes that are not live keep their old flags.
void setLowHighNotes(note* notes, int* count, int first) {
  for (int i = first < 0 ? 0 : first; i < *count; ++i) {
    note& n = notes[i];
    if (!Live(n)) continue;
    n.isHighest = 1;
    n.isLowest = 1;
    for (int j = first < 0 ? 0 : first; j < *count && (n.isHighest || n.isLowest); ++j) {
      const note& o = notes[j];
      if (j == i || !Live(o) || o.stave != n.stave || o.type != n.type || o.tailDown != n.tailDown) continue;
      if (!(o.x1 < n.x2 && o.x2 > n.x1)) continue;
      if (o.pos > n.pos) n.isHighest = 0;
      if (o.pos < n.pos) n.isLowest = 0;
    }
  }
}

bool FindNoteArticulation(const uint8_t*, int, const stave* staves, int staveCount, note* notes, int* count, symbol*,
                          int*, int first, const text16*, int, const text256*, int) {
  if (g_UseVardenArticulation) Varden_AttachMarks(staves, staveCount, notes, *count, first);
  return true;
}

void removeSymbolArticOverlaps(symbol* symbols, int* symbolCount, note* notes, int* count) {
  for (int i = 0; i < *symbolCount; ++i) {
    bool symbolGone = false;
    for (int j = 0; j < *count && !symbolGone; ++j) {
      if (!Live(notes[j]) || notes[j].small) continue;
      for (int b = 0; b < notes[j].nItems;) {
        const appenditure& m = notes[j].items[b];
        const symbol& s = symbols[i];
        if (!IsMark(m.code) || m.stave != s.stave || !ColumnsMeet(s, m)) {
          ++b;
          continue;
        }
        // A symbol with doubt 2 outlasts a mark with doubt 3 but goes against one with doubt 2.
        // Marks it removed before that stay removed.
        if (s.dubiousness >= m.dubiousness) {
          removeSymbol(symbols, symbolCount, i);
          symbolGone = true;
          break;
        }
        removeAppend(notes, j, b);
      }
    }
    if (symbolGone) --i;  // the symbol that moved in is examined from the first note
  }
}

void removeBeamArticOverlaps(note* notes, int* count) {
  for (int i = 0; i < *count; ++i) {
    if (!Live(notes[i])) continue;
    for (int b = 0; b < notes[i].nItems;) {
      const appenditure& m = notes[i].items[b];
      if (IsMark(m.code) && overlappingNoteBeam(notes, *count, m.x1, m.y1, m.x2, m.y2, 1, false)) {
        removeAppend(notes, i, b);
      } else {
        ++b;
      }
    }
  }
}

// Looks at the marks of symbols first, then those of notes, and asks the engine only if neither
// touches. Symbols are judged by dubiousness and notes by dodgy, against the same limit.
bool withinArticulationEtc(int x1, int x2, int y1, int y2, const stave* staves, int staveCount, int s,
                           const note* notes, int count, const symbol* symbols, int symbolCount, unsigned flags) {
  auto touches = [&](const appenditure& m) {
    // Edges count here, unlike in Meet: a mark ending at column 50 touches a box starting at 50.
    return IsMark(m.code) && m.x1 <= x2 && m.x2 >= x1 && m.y1 <= y2 && m.y2 >= y1;
  };
  for (int j = 0; j < symbolCount; ++j) {
    if (symbols[j].dubiousness > kLive) continue;
    for (int b = 0; b < symbols[j].itemCount; ++b)
      if (touches(symbols[j].items[b])) return true;
  }
  for (int j = 0; j < count; ++j) {
    if (!Live(notes[j])) continue;
    for (int b = 0; b < notes[j].nItems; ++b)
      if (touches(notes[j].items[b])) return true;
  }
  // The engine's objects, its chords' attached objects left out.
  return Varden_RectWithinVardenObject(staves, staveCount, s, x1, y1, x2, y2, flags | kMaskChordItems) != -1;
}

void removeTextArticOverlaps(text16*, int*, text256*, int*, note*, int*) {}
