#include "recognition/ClefMarks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "document/PageRecord.h"
#include "reading/StaveGeometry.h"

namespace {

bool Ink(const PageBits& im, int x, int y) {
  return x >= 0 && y >= 0 && x < im.width && y < im.height && im.ink(x, y);
}

bool RowInk(const PageBits& im, int y, int x1, int x2) {
  for (int x = x1; x <= x2; ++x)
    if (Ink(im, x, y)) return true;
  return false;
}

bool ColumnInk(const PageBits& im, int x, int y1, int y2) {
  for (int y = y1; y <= y2; ++y)
    if (Ink(im, x, y)) return true;
  return false;
}

// The white holes of the ink in rows y1 to y2 (inclusive, y1 <= y2),
// columns x1 to x2: white regions (4-connected) that do not reach the
// box's edge, as boxes, the tiny ones (under 3 pixels) left out.
struct Hole {
  int left, top, right, bottom;
};

// With `grow` every pixel next to ink counts as ink, which closes the
// pinholes and one-pixel breaks of a blurred or thin print.
bool InkNear(const PageBits& im, int x, int y, bool grow) {
  if (!grow) return Ink(im, x, y);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (Ink(im, x + dx, y + dy)) return true;
  return false;
}

std::vector<Hole> Holes(const PageBits& im, int x1, int x2, int y1, int y2, bool grow) {
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  std::vector<int> label(size_t(w) * h, -1);  // -1 unvisited, -2 ink
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (InkNear(im, x1 + x, y1 + y, grow)) label[size_t(y) * w + x] = -2;
  std::vector<Hole> holes;
  std::vector<int> stack;
  for (int start = 0; start < w * h; ++start) {
    if (label[start] != -1) continue;
    Hole b{w, h, -1, -1};
    bool edge = false;
    int size = 0;
    stack.assign(1, start);
    label[start] = 0;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int x = at % w, y = at / w;
      ++size;
      b.left = std::min(b.left, x), b.right = std::max(b.right, x);
      b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) edge = true;
      const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& q : next) {
        if (q[0] < 0 || q[1] < 0 || q[0] >= w || q[1] >= h) continue;
        const int k = q[1] * w + q[0];
        if (label[k] == -1) label[k] = 0, stack.push_back(k);
      }
    }
    if (!edge && size >= 3) holes.push_back({x1 + b.left, y1 + b.top, x1 + b.right, y1 + b.bottom});
  }
  return holes;
}

// Whether rows a to b (a nearer the line) of columns x1 to x2 end in a
// figure eight: two holes one above the other, about a space high together,
// the far one next to the run's far end, nothing beside them.
bool EndsInEight(const PageBits& im, int x1, int x2, int a, int b, double gap) {
  const int y1 = std::min(a, b), y2 = std::max(a, b);
  std::vector<Hole> holes = Holes(im, x1, x2, y1, y2, false);
  if (holes.size() != 2) holes = Holes(im, x1, x2, y1, y2, true);
  if (holes.size() != 2) return false;
  const Hole& up = holes[0].top <= holes[1].top ? holes[0] : holes[1];
  const Hole& down = holes[0].top <= holes[1].top ? holes[1] : holes[0];
  if (up.bottom >= down.top) return false;
  const int span = down.bottom - up.top + 1;
  if (span < 0.25 * gap || span > 1.2 * gap) return false;
  for (const Hole* o : {&up, &down})
    if (o->right - o->left + 1 > 0.8 * gap) return false;
  const int upMid = (up.left + up.right) / 2, downMid = (down.left + down.right) / 2;
  if (std::abs(upMid - downMid) > gap / 3) return false;
  // The far hole lies next to the far end of the run.
  const int far = b > a ? y2 - down.bottom : up.top - y1;
  if (far > 0.5 * gap) return false;
  // The eight's rows: from its holes to the run's far end.
  const int top = b > a ? up.top - int(gap / 4) : y1, bottom = b > a ? y2 : down.bottom + int(gap / 4);
  int left = x2 + 1, right = x1 - 1;
  for (int x = x1; x <= x2; ++x)
    if (ColumnInk(im, x, top, bottom)) left = std::min(left, x), right = std::max(right, x);
  if (right < left || right - left + 1 > 1.3 * gap) return false;
  // Its strokes hug the holes.
  const int hug = int(0.35 * gap);
  if (left < std::min(up.left, down.left) - hug || right > std::max(up.right, down.right) + hug) return false;
  const int margin = std::max(2, int(gap / 3));
  for (int x = left - margin; x < left; ++x)
    if (ColumnInk(im, x, top, bottom)) return false;
  for (int x = right + 1; x <= right + margin; ++x)
    if (ColumnInk(im, x, top, bottom)) return false;
  return true;
}

// A blurred or thinned eight touching the end of a treble clef's tail may
// keep only one of its holes or lose its strokes in places: then the ink
// from the line, bridging breaks of under a third of a space, reaches two
// to three spaces down (a bare tail ends about a space and a half below the
// line), its far part a narrow figure apart from anything beside it that
// still holds a hole.
bool BrokenEightBelow(const PageBits& im, int x1, int x2, int from, int to, double gap) {
  if (!RowInk(im, from, x1, x2)) return false;
  const int bridge = std::max(1, int(gap / 3));
  int end = from, blank = 0;
  for (int y = from + 1; y < to && blank <= bridge; ++y) {
    if (RowInk(im, y, x1, x2)) end = y, blank = 0;
    else ++blank;
  }
  if (blank <= bridge) return false;  // cut by the limit
  const int reach = end - from + 1;
  if (reach < 2.0 * gap || reach > 3.0 * gap) return false;
  const int top = from + int(1.6 * gap);
  int left = x2 + 1, right = x1 - 1;
  for (int x = x1; x <= x2; ++x)
    if (ColumnInk(im, x, top, end)) left = std::min(left, x), right = std::max(right, x);
  if (right < left || right - left + 1 < 0.4 * gap || right - left + 1 > 1.0 * gap) return false;
  const int margin = std::max(2, int(gap / 3));
  for (int x = left - margin; x < left; ++x)
    if (ColumnInk(im, x, top, end)) return false;
  for (int x = right + 1; x <= right + margin; ++x)
    if (ColumnInk(im, x, top, end)) return false;
  const int holesFrom = from + int(gap);
  return !Holes(im, left, right, holesFrom, end, false).empty() || !Holes(im, left, right, holesFrom, end, true).empty();
}

// An eight apart below the clef whose hairlines a blurred or thinned print
// has lost, leaving its thick spine and a few flecks: the first figure after
// the clef's own ink, within a space of it, bridging breaks of under a
// quarter space, about a space high and narrow, under the clef's middle,
// with nothing beside it for a space and a half to the right (lyrics and
// texts run on) and neither solid nor a single ring.
bool FaintEightBelow(const PageBits& im, int x1, int x2, int from, int to, double gap) {
  int y = from;
  while (y < to && RowInk(im, y, x1, x2)) ++y;  // the clef's own ink
  const int clefEnd = y;
  while (y < to && !RowInk(im, y, x1, x2)) ++y;
  if (y >= to || y - clefEnd > gap) return false;
  const int top = y, bridge = std::max(1, int(gap / 4));
  int end = top, blank = 0;
  for (++y; y < to && blank <= bridge; ++y) {
    if (RowInk(im, y, x1, x2)) end = y, blank = 0;
    else ++blank;
  }
  if (blank <= bridge) return false;  // cut by the limit
  const int h = end - top + 1;
  if (h < 0.6 * gap || h > 1.3 * gap) return false;
  int left = x2 + 1, right = x1 - 1;
  for (int x = x1; x <= x2; ++x)
    if (ColumnInk(im, x, top, end)) left = std::min(left, x), right = std::max(right, x);
  const int w = right - left + 1;
  if (w < 0.3 * gap || w > 1.0 * gap) return false;
  if (std::abs((left + right) - (x1 + x2)) > gap) return false;
  const int margin = std::max(2, int(gap / 3));
  for (int x = left - margin; x < left; ++x)
    if (ColumnInk(im, x, top, end)) return false;
  for (int x = right + 1; x <= std::max(right + margin, x2 + int(1.5 * gap)); ++x)
    if (ColumnInk(im, x, top, end)) return false;
  int ink = 0;
  for (int r = top; r <= end; ++r)
    for (int x = left; x <= right; ++x) ink += Ink(im, x, r);
  if (ink > 0.55 * w * h || ink < 0.1 * w * h) return false;
  const std::vector<Hole> holes = Holes(im, left, right, top, end, false);
  return !(holes.size() == 1 && holes[0].bottom - holes[0].top + 1 > h / 2);
}

}  // namespace

bool ClefOctaveMarkIn(const PageBits& im, int x1, int x2, int from, int to, double gap) {
  if (x2 < x1 || from == to || gap < 4) return false;
  const int step = to > from ? 1 : -1;
  // The first two runs of inked rows walking away from the line (a run that
  // starts on the first row is the clef's own ink, which may hold the mark
  // where it touches the clef); a run cut by the limit is not whole.
  int starts[2] = {0, 0}, ends[2] = {0, 0}, runs = 0;
  bool in = false, cut = false;
  for (int y = from; y != to; y += step) {
    const bool ink = RowInk(im, y, x1, x2);
    if (ink && !in) {
      if (runs == 2) break;
      starts[runs++] = y;
    }
    if (ink) ends[runs - 1] = y, cut = y + step == to;
    in = ink;
  }
  for (int k = 0; k < runs; ++k) {
    if (k == runs - 1 && cut) break;
    if (std::abs(ends[k] - starts[k]) + 1 > 3 * gap) continue;
    if (EndsInEight(im, x1, x2, starts[k], ends[k], gap)) return true;
    if (starts[k] != from) break;  // only the clef's own ink comes before the mark
  }
  return step > 0 && (BrokenEightBelow(im, x1, x2, from, to, gap) || FaintEightBelow(im, x1, x2, from, to, gap));
}

void readClefOctaveMarks(const char* image, int rowWords, int rows, stave* staves, int staveCount, int n,
                         symbol* symbols, int first, int count) {
  const stave& st = staves[n];
  if (st.kind != 0) return;
  const PageBits im{static_cast<const uint8_t*>(static_cast<const void*>(image)), (rowWords + 1) * 4,
                   (rowWords + 1) * 32, rows + 1};
  const double gap = calcStaveGapDbl(staves, staveCount, unsigned(n), &readScan);
  const int thick = std::max<int>(1, st.thick);
  for (int i = first; i < count; ++i) {
    symbol& c = symbols[i];
    if (c.code < 1 || c.code > 8 || c.value != 0) continue;
    const int x = (c.x1 + c.x2) / 2;
    const int topLine = GetBSStaveYL(staves, staveCount, n, x, 4, &readScan);
    const int bottomLine = GetBSStaveYL(staves, staveCount, n, x, 4 + 2 * (st.nlines - 1), &readScan);
    // Only so far out, and short of the staves above and below.
    int below = bottomLine + int(4.5 * gap), above = topLine - int(4.5 * gap);
    for (int s = 0; s < staveCount; ++s) {
      if (s == n) continue;
      const int sTop = staves[s].y1, sBottom = staves[s].y2;
      if (sTop > bottomLine) below = std::min(below, sTop - int(gap / 2));
      if (sBottom < topLine) above = std::max(above, sBottom + int(gap / 2));
    }
    below = std::min(below, im.height);
    above = std::max(above, -1);
    const int half = (thick + 1) / 2 + 1;
    if (below > bottomLine + half && ClefOctaveMarkIn(im, c.x1, c.x2, bottomLine + half, below, gap))
      c.value = 1;
    else if (above < topLine - half && ClefOctaveMarkIn(im, c.x1, c.x2, topLine - half, above, gap))
      c.value = 2;
  }
}
