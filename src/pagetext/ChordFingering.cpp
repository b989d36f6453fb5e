/*
 * Tests whether a text read on the page is a chord symbol or a fingering digit and ties it to
 * music on a stave. Each classifier first picks a stave by distance, then a note or other anchor
 * on it, and rewrites, attaches and types the text once both are found. A false return therefore
 * leaves the text as it came, ready for another test. Distances scale with the page's dpi, so the
 * limits are fractions of an inch.
 */
#include "pagetext/ChordFingering.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Code/Unicode/Utils/UniString.h"
#include "document/PageRecord.h"
#include "export/ChordSymbol.h"
#include "pagetext/TextHandover.h"
#include "pagetext/TextTypes.h"
#include "reading/StaveGeometry.h"

namespace {

bool LastOfSystem(const TextPage& p, int s) {
  return s == p.staveCount - 1 || p.staves[s + 1].group != p.staves[s].group;
}

int Centre(const stave& s) { return (s.y1 + s.y2) / 2; }

}  // namespace

bool TT_GChords(TextRec& t, TextPage& p) {
  // 1
  if (!ReadTextType[kReadChordSymbols]) return false;
  const std::u16string raw(t.text, size_t(t.Length()));
  char16_t cleaned[kLongTextUnits] = {};
  if (!couldBeGChordText(raw.c_str(), t.left, t.top, t.right, t.bottom, cleaned)) return false;
  const std::u16string chord(cleaned);
  // Letters that also stand for other things between the staves of a system.
  const bool ambiguous = chord == u"A" || (chord == u"D" && stringContains(raw.c_str(), u"O"));
  // 2
  const int L = p.dpi / 6;
  // h is the nearest stave starting below the text's top, whatever the other tests say; g is the
  // stave chosen and b its distance. They can differ: an ambiguous "A" between staves 0 and 1 of a
  // system leaves h at 1, while g may become stave 2 of the next system. Step 3 compares the two
  // and refuses such a text.
  int h = -1, g = -1, hd = 0;
  long b = 65536;
  for (int s = 0; s < p.staveCount; ++s) {
    const stave& S = p.staves[s];
    const int below = S.y1 - t.top;
    if (below > 0 && (h < 0 || below <= hd)) h = s, hd = below;
    const bool systemStart = s == 0 || S.group != p.staves[s - 1].group;
    if (!systemStart && ambiguous) continue;
    // At 300 dpi, a text starting less than 50 pixels under a tablature stave is kept from the
    // stave below it.
    const bool underTab = s > 0 && p.staves[s - 1].kind == 1 && t.top >= p.staves[s - 1].y2 &&
                          t.top - p.staves[s - 1].y2 < L;
    if (!underTab && below > 0 && below <= b) g = s, b = below;
    if (S.kind == 1 && LastOfSystem(p, s) && t.bottom > S.y2 && t.top - S.y2 < L && b >= t.bottom - S.y2)
      g = s, b = t.top - S.y2;
  }
  // 3
  if (g < 0 || b > p.dpi || t.right < p.staves[g].xst) return false;
  if (p.staves[g].y1 > t.top && g != h) return false;
  // 4
  if (!p.InGroup(g)) return true;
  // 5
  TextAnchor anchor;
  // The anchor is looked for before Set, so a failure here leaves the uncleaned text to the
  // caller.
  if (!FindTextAnchor(p, g, t.CentreX(), &anchor)) return false;
  // 6
  t.Set(chord.c_str(), int(chord.size()));
  AttachToAnchor(p, anchor, kAttachChordSymbol, t.ref);
  // 7 an engine chord symbol stands in for the texts read under it
  if (t.FromEngine() && getNonVardenTextOverlap(p.shorts, *p.shortCount, p.longs, *p.longCount, t.left, t.top,
                                                t.right, t.bottom, nullptr, 0, false) != 0)
    t.type = kTextDiscarded;
  else
    t.type = kTextChordSymbol;
  return true;
}

bool TT_Fingering(TextRec& t, TextPage& p) {
  if (t.FromEngine() || t.isLong) return false;
  // 1
  if (!ReadTextType[kReadFingering] || t.Length() > 15) return false;
  // 2
  char16_t buf[kShortTextUnits];
  stripControlCodes(t.text, buf, size_t(kShortTextUnits));
  std::u16string digits;
  for (const char16_t* c = buf; *c != 0; ++c)
    if (*c != u'#' && *c != u'b') digits += *c;
  std::copy(digits.begin(), digits.end(), buf);
  buf[digits.size()] = 0;
  LettToNum(buf, size_t(kShortTextUnits));
  digits = buf;
  if (digits.empty()) return false;
  long value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return false;
    // The cap of 100 keeps a long digit string from overflowing and still fails the range test.
    // "12" is refused, while "05" has the value 5 and passes, keeping its zero in the stored text.
    value = std::min(100L, value * 10 + (c - u'0'));
  }
  if (value < 1 || value > 9) return false;
  // 3
  const int c = t.CentreY(), reach = p.dpi * 60 / 100;
  const int P = NearestStaveByCentre(p.staves, p.staveCount, c);
  if (!p.InGroup(P)) return false;
  const stave& SP = p.staves[P];
  const int d = std::abs(Centre(SP) - c);
  if (d > reach || t.right < SP.xst) return false;
  // 4
  int Q = NearestStaveByCentre(p.staves, p.staveCount, c, P);
  // A second stave counts when the text lies between the two. With Q at 100 to 140, P at 240 to
  // 280 and a text centred at 200, the gap's middle (190) is 10 away and P's centre 60, so Q stays
  // if its own centre, 80 away, is within reach.
  if (Q >= 0) {
    const stave& SQ = p.staves[Q];
    if (!p.InGroup(Q) || std::abs(c - (SQ.y2 + SP.y1) / 2) > d || std::abs(Centre(SQ) - c) > reach ||
        t.right < SQ.xst)
      Q = -1;
  }
  // 5
  const int g = calcStaveGapInt(p.staves, p.staveCount, unsigned(P), &readScan);
  const int x = t.CentreX();
  // 6
  int best = -1;
  long bestD = 0;
  for (int i = 0; i < *p.noteCount; ++i) {
    const note& N = p.notes[i];
    const bool onP = N.stave + 1 == SP.ingroup, onQ = Q >= 0 && N.stave + 1 == p.staves[Q].ingroup;
    // A note whose item list is full is passed over, which keeps AttachItem within the array.
    if (N.dodgy > 5 || !(onP || onQ) || N.nItems > kAttachedItems - 1) continue;
    if (!(N.x1 < t.right && t.left < N.x2)) continue;
    // A note on Q costs one stave gap more. With g at 20, a note on P 15 pixels to the side beats
    // one on Q straight in line.
    const long dist = std::labs(long(x) - (N.x1 + N.x2) / 2) + (onP ? 0 : g);
    if (best < 0 || dist < bestD) best = i, bestD = dist;
  }
  if (best < 0) return false;
  // 7
  if (4 * g < t.Height()) return false;
  note& N = p.notes[best];
  AttachItem(N.items, &N.nItems, kAttachFingering, t.ref);
  t.Set(digits.c_str(), int(digits.size()));
  t.type = kTextFingering;
  return true;
}
