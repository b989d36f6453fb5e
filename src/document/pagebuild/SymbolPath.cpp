#include "document/pagebuild/SymbolPath.h"

#include <algorithm>

#include "document/ScoreFile.h"
#include "reading/StaveGeometry.h"

namespace pagebuild {

namespace {

constexpr int kPlaceholderFlag = 0x80;
constexpr int kSymbolTimeFlag = 0x20;  // shown as the C sign, not digits

int HalfGapRows(const SlotBuild& b, double halfGaps) {
  const double h = calcStaveGapDbl(b.staves, b.staveCount, unsigned(b.pageStave), b.page) / 2;
  return int(halfGaps * h);
}

int RowOf(const SlotBuild& b, int x, int pos) {
  return GetBSStaveYL(b.staves, b.staveCount, b.pageStave, x, pos, b.page);
}

void PositionRect(SlotBuild& b, const symbol& s, float confidence = 0.0f) {
  AddObjectRect(b.page, s.x1, s.x2, RowOf(b, s.x1, s.topPos), RowOf(b, s.x1, s.bottomPos),
                confidence);
}

// Rows of a key or time signature are counted from y0, four half gaps
// above the top line.
int SignatureTop(SlotBuild& b, int x) {
  const stave& st = b.staves[b.pageStave];
  return st.y1 - HalfGapRows(b, 4) + st.thick + GetStaveY(b.staves, b.pageStave, x, b.page);
}

void TimeRect(SlotBuild& b, int left, int right) {
  const int y0 = SignatureTop(b, left);
  const int lines = b.staves[b.pageStave].nlines;
  AddObjectRect(b.page, left, right, y0 + HalfGapRows(b, 4), y0 + HalfGapRows(b, 2 * lines + 2));
}

int PreviousRight(const SlotBuild& b) {
  const int n = b.page->nObjRects;
  return n > 0 ? b.page->objRects[n - 1].x2 : b.staves[b.pageStave].xst;
}

void Placeholder(SlotBuild& b, int x) {
  itemcodec::TimeSigFields f;
  f.beats = 0;
  f.beatCode = 0;
  f.flags = kPlaceholderFlag;
  b.out->TimeSig(f);
  const int top = b.staves[b.pageStave].y1;
  AddObjectRect(b.page, x, x, top, top);
}

void Barline(SlotBuild& b, const symbol& s) {
  // Sealing the bar's tuplets and assigning its voices come with chords;
  // until then the bar stays as written.
  // A single barline record may carry the double or repeat barline it
  // stands for (score codes 1 to 4) in its value.
  const int kind = s.code == 48 && s.value >= 1 && s.value <= 4 ? s.value : 0;
  b.out->Barline(s.code == 55 ? 7 : kind);
  PositionRect(b, s);
  b.barStart = int32_t(b.out->Bytes().size());
  b.barFirstRect = b.page->nObjRects;
  Placeholder(b, PreviousRight(b) + 1);
}

void Rest(SlotBuild& b, const symbol& s) {
  EmitLeadingPlaceholders(b);
  // Rests are read in voice 0 and shown; the stave-group passes mark one
  // sounding with the object before it in bit 0 of its item flag.
  itemcodec::RestFields f;
  if (s.code == 73) {
    // Ten bits of the count are kept; a count they hold as 0 is one bar.
    f.bars = std::max(1, int(s.value & 0x3FF));
  } else {
    f.duration = s.code - 64;
    f.dots = int(s.value & 3);
    f.sameTime = (s.itemFlag & 1) != 0;
  }
  b.out->Rest(f);
  PositionRect(b, s, float(s.certainty));
}

}  // namespace

void EmitStavePosition(SlotBuild& b, int leftMargin, double toPoint2mm) {
  const stave& st = b.staves[b.pageStave];
  b.out->StavePosition({leftMargin, int(st.y1 * toPoint2mm)});
  AddObjectRect(b.page, -100, -99, st.y1, st.y2);
}

void EmitLeadingPlaceholders(SlotBuild& b) {
  if (!b.firstNoteOrRest) return;
  b.firstNoteOrRest = false;
  if (!b.advancedCorrection) return;
  const int first = b.nothingEmitted ? b.staves[b.pageStave].xst + 8 : PreviousRight(b) + 1;
  Placeholder(b, first);
  Placeholder(b, first + 1);
}

bool EmitSymbol(SlotBuild& b, symbol* symbols, int count, int k) {
  symbol& s = symbols[k];
  const int code = s.code;
  s.dubiousness = kEmitted;
  const size_t before = b.out->Bytes().size();
  if (code >= 1 && code <= 11) {
    lastclef[b.slot] = code;
    lastclefshift[b.slot] = int(s.value & 0xFF);
  }
  if ((code >= 1 && code <= 11) || code == 15) {
    b.out->Clef({(lastclef[b.slot] - 1) & 15, lastclefshift[b.slot] & 7});
    PositionRect(b, s);
  } else if (code == 16 || code == 17) {
    // Value 8 marks a place where the key in force goes on: a hidden key.
    b.out->KeySig({int(s.value & 7), code == 17, (s.value & 8) != 0});
    const int y0 = SignatureTop(b, s.x1);
    AddObjectRect(b.page, s.x1, s.x2, y0, y0 + HalfGapRows(b, 16));
  } else if (code >= kDigitZero && code <= kDigitNine) {
    int left = 0, right = 0;
    if (TimeSignatureFromDigits(symbols, count, k, *b.out, &b.current, &left, &right))
      TimeRect(b, left, right);
  } else if (code == 42 || code == 43) {
    itemcodec::TimeSigFields f;
    f.beats = code == 42 ? 4 : 2;
    f.beatCode = code == 42 ? 5 : 6;
    f.flags = kSymbolTimeFlag | (code == 42 && (s.value & 0x1000) ? 0x08 : 0);
    b.out->TimeSig(f);
    b.current = {f.beats, f.beatCode};
    TimeRect(b, s.x1, s.x2);
  } else if (code >= 48 && code <= 57) {
    Barline(b, s);
  } else if ((code >= 64 && code <= 71) || code == 73) {
    Rest(b, s);
  }
  if (b.out->Bytes().size() != before) b.nothingEmitted = false;
  return b.out->Ok();
}

}  // namespace pagebuild
