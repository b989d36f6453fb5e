// The edited bar's time order and same-time flags, and the page pass that
// does the same for every bar of a page.
//
// Which chords and rests of a stave's voices sound together is kept in
// the stream: a chord's byte 1 bit 0, a single rest's byte 0 bit 7 say the
// item starts with the one before it. Both are rebuilt here from the
// page-image rectangles of the bar's items:
//   - a time slot is a run of items overlapping around its middle; inside
//     one, chords go in front of rests (updateNoteRestOrderingInBar);
//   - an item joins the slot when it overlaps the slot within a tolerance
//     of two thirds of the slot's width, which drops to 0 when the two
//     items are of one voice, on a tablature stave, on different staves
//     (cross-stave chords), or when their stems, beams or note ranges show
//     that they are apart in time (updateSameTimeFlagsInBar).
// Only chords and single rests take part; multi-bar rests, clefs, keys,
// texts and groups are passed over. An item without a rectangle is passed
// over too.
#include <algorithm>
#include <cstdlib>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "editor/EditChain.h"
#include "editor/ItemMoves.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"

using itemmoves::ItemOf;
using itemmoves::RectOf;

namespace {

bool IsBarline(const uint8_t* p) { return (p[0] & 7) == 0; }
bool IsChord(const uint8_t* p) { return (p[0] & 7) == 4; }
bool IsSingleRest(const uint8_t* p) { return (p[0] & 7) == 5 && !(p[0] & 0x08); }

// Entries [first, last] of the bar holding drawn object e: those of its
// stream and drawn stave (or of none) between the barlines around it.
bool BarOf(int e, int* first, int* last) {
  if (!ItemOf(e)) return false;
  const int s = drawndata[e].stave;
  const int ds = drawndata[e].dstave;
  const auto same = [&](int i) {
    return drawndata[i].stave == s &&
           (drawndata[i].dstave == ds || drawndata[i].dstave < 0 || ds < 0) && ItemOf(i);
  };
  int f = e;
  while (f - 1 >= 0 && same(f - 1) && !IsBarline(ItemOf(f - 1))) --f;
  int l = e;
  if (IsBarline(ItemOf(e))) l = e - 1;
  while (l + 1 < ndrawn && same(l + 1) && !IsBarline(ItemOf(l + 1))) ++l;
  if (IsBarline(ItemOf(f))) ++f;
  *first = f;
  *last = l;
  return f <= l;
}

// What the flags read of a chord or rest.
struct Props {
  int voice = -1;
  bool chord = false;
  int code = 15;
  bool beamStart = false, beamed = false, stemBit = false;
  int high = -1, low = -1;
  int cross = 0;
  bool StemUp() const { return chord && code <= 6 && !stemBit; }
  bool StemDown() const { return chord && code <= 6 && stemBit; }
  bool Stemless() const { return !chord || code > 6; }
};

Props PropsOf(const uint8_t* p, bool tab) {
  Props r;
  r.chord = IsChord(p);
  if (!r.chord) {
    r.voice = (p[1] >> 6) & 3;
    r.code = 0;
    return r;
  }
  r.voice = (p[4] >> 3) & 3;
  r.code = (p[1] >> 2) & 15;
  r.beamStart = (p[4] & 0x80) != 0;
  r.beamed = (p[4] & 0x40) != 0;
  r.stemBit = (p[4] & 0x20) != 0;
  const int f = (p[2] >> 3) & 3;
  r.cross = f == 1 ? -1 : f == 2 ? 1 : 0;
  if (!tab) {
    r.high = 0;
    r.low = 32;
    for (int k = 0; k < (p[0] >> 3); ++k) {
      r.high = std::max(r.high, p[5 + k] & 31);
      r.low = std::min(r.low, p[5 + k] & 31);
    }
  }
  return r;
}

void SetFlag(uint8_t* p, bool on) {
  if (IsChord(p)) p[1] = uint8_t(on ? p[1] | 1 : p[1] & ~1);
  else p[0] = uint8_t(on ? p[0] | 0x80 : p[0] & ~0x80);
}

// Tolerance by which two items of different voices may miss each other
// and still sound together (page-image pixels).
int Tolerance(const Props& cur, const Props& prev, int width, bool tab) {
  if (cur.voice == prev.voice || tab || cur.cross != prev.cross) return 0;
  int t = 2 * width / 3;
  const bool both = cur.chord && prev.chord;
  bool separation = false;
  if (both && cur.code <= 6 && prev.code <= 6 && cur.stemBit != prev.stemBit) {
    // Stems apart: only the note ranges tell.
    separation = true;
  } else {
    if (prev.chord && prev.code <= 4 && (!prev.beamed || prev.beamStart)) t = 0;
    if (cur.chord) {
      if (cur.code <= 4 && cur.beamed && !cur.beamStart) t = 0;
      if (prev.chord) {
        if (cur.code <= 4 && prev.code <= 4 && cur.beamed && prev.beamed) t = 0;
        if (cur.high == prev.high && cur.low == prev.low) t = 0;
      }
    }
    separation = both && (cur.Stemless() || prev.Stemless());
  }
  if (separation) {
    if (!cur.StemUp() && !prev.StemDown() && cur.high <= prev.low - 2) t = 0;
    if (!cur.StemDown() && !prev.StemUp() && cur.low >= prev.high + 2) t = 0;
  }
  return t;
}

int Mid(const ObjRect& r) { return (r.x1 + r.x2) / 2; }

bool Takes(int i) {
  const uint8_t* p = ItemOf(i);
  ObjRect r;
  return p && (IsChord(p) || IsSingleRest(p)) && RectOf(i, &r);
}

}  // namespace

bool updateNoteRestOrderingInBar(int* tracked) {
  int first = 0, last = 0;
  if (editrectn < 0 || !BarOf(editrectn, &first, &last)) return false;
  bool moved = false, open = false;
  int gx1 = 0, gx2 = 0, pending = -1;
  for (int i = first; i <= last; ++i) {
    if (!Takes(i)) continue;
    const uint8_t* p = ItemOf(i);
    ObjRect r;
    RectOf(i, &r);
    const int middle = (gx1 + gx2) / 2;
    if (!open || r.x1 >= middle || r.x2 <= middle) {
      open = true;
      gx1 = r.x1;
      gx2 = r.x2;
      pending = IsChord(p) ? -1 : i;
      continue;
    }
    gx2 = std::max(gx2, int(r.x2));
    if (!IsChord(p)) {
      pending = i;
    } else if (pending >= 0) {
      itemmoves::MoveItem(i, pending, drawndata[pending].offset, tracked);
      pending = pending + 1;
      moved = true;
    }
  }
  return moved;
}

void updateSameTimeFlagsInBar() {
  int first = 0, last = 0;
  if (editrectn < 0 || !BarOf(editrectn, &first, &last)) return;
  const bool tab = TabStave[drawndata[editrectn].stave] != 0;
  bool open = false;
  int gx1 = 0, gx2 = 0;
  int lastOf[4] = {-1, -1, -1, -1};
  Props prev;
  for (int i = first; i <= last; ++i) {
    if (!Takes(i)) continue;
    uint8_t* p = ItemOf(i);
    ObjRect r;
    RectOf(i, &r);
    const Props cur = PropsOf(p, tab);
    const int middle = (gx1 + gx2) / 2;
    const bool straddles = cur.chord && prev.chord && open && r.x1 < middle && middle < r.x2;
    const int t = open ? Tolerance(cur, prev, gx2 - gx1, tab) : 0;
    bool join = false;
    if (open && !(r.x1 >= gx2 + t || r.x2 < gx1 - t)) {
      const int L = lastOf[cur.voice];
      if (L < 0 || straddles) {
        join = true;
      } else {
        // Two of one voice in the slot: the one nearer the other voices
        // keeps the place.
        ObjRect lr;
        RectOf(L, &lr);
        long fromL = 0, fromItem = 0;
        for (int v = 0; v < 4; ++v) {
          if (v == cur.voice || lastOf[v] < 0) continue;
          ObjRect o;
          RectOf(lastOf[v], &o);
          fromL += std::abs(Mid(lr) - Mid(o));
          fromItem += std::abs(Mid(r) - Mid(o));
        }
        if (fromL > fromItem) {
          for (int j = L + 1; j < i; ++j)
            if (Takes(j)) {
              SetFlag(ItemOf(j), false);
              break;
            }
          for (int v = 0; v < 4; ++v)
            if (lastOf[v] >= 0 && lastOf[v] <= L) lastOf[v] = -1;
          join = true;
        }
      }
    }
    if (join) {
      const bool overlaps = !(r.x1 >= gx2 || r.x2 < gx1);
      gx2 = std::max(gx2, int(r.x2));
      SetFlag(p, true);
      if (cur.chord && !overlaps) p[2] = uint8_t(p[2] & ~4);
    } else {
      open = true;
      gx1 = r.x1;
      gx2 = r.x2;
      SetFlag(p, false);
      std::fill(std::begin(lastOf), std::end(lastOf), -1);
    }
    lastOf[cur.voice] = i;
    prev = cur;
  }
}

bool updateSameTimeFlagsInPage() { return updateSameTimeFlagsInPage(true); }

bool updateSameTimeFlagsInPage(bool recompute) {
  if (ndrawn <= 0) return false;
  int keep = editrectn;
  bool any = false;
  for (int i = 0; i < ndrawn;) {
    const uint8_t* p = ItemOf(i);
    if (!p || !IsChord(p)) {
      ++i;
      continue;
    }
    editrectn = i;
    const int s = drawndata[i].stave;
    const int ds = drawndata[i].dstave;
    if (updateNoteRestOrderingInBar(&keep)) any = true;
    if (recompute) {
      updateSameTimeFlagsInBar();
      recalcSlursTiesText(s, ds);
    }
    // On after the bar's closing barline (not a stream marker).
    int j = editrectn + 1;
    while (j < ndrawn) {
      const uint8_t* q = ItemOf(j++);
      if (q && (q[0] & 0x87) == 0) break;
    }
    i = j;
  }
  editrectn = keep;
  storePageData(false, true, nullptr);
  return any;
}
