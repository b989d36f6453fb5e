#include "pagetext/FlowControl.h"

#include <algorithm>
#include <string>

#include "Code/Unicode/Utils/UniString.h"
#include "pagetext/TextTypes.h"

namespace {

constexpr int kSignUnits = 15;  // a sign's text, joined words included

bool Contains(const char16_t* text, const char16_t* word) { return stringContains(text, word) != 0; }

// A text that a sign may take in: anything not a sign itself or discarded.
bool Absorbable(unsigned type) { return !IsFlowControlOrFloatingType(type) && type != kTextDiscarded; }

bool SameRec(const TextRec& a, const TextRec& b) { return a.isLong == b.isLong && a.ref == b.ref; }

// Step 2: the stave below the text's top (h) and the nearest system start
// below it (g); later staves win ties. -1 when none.
void StavesBelow(const TextRec& t, const TextPage& p, int* h, int* g, int* gDistance) {
  *h = *g = -1;
  int hd = 0;
  *gDistance = 0;
  for (int s = 0; s < p.staveCount; ++s) {
    const int d = p.staves[s].y1 - t.top;
    if (d <= 0) continue;
    if (*h < 0 || d <= hd) *h = s, hd = d;
    const bool systemStart = s == 0 || p.staves[s].group != p.staves[s - 1].group;
    if (systemStart && (*g < 0 || d <= *gDistance)) *g = s, *gDistance = d;
  }
}

std::u16string Units(const TextRec& t) { return std::u16string(t.text, size_t(t.Length())); }

// Step 6: joins "al ...", "fine" and "coda" companions to a "D.S." text.
void JoinDSCompanions(TextRec& t, TextPage& p, std::u16string* working) {
  for (bool found = true; found;) {
    found = false;
    auto tryOne = [&](TextRec& c) {
      if (found || SameRec(c, t) || !Absorbable(c.type)) return;
      if (!(Contains(c.text, u"al") || Contains(c.text, u"fine") || Contains(c.text, u"coda"))) return;
      if (c.Length() + int(working->size()) > kSignUnits) return;
      if (!(c.top < t.bottom && c.bottom > t.top)) return;
      const int H = t.Height(), m = t.CentreX();
      const bool beside = (c.right < m && c.right >= t.left - H) || (c.left > m && c.left <= t.right + H);
      if (!beside) return;
      const std::u16string words = Units(c);
      *working = c.left < t.left ? words + u' ' + *working : *working + u' ' + words;
      t.left = std::min(t.left, c.left), t.top = std::min(t.top, c.top);
      t.right = std::max(t.right, c.right), t.bottom = std::max(t.bottom, c.bottom);
      c.type = kTextDiscarded;
      found = true;
    };
    for (int i = 0; i < *p.shortCount && !found; ++i) {
      TextRec c = MakeShortRec(p.shorts, i);
      tryOne(c);
    }
    for (int i = 0; i < *p.longCount && !found; ++i) {
      TextRec c = MakeLongRec(p.longs, i);
      tryOne(c);
    }
  }
}

// Placement of printed coda words C about the engine's mark: beside it
// (a "To Coda" before the sign, a "Coda" after it) or above it.
bool CodaWordsPlaced(const TextRec& c, const TextRec& mark) {
  const int W = mark.Width(), m = mark.CentreX();
  const bool overlapsV = c.top < mark.bottom && c.bottom > mark.top;
  if (c.CentreY() >= mark.top && overlapsV) {
    if (Contains(c.text, u"to")) return c.right < m && c.right >= mark.left - W;
    return c.left > m && c.left <= mark.right + W;
  }
  return c.CentreY() < mark.top && c.left < mark.right && c.right > mark.left && c.bottom >= mark.top - mark.Height();
}

// A "to" that stands just before coda words C (within the mark's width).
bool ToBefore(const TextRec& to, const TextRec& c, int W) {
  return Contains(to.text, u"to") && to.top < c.bottom && to.bottom > c.top && to.right >= c.left - W &&
         to.right <= c.left;
}

// Step 7 for a coda mark: the printed words about it.
void FindCodaWords(TextRec& mark, TextPage& p, std::u16string* working) {
  const int W = mark.Width();
  auto eligible = [&](const TextRec& c) { return !SameRec(c, mark) && Absorbable(c.type); };
  // A "to" in front of C, from the short texts or from the long texts of at
  // most 15 units (the first array first); the first found is taken.
  auto frontTo = [&](const TextRec& c, bool longsFirst) {
    for (int pass = 0; pass < 2; ++pass) {
      const bool longs = (pass == 0) == longsFirst;
      const int n = longs ? *p.longCount : *p.shortCount;
      for (int i = 0; i < n; ++i) {
        TextRec to = longs ? MakeLongRec(p.longs, i) : MakeShortRec(p.shorts, i);
        if (!eligible(to) || SameRec(to, c) || (longs && to.Length() > kSignUnits) || !ToBefore(to, c, W)) continue;
        *working = Units(to) + u' ' + *working;
        to.type = kTextDiscarded;
        return;
      }
    }
  };
  for (int i = 0; i < *p.shortCount; ++i) {
    TextRec c = MakeShortRec(p.shorts, i);
    if (!eligible(c) || !Contains(c.text, u"coda") || !CodaWordsPlaced(c, mark)) continue;
    *working = Units(c);
    c.type = kTextDiscarded;
    if (!Contains(c.text, u"to")) frontTo(c, false);
    return;
  }
  for (int i = 0; i < *p.longCount; ++i) {
    TextRec c = MakeLongRec(p.longs, i);
    if (!eligible(c) || c.Length() > kSignUnits || !Contains(c.text, u"coda") || !CodaWordsPlaced(c, mark))
      continue;
    *working = Units(c).substr(0, kSignUnits);
    c.type = kTextDiscarded;
    if (!Contains(c.text, u"to")) frontTo(c, true);
    return;
  }
}

bool KeywordIs(const TextRec& t, const char16_t* word) {
  return std::u16string(t.text + 1, size_t(std::max(0, t.Length() - 1))) == word;
}

}  // namespace

bool TT_FlowControl(TextRec& t, TextPage& p) {
  if (!ReadFlowControls) return false;
  const bool mark = t.text[0] == kFlowControlMark;
  // 1
  if (!mark) {
    if (Contains(t.text, u"coda")) return true;  // left for a "D.S." text or a coda mark to take in
    if (!(Contains(t.text, u"D.S.") || Contains(t.text, u"D. S.") || Contains(t.text, u"D-S"))) return false;
  }
  // 2
  int h = -1, g = -1, gDistance = 0;
  StavesBelow(t, p, &h, &g, &gDistance);
  if (g < 0 || gDistance > p.dpi || t.right < p.staves[g].xst) return false;
  // 3
  if (h != g || !p.InGroup(g)) return true;
  // 4
  TextAnchor anchor;
  if (!FindTextAnchor(p, g, t.CentreX(), &anchor)) return false;
  // 5
  std::u16string working;
  int16_t kind = kAttachSegno;
  if (!mark) {
    // 6
    t.type = kTextSegno;
    working = Units(t);
    JoinDSCompanions(t, p, &working);
  } else {
    // 7
    t.type = kTextCoda;
    kind = kAttachCoda;
    if (KeywordIs(t, kMarkSegno)) {
      t.type = kTextSegno;
      kind = kAttachSegno;
    } else if (std::u16string(t.text + 1, size_t(std::max(0, t.Length() - 1))).rfind(kMarkEnding, 0) == 0) {
      t.type = kTextEnding;
      kind = kAttachEnding;
      if (t.Length() > kEndingLabelStart) working = std::u16string(t.text + kEndingLabelStart, size_t(t.Length() - kEndingLabelStart));
    } else {
      FindCodaWords(t, p, &working);
    }
  }
  // 8
  working.resize(std::min(working.size(), size_t(kSignUnits)));
  t.Set(working.c_str(), int(working.size()));
  // 9
  AttachToAnchor(p, anchor, kind, t.ref);
  return true;
}

bool TT_FloatingSymbol(TextRec& t, TextPage& p) {
  if (!ReadFloatingSymbols) return false;
  // 1
  int16_t kind = kAttachFloatingFirst;
  const struct {
    const char16_t* word;
    int16_t kind;
  } kWords[] = {{kMarkPedalRelease, 209}, {kMarkPedalVariable, 210}, {kMarkTrill, 211}, {kMarkMordentUpper, 212},
                {kMarkMordentLower, 213}, {kMarkTurn, 214},          {kMarkTurnInverted, 215}};
  for (const auto& w : kWords)
    if (KeywordIs(t, w.word)) kind = w.kind;
  // 2 pedal marks hang below their stave, ornaments stand above theirs
  const bool pedal = kind <= 210;
  int s = -1, best = 0;
  for (int i = 0; i < p.staveCount; ++i) {
    const int d = pedal ? t.bottom - p.staves[i].y2 : p.staves[i].y1 - t.top;
    if (d > 0 && (s < 0 || d <= best)) s = i, best = d;
  }
  if (s < 0 || best > p.dpi || t.right < p.staves[s].xst) return false;
  // 3
  if (!p.InGroup(s)) return true;
  // 4
  TextAnchor anchor;
  if (!FindTextAnchor(p, s, t.CentreX(), &anchor)) return false;
  // 5
  AttachToAnchor(p, anchor, kind, t.ref, t.left, t.right, t.top, t.bottom);
  t.text[0] = 0;
  t.type = uint16_t(kind - 158);
  return true;
}
