/*
 * Sorts a page's recognised texts into types, one system per call of findTextTypes, and settles
 * clashes between texts and music found in the same place. A text runs down a cascade in which the
 * first reader to claim it decides; texts of later systems wait for their own call. Alignment,
 * merging and the clean-up steps follow in a fixed order, as they work on the types left by
 * earlier steps. A rejected text is typed as discarded and not removed, so references to texts by
 * index stay valid.
 */
#include "pagetext/TextClassify.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document/PageData.h"
#include "document/PageRecord.h"
#include "export/InstrumentTable.h"
#include "pagetext/ChordFingering.h"
#include "pagetext/DirectionWords.h"
#include "pagetext/Credits.h"
#include "pagetext/FlowControl.h"
#include "pagetext/FontInfo.h"
#include "pagetext/LyricAlign.h"
#include "pagetext/TextReading.h"
#include "pagetext/TextHandover.h"
#include "pagetext/TextTypes.h"
#include "reading/StaveGeometry.h"
#include "recognition/NoteList.h"
#include "recognition/TabNumbers.h"

// --- Shared by the classifiers -----------------------------------------------

int TextRec::Length() const {
  int n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return n;
}

void TextRec::Set(const char16_t* units, int count) {
  // One unit is kept for the closing zero: a longer source is cut, and a negative count stores an
  // empty text.
  const int n = std::max(0, std::min(count, capacity - 1));
  // The source may be this text itself: copy it out first.
  const std::u16string copy(units, size_t(n));
  std::copy(copy.begin(), copy.end(), text);
  text[n] = 0;
}

void TextRec::Set(const char16_t* from) {
  int n = 0;
  while (from[n] != 0) ++n;
  Set(from, n);
}

TextRec MakeShortRec(text16* shorts, int index) {
  text16& t = shorts[index];
  return TextRec{t.text,     kShortTextUnits, false,   index,           t.type,      t.left, t.top,
                 t.right,    t.bottom,        t.baseline, t.edgeDistance, t.flags};
}

TextRec MakeLongRec(text256* longs, int index) {
  text256& t = longs[index];
  return TextRec{t.text,     kLongTextUnits, true,       LongTextRef(index), t.type,      t.left, t.top,
                 t.right,    t.bottom,       t.baseline, t.edgeDistance,     t.flags};
}

bool TextPage::InGroup(int s) const {
  return s >= first && s < staveCount && first >= 0 && staves[s].group == staves[first].group;
}

// A height within a stave has distance 0. A tie keeps the earlier stave: with staves at 100 to 140
// and 200 to 240, y = 170 is 30 from both and gives the first. Without staves the answer is -1.
int TextPage::NearestStave(int y) const {
  int best = -1;
  long bestDist = LONG_MAX;
  for (int i = 0; staves != nullptr && i < staveCount; ++i) {
    const stave& s = staves[i];
    const long d = y < s.y1 ? s.y1 - y : y > s.y2 ? y - s.y2 : 0;
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

bool TextPage::InLaterSystem(int y) const {
  const int s = NearestStave(y);
  return s > first && !InGroup(s);
}

// k counts score staves from 0, as notes store them, while ingroup counts from 1: k = 0 finds the
// stave with ingroup 1. A score stave this system does not show gives -1.
int TextPage::StaveOf(int k) const {
  if (first < 0 || first >= staveCount) return -1;
  for (int i = first; i < staveCount && staves[i].group == staves[first].group; ++i)
    if (staves[i].ingroup == k + 1) return i;
  return -1;
}

bool AttachItem(appenditure* items, int16_t* count, int16_t kind, int32_t ref, int left, int right, int top,
                int bottom) {
  if (*count < 0 || *count >= kAttachedItems) return false;
  appenditure& a = items[*count];
  a = appenditure();
  a.x1 = int16_t(left), a.x2 = int16_t(right), a.y1 = int16_t(top), a.y2 = int16_t(bottom);
  a.code = kind;
  a.value = ref;
  ++*count;
  return true;
}

// Notes and symbols compete on horizontal distance alone, and a tie keeps the one found first, so
// a note wins over a symbol equally far away. Carriers with a full item list are passed over,
// which leaves room for the attachment that follows. An invalid s returns before the anchor is
// reset.
bool FindTextAnchor(const TextPage& page, int s, int x, TextAnchor* anchor) {
  if (s < 0 || s >= page.staveCount) return false;
  const int n = page.staves[s].ingroup;
  long best = -1;
  *anchor = TextAnchor();
  for (int i = 0; i < *page.noteCount; ++i) {
    const note& N = page.notes[i];
    if (N.dodgy > 5 || N.stave + 1 != n || N.nItems > kAttachedItems - 1) continue;
    const long d = std::labs(long(x) - (N.x1 + N.x2) / 2);
    if (best < 0 || d < best) best = d, anchor->symbol = false, anchor->index = i;
  }
  for (int i = 0; i < *page.symbolCount; ++i) {
    const symbol& S = page.symbols[i];
    if (S.code < 64 || S.code > 73 || S.dubiousness > 5 || S.stave + 1 != n || S.itemCount > kAttachedItems - 1)
      continue;
    const long d = std::labs(long(x) - (S.x1 + S.x2) / 2);
    if (best < 0 || d < best) best = d, anchor->symbol = true, anchor->index = i;
  }
  return anchor->index >= 0;
}

bool AttachToAnchor(TextPage& page, const TextAnchor& anchor, int16_t kind, int32_t ref, int left, int right,
                    int top, int bottom) {
  if (anchor.index < 0) return false;
  if (anchor.symbol) {
    symbol& S = page.symbols[anchor.index];
    return AttachItem(S.items, &S.itemCount, kind, ref, left, right, top, bottom);
  }
  note& N = page.notes[anchor.index];
  return AttachItem(N.items, &N.nItems, kind, ref, left, right, top, bottom);
}

// The stave's centre counts here, not its nearer edge, and a tie goes to the later stave: centres
// 120 and 220 with y = 170 give the second. Passing an earlier answer as except yields the next
// nearest; a negative except leaves none out.
int NearestStaveByCentre(const stave* staves, int count, int y, int except) {
  int best = -1;
  long bestD = 0;
  for (int s = 0; s < count; ++s) {
    if (s == except) continue;
    const long d = std::labs(long(y) - (staves[s].y1 + staves[s].y2) / 2);
    if (best < 0 || d <= bestD) best = s, bestD = d;
  }
  return best;
}

bool TT_Tuplets(const TextRec&, const stave*, int, int, const note*, int, int) { return false; }

// --- findTextTypes -------------------------------------------------------------

namespace {

bool In(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }

// Runs `f(TextRec&)` over the long texts and then the short ones, or the
// other way round, re-reading the counts after every call.
template <typename F>
void EachLongThenShort(TextPage& p, F f) {
  for (int i = 0; i < *p.longCount; ++i) {
    TextRec t = MakeLongRec(p.longs, i);
    f(t);
  }
  for (int i = 0; i < *p.shortCount; ++i) {
    TextRec t = MakeShortRec(p.shorts, i);
    f(t);
  }
}

template <typename F>
void EachShortThenLong(TextPage& p, F f) {
  for (int i = 0; i < *p.shortCount; ++i) {
    TextRec t = MakeShortRec(p.shorts, i);
    f(t);
  }
  for (int i = 0; i < *p.longCount; ++i) {
    TextRec t = MakeLongRec(p.longs, i);
    f(t);
  }
}

// A name in front of a system (an instrument's) stands left of its staves
// and level with them. Names are not read; taken for a direction or a lyric
// it would be one of the first bar's.
bool InFrontOfSystem(const TextRec& t, const TextPage& p) {
  int left = INT_MAX, top = INT_MAX, bottom = INT_MIN;
  for (int s = 0; s < p.staveCount; ++s)
    if (p.InGroup(s)) {
      left = std::min<int>(left, p.staves[s].xst);
      top = std::min<int>(top, p.staves[s].y1);
      bottom = std::max<int>(bottom, p.staves[s].y2);
    }
  return left != INT_MAX && t.right <= left && t.CentreY() >= top && t.CentreY() <= bottom;
}

// Rows of upright strokes and dots the reader took for letters ("i li i.
// l1;", a tablature's rhythm stems): three characters or more, at least
// three in four of them i, l, I, L, 1, bars, dots or semicolons. No word of
// the page's texts is so made; a syllable of a lyric line is left alone.
bool StrokesOnly(const TextRec& t) {
  if (t.flags & kTextLyricLine) return false;
  int chars = 0, strokes = 0;
  for (int k = 0; k < t.Length(); ++k) {
    const char16_t c = t.text[k];
    if (c == u' ' || IsControlCode(c)) continue;
    ++chars;
    strokes += std::u16string_view(u"ilIL1|.;:!").find(c) != std::u16string_view::npos;
  }
  // With four characters, three strokes are enough (12 >= 12) and two are not (8 < 12). Spaces and
  // control codes count on neither side.
  return chars >= 3 && strokes * 4 >= chars * 3;
}

// Step 1: the classification cascade for one untyped text.
void Cascade(TextRec& t, TextPage& p) {
  const bool commit = p.lastSystem;
  // A text that starts with an engine mark goes to that mark's reader and stops there whatever the
  // answer, so it is never tried as words.
  if (t.text[0] == kFlowControlMark) {
    TT_FlowControl(t, p);
    return;
  }
  if (t.text[0] == kFloatingSymbolMark) {
    TT_FloatingSymbol(t, p);
    return;
  }
  // Flow-control words are tried before the discards below, so a "D.S." left of the staves is kept
  // when TT_FlowControl claims it.
  if (TT_FlowControl(t, p)) return;
  if (InFrontOfSystem(t, p) || StrokesOnly(t)) {
    t.type = kTextDiscarded;
    return;
  }
  if (overlappingFloatingSymbolOrFlowControl(t.left, t.top, t.right, t.bottom, p.shorts, *p.shortCount, p.longs,
                                             *p.longCount)) {
    t.type = kTextDiscarded;
    return;
  }
  // Measured from the page's first stave, whichever system is being typed. A text above it and
  // taller than a third of an inch (over 100 units at 300 dpi) skips the readers and goes straight
  // to the title test.
  const int firstTop = p.staves[0].y1;
  const bool above = t.bottom < firstTop;
  if (!(above && t.Height() > p.dpi / 3)) {
    // Directions: expressions (dynamics among them), techniques, tempo marks.
    if (TT_Expression(t, p)) return;
    if (TT_Technique(t, p)) return;
    if (TT_Tempo(t, p)) return;
    if (TT_GChords(t, p)) return;
    if (!t.isLong && TT_Fingering(t, p)) return;
    if (TT_Copyright(t, p, commit)) return;
    if (TT_Lyrics(t, p, 0)) return;
    if (TT_BarNum(t, p)) return;
    if (TT_PageNum(t, p, commit)) return;
    if (TT_ComLyr(t, p, commit)) return;
    if (TT_Composer(t, p, commit)) return;
    if (TT_Lyricist(t, p, commit)) return;
    if (t.bottom > firstTop && TT_Miscellaneous(t, p)) return;
  }
  TT_Title(t, p, commit);
}

bool HasStyle15(const char16_t* text) {
  OCRFONTINFO info;
  GetFontInfo(text, &info);
  return info.style[0] != 0;
}

// Types that merging takes as the absorbing text A.
bool Absorbs(unsigned type) {
  return !(type == 0 || In(type, 5, 8) || type == 10 || type == 11 || In(type, 13, 16) ||
           IsFlowControlOrFloatingType(type) || type == kTextDiscarded);
}

bool StyleSensitive(unsigned type) { return type == 5 || type == 9 || type == 13; }

// Step 5 for one array: passes until one merges nothing.
template <typename T>
void MergeArray(T* texts, int count, TextRec (*make)(T*, int), int maxUnits) {
  // A merge widens A, which may bring texts already passed over within reach, so the passes
  // repeat. They end because each merge discards one text, and a discarded text neither absorbs
  // nor is absorbed.
  for (bool merged = true; merged;) {
    merged = false;
    for (int a = 0; a < count; ++a) {
      TextRec A = make(texts, a);
      if (!Absorbs(A.type)) continue;
      for (int b = 0; b < count; ++b) {
        if (b == a) continue;
        TextRec B = make(texts, b);
        // B must have A's type or be of type 5, 9 or 13, which other types may absorb too; where B
        // is one of those three, both texts must agree on style code 15.
        if (B.type == A.type) {
          if (StyleSensitive(B.type) && HasStyle15(A.text) != HasStyle15(B.text)) continue;
        } else if (StyleSensitive(B.type)) {
          if (HasStyle15(A.text) != HasStyle15(B.text)) continue;
        } else {
          continue;
        }
        // A from 100 to 120 gives m = 110 and k = 10: B must cross height 110 and lie within 90 to
        // 130, which keeps out neighbouring lines and much taller texts.
        const int m = (A.top + A.bottom) / 2, k = (A.bottom - A.top) / 2;
        if (!(B.top <= m && m <= B.bottom && B.top >= A.top - k && B.bottom <= A.bottom + k)) continue;
        // The 1 is the joining space. With a limit of 14, lengths 7 and 6 fit, while 7 and 7 do
        // not.
        if (B.Length() + A.Length() + 1 > maxUnits) continue;
        const int h = A.Height();
        if (!(A.left - h < B.right && B.left < A.right + h)) continue;
        char16_t stripped[kLongTextUnits];
        stripControlCodes(B.text, stripped, size_t(kLongTextUnits));
        std::u16string joined;
        const std::u16string a16(A.text, size_t(A.Length()));
        if (A.left >= B.left) joined = std::u16string(stripped) + u' ' + a16;
        else joined = a16 + u' ' + std::u16string(stripped);
        A.Set(joined.c_str(), int(joined.size()));
        if (A.type == kTextCopyright) convertCopyrightSymbols(A.text);
        A.left = std::min(A.left, B.left), A.top = std::min(A.top, B.top);
        A.right = std::max(A.right, B.right), A.bottom = std::max(A.bottom, B.bottom);
        B.type = kTextDiscarded;
        merged = true;
      }
    }
  }
}

// Step 9, part 4: the notes under the text's inner box.
void TextOverNotes(TextRec& t, TextPage& p, bool isProtected, bool doubtful, int innerTop, int innerBottom) {
  // Across, the text's whole box counts; down, its inner box is held against one gap from the
  // note's top. After a removal i stays, because the next note then stands in that place.
  for (int i = 0; i < *p.noteCount;) {
    const note& N = p.notes[i];
    if (N.dodgy > 5 || N.x1 > t.right || N.x2 < t.left || N.y1 > innerBottom || N.y1 + N.gap < innerTop) {
      ++i;
      continue;
    }
    const int s = p.StaveOf(N.stave);
    if (N.bonus > 99) {
      t.type = kTextDiscarded;
      return;
    }
    if (!isProtected && N.type <= 6 && s >= 0 && p.staves[s].nlines > 3 && N.dodgy != 5 && !N.crossHead) {
      t.type = kTextDiscarded;
      return;
    }
    // A fret number the text covers is those same digits, read already by
    // the tablature reader (the text finder takes a number on a bottom line
    // for a word below the stave): the text goes, the number stays.
    if (N.type == kFretNumberType && s >= 0 && p.staves[s].kind == 1) {
      t.type = kTextDiscarded;
      return;
    }
    // A note that gets this far yields to the text and is removed; a doubtful text removes
    // nothing.
    if (!doubtful) {
      removeNote(p.notes, p.noteCount, i);
      continue;
    }
    ++i;
  }
}

// Step 9, part 6: marks attached to notes under the inner box.
void TextOverMarks(TextRec& t, TextPage& p, bool isProtected, bool doubtful, int units, int innerTop,
                   int innerBottom) {
  for (int i = 0; i < *p.noteCount; ++i) {
    note& N = p.notes[i];
    if (N.dodgy > 5) continue;
    for (int k = 0; k < N.nItems;) {
      const appenditure& a = N.items[k];
      if (a.code < 144 || a.code > 159 || a.x1 > t.right || a.x2 < t.left || a.y1 > innerBottom ||
          a.y2 < innerTop) {
        ++k;
        continue;
      }
      // A sure mark under a lone character is the mark; a marcato's wedge
      // reads as a one-letter chord name, which the protection would keep.
      const bool marcato = a.code == 153 || a.code == 154;
      // A mark without dubiousness discards a text of at most one printing unit. Otherwise the
      // mark itself is dropped, unless the text is doubtful.
      if ((!isProtected || (t.type == kTextChordSymbol && marcato)) && a.dubiousness <= 0 && units <= 1) {
        t.type = kTextDiscarded;
        return;
      }
      if (!doubtful) {
        std::move(N.items + k + 1, N.items + N.nItems, N.items + k);
        --N.nItems;
        continue;
      }
      ++k;
    }
  }
}

bool TextOverSlur(const TextRec& t, const TextPage&, const slurtie* slurs, int slurCount, int innerTop,
                  int innerBottom) {
  for (int i = 0; i < slurCount; ++i) {
    const slurtie& S = slurs[i];
    if (S.centre == 255) continue;  // already dropped
    // The low seven bits of height give the bulge in 127ths of the width, and the top bit turns it
    // upward: 0x94 over a width of 254 gives 20 * 254 / 127 = 40 above the middle of the ends.
    const int d = ((S.height & 0x7F) * (S.x2 - S.x1)) / 127;
    const int mid = (S.y1 + S.y2) / 2;
    const int peak = (S.height & 0x80) ? mid - d : mid + d;
    const int top = std::min<int>(peak, S.y1), bottom = std::max<int>(peak, S.y2);
    if (S.x2 >= t.left && t.right >= S.x1 && top <= innerBottom && bottom >= innerTop) return true;
  }
  return false;
}

bool TextOverHairpin(const TextRec& t, const hairpin* hairpins, int count, int innerTop, int innerBottom) {
  for (int i = 0; i < count; ++i) {
    const hairpin& H = hairpins[i];
    if ((H.flags & 1) && H.x2 >= t.left && t.right >= H.x1 && innerBottom >= H.y1 && H.y2 >= innerTop)
      return true;
  }
  return false;
}

// Step 9, part 10: a text over a stem's flag or crossing a stem by a head.
bool TextOverStem(const TextRec& t, const TextPage& p) {
  const int c = t.CentreY();
  for (int i = 0; i < *p.noteCount; ++i) {
    const note& N = p.notes[i];
    if (N.dodgy > 5 || N.type > 5) continue;
    const int s = p.StaveOf(N.stave);
    if (s < 0) continue;
    const int g = calcStaveGapInt(p.staves, p.staveCount, unsigned(s), &readScan);
    StaveContext ctx;
    setSlightShift(p.staves, s, p.dpi, &ctx);
    const int v = (N.tailDown ? 2 : 0) + (N.tailRight ? 1 : 0);
    const bool up = !N.tailDown;
    const int x = N.tailRight ? N.x2 + Tailstart * ctx.SlightShift - N.tailX[v][0]
                              : N.x1 - Tailstart * ctx.SlightShift + N.tailX[v][0];
    // The band lies mainly on the side beamRight tells. With x = 100 and g = 20, an up stem covers
    // 90 to 140 with beamRight and 50 to 100 without; a down stem covers 100 to 150 and 60 to 110.
    int bandStart, bandEnd;
    if (up) {
      if (N.beamRight) bandStart = x - g / 2, bandEnd = x + 2 * g;
      else bandStart = x - 2 * g - g / 2, bandEnd = x;
    } else {
      if (N.beamRight) bandStart = x, bandEnd = x + 2 * g + g / 2;
      else bandStart = x - 2 * g, bandEnd = x + g / 2;
    }
    // The head's one gap is stretched along the stem by tailLen - 1 gaps: y1 = 200, g = 20 and a
    // tailLen of 4 give 140 to 220 for an up stem.
    int headTop = N.y1, headBottom = N.y1 + g;
    const int spans = std::max(0, N.tailLen[v] - 1);
    if (N.tailDown) headBottom += spans * g;
    else headTop -= spans * g;
    if (bandStart < t.right && bandEnd > t.left && N.beamTop < c && c < N.beamBottom) return true;
    if (t.left <= x && x <= t.right && headTop < c && c < headBottom) return true;
  }
  return false;
}

// Step 9 for one text.
void AgainstMusic(TextRec& t, TextPage& p, const slurtie* slurs, int slurCount, const hairpin* hairpins,
                  int hairpinCount) {
  if (t.type == 0 || t.type == kTextDiscarded) return;
  const bool isProtected = IsProtectedType(t.type);
  // A doubtful text can still be discarded by the music, but it may not remove notes or marks.
  // Chord symbols and flow-control or floating types skip the check and are never doubtful.
  const bool doubtful =
      !(t.type == kTextChordSymbol || IsFlowControlOrFloatingType(t.type)) && dodgyString(t.text, size_t(t.capacity)) != 0;
  int alnum = 0, units = 0;
  for (int k = 0; k < t.capacity && t.text[k] != 0; ++k) {
    if (IsAlphanumeric(t.text[k])) ++alnum;
    if (!IsControlCode(t.text[k])) ++units;
  }
  // The zero test comes first, so an empty text never leads to a division by zero. One letter in
  // three units gives 33 and stays; one in four gives 25 and goes.
  if (!isProtected && (alnum == 0 || alnum * 100 / units <= 32)) {
    t.type = kTextDiscarded;
    return;
  }
  // A quarter of the height is cut off above and below, so a text that merely brushes the music
  // does not clash: 100 to 140 is tested as 110 to 130.
  const int q = t.Height() / 4;
  const int innerTop = t.top + q, innerBottom = t.bottom - q;
  TextOverNotes(t, p, isProtected, doubtful, innerTop, innerBottom);
  // Texts with two or more letters or digits are tested against notes alone. Shorter ones go on to
  // the marks, and the unprotected among them to slurs, hairpins and stems.
  if (t.type == kTextDiscarded || alnum > 1) return;
  TextOverMarks(t, p, isProtected, doubtful, units, innerTop, innerBottom);
  if (t.type == kTextDiscarded || isProtected) return;
  if (TextOverSlur(t, p, slurs, slurCount, innerTop, innerBottom) ||
      TextOverHairpin(t, hairpins, hairpinCount, innerTop, innerBottom) || TextOverStem(t, p))
    t.type = kTextDiscarded;
}

}  // namespace

int findTextTypes(text16* shorts, int* shortCount, text256* longs, int* longCount, const stave* staves,
                  int* staveCount, note* notes, int* noteCount, int first, symbol* symbols, int* symbolCount,
                  slurtie* slurs, int* slurCount, hairpin* hairpins, int* hairpinCount) {
  // Without a stave of the group there is nothing to type against.
  if (staves == nullptr || staveCount == nullptr || *staveCount <= 0 || first < 0 || first >= *staveCount)
    return 1;
  TextPage p{shorts, shortCount, longs, longCount, staves, *staveCount, notes, noteCount, symbols, symbolCount,
             first, std::max(0, readScan.dpi), readScanImage.imageInfo.width, false};
  // True in the pass of the page's bottom system. Leftover texts, the size limits and the choice
  // of page number wait for it, so that pass has to come last.
  p.lastSystem = staves[first].group == staves[*staveCount - 1].group;
  const int dpi = p.dpi;

  // 1 the cascade, long texts first
  EachLongThenShort(p, [&](TextRec& t) {
    // A text of a later system is typed in that system's pass, against its
    // notes. A syllable of an engine lyric line is of the system of the
    // stave above it, however near the next system it lies (a second verse
    // at 200 dpi).
    int row = t.CentreY();
    if (t.flags & kTextLyricLine) {
      int above = -1;
      for (int s = 0; s < p.staveCount; ++s)
        if (p.staves[s].y2 <= t.top && (above < 0 || p.staves[s].y2 > p.staves[above].y2)) above = s;
      if (above >= 0) row = p.staves[above].y2;
    }
    if ((t.type == kTextUnclassified || t.type == kTextTitleCandidate) && !p.InLaterSystem(row)) Cascade(t, p);
  });
  // 2
  checkCopyrightText(shorts, *shortCount, longs, *longCount);
  // 3
  if (p.lastSystem) {
    EachLongThenShort(p, [&](TextRec& t) {
      if (t.type == kTextUnclassified || t.type == kTextPossibleLyric) TT_General(t, p, true);
    });
    checkMiscellaneousText(shorts, *shortCount, longs, *longCount);
  }
  // 4
  alignLyrics(p);
  // 5 merging, long texts first
  MergeArray(longs, *longCount, MakeLongRec, 157);
  MergeArray(shorts, *shortCount, MakeShortRec, 14);
  // 6 subtitles
  int tallest = 0;
  // The tallest title of both arrays must be known before one is judged, hence two runs. The
  // minimum of 1 keeps the division below defined.
  EachShortThenLong(p, [&](TextRec& t) {
    if (t.type == kTextTitle) tallest = std::max(tallest, std::max(1, t.Height()));
  });
  if (tallest > 0)
    EachShortThenLong(p, [&](TextRec& t) {
      // With a tallest title of 50, a height of 39 gives 78 and becomes a subtitle, while 40 gives
      // 80 and stays a title.
      if (t.type == kTextTitle && t.Height() * 100 / tallest <= 79) t.type = kTextSubtitle;
    });
  // 7 sizes of the page's texts
  if (p.lastSystem)
    EachShortThenLong(p, [&](TextRec& t) {
      const unsigned y = t.type;
      if (y == 0 || y == kTextTitle || y == kTextSubtitle || IsFlowControlOrFloatingType(y) || y == kTextDiscarded)
        return;
      if (t.Height() > dpi / 3 || t.Height() <= 0) t.type = kTextDiscarded;
    });
  // 8 specks
  EachShortThenLong(p, [&](TextRec& t) {
    const unsigned y = t.type;
    if (y == 0 || IsFlowControlOrFloatingType(y) || y == kTextDiscarded) return;
    // At 300 dpi a speck is at most 7 units both ways. A lyric goes sooner: at most 3 wide or at
    // most 7 high is enough.
    if (t.Width() <= dpi / 40 && t.Height() <= dpi / 40) t.type = kTextDiscarded;
    else if (y == kTextLyric && (t.Width() <= dpi / 100 || t.Height() <= dpi / 40)) t.type = kTextDiscarded;
  });
  // 9 texts against the music
  EachShortThenLong(p, [&](TextRec& t) { AgainstMusic(t, p, slurs, *slurCount, hairpins, *hairpinCount); });
  // 10 texts along the edges of a type-11 text
  for (int k = 0; k < *shortCount; ++k) {
    const text16& K = shorts[k];
    if (K.type != kTextClearsEdges) continue;
    // A text overlapping K across is dropped when its centre line runs close to K's top or bottom
    // edge, less than 18 units away at 300 dpi.
    auto near = [&](unsigned type, int left, int top, int right, int bottom) {
      if (type == 0 || type == kTextDiscarded || !(right > K.left && left < K.right)) return false;
      const int c = (top + bottom) / 2;
      return std::abs(c - K.top) < dpi / 16 || std::abs(c - K.bottom) < dpi / 16;
    };
    for (int i = 0; i < *shortCount; ++i) {
      text16& o = shorts[i];
      if (i != k && near(o.type, o.left, o.top, o.right, o.bottom)) o.type = kTextDiscarded;
    }
    for (int i = 0; i < *longCount; ++i) {
      text256& o = longs[i];
      if (!In(o.type, 6, 8) && near(o.type, o.left, o.top, o.right, o.bottom)) o.type = kTextDiscarded;
    }
  }
  // 11 one page number
  if (p.lastSystem) {
    // The page number with the smallest edgeDistance stays, the first one on a tie; the search
    // covers the short texts.
    int keep = -1;
    for (int i = 0; i < *shortCount; ++i)
      if (shorts[i].type == kTextPageNumber && (keep < 0 || shorts[i].edgeDistance < shorts[keep].edgeDistance))
        keep = i;
    for (int i = 0; i < *shortCount; ++i)
      if (i != keep && shorts[i].type == kTextPageNumber) shorts[i].type = kTextDiscarded;
  }
  return 1;
}
