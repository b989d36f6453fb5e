// The clean-up passes of one stave's symbols.
#include "recognition/SymbolCleanup.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/ScanIndex.h"
#include "reading/StaveGeometry.h"
#include "recognition/SymbolList.h"
#include "recognition/SymbolTemplates.h"

namespace {

constexpr int kLive = 5;
constexpr int kParts = 4;
constexpr int kDefaultPartWeight = 7;
// Doubt at or below which a paired time digit is protected.
constexpr int kPairedDigit = -64;
constexpr int kPairBonus = 79;

bool IsDigit(int c) { return c >= 32 && c <= 41; }
bool IsTime(int c) { return c >= 32 && c <= 43; }
bool IsBarline(int c) { return c >= kSymBarline && c <= kSymBarlineLast; }
bool IsClefOrSmallClef(int c) { return (c >= 1 && c <= 8) || (c >= kSymSmallClefFirst && c <= kSymSmallClefLast); }

int Parts(int code) { return NumComponents[static_cast<uint8_t>(code)]; }
bool Double(int code) { return DoubleWidth[static_cast<uint8_t>(code)]; }

// The later parts of a double-width symbol stand two spaces right of its
// left edge: their x1 is taken back by 4h.
bool ShiftsLeft(const symbol& s) {
  const int code = s.code;
  return Double(code) && ((Parts(code) == 1 && s.part == 1) || s.part > 1);
}

void Copy(symbol* symbols, int* count, int from, int code, int part) {
  symbol& c = symbols[*count];
  std::memcpy(&c, &symbols[from], sizeof c);
  c.code = int16_t(code);
  c.part = int16_t(part);
  c.itemCount = 0;
  ++*count;
}

// The page stave that a record's place in the group names, from page stave
// n's group; n itself when the group has no such place.
int PageStaveOf(const stave* staves, int count, int n, int place) {
  int g = n;
  while (g > 0 && staves[g - 1].group == staves[n].group) --g;
  for (int i = g; i < count && staves[i].group == staves[n].group; ++i)
    if (staves[i].ingroup == place + 1) return i;
  return n;
}

// True when some record other than `self` of stave `stave` has code `code`
// and the edge `edge` of it within [from, to].
bool NeighbourAt(const symbol* symbols, int count, int self, int stave, int code, bool rightEdge, int from,
                 int to) {
  for (int t = 0; t < count; ++t) {
    if (t == self || symbols[t].stave != stave || symbols[t].code != code) continue;
    const int e = rightEdge ? symbols[t].x2 : symbols[t].x1;
    if (e >= from && e <= to) return true;
  }
  return false;
}

}  // namespace

void convertQRests(symbol* symbols, int first, int* count) {
  const int present = *count;
  for (int i = first; i < present; ++i) {
    const symbol& s = symbols[i];
    if (s.dubiousness > kLive || *count > kSymbolLimit - 3) continue;
    if (s.code == 68 && s.topPos == 8) {
      Copy(symbols, count, i, 67, 1);
      Copy(symbols, count, i, 66, 1);
    } else if (s.code == 67 && s.part == 1) {
      Copy(symbols, count, i, 68, 0);
      Copy(symbols, count, i, 66, 1);
    } else if (s.code == 66 && s.part == 1) {
      Copy(symbols, count, i, 68, 0);
      Copy(symbols, count, i, 67, 1);
    }
  }
}

void convertSmallClefs(symbol* symbols, int first, int count) {
  for (int i = first; i < count; ++i)
    if (symbols[i].code >= kSymSmallClefFirst && symbols[i].code <= kSymSmallClefLast) symbols[i].code -= 79;
}

void removeRubbish(const stave* staves, int staveCount, int n, symbol* symbols, int first, int* count, float h,
                   int16_t low, int16_t high) {
  const int startLimit = staves[n].xst + int(4 * calcStaveGapDbl(staves, staveCount, unsigned(n), &readScan));
  std::vector<int> group;
  for (int si = first; si < *count;) {
    symbol& s = symbols[si];
    const int code = s.code;
    const int parts = Parts(code) < kParts ? Parts(code) : kParts - 1;
    // 1-2. Edges and the parts held.
    int left = ShiftsLeft(s) ? int(s.x1 - 4 * h) : s.x1;
    int right = s.x2;
    int certainty[kParts] = {}, weight[kParts];
    for (int& w : weight) w = kDefaultPartWeight;
    certainty[s.part & 3] = s.certainty;
    weight[s.part & 3] = s.partWeight;
    // 3. The later matches of the same symbol close by.
    const float reach = Double(code) ? 4.5f * h : 1.5f * h;
    group.clear();
    for (int ti = si + 1; ti < *count; ++ti) {
      const symbol& t = symbols[ti];
      if (t.stave != s.stave || t.code != s.code || t.x1 - s.x1 > reach) continue;
      if (IsDigit(code) && t.topPos != s.topPos) continue;
      group.push_back(ti);
      if (t.certainty > certainty[t.part & 3]) {
        certainty[t.part & 3] = t.certainty;
        weight[t.part & 3] = t.partWeight;
        right = t.x2;
        left = ShiftsLeft(t) ? int(t.x1 - 4 * h) : t.x1;
      }
    }
    // 4. A clef at the stave's start is often cut by the stave's left end:
    // some part found counts as every part found at `low`.
    if (IsClefOrSmallClef(code) && s.x1 < startLimit) {
      int found = 0, sum = 0;
      for (int p = 0; p <= parts; ++p)
        if (certainty[p] > 0) ++found, sum += weight[p];
      if (found > 0 && found <= parts) {
        for (int p = 0; p <= parts; ++p) {
          certainty[p] = low;
          weight[p] = sum / found;
        }
      }
    }
    // 5. The merged certainty.
    long num = 0, den = 0;
    bool all = true;
    for (int p = 0; p <= parts; ++p) {
      num += long(certainty[p]) * weight[p];
      den += weight[p];
      if (certainty[p] == 0) all = false;
    }
    int c = den == 0 ? 0 : int(num / den);
    if (all && c < low) c = low;
    s.certainty = int16_t(c);
    // 6.
    if (c < low) {
      removeSymbol(symbols, count, si);
      continue;
    }
    s.dubiousness = int16_t(c < high ? (high * 5 - c * 5) / (high - low) : -((c * 5 - high * 5) / (high - low)));
    s.x1 = int16_t(left);
    s.x2 = int16_t(right);
    for (size_t k = group.size(); k-- > 0;)
      if (symbols[group[k]].x1 < s.x2) removeSymbol(symbols, count, group[k]);
    ++si;
  }
}

void amplifyTimeSigs(symbol* symbols, int first, int count) {
  for (int si = first; si < count; ++si) {
    symbol& s = symbols[si];
    if (!IsDigit(s.code)) continue;
    s.dubiousness = int16_t(s.dubiousness + 10);
    for (int ti = si + 1; ti < count; ++ti) {
      symbol& t = symbols[ti];
      if (t.stave != s.stave || !IsDigit(t.code) || t.topPos == s.topPos) continue;
      if (!(t.x2 >= s.x1 - s.gap && s.x2 + s.gap >= t.x1)) continue;
      if (t.dubiousness >= kPairedDigit + 1) t.dubiousness = int16_t(t.dubiousness - kPairBonus);
      if (s.dubiousness >= kPairedDigit + 1) s.dubiousness = int16_t(s.dubiousness - kPairBonus);
    }
  }
}

int dodgySymbBonus(const symbol* symbols, int count, int index) {
  const symbol& s = symbols[index];
  int bonus = s.ownBonus;
  if (s.leftRow != 0 && leftSymbolIds && s.leftRow - 1 < nleftSymbols) {
    const int r = s.leftRow - 1;
    for (int k = 0; k < kNeighbourEntries && leftSymbolIds[r][k] != 0; ++k)
      if (NeighbourAt(symbols, count, index, s.stave, leftSymbolIds[r][k], true,
                      s.x1 - leftSymbolDists[r][k] * s.gap, s.x1))
        bonus += leftSymbolBonuses[r][k];
  }
  if (s.rightRow != 0 && rightSymbolIds && s.rightRow - 1 < nrightSymbols) {
    const int r = s.rightRow - 1;
    for (int k = 0; k < kNeighbourEntries && rightSymbolIds[r][k] != 0; ++k)
      if (NeighbourAt(symbols, count, index, s.stave, rightSymbolIds[r][k], false, s.x2,
                      s.x2 + rightSymbolDists[r][k] * s.gap))
        bonus += rightSymbolBonuses[r][k];
  }
  if (IsBarline(s.code)) {
    // A full time signature just right of a barline.
    bool upper = false, lower = false;
    for (int t = 0; t < count; ++t) {
      const symbol& d = symbols[t];
      if (t == index || d.stave != s.stave || !IsDigit(d.code)) continue;
      if (d.x1 < s.x1 || d.x1 > s.x2 + s.gap) continue;
      (d.topPos == 4 ? upper : lower) = true;
    }
    if (upper && lower) bonus += 64;
  }
  if (s.code == 1 || s.code == 2) bonus += 10;
  return bonus;
}

namespace {

// True when the pair is never a conflict (a is tested in both roles).
bool Exempt(const symbol& a, const symbol& b, int slightShift) {
  // A barline left of a time signature.
  if (IsTime(a.code) && IsBarline(b.code) && b.x2 - slightShift <= a.x1) return true;
  if (IsTime(b.code) && IsBarline(a.code) && a.x2 - slightShift <= b.x1) return true;
  // A paired digit gives way only to time records and barlines 49-57.
  auto strongPartner = [](int c) { return IsTime(c) || (c >= 49 && c <= kSymBarlineLast); };
  if (IsDigit(a.code) && a.dubiousness <= kPairedDigit && !strongPartner(b.code)) return true;
  if (IsDigit(b.code) && b.dubiousness <= kPairedDigit && !strongPartner(a.code)) return true;
  if (IsDigit(a.code) && IsDigit(b.code) && a.topPos != b.topPos) return true;
  if (IsBarline(a.code) && !IsDigit(b.code)) return true;
  if (IsBarline(b.code) && !IsDigit(a.code)) return true;
  return false;
}

}  // namespace

void removeOverlaps(const stave* staves, int staveCount, int n, symbol* symbols, int first, int* count) {
  if (*count - first < 2) return;
  StaveContext ctx;
  setSlightShift(staves, n, readScan.dpi, &ctx);
  auto rows = [&](const symbol& s, int* top, int* bottom) {
    const int ps = PageStaveOf(staves, staveCount, n, s.stave);
    *top = GetBSStaveYL(staves, staveCount, ps, s.x1, s.topPos, &readScan);
    *bottom = GetBSStaveYL(staves, staveCount, ps, s.x1, s.bottomPos, &readScan);
  };
  for (int a = first; a < *count;) {
    bool aGone = false;
    for (int b = a + 1; b < *count;) {
      const symbol& A = symbols[a];
      const symbol& B = symbols[b];
      if (std::abs(A.stave - B.stave) > 1 || Exempt(A, B, ctx.SlightShift)) {
        ++b;
        continue;
      }
      int ya1, ya2, yb1, yb2;
      rows(A, &ya1, &ya2);
      rows(B, &yb1, &yb2);
      if (!(A.x1 < B.x2 && B.x1 < A.x2 && ya1 < yb2 && yb1 < ya2)) {
        ++b;
        continue;
      }
      const int da = A.dubiousness - dodgySymbBonus(symbols, *count, a);
      const int db = B.dubiousness - dodgySymbBonus(symbols, *count, b);
      if (da > db) {
        removeSymbol(symbols, count, a);
        aGone = true;
        break;
      }
      removeSymbol(symbols, count, b);
    }
    if (!aGone) ++a;
  }
}

void removeBadOffsetRests(const note* notes, int noteCount, symbol* symbols, int* count, const stave*, int,
                          int) {
  for (int i = 0; i < *count;) {
    const symbol& s = symbols[i];
    bool bad = (s.code == 68 || s.code == 69) && s.dubiousness >= 0 && s.topPos != 6;
    if (bad) {
      for (int k = 0; k < noteCount; ++k) {
        const note& nt = notes[k];
        if (nt.stave == s.stave && nt.dodgy <= kLive && nt.x1 <= s.x2 && nt.x2 >= s.x1) {
          bad = false;
          break;
        }
      }
    }
    if (bad) removeSymbol(symbols, count, i);
    else ++i;
  }
}
