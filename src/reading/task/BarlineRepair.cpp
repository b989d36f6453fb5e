/*
 * Repairs the recognised symbols and notes of one stave group in place, so that its staves agree
 * on clefs, keys, time signatures and barlines, and what collides with these goes. sortoutBarlines
 * wraps the caller's arrays and counts in one Repair and passes it through the steps in a fixed
 * order. The early steps settle clefs and signatures, the barline vote then takes barlines off the
 * list and stores the agreed ones, and later steps clear notes, rests and attached items against
 * that result. Records sit in flat arrays, so a step that keeps an index across a deletion has to
 * move it along.
 */
#include "reading/task/BarlineRepair.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "document/PageRecord.h"
#include "document/pagebuild/Attachment.h"
#include "document/pagebuild/PageBuilder.h"
#include "platform/Msgs.h"
#include "reading/StaveGeometry.h"
#include "reading/task/GroupOverlaps.h"
#include "reading/task/StaveGroup.h"
#include "recognition/AppendOverlaps.h"
#include "recognition/EngineSymbols.h"
#include "recognition/KeySignatures.h"
#include "recognition/NoteList.h"
#include "recognition/SymbolList.h"
#include "recognition/SymbolTemplates.h"

namespace {

// Highest dodgy value at which a note still counts as live; the barline vote and the step after
// clefs hold a symbol's dubiousness against the same limit.
constexpr int kLive = 5;
// An ownBonus or bonus from this value up marks a record as the engine's reading, which many of
// the deletions below spare.
constexpr int kEngine = 100;
constexpr int kMsgNoMemory = 458;
constexpr int kGroupStaves = 15;

bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }
bool Engine(const symbol& s) { return s.ownBonus >= kEngine; }
bool Engine(const note& n) { return n.bonus >= kEngine; }
bool Live(const note& n) { return n.dodgy <= kLive; }
// Strict on both sides, so spans that merely touch do not meet: 10 to 20 against 20 to 30 fails on
// 20 < 20.
bool Across(int a1, int a2, int b1, int b2) { return a1 < b2 && b1 < a2; }
bool Key(int code) { return code == 16 || code == 17; }
bool Digit(int code) { return In(code, 32, 41); }
bool Time(int code) { return In(code, 32, 43); }
int Dpi() { return readScan.dpi > 0 ? readScan.dpi : 300; }

// Holds pointers to the caller's arrays and counts, so additions and deletions reach the caller at
// once. ctx is shared scratch: Shift overwrites it, and its values belong to the stave last passed
// there.
struct Repair {
  symbol* sy;
  int* count;
  stave* staves;
  int first, staveCount;
  note* notes;
  int* noteCount;
  int end = 0;  // one past the group's last page stave
  StaveContext ctx;
  const char* image;  // the line-free page for the key-signature reader
  int rowWords, rows;

  // Two numberings are in use: s is a stave's index on the page, k its place in the group, which
  // is what records carry in their stave field. StaveOf goes from k to s and K goes back; callers
  // treat a negative answer as no such stave.
  int StaveOf(int k) const { return getStavefromGroup(staves, staveCount, first, k); }
  double Gap(int s) const { return calcStaveGapDbl(staves, staveCount, unsigned(s), &readScan); }
  int GapInt(int s) const { return calcStaveGapInt(staves, staveCount, unsigned(s), &readScan); }
  int Four(int s) const { return int(4 * Gap(s)); }
  void Shift(int s) { setSlightShift(staves, s, Dpi(), &ctx); }
  int K(int s) const { return staves[s].ingroup - 1; }
  // Lower position of a full-height record whose topPos is 4: five lines give 12, four lines give
  // 10.
  int Bottom(int s) const { return 2 * staves[s].nlines + 2; }
  // Append does no check of its own, so this has to be asked before it.
  bool Room() const { return *count <= kSymbolLimit - 1; }

  void DropSymbol(int j) { removeSymbol(sy, count, j); }
  void DropNote(int i) { removeNote(notes, noteCount, i); }

  // Deletes every note of group stave k that `hit` selects. Heads the
  // engine read are never deleted here: what the engine placed under a clef
  // or a signature it read as a head in its own bar.
  template <typename F>
  void DropNotes(int k, F hit) {
    // After a deletion the index stands still, because the next note has moved into the freed
    // place.
    for (int i = 0; i < *noteCount;) {
      if (notes[i].stave == k && !Engine(notes[i]) && hit(notes[i])) DropNote(i);
      else ++i;
    }
  }
  // Deletes every symbol (other than index `keep`) that `hit` selects;
  // answers where `keep` moved.
  template <typename F>
  int DropSymbols(F hit, int keep = -1) {
    // Deletions happen during the walk, so a predicate that scans the list itself sees it without
    // the records already dropped.
    for (int j = 0; j < *count;) {
      if (j != keep && hit(sy[j], j)) {
        DropSymbol(j);
        // A record below the kept one has gone: with keep at 7, deleting index 3 makes it 6.
        if (keep > j) --keep;
      } else {
        ++j;
      }
    }
    return keep;
  }
  // The new record starts as zeros, so fields a caller leaves unset, ownBonus and dubiousness
  // among them, are 0 and the record does not count as the engine's.
  symbol& Append() {
    symbol& s = sy[*count];
    std::memset(&s, 0, sizeof s);
    ++*count;
    return s;
  }
};

bool BoxesMeet(int ax1, int ax2, int ay1, int ay2, int bx1, int bx2, int by1, int by2) {
  return ax1 < bx2 && bx1 < ax2 && ay1 < by2 && by1 < ay2;
}

// Whether the box strictly overlaps something the reader is sure of on group stave k: a symbol
// with negative dubiousness, apart from code 40 and codes 67 to 71, or a full-size head of type 5
// or less with negative dodgy. skip names a symbol index to pass over, -1 for none.
bool SureObject(int x1, int y1, int x2, int y2, const stave* staves, int staveCount, int first, const note* notes,
                int noteCount, const symbol* symbols, int symbolCount, int k, int skip) {
  for (int j = 0; j < symbolCount; ++j) {
    const symbol& s = symbols[j];
    if (j == skip || s.stave != k || s.dubiousness >= 0 || s.code == 40 || In(s.code, 67, 71)) continue;
    int a, b, c, d;
    getObjectCoords(notes, noteCount, symbols, staves, staveCount, first, kObjSymbol, j, &a, &b, &c, &d);
    // kNoBox in the first coordinate means there is no box, so it is tested before the coordinates
    // are compared.
    if (a != kNoBox && BoxesMeet(x1, x2, y1, y2, a, b, c, d)) return true;
  }
  for (int i = 0; i < noteCount; ++i) {
    const note& n = notes[i];
    if (n.stave != k || n.dodgy >= 0 || n.type > 5 || n.small) continue;
    int a, b, c, d;
    getObjectCoords(notes, noteCount, symbols, staves, staveCount, first, kObjHead, i, &a, &b, &c, &d);
    if (a != kNoBox && BoxesMeet(x1, x2, y1, y2, a, b, c, d)) return true;
  }
  return false;
}

// 1, 2: markers where a split stave resumes; barlines across the split.
void SplitStarts(Repair& R) {
  for (int s = R.first; s < R.end; ++s) {
    const stave& st = R.staves[s];
    // A negative edge means that the stave is not split. The marker below has no width and stands
    // exactly where the stave resumes.
    if (st.splitxen < 0 || st.splitxst < 0 || !R.Room()) continue;
    symbol& m = R.Append();
    m.code = kSymStaveStart;
    m.x1 = m.x2 = st.splitxst;
    m.topPos = 4;
    m.bottomPos = int16_t(R.Bottom(s));
    m.stave = int16_t(R.K(s));
    m.gap = int16_t(R.GapInt(s));
  }
  for (int s = R.first; s < R.end; ++s) {
    const stave& st = R.staves[s];
    if (st.splitxen < 0 || st.splitxst < 0) continue;
    const double gap = R.Gap(s);
    // With the gap of the split from 400 to 500 and a stave gap of 10, a barline goes if it starts
    // at 510 or before and ends beyond the middle, 450. One that ends at 450 or earlier stays with
    // the left part.
    R.DropSymbols([&](const symbol& r, int) {
      return r.stave == R.K(s) && In(r.code, 48, 56) && r.x1 <= st.splitxst + gap &&
             r.x2 > (st.splitxen + st.splitxst) / 2;
    });
  }
}

// First record of group stave s with a clef near its start; -1 none.
int StartClef(Repair& R, int s) {
  // Four stave gaps from the stave's start still count as its start. The answer is the first match
  // in list order, which need not be the leftmost.
  const int limit = R.staves[s].xst + R.Four(s);
  for (int j = 0; j < *R.count; ++j)
    if (R.sy[j].stave == R.K(s) && In(R.sy[j].code, 1, 8) && R.sy[j].x1 <= limit) return j;
  return -1;
}

// 3, 4: a stave of a system without a clef at its start gets one that
// continues its clef.
void MissingClefs(Repair& R) {
  int sum = 0, found = 0;
  for (int s = R.first; s < R.end; ++s) {
    // Staves of kind 2 do not count towards the average offset, though the loop further down still
    // gives them a clef.
    if (R.staves[s].kind == 2) continue;
    const int j = StartClef(R, s);
    if (j < 0) continue;
    sum += R.sy[j].x1 - R.staves[s].xst;
    ++found;
  }
  // The average distance of the clefs found from their staves' starts is where new ones go, with a
  // lower limit of half a gap under g_ReadingUsingHNP and a whole gap otherwise. Clefs at 12 and
  // 18 average 15; with a gap of 20 that stays 15 in the first case and becomes 20 in the second.
  const int o = found ? sum / found : 0;
  const double gap0 = R.Gap(R.first);
  int offset = o;
  if (g_ReadingUsingHNP) offset = o < gap0 / 2 ? int(gap0 / 2) : o;
  else offset = gap0 > o ? int(gap0) : o;

  const stave& s0 = R.staves[R.first];
  // A lone five-line stave that is not of kind 1 is left without a clef, unless g_ReadingUsingHNP
  // is set.
  if (!(R.end - R.first > 1 || g_ReadingUsingHNP || s0.kind == 1 || s0.nlines != 5)) return;
  static const uint8_t kNoHeader[8] = {};
  // One template takes 8 * 16 / 2 + 8 = 72, so the one at index 2 starts at 144 and more than two
  // must be loaded. Eight zero bytes stand in otherwise.
  const uint8_t* header = numS8x16 > 2 && S8x16Area ? S8x16Area + 2 * (8 * 16 / 2 + 8) : kNoHeader;
  for (int s = R.first; s < R.end; ++s) {
    const stave& st = R.staves[s];
    if (StartClef(R, s) >= 0) continue;
    const double gap = R.Gap(s);
    const int four = R.Four(s);
    R.Shift(s);
    const int x = st.xst + offset;
    // A refused store ends the step for the staves still to come as well.
    if (!storeSymbol(R.sy, R.count, header, x, four, 0, R.K(s), 90, 95, 90, float(gap / 2), st.y1 + R.ctx.SlightShift))
      return;
    // The stored record is taken to be the last in the list; its box and code are then set here by
    // stave kind, replacing what the store put there.
    const int clef = *R.count - 1;
    symbol& c = R.sy[clef];
    c.x1 = int16_t(x);
    // Two gaps wide for kinds 1 and 2, two thirds of four gaps otherwise: a gap of 12 gives 24 or
    // 32.
    c.x2 = int16_t(x + (st.kind == 1 || st.kind == 2 ? four / 2 : (2 * four) / 3));
    c.topPos = 4;
    c.bottomPos = int16_t(R.Bottom(s));
    if (st.kind == 1) c.code = st.nlines == 4 ? 9 : 10;
    else if (st.kind == 2) c.code = 11;
    else c.code = 15;
    // Copied out because c refers to a slot in the array, and the deletions below may move another
    // record into that slot.
    const int cx1 = c.x1, cx2 = c.x2, k = R.K(s);
    R.DropSymbols([&](const symbol& r, int) { return r.stave == k && !Engine(r) && Across(r.x1, r.x2, cx1, cx2); },
                  clef);
    R.DropNotes(k, [&](const note& n) { return Live(n) && Across(n.x1, n.x2, cx1, cx2); });
    // The stave's keys are read again, every stave's clefs and barlines
    // starting searches on it.
    if (!g_UseVardenKeysigs && R.image && st.kind == 0)
      getKeySigs(R.image, R.rowWords, R.rows, R.staves, R.staveCount, R.first, s, k, R.sy, 0, R.count, R.notes,
                 R.noteCount);
  }
}

// 5-8: notes under clefs; barlines through C signs and clefs; barlines at
// the stave's very start.
void UnderClefs(Repair& R) {
  for (int j = 0; j < *R.count; ++j) {
    const symbol c = R.sy[j];
    if (!In(c.code, 1, 15)) continue;
    R.DropNotes(c.stave, [&](const note& n) { return Live(n) && Across(n.x1, n.x2, c.x1, c.x2); });
  }
  for (int j = 0; j < *R.count; ++j) {
    symbol& c = R.sy[j];
    // Barlines through a clef or C sign the engine read are left alone.
    if (Engine(c) || !(In(c.code, 4, 6) || c.code == 11 || c.code == 42 || c.code == 43)) continue;
    const int k = c.stave, x1 = c.x1, x2 = c.x2;
    bool dropped = false;
    // Edges that touch on the barline's right side count as a hit here. The lambda also records
    // whether something went, which decides the change of sign below.
    int self = R.DropSymbols(
        [&](const symbol& b, int) {
          const bool hit = b.code == 48 && b.stave == k && b.x2 >= x1 && b.x1 < x2;
          dropped = dropped || hit;
          return hit;
        },
        j);
    // A stroke through the C is the alla-breve sign.
    if (dropped && R.sy[self].code == 42) R.sy[self].code = 43;
    // Deletions at lower indices have moved the record, so the walk resumes from its new place.
    j = self;
  }
  // Barlines that begin within two gaps of the stave's start go, whoever read them, except those
  // of code 50.
  R.DropSymbols([&](const symbol& b, int) {
    const int s = R.StaveOf(b.stave);
    return s >= 0 && In(b.code, 48, 57) && b.code != 50 && b.x1 < R.staves[s].xst + 2 * R.GapInt(s);
  });
  // This pass covers codes 1 to 8 and is harsher than the first: a note need not be live to go,
  // and ending exactly on the clef's left edge is enough.
  for (int j = 0; j < *R.count; ++j) {
    const symbol c = R.sy[j];
    if (!In(c.code, 1, 8)) continue;
    R.DropNotes(c.stave, [&](const note& n) { return !Engine(n) && n.x2 >= c.x1 && n.x1 < c.x2; });
  }
}

// Removes attached accidentals of live notes of group stave k whose box
// meets the columns [x1, x2].
void DropAccidentalsIn(Repair& R, int k, int x1, int x2) {
  for (int i = 0; i < *R.noteCount; ++i) {
    note& n = R.notes[i];
    if (n.stave != k || !Live(n)) continue;
    // The second bound keeps the index inside the items array whatever nItems says.
    for (int a = 0; a < n.nItems && a < kAttachedItems;) {
      const appenditure& it = n.items[a];
      if (In(it.code, 128, 134) && it.x2 >= x1 && it.x1 <= x2) removeAppend(R.notes, i, a);
      else ++a;
    }
  }
}

// An index into the symbol list that deletions keep valid: a deleted record
// leaves `gone` set and `at` where the next record moved to.
struct Tracked {
  int at = -1;
  bool gone = false;
};

// Use this instead of DropSymbol while indices are held. Deleting index 4 marks a tracker at 4 as
// gone and leaves it at 4, now the following record, while a tracker at 6 moves to 5. Trackers not
// passed in refs are not adjusted.
void DropTracked(Repair& R, int j, Tracked* const* refs, int nrefs) {
  R.DropSymbol(j);
  for (int q = 0; q < nrefs; ++q) {
    Tracked* t = refs[q];
    if (t->at == j && !t->gone) t->gone = true;
    else if (t->at > j) --t->at;
  }
}

// 11.2: record r now holds the group's key; what stands in its span goes.
void ClearKeySpan(Repair& R, Tracked* r, int s, Tracked* const* refs, int nrefs) {
  const int k = R.K(s);
  const int four = R.Four(s);
  // Left edge of the stretch to clear. It reaches back to the start of a clef or barline that
  // begins before the key and ends no more than four gaps ahead of it, so that what lies between
  // the two goes too.
  int e = R.sy[r->at].x1;
  for (int j = 0; j < *R.count; ++j) {
    const symbol& b = R.sy[j];
    if (j == r->at || b.stave != k || !(In(b.code, 1, 15) || b.code == 48 || b.code == 56)) continue;
    if (b.x1 < R.sy[r->at].x1 && b.x2 >= R.sy[r->at].x1 - four) {
      e = b.x1;
      break;
    }
  }
  const int rx1 = R.sy[r->at].x1, rx2 = R.sy[r->at].x2;
  for (int j = 0; j < *R.count;) {
    const symbol& b = R.sy[j];
    bool hit = j != r->at && b.stave == k && b.x2 >= e && b.x1 <= rx2 && !(g_UseVardenKeysigs && Engine(b));
    // Clefs, keys and barlines go only if their middle lies within the key itself. With a clef at
    // 100 to 130 and the key at 140 to 170, e is 100; a rest at 132 to 138 goes, but the clef's
    // middle, 115, is left of 140 and it stays.
    if (hit && (In(b.code, 1, 17) || b.code == 48 || b.code == 56)) {
      const int middle = (b.x1 + b.x2) / 2;
      if (middle < rx1 || middle > rx2) hit = false;
    }
    if (hit) DropTracked(R, j, refs, nrefs);
    else ++j;
  }
  DropAccidentalsIn(R, k, e, rx2);
  R.DropNotes(k, [&](const note& n) {
    return Live(n) && n.x2 >= e && n.x1 <= rx2 && !(g_UseVardenKeysigs && Engine(n));
  });
}

// 11: key signatures agree across the system's five-line staves.
void KeyAgreement(Repair& R) {
  for (int k = 0; k < *R.count; ++k) {
    if (!Key(R.sy[k].code)) continue;
    const int ks = R.StaveOf(R.sy[k].stave);
    if (ks < 0) continue;
    // Keys of different staves count as the same change if they start less than two gaps apart.
    const int reach = R.Four(ks) / 2;
    // votes[0] counts five-line staves that have no key in this column or one of value 0; votes[1]
    // to votes[7] count the rest by value. model holds one record for each value seen, own the
    // record of each stave.
    int votes[8] = {}, largest = 0;
    Tracked self{k, false}, model[8], own[kGroupStaves];
    const int mine = std::clamp(int(R.sy[k].value), 0, 7);
    ++votes[mine];
    model[mine].at = k;
    largest = mine;
    for (int s = R.first; s < R.end; ++s) {
      if (R.staves[s].kind != 0) continue;
      if (R.K(s) == R.sy[k].stave) {
        own[s - R.first].at = k;
        continue;
      }
      int found = -1;
      for (int j = 0; j < *R.count && found < 0; ++j)
        if (R.sy[j].stave == R.K(s) && Key(R.sy[j].code) && std::abs(R.sy[j].x1 - R.sy[k].x1) < reach) found = j;
      own[s - R.first].at = found;
      const int c = found < 0 ? 0 : std::clamp(int(R.sy[found].value), 0, 7);
      ++votes[c];
      if (found >= 0) model[c].at = found;
      largest = std::max(largest, c);
    }
    // One slot more than the lasting trackers need: the last is lent to the record being changed
    // while its span is cleared.
    Tracked* refs[1 + 8 + kGroupStaves + 1];
    int nrefs = 0;
    refs[nrefs++] = &self;
    for (Tracked& t : model) refs[nrefs++] = &t;
    for (Tracked& t : own) refs[nrefs++] = &t;
    int some = 0;
    for (int c = 1; c < 8; ++c) some += votes[c];
    // A key spreads if more staves have one than lack it. A tie needs two staves without a key or
    // a value above 1: of two staves, one with a key of 1 against none fails, while one with a key
    // of 3 passes.
    if (some > votes[0] || (some == votes[0] && (votes[0] > 1 || largest > 1))) {
      int c = 1;
      // Equal votes go to the larger value, because of >=. The condition above ensures at least
      // one vote among values 1 to 7, so the winner's model names a record.
      for (int v = 1; v < 8; ++v)
        if (votes[v] >= votes[c]) c = v;
      Tracked& m = model[c];
      for (int s = R.first; s < R.end; ++s) {
        // Clearing one stave's span may have deleted the model; without it there is nothing left
        // to copy from.
        if (R.staves[s].kind != 0 || m.gone) continue;
        Tracked& mineRec = own[s - R.first];
        const bool has = mineRec.at >= 0 && !mineRec.gone;
        const int have = has ? std::clamp(int(R.sy[mineRec.at].value), 0, 7) : 0;
        // Staves are only raised to the winning value: one that already shows as many accidentals
        // or more is left as it is.
        if (have >= c) continue;
        Tracked r;
        if (!has) {
          if (!R.Room()) continue;
          const symbol copy = R.sy[m.at];
          symbol& added = R.Append();
          added = copy;
          added.topPos = 0;
          added.bottomPos = 15;
          added.stave = int16_t(R.K(s));
          added.value = c;
          r.at = *R.count - 1;
        } else {
          symbol& mod = R.sy[mineRec.at];
          const symbol& from = R.sy[m.at];
          mod.code = from.code;
          mod.value = c;
          mod.x1 = from.x1;
          mod.x2 = from.x2;
          r.at = mineRec.at;
        }
        refs[nrefs] = &r;
        ClearKeySpan(R, &r, s, refs, nrefs + 1);
      }
    } else {
      // The key found too little support. This walk takes in every key in the list, not just this
      // column, and drops those whose box, from top line to bottom line, meets a sure object.
      for (int j = 0; j < *R.count;) {
        const symbol& s = R.sy[j];
        const int st = R.StaveOf(s.stave);
        if (!Key(s.code) || st < 0) {
          ++j;
          continue;
        }
        const int top = R.staves[st].y1 + GetStaveYL(R.staves, st, 0, s.x1, &readScan);
        const int bottom =
            R.staves[st].y1 + GetStaveYL(R.staves, st, std::max(0, R.staves[st].nlines - 1), s.x1, &readScan);
        if (SureObject(s.x1, top, s.x2, bottom, R.staves, R.staveCount, R.first, R.notes, *R.noteCount, R.sy,
                       *R.count, s.stave, j))
          DropTracked(R, j, refs, 1);
        else
          ++j;
      }
    }
    // If the key itself was deleted, self.at names the record after it, and one less lets the
    // loop's increment land there.
    k = self.gone ? self.at - 1 : self.at;
  }
}

// 12: a clef or double barline without a key after it gets a hidden key.
void KeyMarkers(Repair& R) {
  // The count is taken once, so the hidden keys appended below are not visited themselves.
  const int n = *R.count;
  for (int j = 0; j < n; ++j) {
    const symbol c = R.sy[j];
    const int s = R.StaveOf(c.stave);
    if (s < 0 || R.staves[s].kind != 0 || !(In(c.code, 1, 15) || c.code == 49 || c.code == 54 || c.code == 56))
      continue;
    // Finds the nearest record to the right on the same stave, leaving out those with barDone set.
    int next = -1;
    for (int t = 0; t < *R.count; ++t) {
      const symbol& o = R.sy[t];
      if (o.stave == c.stave && o.barDone == 0 && o.x1 > c.x1 && (next < 0 || o.x1 < R.sy[next].x1)) next = t;
    }
    if ((next >= 0 && Key(R.sy[next].code)) || !R.Room()) continue;
    symbol& m = R.Append();
    m.code = kSymKeyFlat;
    // The value lies outside the 0 to 7 that KeyAgreement tallies; that step has already run, so
    // these markers take no part in its vote.
    m.value = 8;
    m.x1 = int16_t(c.x2 + 1);
    m.x2 = int16_t(c.x2 + 2);
    m.topPos = 4;
    m.bottomPos = 12;
    m.stave = c.stave;
    m.gap = int16_t(R.GapInt(s));
  }
}

// 13: nothing stands before a stave's first clef.
void StaveStarts(Repair& R) {
  for (int s = R.first; s < R.end; ++s) {
    if (R.staves[s].kind == 2) continue;
    const int k = R.K(s);
    int m = INT16_MAX;
    for (int j = 0; j < *R.count; ++j)
      if (R.sy[j].stave == k && In(R.sy[j].code, 1, 15)) m = std::min(m, int(R.sy[j].x1));
    // A first clef more than eight gaps in is not taken as the stave's head, and nothing is
    // cleared. With the stave starting at 50 and a gap of 10, a clef at 130 still counts and one
    // at 131 does not.
    if (m == INT16_MAX || R.staves[s].xst + int(8 * R.Gap(s)) < m) continue;
    R.DropSymbols([&](const symbol& r, int) { return r.stave == k && r.x1 < m; });
    R.DropNotes(k, [&](const note& n) { return Live(n) && n.x1 < m; });
  }
}

// 14, 15: a time signature inside a line stands after a barline. The
// engine reads its time signatures inside its bars, after their barline,
// so only the application's own get one here: a key change the engine
// leaves out (naturals) must not make a bar of its own.
void BarlinesBeforeTimes(Repair& R) {
  const int n = *R.count;
  for (int j = 0; j < n; ++j) {
    const symbol t = R.sy[j];
    // C signs qualify as they stand; a digit has to be very sure, with dubiousness below -63.
    if (!Time(t.code) || t.topPos == 8 || Engine(t) || !(t.code == 42 || t.code == 43 || t.dubiousness < -63))
      continue;
    const int s = R.StaveOf(t.stave);
    if (s < 0) continue;
    const int gap = t.gap > 0 ? t.gap : R.GapInt(s);
    bool before = false;
    for (int o = 0; o < *R.count && !before; ++o) {
      const symbol& b = R.sy[o];
      // A clef, key or barline serves as the one before if it ends no more than four gaps to the
      // left: for a signature at 200 with a gap of 10, at 160 or later. One that overlaps the
      // signature counts too.
      before = o != j && b.stave == t.stave && (In(b.code, 1, 17) || In(b.code, 48, 57)) && b.x1 < t.x2 &&
               b.x2 >= t.x1 - 4 * gap;
    }
    if (before || !R.Room()) continue;
    symbol& b = R.Append();
    b.code = kSymBarline;
    b.x1 = int16_t(t.x1 - 2);
    b.x2 = int16_t(b.x1 + 4);
    b.topPos = 4;
    b.bottomPos = int16_t(R.Bottom(s));
    b.stave = t.stave;
    b.gap = int16_t(R.GapInt(s));
  }
  // Here a cut C goes where a barline of code 49 to 57 overlaps it. Plain strokes of code 48 were
  // dealt with in UnderClefs, where they give way to the sign.
  R.DropSymbols([&](const symbol& c, int) {
    if (c.code != 43 || Engine(c)) return false;
    for (int o = 0; o < *R.count; ++o)
      if (R.sy[o].stave == c.stave && In(R.sy[o].code, 49, 57) && Across(c.x1, c.x2, R.sy[o].x1, R.sy[o].x2))
        return true;
    return false;
  });
}

// 16: time signatures agree across the system.
void TimeAgreement(Repair& R) {
  const int normal = numNormalStavesinGroup(R.staves, R.staveCount, R.first);
  for (int j = 0; j < *R.count; ++j) {
    // A copy, because the record's index shifts during the deletions below while its contents are
    // still needed.
    const symbol s = R.sy[j];
    if (!Time(s.code)) continue;
    const int ss = R.StaveOf(s.stave);
    if (ss < 0) continue;
    const double reach = 2 * R.Gap(ss);
    int match[kGroupStaves];
    std::fill(match, match + kGroupStaves, -1);
    int matches = 0, tabs = R.staves[ss].kind == 1 ? 1 : 0;
    for (int t = R.first; t < R.end && t - R.first < kGroupStaves; ++t) {
      if (t == ss) continue;
      for (int o = 0; o < *R.count; ++o) {
        const symbol& r = R.sy[o];
        if (r.stave == R.K(t) && r.code == s.code && r.topPos == s.topPos && std::abs(r.x1 - s.x1) < reach) {
          match[t - R.first] = o;
          ++matches;
          if (R.staves[t].kind == 1) ++tabs;
          break;
        }
      }
    }
    const int m = 1 + matches;
    // Integer per cent of the staves, with tablature staves that show the signature added to the
    // total. One reading among three staves gives 33 and spreads to the others; one among four
    // gives 25 and is dropped with its matches.
    if (m * 100 / std::max(1, normal + tabs) > 29) {
      for (int t = R.first; t < R.end && t - R.first < kGroupStaves; ++t) {
        int r = t == ss ? j : match[t - R.first];
        if (r < 0) {
          if (!R.Room()) continue;
          symbol& c = R.Append();
          c = s;
          c.stave = int16_t(R.K(t));
          r = *R.count - 1;
        }
        const symbol rec = R.sy[r];
        if (!(s.code == 42 || s.code == 43 || Engine(rec) || (Digit(s.code) && rec.dubiousness < -63))) continue;
        R.Shift(t);
        const int shift = R.ctx.SlightShift;
        // Indices that must survive the deletions. The records they name have time codes, which
        // the test below spares, so they can shift but not vanish.
        int keep[1 + kGroupStaves];
        keep[0] = j;
        for (int q = 0; q < kGroupStaves; ++q) keep[q + 1] = match[q];
        for (int o = 0; o < *R.count;) {
          const symbol& x = R.sy[o];
          // A barline that ends no further right than the signature's left edge plus the slight
          // shift stays, as it belongs before the signature.
          const bool hit = o != r && x.stave == rec.stave && !Engine(x) && !In(x.code, 1, 17) && !Time(x.code) &&
                           Across(x.x1, x.x2, rec.x1, rec.x2) && !(In(x.code, 48, 57) && x.x2 <= rec.x1 + shift);
          if (hit) {
            R.DropSymbol(o);
            for (int& q : keep)
              if (q > o) --q;
            if (r > o) --r;
          } else {
            ++o;
          }
        }
        j = keep[0];
        for (int q = 0; q < kGroupStaves; ++q) match[q] = keep[q + 1];
        R.DropNotes(rec.stave, [&](const note& n) { return Live(n) && n.x1 <= rec.x2 && n.x2 >= rec.x1; });
      }
    } else {
      // The record and its matches go; later indices move down.
      int drop[1 + kGroupStaves], nd = 0;
      drop[nd++] = j;
      for (int q = 0; q < kGroupStaves; ++q)
        if (match[q] >= 0) drop[nd++] = match[q];
      // Deleting from the highest index down keeps the lower ones valid.
      std::sort(drop, drop + nd);
      for (int q = nd - 1; q >= 0; --q) R.DropSymbol(drop[q]);
      int below = 0;
      for (int q = 0; q < nd; ++q)
        if (drop[q] < j) ++below;
      // Steps back over what went at or below j. With j at 10 and matches at 3 and 12, j becomes
      // 8, and the increment gives 9, where the old record 11 now stands.
      j = j - below - 1;
    }
  }
}

struct ListedBar {
  int x1, x2, code, value;  // value: the double or repeat a single barline record stands for
};

// 17: the barline vote across the system.
bool BarlineVote(Repair& R) {
  const int pageStaves = std::min(R.staveCount, kPageStaves);
  // Taken before the list is touched, so a failed allocation leaves the barlines as they were.
  std::unique_ptr<ListedBar[]> lists(new (std::nothrow) ListedBar[size_t(kPageStaves) * kRepairBarlinesPerStave]);
  if (!lists) {
    Msgs_Report(0, kMsgNoMemory);
    return false;
  }
  int listed[kPageStaves] = {};
  // The predicate also copies: barlines move from the symbol list into the per-stave lists, and
  // the vote puts back those it accepts. Code 57 is outside the range and stays where it is.
  R.DropSymbols([&](const symbol& b, int) {
    if (!In(b.code, 48, 56)) return false;
    if (b.stave >= 0 && b.stave < kPageStaves && listed[b.stave] < kRepairBarlinesPerStave)
      lists[size_t(b.stave) * kRepairBarlinesPerStave + size_t(listed[b.stave]++)] = {b.x1, b.x2, b.code, b.value};
    return true;
  });
  const stave& s0 = R.staves[R.first];
  const int t = int(1.5 * R.Gap(R.first));
  const int n = R.end - R.first;
  const int nearEnd = Dpi() / 15;
  int x = s0.xst;
  // A window of one and a half gaps sweeps along the first stave, and in each stave the first
  // listed barline that starts inside it is the match.
  while (x <= s0.xen) {
    int match[kPageStaves];
    int matches = 0;
    for (int k = 0; k < pageStaves; ++k) {
      match[k] = -1;
      for (int q = 0; q < listed[k]; ++q) {
        const ListedBar& b = lists[size_t(k) * kRepairBarlinesPerStave + size_t(q)];
        if (b.x1 >= x && b.x1 <= x + t) {
          match[k] = q;
          ++matches;
          break;
        }
      }
    }
    // Nothing in the window: jump to the nearest listed start further right, or finish if there is
    // none.
    if (matches == 0) {
      int next = INT32_MAX;
      for (int k = 0; k < pageStaves; ++k)
        for (int q = 0; q < listed[k]; ++q) {
          const int x1 = lists[size_t(k) * kRepairBarlinesPerStave + size_t(q)].x1;
          if (x1 > x) next = std::min(next, x1);
        }
      if (next == INT32_MAX) break;
      x = next;
      continue;
    }
    const int p = matches * 100 / std::max(1, n);
    // At least 60 per cent of the staves must agree, or 30 near the right end, which at 300 dpi
    // means the last 20 pixels. Of five staves, three suffice anywhere and two only there.
    // Otherwise the window slides by one, which may bring in another stave's barline.
    if (!(p > 59 || (p > 29 && s0.xen - x <= nearEnd))) {
      ++x;
      continue;
    }
    auto bar = [&](int k) -> const ListedBar& { return lists[size_t(k) * kRepairBarlinesPerStave + size_t(match[k])]; };
    int votes[57] = {};
    for (int k = 0; k < pageStaves; ++k)
      if (match[k] >= 0) ++votes[bar(k).code];
    // The most votes win. On a tie another code beats plain 48, and 52 beats 50 or 51: two votes
    // each for 48 and 50 give 50, and one each for 50, 51 and 52 give 52.
    int U = 48;
    for (int c = 49; c <= 56; ++c) {
      if (votes[c] > votes[U]) U = c;
      else if (votes[c] == votes[U] && votes[c] > 0 && (U == 48 || (c == 52 && (U == 50 || U == 51)))) U = c;
    }
    const int won = U;  // the matches are those of the winning code
    // These two codes need something to their left, a live note or a symbol of codes 64 to 73; at
    // the start of the music the barline becomes code 50.
    if (U == 54 || U == 56) {
      bool before = false;
      for (int i = 0; i < *R.noteCount && !before; ++i)
        before = Live(R.notes[i]) && R.notes[i].x2 < x + t;
      for (int j = 0; j < *R.count && !before; ++j)
        before = In(R.sy[j].code, 64, 73) && R.sy[j].dubiousness <= kLive && R.sy[j].x2 < x + t;
      if (!before) U = 50;
    }
    for (int k = 0; k < pageStaves; ++k) {
      const int s = R.StaveOf(k);
      if (s < 0) continue;
      int from = -1;
      // A stave with the winning code keeps its own position. Another takes the position of the
      // nearest stave that has it, the upper one if both are equally far.
      if (match[k] >= 0 && (bar(k).code == won || n == 1)) from = k;
      else {
        int lo = -1, hi = -1;
        for (int q = k - 1; q >= 0 && lo < 0; --q)
          if (match[q] >= 0 && bar(q).code == won) lo = q;
        for (int q = k + 1; q < pageStaves && hi < 0; ++q)
          if (match[q] >= 0 && bar(q).code == won) hi = q;
        from = lo;
        if (hi >= 0 && (lo < 0 || hi - k < k - lo)) from = hi;
      }
      if (from < 0) continue;
      const ListedBar& b = bar(from);
      int code = b.code == won ? U : b.code;
      StaveContext ctx;
      setSlightShift(R.staves, s, Dpi(), &ctx);
      // On the page's last n staves, code 51 close to the stave's right end is stored as 55.
      if (code == 51 && s >= R.staveCount - n && b.x1 > R.staves[s].xen - 20 * ctx.flSlightShift) code = 55;
      // The value noted when the barline was listed goes back onto the new record if it was stored
      // as a single barline.
      if (storeBarline(R.sy, R.count, code, b.x1, b.x2, k, 100, -99, float(R.Gap(s) / 2), R.staves, s, false) &&
          code == 48 && b.code == 48)
        R.sy[*R.count - 1].value = int16_t(b.value);
      if (U != 48)
        R.DropNotes(k, [&](const note& nt) { return Live(nt) && !Engine(nt) && Across(nt.x1, nt.x2, b.x1, b.x2); });
    }
    // Moves on beyond twice the window, so the barlines just settled are not voted on again: with
    // a gap of 10, t is 15 and x goes from 200 to 231.
    x += 2 * t + 1;
  }
  return true;
}

// Moves record `from` to index `to` (to <= from).
void MoveBefore(Repair& R, int from, int to) {
  const symbol moving = R.sy[from];
  std::memmove(R.sy + to + 1, R.sy + to, sizeof(symbol) * size_t(from - to));
  R.sy[to] = moving;
}

// 18: nothing stands between the two digits of a time signature.
void BetweenDigits(Repair& R) {
  // The step takes what lies between two list positions as lying between the digits, so it depends
  // on this order.
  sortSymbols2(R.sy, *R.count);
  for (int w = 0; w < *R.count; ++w) {
    if (!Digit(R.sy[w].code) || Engine(R.sy[w])) continue;
    // Each change moves records and makes the references stale, so the search starts afresh until
    // a pass changes nothing.
    for (bool again = true; again;) {
      again = false;
      const symbol W = R.sy[w];
      for (int d = 0; d < *R.count && !again; ++d) {
        const symbol& D = R.sy[d];
        if (d == w || !Digit(D.code) || D.stave != W.stave || std::abs(d - w) < 2) continue;
        if (d > w && D.x1 >= W.x1 && D.x1 <= W.x2 + W.gap) {
          for (int b = w + 1; b < d && !again; ++b) {
            symbol& B = R.sy[b];
            if (B.stave != W.stave || Engine(B) || Digit(B.code)) continue;
            if (In(B.code, 48, 57) || Key(B.code)) {
              if (B.x2 >= W.x1) {
                // The record is moved to end one short of the digit with its width kept: for a
                // digit at 100, a barline at 104 to 108 shifts by 9 to 95 to 99.
                const int shift = B.x2 - (W.x1 - 1);
                B.x1 = int16_t(B.x1 - shift);
                B.x2 = int16_t(W.x1 - 1);
              }
              MoveBefore(R, b, w);
              // The moved record has taken index w, so the digit now stands one higher.
              ++w;
            } else {
              R.DropSymbol(b);
            }
            again = true;
          }
        } else if (d < w && D.x2 >= W.x1 - W.gap && D.x2 <= W.x2) {
          for (int b = d + 1; b < w && !again; ++b) {
            symbol& B = R.sy[b];
            if (B.stave != W.stave || Engine(B) || Digit(B.code)) continue;
            if (In(B.code, 48, 57)) {
              if (B.x2 >= D.x1) {
                const int shift = B.x2 - (D.x1 - 1);
                B.x1 = int16_t(B.x1 - shift);
                B.x2 = int16_t(D.x1 - 1);
              }
              // Both positions are below w, so the digit's own index stays the same; the deletion
              // below lowers it by one.
              MoveBefore(R, b, d);
            } else {
              R.DropSymbol(b);
              --w;
            }
            again = true;
          }
        }
      }
    }
  }
}

// 19: attached items under signatures, clefs and barlines go.
void ItemsUnderSymbols(Repair& R) {
  for (int j = 0; j < *R.count; ++j) {
    const symbol& s = R.sy[j];
    if (!(In(s.code, 1, 17) || Time(s.code) || In(s.code, 48, 57))) continue;
    // What the engine read does not clear items, except its keys while g_UseVardenKeysigs is off.
    if (Engine(s) && !(Key(s.code) && !g_UseVardenKeysigs)) continue;
    for (int i = 0; i < *R.noteCount; ++i) {
      note& n = R.notes[i];
      if (n.stave != s.stave || !Live(n)) continue;
      for (int a = 0; a < n.nItems && a < kAttachedItems;) {
        if (Across(n.items[a].x1, n.items[a].x2, s.x1, s.x2)) removeAppend(R.notes, i, a);
        else ++a;
      }
    }
  }
  removeNoteheadAppendOverlaps(R.notes, R.noteCount);
}

bool IsBarline(const symbol& s) { return In(s.code, 48, 57); }

// Whether record r meets a barline of its own stave, the stave's slight
// shift apart at most.
bool MeetsBarline(Repair& R, const symbol& r) {
  const int s = R.StaveOf(r.stave);
  if (s < 0) return false;
  R.Shift(s);
  const int sh = R.ctx.SlightShift;
  for (int j = 0; j < *R.count; ++j) {
    const symbol& b = R.sy[j];
    if (b.stave == r.stave && IsBarline(b) && b.x2 >= r.x1 - sh && r.x2 + sh >= b.x1) return true;
  }
  return false;
}

// 20, 21: rests on heads and against barlines.
void RestsByHeadsAndBarlines(Repair& R) {
  R.DropSymbols([&](const symbol& r, int) {
    if (Engine(r) || !In(r.code, 70, 73)) return false;
    const int s = R.StaveOf(r.stave);
    if (s < 0) return false;
    // The test uses a head's y1 alone, against the rest's height stretched upwards by one gap.
    const int top = GetBSStaveYL(R.staves, R.staveCount, s, r.x1, r.topPos, &readScan) - R.GapInt(s);
    const int bottom = GetBSStaveYL(R.staves, R.staveCount, s, r.x1, r.bottomPos, &readScan);
    for (int i = 0; i < *R.noteCount; ++i) {
      const note& n = R.notes[i];
      if (n.stave == r.stave && Live(n) && n.type <= 5 && Across(n.x1, n.x2, r.x1, r.x2) && n.y1 > top &&
          n.y1 < bottom)
        return true;
    }
    return false;
  });
  R.DropSymbols([&](const symbol& r, int) {
    return !Engine(r) && (r.code == 68 || r.code == 69) && MeetsBarline(R, r);
  });
}

// 22: a doubtful note on a barline goes, or the double barline it makes
// one of its bars loses that bar.
void NotesOnBarlines(Repair& R) {
  for (int i = 0; i < *R.noteCount;) {
    const note n = R.notes[i];
    const int s = R.StaveOf(n.stave);
    // Doubtful means live but with dodgy from 1 to 5, or of a type above 5. Engine notes are not
    // touched.
    if (s < 0 || !Live(n) || Engine(n) || !(n.dodgy >= 1 || n.type > 5)) {
      ++i;
      continue;
    }
    R.Shift(s);
    const int sm = R.ctx.smSlightShift;
    const int stem = pagebuild::NoteTailX(R.notes, i, R.ctx.SlightShift);
    bool drop = false;
    for (int j = 0; j < *R.count && !drop; ++j) {
      symbol& b = R.sy[j];
      if (b.stave != n.stave || !IsBarline(b)) continue;
      const bool holds = stem >= b.x1 - sm && stem <= b.x2 + sm;
      const bool meets = b.x1 < n.x2 + sm && n.x1 - sm < b.x2;
      if (!holds && !meets) continue;
      const int middle = (b.x1 + b.x2) / 2;
      // Only codes 54 and 56 can give up one of their bars, and only if the stem is off their
      // middle; with any other barline the note goes.
      if ((b.code != 54 && b.code != 56) || middle == stem) {
        drop = true;
      } else {
        // The bar left keeps clear of the note and its stem by the tolerance, so
        // the step's second run does not take the note it spared.
        b.code = kSymBarline;
        // With a tolerance of 2, a note starting at 110, its stem at 120 and the barline's middle
        // at 115, the new right edge is 107, just outside the note's widened span from 108.
        if (middle < stem) b.x2 = int16_t(std::min(int(n.x1), stem) - 1 - sm);
        else b.x1 = int16_t(std::max(int(n.x2), stem) + 1 + sm);
      }
    }
    if (drop) R.DropNote(i);
    else ++i;
  }
}

// 23: what is not a clef, signature or barline does not touch a barline.
void NothingOnBarlines(Repair& R) {
  R.DropSymbols([&](const symbol& r, int) {
    return !(Engine(r) || In(r.code, 1, 17) || Time(r.code) || IsBarline(r)) && MeetsBarline(R, r);
  });
}

// 25: nothing but signatures right after a clef. Each clef's look-ahead is
// measured with its own stave's spacing.
void AfterClefs(Repair& R) {
  for (int j = 0; j < *R.count; ++j) {
    const symbol c = R.sy[j];
    const int s = R.StaveOf(c.stave);
    if (!In(c.code, 1, 8) || c.dubiousness > kLive || s < 0) continue;
    const int d = int(8 * R.Gap(s));
    const int gap = c.gap > 0 ? c.gap : R.GapInt(s);
    // The stretch to clear runs from the clef's right edge to half a gap beyond, or to the end of
    // the signatures that start within eight gaps. A clef ending at 130 with a gap of 10 and a key
    // at 140 to 175 gives 175, not 135.
    int reach = c.x2 + gap / 2;
    for (int o = 0; o < *R.count; ++o) {
      const symbol& r = R.sy[o];
      if (r.stave == c.stave && (Key(r.code) || Time(r.code)) && r.x1 >= c.x2 && r.x1 <= c.x2 + d)
        reach = std::max(reach, int(r.x2));
    }
    j = R.DropSymbols(
        [&](const symbol& r, int) {
          return r.stave == c.stave && !In(r.code, 1, 8) && !Key(r.code) && !Time(r.code) && !IsBarline(r) &&
                 r.x1 < reach && r.x2 > c.x2;
        },
        j);
    R.DropNotes(c.stave, [&](const note& n) { return Live(n) && n.x1 < reach && n.x2 > c.x2; });
  }
}

// 26: an empty bar gets a whole-bar rest.
void EmptyBars(Repair& R) {
  // The record before a barline in the list is taken as its left neighbour, so the list must be
  // sorted. Rests appended below lie beyond n and do not disturb this.
  sortSymbols2(R.sy, *R.count);
  const int n = *R.count;
  for (int j = 0; j < n; ++j) {
    const symbol b = R.sy[j];
    const int s = R.StaveOf(b.stave);
    if (!IsBarline(b) || s < 0 || R.staves[s].kind == 1) continue;
    // The first record of a stave has no neighbour, so a barline without width at the stave's
    // start stands in.
    symbol left{};
    if (j > 0 && R.sy[j - 1].stave == b.stave) {
      left = R.sy[j - 1];
    } else {
      left.code = kSymBarline;
      left.x1 = left.x2 = R.staves[s].xst;
    }
    const int gap = b.gap > 0 ? b.gap : R.GapInt(s);
    // Less than three gaps of space is too narrow to count as an empty bar.
    if (b.x1 < left.x2 + 3 * gap) continue;
    // Any other symbol on the left, such as a rest, means the bar is not empty.
    if (!(In(left.code, 1, 17) || Time(left.code) || IsBarline(left))) continue;
    bool notes = false;
    for (int i = 0; i < *R.noteCount && !notes; ++i) {
      const note& nt = R.notes[i];
      notes = nt.stave == b.stave && nt.dodgy < 6 && nt.x1 > left.x2 && nt.x2 < b.x2;
    }
    if (notes || !R.Room()) continue;
    symbol& r = R.Append();
    r.code = kSymMultiBarRest;
    r.value = 1;
    // Ten wide around the middle of the free space: between 100 and 300 it stands at 195 to 205.
    r.x1 = int16_t((b.x1 + left.x2) / 2 - 5);
    r.x2 = int16_t(r.x1 + 10);
    r.topPos = 6;
    r.bottomPos = 10;
    r.dubiousness = -5;
    r.stave = b.stave;
    r.gap = int16_t(R.GapInt(s));
  }
}

// 27: nothing but barlines across the gap of a split stave.
void SplitGaps(Repair& R) {
  for (int s = R.first; s < R.end; ++s) {
    const stave& st = R.staves[s];
    if (st.splitxen < 0 || st.splitxst < 0) continue;
    const int k = R.K(s);
    // Strict comparisons, so a record that merely touches either edge of the gap stays.
    R.DropSymbols([&](const symbol& r, int) {
      return r.stave == k && !IsBarline(r) && r.x1 < st.splitxst && st.splitxen < r.x2;
    });
    R.DropNotes(k, [&](const note& n) { return Live(n) && n.x1 < st.splitxst && st.splitxen < n.x2; });
  }
}

}  // namespace

bool betterNoteorSymbol(int x1, int y1, int x2, int y2, int, const stave* staves, int staveCount, int first,
                        const note* notes, int noteCount, const symbol* symbols, int symbolCount, int k) {
  // -1 matches no index, so no symbol is passed over.
  return SureObject(x1, y1, x2, y2, staves, staveCount, first, notes, noteCount, symbols, symbolCount, k, -1);
}

// The arrays and counts are changed in place, and symbols must have room for kSymbolLimit records.
// A first outside the page's staves leaves everything as it was.
void sortoutBarlines(const char* image, int rowWords, int rows, symbol* symbols, int* symbolCount, stave* staves,
                     int first, int staveCount, note* notes, int* noteCount) {
  if (first < 0 || first >= staveCount) return;
  Repair R{symbols, symbolCount, staves, first, staveCount, notes, noteCount, 0, {}, image, rowWords, rows};
  // Needs R's fields filled in, and must come before the steps, since their loops over staves end
  // at R.end.
  R.end = first + std::min(numStavesinGroup(staves, staveCount, first), kGroupStaves);
  R.Shift(first);
  SplitStarts(R);        // 1, 2
  MissingClefs(R);       // 3, 4
  UnderClefs(R);         // 5-8
  sortSymbols2(symbols, *symbolCount);  // 9
  // Symbols of codes 64 to 73 that reach to within a gap of the stave's right end go, unless the
  // engine read them.
  R.DropSymbols([&](const symbol& r, int) {  // 10
    const int s = R.StaveOf(r.stave);
    return s >= 0 && !Engine(r) && In(r.code, 64, 73) && r.x2 >= staves[s].xen - R.GapInt(s);
  });
  KeyAgreement(R);         // 11
  KeyMarkers(R);           // 12
  StaveStarts(R);          // 13
  BarlinesBeforeTimes(R);  // 14, 15
  TimeAgreement(R);        // 16
  // Without storage for the vote the remaining steps are skipped, the closing sort included,
  // though the earlier repairs stand.
  if (!BarlineVote(R)) return;  // 17
  BetweenDigits(R);        // 18
  ItemsUnderSymbols(R);    // 19
  RestsByHeadsAndBarlines(R);  // 20, 21
  NotesOnBarlines(R);      // 22
  NothingOnBarlines(R);    // 23
  NotesOnBarlines(R);      // 24
  AfterClefs(R);           // 25
  EmptyBars(R);            // 26
  SplitGaps(R);            // 27
  // Later steps append at the end of the list, so it is put back in order for the caller.
  sortSymbols2(symbols, *symbolCount);  // 28
}
