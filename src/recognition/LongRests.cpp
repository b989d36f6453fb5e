// Whole-bar rests of a stave group: multi-bar rests alone in their bar,
// breve rests as two bars (three with a whole rest after them), half and
// whole rests alone in their bar as one bar.
#include "recognition/LongRests.h"

#include "recognition/SymbolList.h"

namespace {

constexpr int kLive = 5;

bool IsBarline(int c) { return c >= kSymBarline && c <= kSymBarlineLast; }
// Clefs and their kin, key signatures, time records and barlines close a bar.
bool IsBound(int c) { return (c >= 1 && c <= 17) || (c >= 32 && c <= 43) || IsBarline(c); }
bool IsRest(int c) { return c >= kSymRest128 && c <= kSymMultiBarRest; }

bool NoteInBar(const note* notes, int noteCount, const symbol& s, int left, int right) {
  return noteBetween(notes, noteCount, s.stave, left, s.x1) || noteBetween(notes, noteCount, s.stave, s.x2, right);
}

// The bound of s's bar on one side (step -1 left, +1 right): the near edge
// of the nearest bounding symbol, the walk going on to the bar's barline so
// that another rest in the bar is seen; false when a rest is met or the
// walk reaches another stave without a bound.
bool WalkToBound(const symbol* symbols, int count, int i, int step, int* bound) {
  bool found = false;
  for (int j = i + step; j >= 0 && j < count; j += step) {
    const symbol& t = symbols[j];
    if (t.stave != symbols[i].stave) return found;
    if (IsRest(t.code)) return false;
    if (IsBound(t.code) && !found) {
      *bound = step < 0 ? t.x2 : t.x1;
      found = true;
    }
    if (IsBarline(t.code)) return true;
  }
  if (!found) *bound = step < 0 ? 0 : kOpenBarEnd;
  return true;
}

}  // namespace

bool noteBetween(const note* notes, int noteCount, int staveIndex, int xFrom, int xTo) {
  for (int k = 0; k < noteCount; ++k) {
    const note& n = notes[k];
    if (n.stave == staveIndex && n.dodgy <= kLive && n.x1 >= xFrom && n.x2 <= xTo) return true;
  }
  return false;
}

void convertLongRests(symbol* symbols, int* count, const note* notes, int noteCount) {
  for (int i = 0; i < *count;) {
    symbol& s = symbols[i];
    if (s.code == kSymMultiBarRest) {
      // 1. Rests that follow in the same bar are part of this one.
      auto absorb = [&](int code) {
        while (i + 1 < *count && symbols[i + 1].stave == s.stave && symbols[i + 1].code == code &&
               !noteBetween(notes, noteCount, s.stave, s.x2, symbols[i + 1].x1)) {
          removeSymbol(symbols, count, i + 1);
          if (code != kSymMultiBarRest) break;
        }
      };
      absorb(kSymMultiBarRest);
      absorb(kSymBreveRest);
      absorb(kSymRestWhole);
      // 2-3. It must stand between barlines (or the stave's ends).
      int left = 0, right = kOpenBarEnd;
      bool alone = true;
      if (i > 0 && symbols[i - 1].stave == s.stave) {
        if (IsBarline(symbols[i - 1].code)) left = symbols[i - 1].x2;
        else alone = false;
      }
      if (alone && i + 1 < *count && symbols[i + 1].stave == s.stave) {
        if (IsBarline(symbols[i + 1].code)) right = symbols[i + 1].x1;
        else alone = false;
      }
      // 4.
      if (!alone || NoteInBar(notes, noteCount, s, left, right)) {
        removeSymbol(symbols, count, i);
        continue;
      }
      s.value = 1;
    } else if (s.code == kSymBreveRest) {
      s.code = kSymMultiBarRest;
      s.value = 2;
      if (i + 1 < *count && symbols[i + 1].stave == s.stave && symbols[i + 1].code == kSymRestWhole &&
          !noteBetween(notes, noteCount, s.stave, s.x2, symbols[i + 1].x1)) {
        removeSymbol(symbols, count, i + 1);
        s.value = 3;
      }
    } else if (s.code == 70 || s.code == kSymRestWhole) {
      int left = 0, right = kOpenBarEnd;
      if (WalkToBound(symbols, *count, i, -1, &left) && WalkToBound(symbols, *count, i, +1, &right) &&
          !NoteInBar(notes, noteCount, s, left, right)) {
        s.code = kSymMultiBarRest;
        s.value = 1;
      }
    }
    ++i;
  }
}
