/*
 * Walks the attachment lists of notes and symbols and judges by geometry which noteheads belong
 * together. The four public iterators share two loops, NextAttached and NextText; the caller
 * starts position at 0 and passes it back unchanged until -1 comes out. The chord test,
 * compatibleSametimeOverlap, works out a sideways tolerance first, then compares the heads'
 * columns, and falls back on stem columns (NoteTailX) and beams only when the heads stay apart.
 * Records with a dodgy or dubiousness value above 5 are left out of its searches of the page.
 */
#include "document/pagebuild/Attachment.h"

#include <algorithm>
#include <cstdlib>

// The low 12 bits of a reference are the index, and kLongTextBase divides the short array from the
// long one. The view is filled only on success, and its text points into the record, so it is
// valid only as long as the arrays are.
bool ResolveText(const PageTexts& texts, int32_t ref, TextView* out) {
  if (ref < 0) return false;
  const int index = ref & 0xFFF;
  if (ref < kLongTextBase) {
    if (texts.shorts == nullptr || index >= texts.shortCount) return false;
    const text16& t = texts.shorts[index];
    *out = {t.type, t.text[0], t.left, t.top, t.right, t.bottom, t.baseline, t.text};
  } else {
    if (texts.longs == nullptr || index >= texts.longCount) return false;
    const text256& t = texts.longs[index];
    *out = {t.type, t.text[0], t.left, t.top, t.right, t.bottom, t.baseline, t.text};
  }
  return true;
}

namespace pagebuild {

namespace {

constexpr int kBarlineCode = 48;
constexpr int kLiveLimit = 5;
constexpr int kSetAsideMark = -1000;  // staveY of a note page building set aside

bool In(int code, int lo, int hi) { return code >= lo && code <= hi; }

bool SlurCounts(const PageArrays& page, int32_t index) {
  return page.slurs != nullptr && index >= 0 && index < page.slurCount &&
         page.slurs[index].centre != 0xFF;
}

bool HairpinCounts(const PageArrays& page, int32_t index) {
  return page.hairpins != nullptr && index >= 0 && index < page.hairpinCount &&
         (page.hairpins[index].flags & 1) != 0;
}

// Whether the pass takes the code at all (before its link is tested).
bool InPass(int code, int pass, bool isNote) {
  // Neither pass yields codes 128 to 134, which noteAccidental reads, or 16 to 31, which NextText
  // takes. Code 164, a tie start in ChordPath, counts for notes only.
  if (pass == kEndPass) return In(code, 165, 168);
  return In(code, 144, 159) || In(code, 160, isNote ? 164 : 163) || code == 176 ||
         code == 192 || In(code, 208, 215);
}

bool LinkCounts(const PageArrays& page, int code, int32_t value) {
  switch (code) {
    case 160: case 161: case 165: case 166:
      return HairpinCounts(page, value);
    case 162: case 163: case 164: case 167: case 168:
      return SlurCounts(page, value);
    case 176:
      return page.frames != nullptr && value >= 0 && value < page.frameCount;
    // The other codes have no array index to test here; 192, for one, packs tuplet numbers into
    // its value.
    default:
      return true;
  }
}

// The position returned is one past the item, so a caller finds the item itself at items[position
// - 1], as NoteAttachments does.
int NextAttached(const appenditure* items, int count, int32_t* value, int pass, int* position,
                 const PageArrays& page, bool isNote) {
  count = std::min(std::max(count, 0), kAttachedItems);
  for (int k = std::max(*position, 0); k < count; ++k) {
    const appenditure& it = items[k];
    if (!InPass(it.code, pass, isNote) || !LinkCounts(page, it.code, it.value)) continue;
    *value = it.value;
    *position = k + 1;
    return it.code;
  }
  return -1;
}

// A type missing from the table comes back unchanged. Types 1 to 4, for example, name no item in
// TextItem, which leaves those texts unused for WritePageTexts.
int NoteTextCode(int type) {
  switch (type) {
    case 6: return 20;
    case 7: return 21;
    case 8: return 22;
    case 9: return 24;
    case 10: return 16;
    case 11: return 17;
    case 13: return 19;
    case 15: return 23;
    case 16: return 31;
    case 19: return 25;
    case 20: return 26;
    case 21: return 27;
    default: return type;
  }
}

int NextText(const appenditure* items, int count, const PageTexts& texts, int32_t* value,
             int* position, bool isNote) {
  count = std::min(std::max(count, 0), kAttachedItems);
  for (int k = std::max(*position, 0); k < count; ++k) {
    const appenditure& it = items[k];
    TextView t{};
    if (!In(it.code, 16, 31) || !ResolveText(texts, it.value, &t)) continue;
    // Tested afresh on each call, so a text that TextItem marked used for one owner is passed over
    // for the next.
    if (t.type == kTextUsed || t.first == 0xFFFF || t.first == 0xFFFE) continue;
    *value = it.value;
    *position = k + 1;
    return isNote ? NoteTextCode(t.type) : it.code;
  }
  return -1;
}

// Index into tailLen and tailX: 0 and 1 are stems up, 2 and 3 stems down, odd values stems on the
// right. TailNoteOverlap relies on v < 2 meaning up.
int Variant(const note& n) { return (n.tailDown ? 2 : 0) + (n.tailRight ? 1 : 0); }

}  // namespace

int noteAccidental(const note* notes, int i) {
  const note& n = notes[i];
  const int count = std::min(std::max(int(n.nItems), 0), kAttachedItems);
  for (int k = 0; k < count; ++k)
    if (In(n.items[k].code, 128, 134)) return n.items[k].code - 127;
  return 0;
}

int sthAttached(const PageArrays& page, int i, int32_t* value, int pass, int* position) {
  const note& n = page.notes[i];
  return NextAttached(n.items, n.nItems, value, pass, position, page, true);
}

int sthAttachedSymbol(const PageArrays& page, int i, int32_t* value, int pass, int* position) {
  const symbol& s = page.symbols[i];
  return NextAttached(s.items, s.itemCount, value, pass, position, page, false);
}

int textAttached(const PageArrays& page, const PageTexts& texts, int i, int32_t* value,
                 int* position) {
  const note& n = page.notes[i];
  return NextText(n.items, n.nItems, texts, value, position, true);
}

int textAttachedSymbol(const PageArrays& page, const PageTexts& texts, int i, int32_t* value,
                       int* position) {
  const symbol& s = page.symbols[i];
  return NextText(s.items, s.itemCount, texts, value, position, false);
}

int NoteTailX(const note* notes, int i, int shift) {
  const note& n = notes[i];
  const int v = Variant(n);
  if (n.type > 6 || n.tailLen[v] < kMinTailLen) return n.x1;
  // tailX counts inward from a column 4 * shift outside the head. With shift 1 and tailX 3, a head
  // from 100 to 120 has its stem at 99 on the left or 121 on the right.
  if (!n.tailRight) return n.x1 - shift * kTailStart + n.tailX[v][0];
  return n.x2 + shift * kTailStart - n.tailX[v][0];
}

bool CompatibleTails(const note* notes, int a, int b, int h) {
  const note& na = notes[a];
  const note& nb = notes[b];
  if (na.type > 6 || nb.type > 6) return true;
  if (bool(na.tailRight) == bool(nb.tailRight))
    return std::abs(na.x1 - nb.x1) < h && std::abs(na.x2 - nb.x2) < h;
  // With stems on opposite sides, one stem can serve both only if it stands between the heads, so
  // the right-stemmed head must lie further left by at least h. With h = 5, a right-stemmed head
  // at 100 fits another at 112, but not one at 88.
  const note& r = na.tailRight ? na : nb;  // the one with its stem on the right
  const note& o = na.tailRight ? nb : na;
  return o.x1 - r.x1 >= h || o.x2 - r.x2 >= h;
}

bool TailNoteOverlap(const note* notes, int a, int b, int h) {
  const note& na = notes[a];
  const note& nb = notes[b];
  if (na.type > 6 || nb.type > 6 || bool(na.tailDown) == bool(nb.tailDown)) return true;
  // Rows [upper, lower] of each stem variant; a missing stem is a point.
  auto extent = [h](const note& n, int v, bool isA, int* upper, int* lower) {
    const int len = n.tailLen[v];
    if (len < kMinTailLen) {
      *upper = *lower = isA ? n.y1 : n.y2;
      return;
    }
    // The length counts line gaps of 2 * h, plus h more: h = 5 and a length of 3 reach 35 rows.
    const int reach = int(len * 2 * h + h);
    if (v < 2) {
      *upper = n.y1 - reach;
      *lower = n.y1;
    } else {
      *upper = n.y2;
      *lower = n.y2 + reach;
    }
  };
  // Every stem variant of one note is tried against every variant of the other, not just the stem
  // each note is marked with. The comparisons are strict, so two missing stems, both points, never
  // overlap.
  for (int va = 0; va < 4; ++va) {
    int au = 0, al = 0;
    extent(na, va, true, &au, &al);
    for (int vb = 0; vb < 4; ++vb) {
      int bu = 0, bl = 0;
      extent(nb, vb, false, &bu, &bl);
      if (bu < al && au < bl) return true;
    }
  }
  return false;
}

namespace {

// Lowest and highest line position of n and the live notes of its stave
// that overlap it and share its length, stem and beam flags.
void ChordRange(const PageArrays& page, int n, int a, int b, int* lo, int* hi) {
  const note& x = page.notes[n];
  *lo = *hi = x.pos;
  for (int k = 0; k < page.noteCount; ++k) {
    if (k == a || k == b) continue;
    const note& o = page.notes[k];
    if (o.dodgy > kLiveLimit || o.stave != page.notes[a].stave) continue;
    if (o.staveY == kSetAsideMark) continue;  // waiting for a chord of its own
    if (!(o.x1 < x.x2 && o.x2 > x.x1)) continue;
    if (o.type != x.type || bool(o.tailDown) != bool(x.tailDown) ||
        bool(o.beamed) != bool(x.beamed) || bool(o.beamRight) != bool(x.beamRight))
      continue;
    *lo = std::min(*lo, int(o.pos));
    *hi = std::max(*hi, int(o.pos));
  }
}

}  // namespace

int compatibleSametimeOverlap(const PageArrays& page, int a, int b, int shift, bool sameTime,
                              bool handwritten) {
  const note& na = page.notes[a];
  const note& nb = page.notes[b];
  const int w = (na.x2 - na.x1) / 2;
  const bool stemsDiffer = bool(na.tailDown) != bool(nb.tailDown);
  int t = 0;
  // t is how far apart the heads may stand and still count as touching: half of a's width or
  // nothing. Opposite stems get it outright. Otherwise a must be longer than type 4 or inside a
  // beam, and it is lost again when b continues a beam, both are beamed, or both share a line
  // position.
  if (stemsDiffer && na.type <= 6 && nb.type <= 6) {
    t = w;
  } else {
    t = (na.type > 4 || (na.beamed && !na.beamRight)) ? w : 0;
    if (nb.type <= 4) {
      if (nb.beamed && !nb.beamRight) t = 0;
      if (na.type <= 4 && na.beamed && nb.beamed) t = 0;
    }
    if (na.pos == nb.pos) t = 0;
  }
  if (na.small || nb.small) {
    t = 0;
  } else if (t > 0) {
    // A barline between the two heads removes the tolerance, so notes of neighbouring bars are not
    // drawn together by it.
    for (int k = 0; k < page.symbolCount; ++k) {
      const symbol& s = page.symbols[k];
      if (s.dubiousness <= kLiveLimit && s.code == kBarlineCode && s.stave == na.stave &&
          s.x2 >= na.x2 && s.x1 <= nb.x1) {
        t = 0;
        break;
      }
    }
  }
  // Chords of two voices need a sideways shift only when they interlock or lie a second apart, so
  // a clear gap removes the tolerance. If a's lowest position is 12, a b chord reaching up to 10
  // drops t, while one reaching 11 keeps it.
  if (stemsDiffer || na.type > 6 || nb.type > 6) {
    int aLo = 0, aHi = 0, bLo = 0, bHi = 0;
    ChordRange(page, a, a, b, &aLo, &aHi);
    ChordRange(page, b, a, b, &bLo, &bHi);
    auto P = [](const note& x) { return x.tailDown || x.type > 6; };
    auto Q = [](const note& x) { return x.tailDown && x.type <= 6; };
    if (P(nb) && !Q(na)) {
      if (bHi <= aLo - 2) t = 0;
    } else if (!Q(nb) && P(na)) {
      if (bLo >= aHi + 2) t = 0;
    }
  }
  // Comes last because it overrides the zeros set above, including those for small notes and
  // barlines.
  if (handwritten && na.type > 6 && na.type == nb.type) t = w;

  // With a from 100 to 120 and t = 10, a head starting at 125 gives 1 and one starting at 115
  // gives 2; with t = 0 the head at 125 goes on to the stem test.
  if (nb.x1 < na.x2 + t && nb.x2 > na.x1 - t) return (na.x2 > nb.x1 && na.x1 < nb.x2) ? 2 : 1;
  if (std::abs(NoteTailX(page.notes, a, shift) - NoteTailX(page.notes, b, shift)) > 3 * shift)
    return 0;
  if (sameTime && stemsDiffer) {
    // Another live note starting within b's width makes b count as apart from a.
    for (int k = 0; k < page.noteCount; ++k) {
      const note& o = page.notes[k];
      if (o.dodgy > kLiveLimit || o.stave != nb.stave) continue;
      if (nb.x1 < o.x1 && o.x1 < nb.x2 && o.x2 > nb.x1) return 0;
    }
  }
  // Heads apart but stems in nearly one column: beams decide. Equal beam states agree; a note
  // continuing a beam does not sound with an unbeamed a's successor or a beam start, so a
  // continuing gives 0, as does b starting a beam beside an unbeamed a.
  if (na.beamed && nb.beamed && bool(na.beamRight) == bool(nb.beamRight)) return 2;
  if (na.beamed && !na.beamRight) return 0;
  if (!nb.beamed) return 2;
  return nb.beamRight ? 0 : 2;
}

}  // namespace pagebuild
