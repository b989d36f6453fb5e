#include "recognition/SymbolList.h"

#include <cstring>

int MatchDubiousness(int c, int sure, int doubtful) {
  const int span = sure - doubtful;
  if (span == 0) return 0;
  if (c < sure) return (sure - c) * 5 / span;
  return -((c - sure) * 5 / span);
}

bool storeSymbol(symbol* symbols, int* count, const uint8_t* h, int x, int width, int band,
                 int staveInGroup, int certainty, int sure, int doubtful, float halfGap,
                 int refY) {
  if (*count > kSymbolLimit - 1) return false;
  symbol& s = symbols[*count];
  std::memset(&s, 0, sizeof s);
  s.code = static_cast<int8_t>(h[0]);
  s.x1 = int16_t((h[2] & 8) ? x + width / 8 : x);
  s.x2 = int16_t(x + width - (h[2] & 7) * width / 8 + ((h[3] >> 6) & 3) * width / 8);
  if (h[4] != 0) {
    s.topPos = int16_t(h[4] & 15);
    s.bottomPos = int16_t(h[4] >> 4);
  } else {
    s.topPos = int16_t(band);
    s.bottomPos = int16_t(band + 4);
  }
  s.part = int16_t((h[1] >> 4) & 3);
  s.shortFlag = uint8_t((h[3] >> 1) & 1);
  s.partWeight = int16_t((h[5] >> 4) & 7);
  s.ownBonus = int16_t(h[5] & 14);
  s.leftRow = h[6];
  s.rightRow = h[7];
  s.stave = int16_t(staveInGroup);
  s.certainty = int16_t(certainty);
  s.dubiousness = int16_t(MatchDubiousness(certainty, sure, doubtful));
  s.refY = int16_t(refY);
  s.gap = int16_t(2.0f * halfGap);
  ++*count;
  return true;
}

bool storeBarline(symbol* symbols, int* count, int code, int x1, int x2, int staveInGroup,
                  int certainty, int dubiousness, float halfGap, const stave* staves,
                  int staveIndex, bool shortFlag) {
  if (*count > kSymbolLimit - 1) return false;
  symbol& s = symbols[*count];
  std::memset(&s, 0, sizeof s);
  const stave& st = staves[staveIndex];
  s.code = int16_t(code);
  s.x1 = int16_t(x1);
  s.x2 = int16_t(x2);
  s.certainty = int16_t(certainty);
  s.stave = int16_t(staveInGroup);
  s.shortFlag = shortFlag ? 1 : 0;
  s.dubiousness = int16_t(code >= 49 && code <= 57 ? -128 : dubiousness);
  s.topPos = 4;
  s.bottomPos = int16_t(st.kind == 2 ? 12 : 2 * st.nlines + 2);
  s.ownBonus = 7;
  s.refY = st.y1;
  s.gap = int16_t(2.0f * halfGap);
  ++*count;
  return true;
}

void removeSymbol(symbol* symbols, int* count, int index) {
  if (index < 0 || index >= *count) return;
  std::memmove(symbols + index, symbols + index + 1, sizeof(symbol) * size_t(*count - index - 1));
  --*count;
}

namespace {

template <typename Less>
void ExchangeSort(symbol* s, int first, int count, Less less) {
  if (count - first < 2) return;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = first; i + 1 < count; ++i)
      if (less(s[i + 1], s[i])) {
        symbol t;
        std::memcpy(&t, &s[i], sizeof t);
        std::memcpy(&s[i], &s[i + 1], sizeof t);
        std::memcpy(&s[i + 1], &t, sizeof t);
        swapped = true;
      }
  }
}

}  // namespace

void sortSymbols(symbol* symbols, int first, int count) {
  ExchangeSort(symbols, first, count, [](const symbol& a, const symbol& b) { return a.x1 < b.x1; });
}

void sortSymbols2(symbol* symbols, int count) {
  ExchangeSort(symbols, 0, count, [](const symbol& a, const symbol& b) {
    return a.stave != b.stave ? a.stave < b.stave : a.x1 < b.x1;
  });
}
