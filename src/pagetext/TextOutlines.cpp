#include "pagetext/TextOutlines.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/PageData.h"
#include "document/PageRecord.h"
#include "pagetext/TextTypes.h"
#include "platform/Helpers.h"
#include "platform/Mem.h"
#include "platform/ReadingState.h"
#include "reading/PageRecords.h"
#include "reading/StaveFinding.h"
#include "recognition/OutlineTracer.h"

uint32_t* shapeCoord = nullptr;
int numShapes = 0;
TextRegionSearch g_TextRegionSearch = findcharsb;

namespace {

constexpr int16_t kMsgNoShapeTable = 474;

// The page being searched, for findcharsb.
int g_width = 0, g_height = 0;
// Shapes in the table so far on this page.
int g_shapes = 0;
int Dark(uint8_t byte) { return int(std::bitset<8>(byte).count()); }

uint8_t ByteAt(const uint8_t* image, size_t rowbytes, int x, int y) {
  return image[size_t(y) * rowbytes + size_t(x >> 3)];
}

void Advance() {
  if (g_ReadScanProgress.report) g_ReadScanProgress.report(-1);
}

// The first row at or after `from` (stepping `step`) across which at least
// 40 % of the page is solid ink; `none` when there is none before `end`.
int DarkRow(const uint8_t* image, size_t rowbytes, int from, int step, int end, int none) {
  for (int y = from; step < 0 ? y > end : y < end; y += step) {
    int sum = 0;
    for (int x = 0; x < g_width - 2; x += 16)
      if (Dark(ByteAt(image, rowbytes, x, y)) >= 7 && Dark(ByteAt(image, rowbytes, x + 8, y)) >= 7) sum += 16;
    if (sum * 100 / (g_width - 3) > 40) return y;
  }
  return none;
}

uint64_t Key(uint32_t a, uint32_t b) { return uint64_t(a) << 32 | b; }

// The 8-connected shape holding (x, y), flooded within the region; its box
// in the tracer's format, or false when it leaves the region or outgrows
// the size limits (its pixels are marked all the same).
bool Flood(const uint8_t* image, size_t rowbytes, int x, int y, const int region[4],
           std::unordered_set<uint64_t>* seen, uint32_t* a, uint32_t* b) {
  auto ink = [&](int px, int py) { return (image[size_t(py) * rowbytes + size_t(px >> 3)] >> (px & 7)) & 1; };
  int l = x, r = x, t = y, btm = y;
  bool fits = true;
  std::vector<std::pair<int, int>> todo{{x, y}};
  seen->insert(uint64_t(y) << 32 | uint32_t(x));
  while (!todo.empty()) {
    const auto [px, py] = todo.back();
    todo.pop_back();
    l = std::min(l, px);
    r = std::max(r, px);
    t = std::min(t, py);
    btm = std::max(btm, py);
    if (r - l + 1 > maxpixx || btm - t + 1 > maxpixy) fits = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int qx = px + dx, qy = py + dy;
        if ((dx == 0 && dy == 0) || qx < 0 || qy < 0 || qx >= g_width || qy >= g_height || !ink(qx, qy)) continue;
        if (qx < region[0] || qx > region[2] - 1 || qy < region[1] || qy > region[3]) {
          fits = false;
          continue;
        }
        if (!seen->insert(uint64_t(qy) << 32 | uint32_t(qx)).second) continue;
        // An outgrown shape is not followed further.
        if (fits) todo.push_back({qx, qy});
      }
  }
  *a = uint32_t(l) | uint32_t(r) << 16;
  *b = uint32_t(t) | uint32_t(btm) << 16;
  return fits && r - l + 1 >= minpixx && btm - t + 1 >= minpixy;
}

// The tracer starts no walk inside the box of a shape it has found, so a
// shape lying in another's box (a fragment of a broken letter, a letter
// tucked under a kerned capital) is looked for there: the ink in each box
// found is followed, and shapes not yet in the table are added. A walk that
// closed early (at a narrow neck, or round a hole from inside) boxes no
// whole shape: its box goes, and the shapes whose ink it holds stay. A
// shape already found in an earlier region (regions overlap beside the
// first stave) is kept once.
void ShapesInBoxes(const uint8_t* image, size_t rowbytes, const int region[4], int first) {
  std::unordered_set<uint64_t> have, seen, whole, kept;
  for (int i = 0; i < g_shapes; ++i) have.insert(Key(shapeCoord[2 * i], shapeCoord[2 * i + 1]));
  for (int i = 0; i < first; ++i) kept.insert(Key(shapeCoord[2 * i], shapeCoord[2 * i + 1]));
  const int found = g_shapes;
  for (int i = first; i < found; ++i) {
    const int l = int(shapeCoord[2 * i] & 0xFFFF), r = int(shapeCoord[2 * i] >> 16);
    const int t = int(shapeCoord[2 * i + 1] & 0xFFFF), b = int(shapeCoord[2 * i + 1] >> 16);
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x) {
        if (!((image[size_t(y) * rowbytes + size_t(x >> 3)] >> (x & 7)) & 1)) continue;
        if (seen.count(uint64_t(y) << 32 | uint32_t(x))) continue;
        uint32_t a = 0, c = 0;
        if (!Flood(image, rowbytes, x, y, region, &seen, &a, &c)) continue;
        whole.insert(Key(a, c));
        if (!have.insert(Key(a, c)).second || g_shapes >= kMaxShapes) continue;
        shapeCoord[2 * g_shapes] = a;
        shapeCoord[2 * g_shapes + 1] = c;
        ++g_shapes;
      }
  }
  int to = first;
  for (int i = first; i < g_shapes; ++i) {
    const uint64_t k = Key(shapeCoord[2 * i], shapeCoord[2 * i + 1]);
    if ((i < found && !whole.count(k)) || !kept.insert(k).second) continue;
    shapeCoord[2 * to] = shapeCoord[2 * i];
    shapeCoord[2 * to + 1] = shapeCoord[2 * i + 1];
    ++to;
  }
  g_shapes = to;
}

bool Search(const char* image, int n, int left, int top, int right, int bottom) {
  return g_TextRegionSearch(image, n, left, top, right, bottom);
}

}  // namespace

void setupGlobalPtrs() { ignorelines = false; }

int stavetop(const stave* staves, int i) {
  const stave& s = staves[i];
  return std::min({int(s.y1), int(s.ymid), int(s.yend)});
}

int stavebottom(const stave* staves, int i) {
  const stave& s = staves[i];
  const int h = s.y2 - s.y1;
  return std::max({int(s.y2), s.ymid + h, s.yend + h});
}

void FreeShapeTable() {
  if (shapeCoord) Mem_Free(&shapeCoord);
  shapeCoord = nullptr;
  numShapes = 0;
  g_shapes = 0;
}

bool findcharsb(const char* image, int n, int left, int top, int right, int bottom) {
  if (!shapeCoord || !image || n < 0 || g_width < 4 || g_height < 4) return true;
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, g_width - 2);
  bottom = std::min(bottom, g_height - 2);
  if (left >= right || top >= bottom || g_shapes >= kMaxShapes) return true;
  // Every row and column is tried as a start (the tracer's steps follow its
  // page's dpi: 100 gives one), so that no dot or thin letter is stepped over.
  const TracerPage page{reinterpret_cast<const uint8_t*>(image), n + 1, g_width, g_height, 100};
  fcstartx = left;
  fcendx = right;
  fcendy = bottom;
  maxgoes = 8 * (maxpixx + maxpixy) + 64;
  maxtext = kMaxTracerObjects;
  setupGlobalPtrs();
  // The tracer holds a limited number of objects a run: when it fills, the
  // search runs on from the top row of the last object it found, and the
  // objects the two runs share are kept once.
  const int first = g_shapes;
  const int region[4] = {left, top, right, bottom};
  int from = top, previous = g_shapes;
  for (;;) {
    fcstarty = from;
    numletters = 0;
    fcndelframes = 0;
    escape = false;
    findchars(0, table2, page);
    if (escape || StopReading.load()) return false;
    const int batchStart = g_shapes;
    int lastTop = from;
    for (int i = 0; i < numletters && g_shapes < kMaxShapes; ++i) {
      const uint32_t a = coords[2 * i], b = coords[2 * i + 1];
      lastTop = int(b & 0xFFFF);
      bool again = false;
      for (int j = previous; j < batchStart && !again; ++j) again = shapeCoord[2 * j] == a && shapeCoord[2 * j + 1] == b;
      if (again) continue;
      shapeCoord[2 * g_shapes] = a;
      shapeCoord[2 * g_shapes + 1] = b;
      ++g_shapes;
    }
    if (numletters < maxtext || g_shapes >= kMaxShapes) break;
    previous = batchStart;
    from = lastTop > from ? lastTop : from + 1;
    if (from > bottom) break;
  }
  ShapesInBoxes(page.image, size_t(n + 1) * 4, region, first);
  return true;
}

bool FindTextOutlines(char* image, int n, int lastRow, stave* staves, int* count) {
  // 1
  fcndelframes = 0;
  // The last page's shapes never stand for this one's.
  FreeShapeTable();
  if (!ReadText) return true;
  // 2
  if (!Mem_Alloc2(&shapeCoord, kShapeTableBytes, kMsgNoShapeTable, 0)) {
    shapeCoord = nullptr;
    numShapes = 0;
    ReadText = false;
    return true;
  }
  // 3
  const int dpi = readScan.dpi > 0 ? readScan.dpi : 300;
  const int nstaves = count ? *count : 0;
  numShapes = 0;
  g_shapes = 0;
  setupGlobalPtrs();
  // No rows or no staves: nothing to search.
  if (!image || !staves || nstaves < 1 || lastRow < 1 || n < 0) return true;
  numletters = 0;
  minpixx = minpixy = 0;
  maxpixx = 4 * dpi / 3;
  maxpixy = dpi / 3;
  const int rowBits = 32 * (n + 1);
  const int known = readScanImage.imageInfo.width;
  g_width = known > 0 && known <= rowBits ? known : rowBits;
  g_height = lastRow + 1;
  const int W = g_width, H = g_height, m = dpi / 50;
  if (W < 16 || H < 8) return true;
  const auto* bits = reinterpret_cast<const uint8_t*>(image);
  const size_t rowbytes = size_t(n + 1) * 4;
  int minLeft = staves[0].xst, maxRight = staves[0].xen;
  for (int s = 1; s < nstaves; ++s) {
    minLeft = std::min(minLeft, int(staves[s].xst));
    maxRight = std::max(maxRight, int(staves[s].xen));
  }
  // 4: a dark scanner border at the left edge.
  int leftLimit = 1;
  for (int x = std::min(std::max(minLeft - dpi / 4, 1), W - 2); x > 1; x -= 8) {
    int rows = 0;
    for (int y = 1; y <= H - 3; ++y) rows += ByteAt(bits, rowbytes, x, y) != 0;
    if (rows * 100 / (H - 3) > 30) {
      leftLimit = x + 8;
      break;
    }
  }
  // 5: and at the right edge.
  int rightLimit = W - 2;
  for (int x = std::max(std::min(W - 2, maxRight + dpi / 4), 1); x < W - 2; x += 8) {
    int rows = 0;
    for (int y = 1; y <= H - 3; ++y) rows += Dark(ByteAt(bits, rowbytes, x, y)) >= 7;
    if (rows * 100 / (H - 3) > 30) {
      rightLimit = x - 8;
      break;
    }
  }
  // 6: a dark rule or border across the page above the first stave.
  const int topLimit = DarkRow(bits, rowbytes, std::min(stavetop(staves, 0) - m, H - 3), -1, 1, 1);
  // 7
  if (!Search(image, n, leftLimit, topLimit, rightLimit, stavetop(staves, 0))) return false;
  // 8
  minpixx = minpixy = 0;
  maxpixx = dpi;
  maxpixy = dpi / 4;
  if (nstaves == 1) Advance();
  // 9
  for (int i = 1; i < nstaves; ++i) {
    if (i == nstaves / 2) Advance();
    if (!Search(image, n, std::min(staves[i - 1].xst, staves[i].xst) + m, stavebottom(staves, i - 1),
                std::max(staves[i - 1].xen, staves[i].xen) - m, stavetop(staves, i)))
      return false;
  }
  // 10
  const int last = stavebottom(staves, nstaves - 1);
  const int bottom = DarkRow(bits, rowbytes, std::max(last + m, 1), 1, H - 1, H - 1);
  if (!Search(image, n, leftLimit, last, rightLimit, bottom)) return false;
  // 11: left of each system, where the instrument names stand.
  int top = std::max(1, stavetop(staves, 0) - dpi / 10);
  int low = std::min(H - 2, stavebottom(staves, 0) + dpi / 10);
  int left = staves[0].xst;
  for (int s = 1; s < nstaves; ++s) {
    if (staves[s].group == staves[s - 1].group) {
      left = std::min(left, int(staves[s].xst));
      low = stavebottom(staves, s);
      continue;
    }
    if (!Search(image, n, leftLimit + m, top - m, left - m, low + m)) return false;
    top = stavetop(staves, s);
    left = staves[s].xst;
    low = stavebottom(staves, s);
  }
  if (!Search(image, n, leftLimit + m, top - m, left - m, low + m)) return false;
  // 12
  numShapes = g_shapes;
  Advance();
  return true;
}
