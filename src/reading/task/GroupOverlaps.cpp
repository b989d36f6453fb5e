/*
 * Settles conflicts between the objects read in a stave group: symbols, heads, stems and items
 * attached to notes that claim the same place. An object is named by a type and an index into its
 * list; from these come its box, its stave and its doubt, where lower means surer. The general
 * pass compares an object's doubt with the mean doubt of what it overlaps and deletes the losing
 * side, and narrower passes deal with heads read twice, barlines made of stems, small heads on
 * symbols and rests on notes. Deleting closes the gap in a list, so indices held meanwhile travel
 * as Ref records and the item table is rebuilt on next use. The last two functions delete nothing:
 * one moves rests that share a column, the other marks slurs beyond certain texts.
 */
#include "reading/task/GroupOverlaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "document/PageRecord.h"
#include "document/pagebuild/Attachment.h"
#include "reading/StaveGeometry.h"
#include "reading/task/StaveGroup.h"
#include "recognition/NoteList.h"
#include "recognition/NoteSorting.h"
#include "recognition/SymbolCleanup.h"
#include "recognition/SymbolList.h"

namespace {

// Doubt above this means the object is out of play; the general pass rates it kDoubtful whatever
// else is known of it.
constexpr int kLive = 5;
// A bonus from this value up exempts a symbol, or a note with its items, from the overlap test.
constexpr int kEngine = 100;
// Far outside ordinary doubts, so that one sure object dominates a mean: -65536 and 4 average
// -32766.
constexpr int kSure = -65536;
constexpr int kDoubtful = 65536;

bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }
bool EngineSymbol(const symbol& s) { return s.ownBonus >= kEngine; }
bool EngineNote(const note& n) { return n.bonus >= kEngine; }
bool Clef(int code) { return In(code, 1, 8); }
bool Barline(int code) { return In(code, 48, 57); }
bool KeyAccidental(int code) { return code == 16 || code == 17; }
bool TimeDigit(int code) { return In(code, 32, 41); }
bool HasUpStem(const note& n) { return n.tailLen[0] >= MinTailLen || n.tailLen[1] >= MinTailLen; }
bool HasDownStem(const note& n) { return n.tailLen[2] >= MinTailLen || n.tailLen[3] >= MinTailLen; }
// Without a known resolution, 300 is assumed.
int Dpi() { return readScan.dpi > 0 ? readScan.dpi : 300; }

// Measures of one page stave, taken once a pass.
struct StaveMeasure {
  bool known = false;
  int shift = 1;      // SlightShift
  int gap = 0;        // spacing rounded
  double spacing = 0;
};

// An x1 left at kNoBox says that there is no box, for instance because the stave is not in the
// group or the stem is too short. Users must test it before comparing coordinates.
struct Box {
  int x1 = kNoBox, x2 = kNoBox, y1 = kNoBox, y2 = kNoBox;
};

// One object reference that deletions keep valid: a deleted object leaves
// `gone` set and `index` at the place the next object of its list moved to.
struct Ref {
  int type = 0;
  int index = -1;
  bool gone = false;
};

// The group's arrays with the per-stave measures and, for the general pass,
// a table of the attached items in order.
struct Group {
  note* notes;
  int* noteCount;
  symbol* symbols;
  int* symbolCount;
  const stave* staves;
  int n, g;
  // Filled on first use and kept as long as the Group lives, which holds because the staves do not
  // change during a pass.
  StaveMeasure measure[kPageStaves];
  std::vector<std::pair<int, int>> items;  // item index -> (note, item of note)
  bool itemsFresh = false;

  // Callers take a negative result as a stave outside the group and must not index with it.
  int StaveOf(int k) const { return getStavefromGroup(staves, n, g, k); }
  const StaveMeasure& Measure(int s) {
    StaveMeasure& m = measure[s];
    if (!m.known) {
      StaveContext ctx;
      setSlightShift(staves, s, Dpi(), &ctx);
      m.shift = ctx.SlightShift;
      m.spacing = calcStaveGapDbl(staves, n, unsigned(s), &readScan);
      m.gap = calcStaveGapInt(staves, n, unsigned(s), &readScan);
      m.known = true;
    }
    return m;
  }
  // Items are numbered through all notes in list order. With 2, 0 and 3 items on the first three
  // notes, item 3 is slot 1 of note 2.
  void RefreshItems() {
    items.clear();
    for (int i = 0; i < *noteCount; ++i)
      for (int j = 0; j < notes[i].nItems && j < kAttachedItems; ++j) items.emplace_back(i, j);
    itemsFresh = true;
  }
  // Note and slot of item `index`; false when there is none.
  bool Item(int index, int* ni, int* slot) {
    // The table is built on demand, so code that deletes a note or an item has to clear
    // itemsFresh, or later lookups would reach the wrong note.
    if (!itemsFresh) RefreshItems();
    if (index < 0 || index >= int(items.size())) return false;
    *ni = items[size_t(index)].first;
    *slot = items[size_t(index)].second;
    return true;
  }
  int ItemCount() {
    if (!itemsFresh) RefreshItems();
    return int(items.size());
  }
  int Count(int type) {
    if (type == kObjSymbol) return *symbolCount;
    if (In(type, kObjHead, kObjDots)) return *noteCount;
    if (type == kObjItem) return ItemCount();
    return 0;
  }
};

Group MakeGroup(const note* notes, const int* noteCount, const symbol* symbols, const int* symbolCount,
                const stave* staves, int n, int g) {
  // The read-only callers never reach the deleting paths.
  return Group{const_cast<note*>(notes), const_cast<int*>(noteCount), const_cast<symbol*>(symbols),
               const_cast<int*>(symbolCount), staves, n, g, {}, {}, false};
}

// Picks the slot of tailLen and tailX for the note's stem: 0 up left, 1 up right, 2 down left, 3
// down right. HasUpStem and HasDownStem look at the lengths instead, so both can hold for one
// note.
int Stem(const note& nt) { return (nt.tailDown ? 2 : 0) + (nt.tailRight ? 1 : 0); }

// Rows of a symbol's top and bottom positions on page stave s.
void SymbolRows(const stave* staves, int n, int s, const symbol& sy, int* top, int* bottom) {
  *top = GetBSStaveYL(staves, n, s, sy.x1, sy.topPos, &readScan);
  *bottom = GetBSStaveYL(staves, n, s, sy.x1, sy.bottomPos, &readScan);
}

// The sides are drawn in so that heads which barely touch a neighbour do not count as overlapping:
// with a shift of 2, a head of type 6 or less from 100 to 120 becomes 104 to 116. The height is
// one stave gap from y1; the note's own y2 is not used.
Box HeadBox(Group& G, const note& nt) {
  Box b;
  const int s = G.StaveOf(nt.stave);
  if (s < 0) return b;
  const StaveMeasure& m = G.Measure(s);
  b.x1 = nt.x1;
  b.x2 = nt.x2;
  if (nt.type <= 6) {
    b.x1 += 2 * m.shift;
    b.x2 -= 2 * m.shift;
  } else if (nt.type == 7) {
    b.x1 += m.shift;
    b.x2 -= m.shift;
  }
  b.y1 = nt.y1;
  b.y2 = nt.y1 + m.gap;
  return b;
}

Box StemBox(Group& G, const note& nt) {
  Box b;
  const int s = G.StaveOf(nt.stave);
  if (s < 0) return b;
  const stave& st = G.staves[s];
  const StaveMeasure& m = G.Measure(s);
  // On a stave of kind 1 the box spans the stave's first to last line over the width of the head,
  // whatever the stem lengths are.
  if (st.kind == 1) {
    b.x1 = nt.x1;
    b.x2 = nt.x2;
    b.y1 = st.y1 + GetStaveYL(G.staves, s, 0, nt.x1, &readScan);
    b.y2 = st.y1 + GetStaveYL(G.staves, s, std::max(0, st.nlines - 1), nt.x1, &readScan);
    return b;
  }
  const int v = Stem(nt);
  const int L = nt.tailLen[v];
  if (L < MinTailLen) return b;
  const float h = float(m.spacing * 0.5);
  // The length counts whole gaps, and half a gap is added: spacing 20 and length 3 give h 10 and a
  // reach of 70 rows.
  const int reach = int(2 * L * h + h);
  const int sh = m.shift;
  // tailX counts to the right from Tailstart shifts before the head for left stems, and to the
  // left from Tailstart shifts past it for right stems. The box is two shifts wide and centred on
  // that column.
  if (v == 0 || v == 2) b.x1 = nt.x1 + nt.tailX[v][0] - Tailstart * sh - sh;
  else b.x1 = nt.x2 + Tailstart * sh - nt.tailX[v][0] - sh;
  b.x2 = b.x1 + 2 * sh;
  if (v < 2) {
    b.y1 = nt.y1 - reach;
    b.y2 = nt.y1;
  } else {
    b.y1 = nt.y1 + m.gap;
    b.y2 = nt.y1 + m.gap + reach;
  }
  return b;
}

// An index out of range and a type without a case of its own both give the empty box. Item boxes
// are taken as stored, while the others are worked out from the stave.
Box ObjectBox(Group& G, int type, int index) {
  Box b;
  switch (type) {
    case kObjSymbol: {
      if (index < 0 || index >= *G.symbolCount) return b;
      const symbol& sy = G.symbols[index];
      const int s = G.StaveOf(sy.stave);
      if (s < 0) return b;
      b.x1 = sy.x1;
      b.x2 = sy.x2;
      SymbolRows(G.staves, G.n, s, sy, &b.y1, &b.y2);
      return b;
    }
    case kObjHead:
      if (index < 0 || index >= *G.noteCount) return b;
      return HeadBox(G, G.notes[index]);
    case kObjStem:
      if (index < 0 || index >= *G.noteCount) return b;
      return StemBox(G, G.notes[index]);
    case kObjItem: {
      int ni = 0, slot = 0;
      if (!G.Item(index, &ni, &slot)) return b;
      const appenditure& a = G.notes[ni].items[slot];
      b.x1 = a.x1;
      b.x2 = a.x2;
      b.y1 = a.y1;
      b.y2 = a.y2;
      return b;
    }
    default:
      return b;
  }
}

int Dubiousness(Group& G, int type, int index) {
  switch (type) {
    case kObjSymbol: {
      const symbol& sy = G.symbols[index];
      // Tested before the exemptions below, so that an accidental or clef already out of play does
      // not come back as sure.
      if (sy.dubiousness > kLive) return kDoubtful;
      if (KeyAccidental(sy.code)) return kSure;
      if (Clef(sy.code)) {
        const int s = G.StaveOf(sy.stave);
        // A clef within one stave height of xst is sure: with xst 100 and rows 200 to 280, that is
        // x1 up to 180. Clefs further on are rated like other symbols.
        if (s >= 0 && sy.x1 <= G.staves[s].xst + G.staves[s].y2 - G.staves[s].y1) return kSure;
      }
      // A fixed value at the upper edge of the live range, so these codes lose to nearly
      // everything that has a better doubt; no bonus is looked up for them.
      if (In(sy.code, 70, 73)) return 5;
      return sy.dubiousness - dodgySymbBonus(G.symbols, *G.symbolCount, index);
    }
    case kObjHead: {
      const note& nt = G.notes[index];
      if (nt.dodgy > kLive) return kDoubtful;
      if (nt.dodgy == -4096) return kSure;
      return nt.dodgy - dodgyNoteBonus(G.notes, *G.noteCount, index, G.staves, G.n, G.g);
    }
    case kObjStem:
      // Lower than kSure, so a stem wins even against an object that is otherwise sure.
      return -131072;
    case kObjNone:
    case kObjDots:
      return kSure;
    case kObjItem: {
      int ni = 0, slot = 0;
      if (!G.Item(index, &ni, &slot)) return kDoubtful;
      const note& nt = G.notes[ni];
      const appenditure& a = nt.items[slot];
      // The distance between item and head, moved far down: a head from 100 to 120 and an item
      // starting at 130 give 10 - 32768 = -32758. Among items the nearer one is surer, and an item
      // near its head ranks between ordinary doubts and kSure.
      return (a.x1 > nt.x1 ? a.x1 - nt.x2 : nt.x1 - a.x2) - 32768;
    }
    default:
      return kDoubtful;
  }
}

int StaveNum(Group& G, int type, int index) {
  if (type == kObjSymbol) return G.symbols[index].stave;
  if (In(type, kObjHead, kObjDots)) return G.notes[index].stave;
  if (type == kObjItem) {
    int ni = 0, slot = 0;
    if (G.Item(index, &ni, &slot)) return G.notes[ni].stave;
  }
  // Far from real stave numbers, so the neighbour test in the general pass drops such an object.
  return -1000;
}

// The note an object belongs to (-1 for a symbol).
int OwnerNote(Group& G, int type, int index) {
  if (In(type, kObjHead, kObjDots)) return index;
  int ni = -1, slot = 0;
  if (type == kObjItem && G.Item(index, &ni, &slot)) return ni;
  return -1;
}

// False means that both objects may stand. The rules on codes and owners come first and can settle
// a pair whose boxes do cross; the boxes are worked out after them. Both indices must be valid,
// since the records are read without a check.
bool Overlap(Group& G, int tA, int iA, int tB, int iB) {
  // 1. engine objects
  for (const auto& [t, i] : {std::pair<int, int>{tA, iA}, {tB, iB}}) {
    if (t == kObjSymbol && EngineSymbol(G.symbols[i])) return false;
    const int owner = OwnerNote(G, t, i);
    if (owner >= 0 && EngineNote(G.notes[owner])) return false;
  }
  const symbol* sA = tA == kObjSymbol ? &G.symbols[iA] : nullptr;
  const symbol* sB = tB == kObjSymbol ? &G.symbols[iB] : nullptr;
  // 2. paired time digits and barlines
  for (const symbol* s : {sA, sB}) {
    if (!s) continue;
    if (TimeDigit(s->code) && s->dubiousness <= -64) return false;
    if (Barline(s->code)) return false;
  }
  // 3. a short head and a long rest
  if ((tA == kObjHead && sB && G.notes[iA].type <= 5 && In(sB->code, 70, 73)) ||
      (tB == kObjHead && sA && G.notes[iB].type <= 5 && In(sA->code, 70, 73)))
    return false;
  // 4. clefs
  const bool clefA = sA && Clef(sA->code), clefB = sB && Clef(sB->code);
  // A clef conflicts with another clef but not with any other object.
  if (clefA != clefB) return false;
  // 5. parts of notes
  if (In(tA, 2, 4) && In(tB, 2, 4)) return false;
  // 6. items of heads that overlap on one stave
  if (tA == kObjItem && tB == kObjItem) {
    const note& a = G.notes[OwnerNote(G, tA, iA)];
    const note& b = G.notes[OwnerNote(G, tB, iB)];
    if (a.stave == b.stave && a.x1 < b.x2 && b.x1 < a.x2) return false;
  }
  // 7. the two digits of a time signature
  if (sA && sB && TimeDigit(sA->code) && TimeDigit(sB->code) && sA->topPos != sB->topPos) return false;
  const Box a = ObjectBox(G, tA, iA), b = ObjectBox(G, tB, iB);
  // 8
  if (a.x1 == -1 || b.x1 == -1) return false;
  // 9. a head and an item: the item must span the head's middle column
  if ((tA == kObjHead && tB == kObjItem) || (tA == kObjItem && tB == kObjHead)) {
    const Box& head = tA == kObjHead ? a : b;
    const Box& item = tA == kObjHead ? b : a;
    // Rows are not compared for this pair. A head box from 104 to 116 has its middle at 110, so an
    // item from 111 to 130 does not overlap it although their columns cross.
    const int middle = (head.x1 + head.x2) / 2;
    return item.x2 >= middle && item.x1 <= middle;
  }
  // 10
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

// Lowers every reference for the deletion of symbol j.
void SymbolDeleted(std::vector<Ref*>& refs, int j) {
  for (Ref* r : refs) {
    if (r->type != kObjSymbol) continue;
    // A reference that is already gone keeps its place when the object now at that index is
    // deleted too, because the next one moves in again; a deletion further down the list still
    // lowers it.
    if (r->index == j && !r->gone) r->gone = true;
    else if (r->index > j) --r->index;
  }
}

void DeleteSymbol(Group& G, int j, std::vector<Ref*>& refs) {
  removeSymbol(G.symbols, G.symbolCount, j);
  SymbolDeleted(refs, j);
}

// Item index of the first item of note k.
int ItemBase(Group& G, int k) {
  int base = 0;
  // The same limit as in RefreshItems, so both number the items alike.
  for (int i = 0; i < k; ++i) base += std::min<int>(G.notes[i].nItems, kAttachedItems);
  return base;
}

void DeleteNote(Group& G, int k, std::vector<Ref*>& refs) {
  // Both values must be taken before the note is removed, since its item count goes with it.
  const int base = ItemBase(G, k);
  const int m = std::min<int>(G.notes[k].nItems, kAttachedItems);
  removeNote(G.notes, G.noteCount, k);
  G.itemsFresh = false;
  for (Ref* r : refs) {
    if (In(r->type, kObjHead, kObjDots)) {
      if (r->index == k && !r->gone) r->gone = true;
      else if (r->index > k) --r->index;
    } else if (r->type == kObjItem) {
      // With base 4 and 3 items, a reference to item 8 becomes 5, while items 4 to 6 are gone and
      // point at 4, where the next note's items now begin.
      if (r->index >= base + m) r->index -= m;
      else if (r->index >= base && !r->gone) {
        r->gone = true;
        r->index = base;
      }
    }
  }
}

void DeleteItem(Group& G, int q, std::vector<Ref*>& refs) {
  int ni = 0, slot = 0;
  if (!G.Item(q, &ni, &slot)) return;
  note& nt = G.notes[ni];
  const int m = std::min<int>(nt.nItems, kAttachedItems);
  // The slots stay packed from 0, which the item numbering relies on.
  for (int j = slot; j + 1 < m; ++j) nt.items[j] = nt.items[j + 1];
  --nt.nItems;
  G.itemsFresh = false;
  for (Ref* r : refs) {
    if (r->type != kObjItem) continue;
    if (r->index == q && !r->gone) r->gone = true;
    else if (r->index > q) --r->index;
  }
}

// Deletes one object; false when the type owns nothing to delete.
bool Remove(Group& G, int type, int index, std::vector<Ref*>& refs) {
  if (type == kObjHead) {
    if (index < 0 || index >= *G.noteCount) return false;
    DeleteNote(G, index, refs);
    return true;
  }
  if (type == kObjItem) {
    if (index < 0 || index >= G.ItemCount()) return false;
    DeleteItem(G, index, refs);
    return true;
  }
  if (type != kObjSymbol || index < 0 || index >= *G.symbolCount) return false;
  // A copy, because the deletions below move the records within the array.
  const symbol clef = G.symbols[index];
  if (Clef(clef.code) || clef.code == 56) {
    // The key signature after a clef belongs to it.
    int limit = INT32_MAX;
    // The key signature reaches to the nearest following clef or code 56 on the stave. With the
    // clef at 100 and the next at 900, an accidental at 130 goes and one at 950 stays; without a
    // next one there is no limit on the right.
    for (int j = 0; j < *G.symbolCount; ++j) {
      const symbol& s = G.symbols[j];
      if (j != index && s.stave == clef.stave && (Clef(s.code) || s.code == 56) && s.x1 > clef.x1)
        limit = std::min(limit, int(s.x1));
    }
    // Tracks the clef's own index through the deletions. It has to be taken off the list again
    // before this block ends, as the caller's list outlives it.
    Ref self{kObjSymbol, index, false};
    refs.push_back(&self);
    // From the end down, so that a deletion does not shift the symbols still to be looked at.
    for (int j = *G.symbolCount - 1; j >= 0; --j) {
      const symbol& s = G.symbols[j];
      if (j != self.index && s.stave == clef.stave && KeyAccidental(s.code) && s.x1 > clef.x1 && s.x2 < limit)
        DeleteSymbol(G, j, refs);
    }
    refs.pop_back();
    index = self.index;
  }
  DeleteSymbol(G, index, refs);
  return true;
}

// The sum needs 64 bits, since some 16,000 stems at -131072 would already leave the 32-bit range.
// The list must not be empty.
int Mean(const std::vector<int>& v) {
  int64_t sum = 0;
  for (int d : v) sum += d;
  return int(sum / int64_t(v.size()));
}

// The general pass does not pick these symbols for deletion, but an accidental can still go
// together with its clef in Remove.
bool ExemptSymbol(Group& G, int type, int index) {
  if (type != kObjSymbol) return false;
  const int code = G.symbols[index].code;
  return KeyAccidental(code) || Barline(code);
}

}  // namespace

// ---- object functions ----------------------------------------------------

void getObjectCoords(const note* notes, int noteCount, const symbol* symbols, const stave* staves, int n, int g,
                     int type, int index, int* x1, int* x2, int* y1, int* y2) {
  // No symbol count is passed in, so the index vouches for itself: for a symbol the caller must
  // give a valid one.
  int symbolCount = index + 1;
  Group G = MakeGroup(notes, &noteCount, symbols, &symbolCount, staves, n, g);
  const Box b = ObjectBox(G, type, index);
  *x1 = b.x1;
  *x2 = b.x2;
  *y1 = b.y1;
  *y2 = b.y2;
}

int getDodgyofObject(const note* notes, const int* noteCount, const symbol* symbols, const int* symbolCount,
                     const stave* staves, int n, int g, int type, int index) {
  Group G = MakeGroup(notes, noteCount, symbols, symbolCount, staves, n, g);
  if (index < 0 || index >= G.Count(type)) return kDoubtful;
  return Dubiousness(G, type, index);
}

bool ObjectsOverlap(const note* notes, int noteCount, const symbol* symbols, const stave* staves, int n, int g,
                    int typeA, int indexA, int typeB, int indexB) {
  int symbolCount = std::max(indexA, indexB) + 1;
  Group G = MakeGroup(notes, &noteCount, symbols, &symbolCount, staves, n, g);
  if (indexA < 0 || indexB < 0 || indexA >= G.Count(typeA) || indexB >= G.Count(typeB)) return false;
  return Overlap(G, typeA, indexA, typeB, indexB);
}

int getNumofObjects(const note* notes, const int* noteCount, const int* symbolCount, int type) {
  if (type == kObjSymbol) return *symbolCount;
  if (In(type, kObjHead, kObjDots)) return *noteCount;
  if (type != kObjItem) return 0;
  int total = 0;
  for (int i = 0; i < *noteCount; ++i) total += std::min<int>(notes[i].nItems, kAttachedItems);
  return total;
}

int getStaveNum(const note* notes, int noteCount, const symbol* symbols, int type, int index) {
  int symbolCount = index + 1;
  // Null staves will do here, because the stave number is read from the record and neither StaveOf
  // nor Measure is called.
  Group G = MakeGroup(notes, &noteCount, symbols, &symbolCount, nullptr, 0, 0);
  return StaveNum(G, type, index);
}

bool compatibleStaves(const note* notes, int noteCount, const symbol* symbols, int typeA, int indexA, int typeB,
                      int indexB) {
  return std::abs(getStaveNum(notes, noteCount, symbols, typeA, indexA) -
                  getStaveNum(notes, noteCount, symbols, typeB, indexB)) <= 1;
}

void removeObject(note* notes, int* noteCount, symbol* symbols, int* symbolCount, int type, int* index,
                  int otherType, int* otherIndex, int* count, int* otherCount) {
  Group G{notes, noteCount, symbols, symbolCount, nullptr, 0, 0, {}, {}, false};
  // Both indices are followed, since one deletion can shift or take the other, as when a head goes
  // with its items. An index whose object is gone comes back as -1; if nothing was removed, all
  // arguments keep their values.
  Ref self{type, *index, false}, other{otherType, otherIndex ? *otherIndex : -1, false};
  std::vector<Ref*> refs{&self, &other};
  if (!Remove(G, type, *index, refs)) return;
  *index = self.gone ? -1 : self.index;
  if (otherIndex) *otherIndex = other.gone ? -1 : other.index;
  if (count) *count = G.Count(type);
  if (otherCount) *otherCount = G.Count(otherType);
}

// ---- the passes ----------------------------------------------------------

void removeObjectOverlaps(const stave* staves, int n, note* notes, int* noteCount, symbol* symbols,
                          int* symbolCount, int g) {
  // The order counts: symbols are settled among themselves before they are held against notes and
  // items, and a later pair sees what the earlier ones left.
  static const int kPairs[][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 6}, {2, 6}, {4, 6}, {6, 6}};
  Group G{notes, noteCount, symbols, symbolCount, staves, n, g, {}, {}, false};
  std::vector<Ref> found;
  std::vector<int> dubs;
  std::vector<Ref*> refs;
  for (const auto& pair : kPairs) {
    const int tA = pair[0], tB = pair[1];
    for (int a = 0; a < G.Count(tA);) {
      const int dA = Dubiousness(G, tA, a);
      // Every overlap is kept, however many (the list grows).
      found.clear();
      dubs.clear();
      const int countB = G.Count(tB);
      const int staveA = StaveNum(G, tA, a);
      for (int b = 0; b < countB; ++b) {
        if (tA == tB && a == b) continue;
        // Objects more than one stave apart are not compared.
        if (std::abs(StaveNum(G, tB, b) - staveA) > 1) continue;
        if (!Overlap(G, tA, a, tB, b)) continue;
        found.push_back(Ref{tB, b, false});
        dubs.push_back(Dubiousness(G, tB, b));
      }
      if (found.empty()) {
        ++a;
        continue;
      }
      // The object itself is tracked along with those it overlaps, because deleting them can shift
      // it.
      Ref self{tA, a, false};
      refs.clear();
      refs.push_back(&self);
      for (Ref& r : found) refs.push_back(&r);
      // The object must be strictly surer than the mean; a tie goes against it. At -10 against 2
      // and -8 (mean -3) the others go, while against 2 and -30 (mean -14) the object itself does.
      if (dA < Mean(dubs)) {
        for (Ref& r : found) {
          // An earlier deletion in this loop may have taken this one along, as accidentals go with
          // a clef, and its index would then name a different object.
          if (r.gone || ExemptSymbol(G, r.type, r.index)) continue;
          // An item is not deleted for overlapping a symbol or a head; stems and other items can
          // still remove it.
          if ((tA == kObjSymbol || tA == kObjHead) && r.type == kObjItem) continue;
          Remove(G, r.type, r.index, refs);
        }
        // If the object went too, its index already names the next one; otherwise the walk steps
        // past its present place.
        a = self.gone ? self.index : self.index + 1;
        continue;
      }
      const bool keep = ExemptSymbol(G, tA, a) || (tA == kObjItem && tB != kObjNone && tB != kObjItem);
      if (keep || !Remove(G, tA, a, refs)) ++a;
      else a = self.index;  // the next object moved into its place
    }
  }
}

// Treats two heads at nearly the same spot on neighbouring staves as one head read twice and drops
// a copy. The tests run in order, stem reach (when stemTest is set), then ledgerRead, then stem
// direction, and the first to decide wins; with no decision both stay.
void removeDoubleNotes(note* notes, int* noteCount, const stave* staves, int n, int g, bool stemTest) {
  auto fit = [&](const note& x, int* s) {
    *s = getStavefromGroup(staves, n, g, x.stave);
    // Positions 9 to 19 are left out, so heads there are not dropped as copies, nor are notes with
    // an engine bonus or on staves of another kind than 0.
    return x.dodgy <= kLive && !EngineNote(x) && (x.pos < 9 || x.pos > 19) && *s >= 0 && staves[*s].kind == 0;
  };
  for (int h = 0; h < *noteCount;) {
    bool hGone = false;
    for (int i = 0; i < *noteCount && !hGone;) {
      const note& H = notes[h];
      const note& I = notes[i];
      int sh = -1, si = -1;
      if (i == h || !fit(H, &sh) || !fit(I, &si) || std::abs(H.stave - I.stave) != 1 ||
          (H.type <= 6) != (I.type <= 6) || std::abs(H.y1 - I.y1) > H.gap / 2 || std::abs(H.x1 - I.x1) > H.gap / 2) {
        ++i;
        continue;
      }
      const bool hUpper = H.stave < I.stave;
      const int upper = hUpper ? sh : si, lower = hUpper ? si : sh;
      int drop = 0;  // 1 H, 2 I, 3 both stay, 0 undecided
      if (H.type <= 6 && stemTest) {
        const int gap = H.gap;
        // True when the head with its stem reaches the other stave and keeps clear of its own.
        // With the upper stave ending at row 180 and the lower starting at 300, a head at 250 with
        // gap 20 and a down stem of length 3 ends at 270 + 60 + 10 = 340, so the upper copy counts
        // as pointing away from its stave.
        auto towards = [&](const note& x, bool onUpper) {
          int top = x.y1, bottom = x.y1 + gap;
          const int L = x.tailLen[Stem(x)];
          if (L >= MinTailLen) {
            if (!x.tailDown) top = x.y1 - 2 * (gap / 2) * L - gap / 2;
            else bottom = x.y1 + gap + 2 * (gap / 2) * L + gap / 2;
          }
          if (onUpper) return bottom >= staves[lower].y1 && top > staves[upper].y2;
          return top <= staves[upper].y2 && bottom < staves[lower].y1;
        };
        const bool tH = towards(H, hUpper), tI = towards(I, !hUpper);
        // If both copies reach across, both stay, and the later tests are not asked.
        if (tH && tI) drop = 3;
        else if (tH) drop = 1;
        else if (tI) drop = 2;
      }
      if (drop == 0) {
        // The copy with the higher ledgerRead goes; equal values leave the choice to the stem
        // direction.
        if (H.ledgerRead > I.ledgerRead) drop = 1;
        else if (I.ledgerRead > H.ledgerRead) drop = 2;
      }
      if (drop == 0) {
        // The copy whose stem points at the other stave is the stray one.
        const bool hToward = hUpper ? (HasDownStem(H) && !HasUpStem(H)) : (HasUpStem(H) && !HasDownStem(H));
        const bool iToward = hUpper ? (HasUpStem(I) && !HasDownStem(I)) : (HasDownStem(I) && !HasUpStem(I));
        if (hToward) drop = iToward ? 3 : 1;
        else if (iToward) drop = 2;
      }
      if (drop == 1) {
        removeNote(notes, noteCount, h);
        hGone = true;
      } else if (drop == 2) {
        removeNote(notes, noteCount, i);
        // Deleting a note before H moves H down one place, so h has to follow. The inner index
        // stays, as the next note is now there.
        if (i < h) --h;
      } else {
        ++i;
      }
    }
    if (!hGone) ++h;
  }
}

// Deletes a barline when stems of its own stave cover at least half its height, taking it for a
// stem rather than a barline. Stems of several notes add up.
void removeBarlineNoteOverlaps(note* notes, int* noteCount, symbol* symbols, int* symbolCount, const stave* staves,
                               int n, int g) {
  Group G{notes, noteCount, symbols, symbolCount, staves, n, g, {}, {}, false};
  for (int b = 0; b < *symbolCount;) {
    const symbol& bar = symbols[b];
    const int s = G.StaveOf(bar.stave);
    if (s < 0 || bar.dubiousness > kLive || EngineSymbol(bar) ||
        !(bar.code == 48 || (bar.shortFlag && staves[s].nlines == 1))) {
      ++b;
      continue;
    }
    const stave& st = staves[s];
    const int top = st.y1 + GetStaveYL(staves, s, 0, bar.x1, &readScan);
    const int bottom = st.y1 + GetStaveYL(staves, s, std::max(0, st.nlines - 1), bar.x1, &readScan);
    // On a stave of one line top and bottom are the same row, and the 1 keeps the divisions below
    // from dividing by zero.
    const int height = std::max(1, bottom - top);
    const int shift = G.Measure(s).shift;
    bool bands[16] = {};
    for (int i = 0; i < *noteCount; ++i) {
      const note& nt = notes[i];
      if (nt.stave != bar.stave || nt.dodgy > kLive || EngineNote(nt) || nt.small) continue;
      if (!(nt.type <= 5 || (nt.type == 6 && nt.dodgy < -2) || nt.type == 15)) continue;
      const Box stem = StemBox(G, nt);
      if (stem.x1 == kNoBox || stem.y1 >= bottom || stem.y2 <= top) continue;
      if (stem.x1 > bar.x2 + shift || stem.x2 < bar.x1 - shift) continue;
      // The height is cut into 16 bands and the stem marks those it crosses. For a barline from
      // 100 to 180, a stem from 100 to 150 marks bands 0 to 10, which is 11 of 16 and enough to
      // delete the barline.
      const int from = std::clamp((stem.y1 - top) * 16 / height, 0, 15);
      const int to = std::clamp((stem.y2 - top) * 16 / height, 0, 15);
      for (int k = from; k <= to; ++k) bands[k] = true;
    }
    if (std::count(bands, bands + 16, true) >= 8) removeSymbol(symbols, symbolCount, b);
    else ++b;
  }
}

// Deletes small heads lying on a symbol and keeps the symbol. Code 48 and codes 70 to 73 remove
// nothing.
void removeSmallNotesOverlappingSymbols(note* notes, int* noteCount, symbol* symbols, int* symbolCount,
                                        const stave* staves, int n, int g) {
  Group G{notes, noteCount, symbols, symbolCount, staves, n, g, {}, {}, false};
  for (int j = 0; j < *symbolCount; ++j) {
    const symbol& sy = symbols[j];
    const int s = G.StaveOf(sy.stave);
    if (s < 0 || sy.dubiousness > kLive || EngineSymbol(sy) || sy.code == 48 || In(sy.code, 70, 73)) continue;
    int top = 0, bottom = 0;
    SymbolRows(staves, n, s, sy, &top, &bottom);
    const int gap = G.Measure(s).gap;
    for (int i = 0; i < *noteCount;) {
      // Rows may miss by a third of a gap, columns must meet, and touching counts. The stave is
      // not compared, so a small head of a neighbouring stave goes as well when its box meets the
      // symbol.
      const note& nt = notes[i];
      if (nt.small && nt.dodgy <= kLive && !EngineNote(nt) && nt.y1 <= bottom + gap / 3 && nt.y2 >= top - gap / 3 &&
          nt.x1 <= sy.x2 && nt.x2 >= sy.x1)
        removeNote(notes, noteCount, i);
      else
        ++i;
    }
  }
}

// Decides between a rest and the first note in list order that it overlaps. As a rule the rest
// goes; if the note and a second head look like the two ends of a code 69 rest, both heads go and
// the rest stays.
void removeBadCrotchets(note* notes, int* noteCount, symbol* symbols, int* symbolCount, const stave* staves, int n,
                        int g) {
  Group G{notes, noteCount, symbols, symbolCount, staves, n, g, {}, {}, false};
  for (int j = 0; j < *symbolCount;) {
    const symbol& rest = symbols[j];
    const int s = G.StaveOf(rest.stave);
    if (s < 0 || rest.dubiousness > kLive || !In(rest.code, 69, 72)) {
      ++j;
      continue;
    }
    int top = 0, bottom = 0;
    SymbolRows(staves, n, s, rest, &top, &bottom);
    const StaveMeasure& m = G.Measure(s);
    int met = -1;
    for (int i = 0; i < *noteCount && met < 0; ++i) {
      const note& nt = notes[i];
      if (nt.stave != rest.stave || nt.dodgy > kLive || nt.small) continue;
      // The stem is added to the head in whole gaps: with gap 20, an up stem of length 3 raises
      // the top by 60 rows.
      int y1 = nt.y1, y2 = nt.y1 + m.gap;
      if (nt.type <= 6) {
        if (nt.tailDown) y2 += nt.tailLen[nt.tailRight ? 3 : 2] * m.gap;
        else y1 -= nt.tailLen[nt.tailRight ? 1 : 0] * m.gap;
      }
      const int tail = pagebuild::NoteTailX(notes, i, m.shift);
      const bool columns = (tail >= rest.x1 && tail <= rest.x2) || (nt.x1 < rest.x2 && rest.x1 < nt.x2);
      if (columns && y1 < bottom && top < y2) met = i;
    }
    if (met < 0) {
      ++j;
      continue;
    }
    const note& first = notes[met];
    int mate = -1;
    if (rest.code == 69 && first.type == 5 && !EngineNote(first)) {
      // The second head must lie two positions from the first on the side away from its stem,
      // share columns with it and have the opposite stem: for a first head at position 12 with its
      // stem up, that is position 14 with the stem down.
      const int want = first.tailDown ? first.pos - 2 : first.pos + 2;
      for (int k = 0; k < *noteCount && mate < 0; ++k) {
        const note& o = notes[k];
        if (k != met && o.stave == first.stave && o.dodgy <= kLive && !o.small && !EngineNote(o) && o.type == 5 &&
            o.x1 < first.x2 && first.x1 < o.x2 && bool(o.tailDown) != bool(first.tailDown) && o.pos == want)
          mate = k;
      }
    }
    if (mate >= 0) {
      // The higher index goes first, so that the lower one still names the right note.
      removeNote(notes, noteCount, std::max(met, mate));
      removeNote(notes, noteCount, std::min(met, mate));
      ++j;
    } else {
      removeSymbol(symbols, symbolCount, j);
    }
  }
}

// Moves a rest that shares columns with a live note or an earlier rest of its stave to just right
// of the rightmost of them and sets its itemFlag; other rests get the flag cleared. Rests are
// handled in list order, so later ones see the moved positions.
void setSymbolSameTimeFlags(symbol* symbols, int* symbolCount, note* notes, int* noteCount) {
  auto rest = [](const symbol& s) { return In(s.code, 64, 71); };
  for (int j = 0; j < *symbolCount; ++j) {
    symbol& r = symbols[j];
    if (!rest(r)) continue;
    int b = INT32_MIN;
    for (int i = 0; i < *noteCount; ++i) {
      const note& nt = notes[i];
      if (nt.stave == r.stave && nt.dodgy <= kLive && nt.x1 < r.x2 && r.x1 < nt.x2) b = std::max(b, int(nt.x1));
    }
    for (int k = 0; k < *symbolCount; ++k) {
      const symbol& o = symbols[k];
      if (k == j || !rest(o) || o.stave != r.stave || o.dubiousness > kLive) continue;
      // Of two overlapping rests the one further left stays, and at equal x1 the one first in the
      // list; without this order each would push the other.
      const bool before = o.x1 < r.x1 || (o.x1 == r.x1 && k < j);
      if (before && o.x1 < r.x2 && r.x1 < o.x2) b = std::max(b, int(o.x1));
    }
    if (b == INT32_MIN) {
      r.itemFlag = 0;
      continue;
    }
    const int width = r.x2 - r.x1;
    r.itemFlag = 1;
    // A rest from 100 to 120 over a note starting at 110 becomes 111 to 131: its width is kept,
    // and it sorts after the note.
    r.x1 = int16_t(b + 1);
    r.x2 = int16_t(b + 1 + width);
    r.linkIndex = 0;
  }
}

// Marks slurs that lie wholly above the highest text of type 100 or below the lowest of type 4,
// judged by the middle rows of the texts. They get centre 255 and stay in the list, so the count
// is unchanged. Null text lists are skipped, and without texts of these types nothing happens.
void deleteStrangeSlurs(slurtie* slurs, int* slurCount, text16* shorts, int* shortCount, text256* longs,
                        int* longCount) {
  int top = INT32_MAX, bottom = INT32_MIN;
  auto take = [&](int type, int y1, int y2) {
    const int middle = (y1 + y2) / 2;
    if (type == 100) top = std::min(top, middle);
    if (type == 4) bottom = std::max(bottom, middle);
  };
  for (int i = 0; shorts && i < *shortCount; ++i) take(shorts[i].type, shorts[i].top, shorts[i].bottom);
  for (int i = 0; longs && i < *longCount; ++i) take(longs[i].type, longs[i].top, longs[i].bottom);
  if (top == INT32_MAX && bottom == INT32_MIN) return;
  for (int i = 0; i < *slurCount; ++i) {
    slurtie& s = slurs[i];
    // Both ends must be beyond the limit. A text from row 40 to 60 sets it at 50: a slur with ends
    // at 45 and 50 is marked, one with ends at 45 and 55 is not.
    const bool above = top != INT32_MAX && s.y1 <= top && s.y2 <= top;
    const bool below = bottom != INT32_MIN && s.y1 >= bottom && s.y2 >= bottom;
    if (above || below) s.centre = 255;
  }
}
