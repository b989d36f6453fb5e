/*
 * Groups character boxes into text lines, measures each line's heights, slope and slant, and marks
 * word breaks, styles and lyric lines. FindTextLines puts the boxes in line order and gives each
 * line an exclusive end index; a line starts where the previous one ended, so the later functions
 * walk the lines in order. GetLineData must run before FindWordSpaces and SetLyricBlocks, which
 * read the heights it stores. RemoveDottedLines and RemoveEmptyBlocks compact the boxes alone, so
 * they belong before line ends or parallel blocks depend on box indexes.
 */
#include "pagetext/TextLines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "document/PageRecord.h"
#include "pagetext/TextTypes.h"
#include "reading/PageRecords.h"

namespace {

// Falls back to 300 when no resolution is set, so the size thresholds do not collapse to 0.
int Dpi() { return readScan.dpi > 0 ? readScan.dpi : 300; }

// The box of character i, whichever form the characters have.
struct Box {
  int left, right, top, bottom;
};
Box BoxOf(const TRECT& r) { return Box{r.left, r.right, r.top, r.bottom}; }
Box BoxOf(const FULLTEXTBLOCK& b) { return Box{b.left, b.right, b.top, b.bottom}; }

// Rows are words + 1 words of 32 bits, and the lowest bit of a byte is its leftmost pixel. With
// words = 1, pixel (10, 2) is bit 2 of byte 17. Points outside the image count as blank, so
// slanted probes may run over the edge.
bool Ink(const uint8_t* image, int words, int lastRow, int x, int y) {
  if (x < 0 || y < 0 || y > lastRow || x >= (words + 1) * 32) return false;
  return (image[size_t(y) * size_t(words + 1) * 4 + size_t(x >> 3)] >> (x & 7)) & 1;
}

// Finds the line's levels by clustering the tops and bottoms of its characters; rows grow
// downwards, so the smaller top belongs to the taller letters. A level that cannot be found stays
// -1, and fitBase and fitTop then fall back on the extreme edges. A descender level no more than
// 10/68 of the base-to-top height below the base (5 rows for 34) is dropped.
template <typename T>
void LineData(const T* chars, TLINEDATA* lines, int lineCount) {
  const int dpi = Dpi();
  int first = 0;
  for (int l = 0; l < lineCount; ++l) {
    TLINEDATA& L = lines[l];
    const int end = std::max<int>(first, L.end);
    const int h = L.height;
    // 1
    L.tolerance = int16_t(h / 8);
    L.base = L.descender = L.top = L.mean = L.scaledHeight = L.smallHeight = -1;
    // How far tops or bottoms may differ and still count as one level: at 300 dpi a 60-row line
    // gives max(4, 10) - 1 = 9, and the result is never under 2.
    const int t = std::max(std::max(dpi / 75, h / 6) - 1, 2);
    std::vector<int> tops, bottoms;
    for (int i = first; i < end; ++i) {
      const Box b = BoxOf(chars[i]);
      // Dots, commas and hyphens are too low to show a level, so only characters over a third of
      // the line's height take part.
      if (b.bottom - b.top > h / 3) {
        tops.push_back(b.top);
        bottoms.push_back(b.bottom);
      }
    }
    // 2 tops
    int means[2];
    // CommonAveragePro overwrites the values it uses with -1, so each attempt gets a fresh copy.
    std::vector<int> v = tops;
    int got = CommonAveragePro(v.data(), int(v.size()), t, means, 2, 3);
    // Short lines rarely have three tops that agree, so the second attempt accepts clusters of
    // one. If it yields a single level, all tops lie together and serve as both top and mean.
    if (got < 2 && tops.size() > 1) {
      v = tops;
      got = CommonAveragePro(v.data(), int(v.size()), t, means, 2, 1);
      if (got == 1) L.top = L.mean = int16_t(means[0]);
    }
    if (got == 2) {
      const int lo = std::min(means[0], means[1]), hi = std::max(means[0], means[1]);
      // With t = 9, levels 100 and 106 merge to 103 for both fields; 100 and 120 become top and
      // mean; 100 and 140 are too far apart, so only top is set.
      if (hi - lo < t) L.top = L.mean = int16_t((means[0] + means[1]) / 2);
      else if (hi - lo < 3 * t + 3) L.top = int16_t(lo), L.mean = int16_t(hi);
      else L.top = int16_t(lo);
    }
    // 3 bottoms
    v = bottoms;
    // There is no second attempt for bottoms: unless three agree, base stays -1 and both the
    // derived heights and the slope are left out.
    got = CommonAveragePro(v.data(), int(v.size()), t, means, 2, 3);
    if (got == 2) {
      const int lo = std::min(means[0], means[1]), hi = std::max(means[0], means[1]);
      // Two levels moderately apart are base and descender. When they are further apart the lower
      // one is taken as the base, the opposite choice to the one made for the tops.
      if (hi - lo < t) L.base = int16_t((means[0] + means[1]) / 2);
      else if (hi - lo < 3 * t + 3) L.base = int16_t(lo), L.descender = int16_t(hi);
      else L.base = int16_t(hi);
    } else if (got == 1 && bottoms.size() > 1) {
      L.base = int16_t(means[0]);
    }
    // 4
    if (L.top != -1 && L.descender != -1 && L.base != -1 && L.descender - L.base <= 10 * (L.base - L.top) / 68)
      L.descender = -1;
    // For a base-to-top height of 34 this gives scaledHeight 46, smallHeight 10 and tolerance 5.
    if (L.base != -1 && L.top != -1) {
      const int d = L.base - L.top;
      L.scaledHeight = int16_t(d * 46 / 34);
      L.smallHeight = int16_t(unsigned(d) * 10u / 34u);
      L.tolerance = int16_t(d / 6);
    }
    // 5
    int lowest = -1, highest = 1 << 30;
    // Every character counts here, small marks included. An empty line ends with fitBase and
    // fitTop at -1.
    for (int i = first; i < end; ++i) {
      const Box b = BoxOf(chars[i]);
      lowest = std::max(lowest, b.bottom);
      highest = std::min(highest, b.top);
    }
    L.fitBase = L.base != -1 ? L.base : int16_t(lowest);
    L.fitTop = L.top != -1 ? L.top : int16_t(end > first ? highest : -1);
    L.fitX = 0;
    L.slope = 0;
    // 6 the base line's slope, followed out from the middle character
    if (L.base != -1 && end > first) {
      // Walking outwards from the middle, y moves to each bottom accepted, so a steady tilt is
      // followed although its total exceeds the tolerance. Descenders and raised marks fall
      // outside the tolerance and are passed over.
      const int mid = (first + end) / 2;
      int y = L.base, leftX = 0, leftBottom = 0, rightX = 0, rightBottom = 0;
      bool haveLeft = false, haveRight = false;
      for (int i = mid; i >= first; --i) {
        const Box b = BoxOf(chars[i]);
        if (std::abs(b.bottom - y) <= L.tolerance) {
          leftX = b.left;
          leftBottom = y = b.bottom;
          haveLeft = true;
        }
      }
      y = L.base;
      for (int i = mid; i < end; ++i) {
        const Box b = BoxOf(chars[i]);
        if (std::abs(b.bottom - y) <= L.tolerance) {
          rightX = b.right;
          rightBottom = y = b.bottom;
          haveRight = true;
        }
      }
      // Over an inch or less, a bottom that is off by a pixel or two would pass for a slope, so
      // such lines stay level.
      if (haveLeft && haveRight && rightX - leftX > dpi) {
        // The levels were averaged over the whole line; they are moved to its left end, where fitX
        // is the origin of the slope. With base 200, left bottom 204 and right bottom 216 over 600
        // columns, all levels move down 4 and the slope is 0.02.
        const int shift = leftBottom - L.base;
        L.fitX = int16_t(leftX);
        L.fitBase = int16_t(leftBottom);
        // A missing level must stay exactly -1, so only found ones are shifted.
        if (L.top != -1) L.top = int16_t(L.top + shift);
        if (L.mean != -1) L.mean = int16_t(L.mean + shift);
        if (L.descender != -1) L.descender = int16_t(L.descender + shift);
        L.base = L.fitBase;
        L.slope = double(rightBottom - leftBottom) / double(rightX - leftX);
      }
    }
    first = end;
  }
}

// The longest run of ink (in rows) along the line through (x0 + dx(y), y)
// for rows top..bottom in steps of s; stops past the right edge.
template <typename Shift>
int Run(const uint8_t* image, int words, int lastRow, int x, int top, int bottom, int s, Shift dx) {
  int best = 0, run = 0;
  const int width = (words + 1) * 32;
  for (int y = top; y <= bottom; y += s) {
    const int px = x + dx(y);
    if (px >= width) break;
    // Each sample stands for s rows, so the result compares directly with heights in pixels.
    if (Ink(image, words, lastRow, px, y)) best = std::max(best, run += s);
    else run = 0;
  }
  return best;
}

// Moves a probe across the line and compares the longest upright ink run at each column with runs
// leaning right by 1 in 3, 3.5 and 4. The columns vote on italic or upright, and the leaning runs'
// summed lengths pick the slant.
void MeasureSlant(const uint8_t* image, int words, int lastRow, const TRECT* rects, FULLTEXTBLOCK* blocks,
                  TLINEDATA& L, int first, int end) {
  const int dpi = Dpi();
  const int s = std::max(dpi / 100, 1), s2 = std::max(dpi / 200, 1);
  // Only strokes longer than three quarters of the line's height vote: 30 rows for a height of 40.
  // Shorter runs occur at any angle in round letters.
  const int M = 3 * L.height / 4;
  const int lineTop = L.top != -1 ? L.top : L.fitTop;
  const int lineBottom = L.descender != -1 ? L.descender : L.fitBase;
  const int span = L.base != -1 && L.top != -1 ? L.base - L.top : L.fitBase - L.fitTop;
  long totals[3] = {0, 0, 0};
  int upright = 0, slanted = 0, running = 0;
  int c = first;
  for (int x = rects[first].left; x <= rects[end - 1].right && c < end; x += s2) {
    while (c < end && x > rects[c].right) ++c;
    if (c >= end) break;
    // Jumps over the blank columns between characters.
    if (x < rects[c].left) x = rects[c].left;
    // Follows the sloping base line: with slope 0.02, a column 300 pixels right of fitX is probed
    // 6 rows lower.
    const int shift = int(std::lround(double(x - L.fitX) * L.slope));
    const int top = std::max(lineTop + shift, 0);
    const int bottom = std::min(lineBottom + shift, lastRow);
    if (bottom <= top) continue;
    const int vertical = Run(image, words, lastRow, x, top, bottom, s, [](int) { return 0; });
    const int r3 = Run(image, words, lastRow, x, top, bottom, s, [&](int y) { return (bottom - y - 1) / 3; });
    const int r35 =
        Run(image, words, lastRow, x, top, bottom, s, [&](int y) { return int(double(bottom - y - 1) / 3.5); });
    const int r4 = Run(image, words, lastRow, x, top, bottom, s, [&](int y) { return (bottom - y - 1) / 4; });
    const int v = vertical > M ? vertical : 0;
    const int a = r3 > M ? r3 : 0, b = r35 > M ? r35 : 0, d = r4 > M ? r4 : 0;
    // Upright must beat all three leaning runs, while one longer leaning run is enough for
    // slanted. A tie, or no long run at all, votes for neither and ends the streak.
    if (v > a && v > b && v > d) {
      ++upright;
      ++running;
    } else if (a > v || b > v || d > v) {
      ++slanted;
      ++running;
      totals[0] += a;
      totals[1] += b;
      totals[2] += d;
    } else {
      running = 0;
    }
    // A streak of voting columns half as wide as the line's letter height is more than a single
    // stroke. The character it reaches is marked, and GetFontNew then leaves that character out of
    // its vote. The test for a positive streak matters when span / 2 is 0.
    if (blocks != nullptr && running > 0 && running >= span / 2) blocks[c].flagsA |= kBlockSlantMarked;
  }
  // Equal totals, all zero included, leave 3.5; both 3 and 4 must win strictly.
  L.slant = totals[0] > totals[1] ? 3.0 : 3.5;
  if (totals[2] > totals[0] && totals[2] > totals[1]) L.slant = 4.0;
  L.flags &= uint8_t(~(kLineItalic | kLineUpright));
  // Five characters or fewer are too few to judge: neither flag is set and the slant returns to
  // 3.5. A tied vote on a longer line also sets neither flag.
  if (end - first > 5) {
    if (slanted > upright) L.flags |= kLineItalic;
    else if (upright > slanted) L.flags |= kLineUpright;
  } else {
    L.slant = 3.5;
  }
}

// The widest band of ink-free slanted lines between the left edges of
// characters a and b of an italic line.
int SlantedGap(const uint8_t* image, int words, int lastRow, const TLINEDATA& L, const TRECT& a, const TRECT& b,
               int s) {
  const int top = std::max<int>(std::min<int>(a.top, b.top), 0);
  const int bottom = std::min<int>(std::max<int>(a.bottom, b.bottom), lastRow);
  int best = 0, run = 0;
  for (int x = a.left; x < b.left; x += s) {
    bool clear = true;
    for (int y = top; y <= bottom && clear; ++y)
      clear = !Ink(image, words, lastRow, x + int(double(bottom - y) / L.slant), y);
    if (clear) best = std::max(best, run += s);
    else run = 0;
  }
  return best;
}

// Expects a directly to the left of b; a join recorded on either side is enough.
bool Joined(const TRECT& a, const TRECT& b) { return (a.joins & 2) || (b.joins & 1); }

}  // namespace

void GetLineData(const TRECT* rects, TLINEDATA* lines, int lineCount) { LineData(rects, lines, lineCount); }
void GetLineData_DRS(const FULLTEXTBLOCK* blocks, TLINEDATA* lines, int lineCount) {
  LineData(blocks, lines, lineCount);
}

// Chooses a gap threshold for each line and flags the blocks on both sides of each word break.
// Without blocks only the line fields are set; without an image the slant stays at its default and
// gaps are plain box distances.
void FindWordSpaces(const uint8_t* image, int words, int lastRow, const TRECT* rects, FULLTEXTBLOCK* blocks,
                    TLINEDATA* lines, int lineCount, bool measureSlant, bool findSpaces) {
  const int dpi = Dpi();
  const int s = std::max(dpi / 100, 1);
  int first = 0;
  for (int l = 0; l < lineCount; ++l) {
    TLINEDATA& L = lines[l];
    const int end = std::max<int>(first, L.end);
    L.flags &= uint8_t(~0x3C);
    if (end <= first) {
      L.spaceThreshold = kNoWordSpaces;
      continue;
    }
    // 1
    if (measureSlant && image != nullptr) {
      MeasureSlant(image, words, lastRow, rects, blocks, L, first, end);
    } else {
      L.flags &= uint8_t(~(kLineItalic | kLineUpright));
      L.slant = 3.5;
    }
    const bool italic = (L.flags & kLineItalic) != 0;
    // 2
    std::vector<int> gaps(size_t(end - first), 0);
    if (end - first == 1) {
      L.spaceThreshold = kNoWordSpaces;
    } else if (findSpaces) {
      long sum = 0;
      int count = 0, largest = INT32_MIN, smallest = INT32_MAX;
      for (int i = first; i + 1 < end; ++i) {
        const int g = italic && image != nullptr ? SlantedGap(image, words, lastRow, L, rects[i], rects[i + 1], s)
                                                 : rects[i + 1].left - rects[i].right;
        gaps[size_t(i - first)] = g;
        // Joined characters cannot have a space between them, so their gap must not affect the
        // average or the extremes.
        if (Joined(rects[i], rects[i + 1])) continue;
        sum += g;
        ++count;
        largest = std::max(largest, g);
        smallest = std::min(smallest, g);
      }
      if (count == 0) {
        L.spaceThreshold = kNoWordSpaces;
      } else {
        const long mean = sum / count;
        bool none = false;
        // Evenly spaced or tiny gaps suggest a single word, unless they still vary by more than a
        // quarter of the line's height. A lone gap has nothing to be compared with, so its own
        // width is measured against that quarter.
        if (2 * mean >= largest || largest <= dpi / 50 || largest < L.height / 5) {
          const int spread = count >= 2 ? largest - smallest : largest;
          none = spread <= L.height / 4;
        }
        if (none) L.spaceThreshold = kNoWordSpaces;
        else L.spaceThreshold = int16_t(std::min<long>(mean > 0 ? 8 * mean : 8, largest) / 2);
      }
    } else {
      L.spaceThreshold = kNoWordSpaces;
    }
    // 3
    int since = first;
    const int span = L.base != -1 && L.top != -1 ? L.base - L.top : L.fitBase - L.fitTop;
    for (int i = first; i + 1 < end; ++i) {
      const int g = L.spaceThreshold == kNoWordSpaces ? 0 : gaps[size_t(i - first)];
      // Tested before the length limit, so even an overlong word is not cut between joined
      // characters.
      if (Joined(rects[i], rects[i + 1])) continue;
      // A word also ends once it holds 21 characters: with since = 0, the break comes after i =
      // 20, whatever the gap.
      if (g < L.spaceThreshold && i + 1 - since < 21) continue;
      since = i + 1;
      if (blocks == nullptr) continue;
      blocks[i].flagsA |= kBlockWordEnd;
      blocks[i + 1].flagsA |= kBlockWordStart;
      if (g > span / 2) blocks[i + 1].flagsA |= kBlockWideSpace;
    }
    first = end;
  }
}

// Returns the typeface most blocks of the range agree on. Ties go to the lower number, and 0 is
// also the answer when no block could vote.
int GetFontNew(const FULLTEXTBLOCK* blocks, int first, int count) {
  if (first < 0 || blocks == nullptr) return 0;
  int counts[kTypefaces] = {0};
  for (int i = first; i < first + count; ++i) {
    const FULLTEXTBLOCK& b = blocks[i];
    if (!(b.flagsB & kBlockTypefaceKnown) || (b.flagsA & kBlockSlantMarked) || b.typeface >= kTypefaces) continue;
    ++counts[b.typeface];
  }
  int best = 0;
  for (int f = 1; f < kTypefaces; ++f)
    if (counts[f] > counts[best]) best = f;
  return best;
}

// Decides each style by weight, so a heavy character counts for more than a comma. The flags are
// cleared on all blocks and the result is kept on the line's first block alone, which is where a
// line's style has to be read afterwards.
void equaliseFontStyle(FULLTEXTBLOCK* blocks, const TLINEDATA* lines, int lineCount) {
  int first = 0;
  for (int l = 0; l < lineCount; ++l) {
    const int end = std::max<int>(first, lines[l].end);
    long total = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int i = first; i < end; ++i) {
      FULLTEXTBLOCK& b = blocks[i];
      total += b.weight;
      if (b.flagsB & kBlockStyle1) s1 += b.weight;
      if (b.flagsB & kBlockStyle2) s2 += b.weight;
      if (b.flagsA & kBlockStyle3) s3 += b.weight;
      b.flagsB &= uint8_t(~(kBlockStyle1 | kBlockStyle2));
      b.flagsA &= uint8_t(~kBlockStyle3);
    }
    if (end > first) {
      // More than half is needed: with weights 50, 30 and 20, a style found only on the 50 is
      // dropped.
      if (s1 > total / 2) blocks[first].flagsB |= kBlockStyle1;
      if (s2 > total / 2) blocks[first].flagsB |= kBlockStyle2;
      if (s3 > total / 2) blocks[first].flagsA |= kBlockStyle3;
    }
    first = end;
  }
}

// From each dot, follows similar dots to the left and then to the right, and removes the chain if
// it is long enough. Line ends and parallel blocks are not adjusted.
void RemoveDottedLines(TRECT* rects, int* count) {
  const int dpi = Dpi();
  const int small = dpi / 20;
  // At 300 dpi a dot is at most 15 pixels each way; the weight limit leaves out specks.
  auto isDot = [&](const TRECT& r) {
    return r.weight >= 30 && r.right - r.left <= small && r.bottom - r.top <= small;
  };
  auto cy = [](const TRECT& r) { return (r.top + r.bottom) / 2; };
  for (int d = 0; d < *count; ++d) {
    const TRECT D = rects[d];
    if (!isDot(D)) continue;
    const double w = D.right - D.left, h = D.bottom - D.top;
    // Sizes are compared with the starting dot, not the previous one, so they cannot drift along
    // the chain. A 10-pixel dot accepts widths from 7 to 15.
    auto like = [&](const TRECT& r) {
      const double rw = r.right - r.left, rh = r.bottom - r.top;
      return rw >= 0.67 * w && rw <= 1.5 * w && rh >= 0.67 * h && rh <= 1.5 * h;
    };
    std::vector<int> chain;
    for (int side = 0; side < 2 && chain.size() < 512; ++side) {
      int edge = side == 0 ? D.left : D.right;
      int lastY = cy(D);
      while (chain.size() < 512) {
        int pick = -1, pickDist = 1 << 30;
        for (int j = 0; j < *count; ++j) {
          const TRECT& r = rects[j];
          // Height is compared with the last dot taken, so a slightly tilted row can still be
          // followed.
          if (j == d || !isDot(r) || !like(r) || std::abs(cy(r) - lastY) > dpi / 30) continue;
          if (std::find(chain.begin(), chain.end(), j) != chain.end()) continue;
          const int dist = side == 0 ? edge - r.right : r.left - edge;
          if ((side == 0 ? r.right >= edge : r.left <= edge) || dist >= pickDist) continue;
          pick = j;
          pickDist = dist;
        }
        // The nearest candidate must be closer than a fifth of an inch, 60 pixels at 300 dpi, or
        // this side ends.
        if (pick < 0 || pickDist >= dpi / 5) break;
        chain.push_back(pick);
        edge = side == 0 ? rects[pick].left : rects[pick].right;
        lastY = cy(rects[pick]);
      }
    }
    // At least four dots besides the starting one are needed, so an ellipsis of three stays.
    if (chain.size() <= 3 && chain.size() < 512) continue;
    std::vector<char> gone(size_t(*count), 0);
    for (int j : chain) gone[size_t(j)] = 1;
    int kept = 0, newD = d;
    for (int j = 0; j < *count; ++j) {
      if (gone[size_t(j)]) continue;
      if (j == d) newD = kept;
      rects[kept++] = rects[j];
    }
    *count = kept;
    // Removed dots may have stood before d, so the index moves along with its dot and the loop
    // goes on from there.
    d = newD;
  }
}

namespace {

// FindTextLines splits a row at wide gaps, so spread-out syllables arrive as several short lines
// on the same rows. Three or more such pieces of similar height close under one stave are flagged
// as lyrics. Flags are cleared first, so they also go when lyric reading is off.
template <typename T>
void LyricLines(const T* chars, TLINEDATA* lines, int lineCount, const stave* staves, int staveCount) {
  for (int l = 0; l < lineCount; ++l) lines[l].flags &= uint8_t(~kLineLyric);
  if (chars == nullptr || staves == nullptr || !ReadTextType[kReadLyrics]) return;
  const int dpi = Dpi();
  std::vector<int> starts(size_t(lineCount), 0);
  for (int l = 1; l < lineCount; ++l) starts[size_t(l)] = std::max<int>(starts[size_t(l - 1)], lines[l - 1].end);
  // Must be asked before firstLeft or lastRight, which index the line's first and last character.
  auto empty = [&](int l) { return lines[l].end <= starts[size_t(l)]; };
  auto firstLeft = [&](int l) { return BoxOf(chars[starts[size_t(l)]]).left; };
  auto lastRight = [&](int l) { return BoxOf(chars[lines[l].end - 1]).right; };
  auto alike = [&](int i, int j) {
    if (lines[j].height <= 0) return false;
    // The limits are nearly reciprocal, so the order of the two lines hardly matters: heights 30
    // and 20 match, 40 and 20 do not. Their rows must also meet.
    const double ratio = double(lines[i].height) / double(lines[j].height);
    return ratio > 0.55 && ratio < 1.8 && lines[i].fitTop <= lines[j].fitBase && lines[j].fitTop <= lines[i].fitBase;
  };
  for (int i = 0; i < lineCount; ++i) {
    if (empty(i)) continue;  // a line without blocks
    const int b = lines[i].fitTop, c = lines[i].fitBase;
    for (int s = 0; s < staveCount; ++s) {
      const stave& st = staves[s];
      if (!(st.xst < firstLeft(i) && st.xen > lastRight(i) && st.y2 <= b)) continue;
      // The base may lie at most half an inch below the stave's y2.
      if (!(c < st.y2 + dpi / 2)) continue;
      auto within = [&](int j) { return !empty(j) && st.xst < firstLeft(j) && st.xen > lastRight(j); };
      int n = 1;
      for (int j = 0; j < lineCount; ++j)
        if (j != i && within(j) && alike(i, j)) ++n;
      if (n >= 3)
        for (int j = 0; j < lineCount; ++j)
          if (within(j) && alike(i, j)) lines[j].flags |= kLineLyric;
      // Only the first stave that fits is considered for a line.
      break;
    }
  }
}

}  // namespace

void SetLyricBlocks(const TRECT* rects, TLINEDATA* lines, int lineCount, const stave* staves, int staveCount) {
  LyricLines(rects, lines, lineCount, staves, staveCount);
}
void SetLyricBlocks_DRS(const FULLTEXTBLOCK* blocks, TLINEDATA* lines, int lineCount, const stave* staves,
                        int staveCount) {
  LyricLines(blocks, lines, lineCount, staves, staveCount);
}

// The two flags act as bits above 16, so both set give 19.
int getTypefaceId(bool first, bool second, bool) { return 16 + (first ? 1 : 0) + (second ? 2 : 0); }

// On each axis the centre of one box must lie strictly inside the other, so touching edges are not
// enough: 0 to 10 and 8 to 30 share columns, but centres 5 and 19 are both outside.
bool coordsOverlap(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  auto inside = [](int c, int lo, int hi) { return c > lo && c < hi; };
  auto oneWay = [&](int a1, int a2, int b1, int b2) {
    return inside((a1 + a2) / 2, b1, b2) || inside((b1 + b2) / 2, a1, a2);
  };
  return oneWay(x1, x2, x3, x4) && oneWay(y1, y2, y3, y4);
}

// Each round takes the value with the most neighbours within the tolerance, stores their average
// and blanks them with -1, so the caller's array is used up. An input of -1 is ignored. Averages
// come out by cluster size, not by value, which is why LineData sorts each pair.
int CommonAveragePro(int* values, int n, int tolerance, int* means, int maxMeans, int minCount) {
  int found = 0;
  for (int round = 0; round < maxMeans; ++round) {
    int best = -1, bestCount = 0;
    long bestSum = 0;
    for (int i = 0; i < n; ++i) {
      if (values[i] == -1) continue;
      int count = 0;
      long sum = 0;
      for (int j = 0; j < n; ++j) {
        if (values[j] == -1 || std::abs(values[i] - values[j]) > tolerance) continue;
        ++count;
        sum += values[j];
      }
      if (count > bestCount) {
        best = i;
        bestCount = count;
        bestSum = sum;
      }
    }
    if (best < 0 || bestCount < minCount) break;
    // Rounds to the nearest whole number for positive values: a sum of 305 over 3 gives 203, then
    // 204, and so 102.
    long twice = 2 * bestSum / bestCount;
    if (twice % 2 != 0) ++twice;
    means[found++] = int(twice / 2);
    const int v = values[best];
    for (int j = 0; j < n; ++j)
      if (values[j] != -1 && std::abs(v - values[j]) <= tolerance) values[j] = -1;
  }
  return found;
}

namespace {

// Whether a small mark stands just over a character of the line: its centre
// within the character's columns, its bottom above the character's top by
// no more than a third of the line's height.
bool OverCharacter(const TRECT* rects, const std::vector<int>& members, const TRECT& mark, int lineHeight) {
  const int cx = (mark.left + mark.right) / 2;
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    const TRECT& c = rects[*it];
    // Characters ending more than a line height to the left cannot matter, which keeps the search
    // short.
    if (c.right < mark.left - lineHeight) break;  // members run left to right
    const int gap = c.top - mark.bottom;
    if (cx >= c.left && cx <= c.right && gap > 0 && gap <= lineHeight / 3) return true;
  }
  return false;
}

}  // namespace

// Takes the boxes from left to right and adds each to the nearest open line that fits, or opens a
// new one. Boxes and blocks are then rewritten in the same order, top line first, so equal indexes
// still belong together. Since every box may open a line, lines needs room for as many entries as
// there are boxes.
void FindTextLines(TRECT* rects, int* count, FULLTEXTBLOCK* blocks, TLINEDATA* lines, int* lineCount,
                   const stave*, int) {
  *lineCount = 0;
  const int n = *count;
  if (n <= 0) return;
  std::vector<int> order(static_cast<size_t>(n), 0);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rects[a].left < rects[b].left; });
  struct Line {
    int top, bottom, right, height;
    std::vector<int> members;
  };
  std::vector<Line> open;
  for (int i : order) {
    const TRECT& r = rects[i];
    const int h = r.bottom - r.top + 1;
    int pick = -1, pickGap = 1 << 30;
    for (size_t k = 0; k < open.size(); ++k) {
      const Line& L = open[k];
      // A box must share at least half the rows of the shorter of the two, so neighbouring rows of
      // text stay apart.
      const int overlap = std::min<int>(L.bottom, r.bottom) - std::max<int>(L.top, r.top) + 1;
      const int lineH = L.bottom - L.top + 1;
      const int gap = r.left - L.right;
      // A gap over one and a half times the greater height starts a new line: for height 30, 45
      // pixels still join and 46 do not.
      if (gap > 3 * std::max(L.height, h) / 2) continue;
      // A small mark (a dot, a comma) joins only where it lies within the
      // line's rows, or where it stands just over one of the line's
      // characters (the dot of an i or a j, an accent).
      if (h < lineH / 3 && OverCharacter(rects, L.members, r, lineH)) {
      } else if (overlap * 2 < std::min(h, lineH) ||
                 (h < lineH / 3 && (r.top < L.top - lineH / 4 || r.bottom > L.bottom + lineH / 2))) {
        continue;
      }
      if (gap < pickGap) pickGap = gap, pick = int(k);
    }
    if (pick < 0) {
      open.push_back(Line{r.top, r.bottom, r.right, h, {i}});
      continue;
    }
    Line& L = open[size_t(pick)];
    // Marks smaller than a third of the line do not stretch it.
    if (h * 3 >= L.height) {
      L.top = std::min<int>(L.top, r.top);
      L.bottom = std::max<int>(L.bottom, r.bottom);
      L.height = std::max(L.height, h);
    }
    // An overlapping narrow box must not pull the right edge back.
    L.right = std::max<int>(L.right, r.right);
    L.members.push_back(i);
  }
  std::stable_sort(open.begin(), open.end(), [&](const Line& a, const Line& b) {
    return a.top != b.top ? a.top < b.top : rects[a.members[0]].left < rects[b.members[0]].left;
  });
  std::vector<TRECT> sortedRects;
  std::vector<FULLTEXTBLOCK> sortedBlocks;
  sortedRects.reserve(size_t(n));
  for (const Line& L : open) {
    for (int i : L.members) {
      sortedRects.push_back(rects[i]);
      if (blocks != nullptr) sortedBlocks.push_back(blocks[i]);
    }
    TLINEDATA& out = lines[(*lineCount)++];
    out = TLINEDATA{};
    // The end counts boxes over all lines so far, so it is also the index where the next line
    // begins.
    out.end = int16_t(sortedRects.size());
    out.height = int16_t(L.bottom - L.top + 1);
    out.base = out.descender = out.top = out.mean = -1;
    out.slant = 3.5;
  }
  std::copy(sortedRects.begin(), sortedRects.end(), rects);
  if (blocks != nullptr) std::copy(sortedBlocks.begin(), sortedBlocks.end(), blocks);
}

// The percentage is cut to a whole number, so ink under one percent reads as 0, as does a box
// above or below the image or turned inside out.
int InkPercent(const uint8_t* image, int words, int lastRow, const TRECT& r) {
  if (r.top < 0 || r.bottom > lastRow || r.right < r.left || r.bottom < r.top) return 0;
  long ink = 0;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) ink += Ink(image, words, lastRow, x, y);
  const long area = long(r.right - r.left + 1) * long(r.bottom - r.top + 1);
  return int(ink * 100 / area);
}

// Keeps the order of the remaining boxes. One inked pixel in a box of 110 gives 0 percent, so that
// box goes too; without an image none remain.
void RemoveEmptyBlocks(const uint8_t* image, int words, int lastRow, TRECT* rects, int* count) {
  int kept = 0;
  for (int i = 0; i < *count; ++i)
    if (image != nullptr && InkPercent(image, words, lastRow, rects[i]) > 0) rects[kept++] = rects[i];
  *count = kept;
}
