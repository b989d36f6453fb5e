#include "pagetext/LyricAlign.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/InstrumentTable.h"
#include "pagetext/FontInfo.h"
#include "pagetext/TextReading.h"
#include "pagetext/TextHandover.h"
#include "pagetext/TextTypes.h"

namespace {

struct Bands {
  unsigned lows[kMaxLyricLines], highs[kMaxLyricLines];
  unsigned count = 0;
  bool Holds(int baseline) const {
    return baseline >= 0 && inArea(unsigned(baseline), lows, highs, count);
  }
};

// Every text of the page, short texts first.
std::vector<TextRec> AllTexts(TextPage& p) {
  std::vector<TextRec> all;
  for (int i = 0; i < *p.shortCount; ++i) all.push_back(MakeShortRec(p.shorts, i));
  for (int i = 0; i < *p.longCount; ++i) all.push_back(MakeLongRec(p.longs, i));
  return all;
}

void DropPossibleLyricItems(TextPage& p, int32_t ref) {
  for (int i = 0; i < *p.noteCount; ++i) {
    note& N = p.notes[i];
    for (int k = 0; k < N.nItems;) {
      if (N.items[k].code == kAttachPossibleLyric && N.items[k].value == ref) {
        std::move(N.items + k + 1, N.items + N.nItems, N.items + k);
        --N.nItems;
      } else {
        ++k;
      }
    }
  }
}

// The line's style, the line's baseline and no style codes 13 to 18 of its own.
void ApplyLine(TextRec& t, int mean, bool code13, bool code15) {
  t.baseline = int16_t(mean);
  std::u16string s;
  for (int k = 0; k < t.Length(); ++k)
    if (t.text[k] < 13 || t.text[k] > 18) s += t.text[k];
  const int room = t.capacity - 2;  // units a text may hold before one more is put in front
  if (code13 && int(s.size()) <= room) s.insert(s.begin(), kStyleCode13);
  if (code15 && int(s.size()) <= room) s.insert(s.begin(), kStyleCode15);
  t.Set(s.c_str(), int(s.size()));
}

}  // namespace

void alignLyrics(TextPage& p) {
  const int T = p.dpi / 24;
  Bands bands;
  std::vector<TextRec> all = AllTexts(p);
  auto outside = [&](const TextRec& t) { return !bands.Holds(t.baseline); };
  while (bands.count < unsigned(kMaxLyricLines)) {
    // 1 the lyric with the most lyrics on its baseline fixes the line
    int bestCount = 0;
    long bestSum = 0;
    bool any = false;
    for (const TextRec& a : all) {
      if (a.type != kTextLyric || !outside(a)) continue;
      any = true;
      int count = 0;
      long sum = 0;
      for (const TextRec& b : all)
        if (b.type == kTextLyric && outside(b) && std::abs(b.baseline - a.baseline) < T) ++count, sum += b.baseline;
      if (count > bestCount) bestCount = count, bestSum = sum;
    }
    // 2 (with a tolerance of 0 no baselines agree, not even a text's own)
    if (!any || bestCount == 0) return;
    const int mean = int(bestSum / bestCount);
    // 3 the members, counted before any changes
    std::vector<size_t> members;
    int M = 0, M13 = 0, M15 = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      const TextRec& t = all[i];
      if ((t.type != kTextLyric && t.type != kTextPossibleLyric) || !outside(t) || std::abs(t.baseline - mean) >= T)
        continue;
      members.push_back(i);
      OCRFONTINFO info;
      GetFontInfo(t.text, &info);
      ++M;
      if (info.style[2]) ++M13;
      if (info.style[0]) ++M15;
    }
    // 4
    for (size_t i : members) {
      TextRec& t = all[i];
      if (t.type == kTextPossibleLyric) {
        if (!TT_Lyrics(t, p, 1)) continue;
        DropPossibleLyricItems(p, t.ref);
      }
      ApplyLine(t, mean, M13 > M / 2, M15 > M / 2);
    }
    // 5
    bands.lows[bands.count] = unsigned(std::max(0, mean - T));
    bands.highs[bands.count] = unsigned(std::max(0, mean + T));
    ++bands.count;
  }
}
