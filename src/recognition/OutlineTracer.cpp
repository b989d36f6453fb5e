/*
 * Boxes the ink objects of a page area by stepping round each one on the white pixels beside it,
 * and reads chord diagrams from such boxes and from ink shares. findObjectOutls puts the area and
 * limits in the globals, findchars scans and walks, and the packed results in coords come back as
 * cord boxes. readGuitarFrame finds the grid lines from the pixels themselves, then calls
 * findObjectOutls for crosses and for the fret number. The globals are overwritten by each such
 * call, so results must be taken out before the next one. The step table has to be filled first,
 * or no walk leaves its starting pixel.
 */
#include "recognition/OutlineTracer.h"

#include <cstdio>
#include <cstring>

#include <algorithm>
#include <cstdlib>

#include "host/CommonAverage.h"
#include "platform/ReadingState.h"
#include "reading/PageRecords.h"
#include "text/TemplateReader.h"

uint8_t outlTable[kOutlineTableSize];
// Indexed by step code, giving the direction just moved: code 9 (up-right) gives state 3. Codes
// that stand for no step give 0, which keeps the next table index in range.
const uint8_t table2[16] = {0, 4, 6, 5, 0, 0, 7, 0, 2, 3, 0, 0, 1, 0, 0, 0};

int fcstartx = 0, fcstarty = 0, fcendx = 0, fcendy = 0;
// The size limits are inclusive pixel counts of the object itself; maxgoes bounds the steps of one
// walk and maxtext the number of objects kept.
int minpixx = 1, minpixy = 0, maxpixx = 0, maxpixy = 0, maxgoes = 0, maxtext = 0;
uint32_t coords[2 * kMaxTracerObjects];
int numletters = 0;
int fcdelframes[4 * kMaxTracerSkips];
int fcndelframes = 0;
bool ignorelines = false;
bool escape = false;

bool LoadOutlineTable(const std::string& path) {
  std::memset(outlTable, 0, sizeof outlTable);
  FILE* f = std::fopen(path.c_str(), "rb");
  // One byte more than the table, so that a file that is too long reads 2049 bytes and is refused
  // like a short one.
  uint8_t buf[kOutlineTableSize + 1];
  size_t n = 0;
  if (f) {
    n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
  }
  if (n != size_t(kOutlineTableSize)) {
    std::fprintf(stderr, "tallowmere: no usable outline table at %s; chord frames will not be traced\n",
                 path.c_str());
    return false;
  }
  std::memcpy(outlTable, buf, sizeof outlTable);
  return true;
}

// For each state the eight directions are tried from two eighth-turns right to five left, and the
// first passable one is the step. Example: state 2 (up) with ink only on the right, pattern 1:
// right is inked, up-right is white and above is white too, so the entry is code 9. A pixel shut
// in on all sides keeps 0.
void MakeOutlineTable(uint8_t table[kOutlineTableSize]) {
  // Directions clockwise from left (the states): their offsets, the pattern
  // bit of the neighbour there, and the step code that moves there.
  const int dx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  const int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  const int bit[8] = {4, 5, 6, 7, 0, 1, 2, 3};
  const uint8_t code[8] = {4, 12, 8, 9, 1, 3, 2, 6};
  // Whether the neighbour at offset (x, y) is ink.
  auto ink = [&](int pattern, int x, int y) {
    for (int d = 0; d < 8; ++d)
      if (dx[d] == x && dy[d] == y) return (pattern >> bit[d]) & 1;
    return 0;
  };
  for (int state = 0; state < 8; ++state)
    for (int pattern = 0; pattern < 256; ++pattern) {
      uint8_t step = 0;
      // Ink kept on the right: first the turn right, then round anticlockwise.
      for (int turn = 2; turn >= -5 && !step; --turn) {
        // The added 8 keeps the sum positive before the remainder: state 0 with turn -5 gives
        // direction 3.
        const int d = (state + turn + 8) % 8;
        if ((pattern >> bit[d]) & 1) continue;
        // A diagonal step between two inked orthogonal cells would cross
        // the object through its diagonal join.
        if (dx[d] != 0 && dy[d] != 0 && ink(pattern, dx[d], 0) && ink(pattern, 0, dy[d])) continue;
        step = code[d];
      }
      table[state * 256 + pattern] = step;
    }
}

namespace {

struct Walker {
  const TracerPage& page;
  size_t rowbytes;
  // White beyond the page matters to the walk, which may stand one pixel outside an object that
  // touches the page's edge.
  int Ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= page.width || y >= page.height) return 0;
    return (page.image[size_t(y) * rowbytes + size_t(x >> 3)] >> (x & 7)) & 1;
  }
  // The bit order must stay that of `bit` in MakeOutlineTable, since the result indexes the table.
  int Pattern(int x, int y) const {
    return Ink(x + 1, y) | Ink(x + 1, y + 1) << 1 | Ink(x, y + 1) << 2 | Ink(x - 1, y + 1) << 3 |
           Ink(x - 1, y) << 4 | Ink(x - 1, y - 1) << 5 | Ink(x, y - 1) << 6 | Ink(x + 1, y - 1) << 7;
  }
};

// Row pixels from column q as a 64-bit word: bit j is column q + j (0
// beyond the row's bytes); at least 57 of them are the row's.
uint64_t RowBits(const uint8_t* row, size_t rowbytes, int q) {
  const size_t byte = size_t(q >> 3);
  uint64_t w = 0;
  const size_t avail = rowbytes - byte;
  // Copies only what the row still has, leaving the rest zero. Column order relies on the first
  // byte landing in the low bits, as on a little-endian machine.
  std::memcpy(&w, row + byte, avail >= 8 ? 8 : avail);
  return w >> (q & 7);
}

// The first column from x on, short of `end`, whose pixel is ink and whose
// left neighbour is not (as Walker::Ink sees them); `end` when none.
int NextRisingEdge(const Walker& w, int y, int x, int end) {
  if (y < 0 || y >= w.page.height) return end;
  const int limit = std::min(end, w.page.width);
  if (x < 0) x = 0;
  // Column 0 has no left neighbour to load, so it is settled alone; the loop below always reads
  // from x - 1.
  if (x == 0 && x < limit) {
    if (w.Ink(0, y)) return 0;
    x = 1;
  }
  const uint8_t* row = w.page.image + size_t(y) * w.rowbytes;
  while (x < limit) {
    // 56 columns and their left neighbour make 57 bits, the number RowBits can vouch for.
    const int span = std::min(limit - x, 56);
    const uint64_t bits = RowBits(row, w.rowbytes, x - 1);
    // Bit 0 is the left neighbour and the mask leaves it out. Example: bits 0110 against 1100
    // shifted leaves 0010, so the edge is at bit 1, which is column x.
    const uint64_t rising = bits & ~(bits << 1) & (((uint64_t(1) << span) - 1) << 1);
    if (rising) return x - 1 + __builtin_ctzll(rising);
    x += span;
  }
  return end;
}

bool InsideSkip(int x, int y) {
  for (int i = 0; i < fcndelframes; ++i) {
    const int* f = fcdelframes + 4 * i;
    if (x >= f[0] && x <= f[2] && y >= f[1] && y <= f[3]) return true;
  }
  return false;
}

// The right edge (one past) of a found object or skip box holding (x, y), or -1.
int CoveringRight(int x, int y) {
  for (int i = numletters - 1; i >= 0; --i) {
    const int l = int(coords[2 * i] & 0xFFFF), r = int(coords[2 * i] >> 16);
    const int t = int(coords[2 * i + 1] & 0xFFFF), b = int(coords[2 * i + 1] >> 16);
    if (x >= l && x <= r && y >= t && y <= b) return r + 1;
  }
  for (int i = 0; i < fcndelframes; ++i) {
    const int* f = fcdelframes + 4 * i;
    if (x >= f[0] && x <= f[2] && y >= f[1] && y <= f[3]) return f[2] + 1;
  }
  return -1;
}

}  // namespace

// Scans rows for left edges of ink and walks round each one that no known box covers. A walk that
// closes within the size limits is recorded; one that leaves the area, grows too large or runs out
// of steps is dropped.
int findchars(int /*unused*/, const uint8_t* states, const TracerPage& page) {
  if (!page.image || page.width <= 0 || page.height <= 0) return 0;
  const Walker w{page, size_t(page.rowWords) * 4};
  // At 300 dpi every third row and every column is looked at, at 600 dpi every sixth row and third
  // column. An object lower than the row step can fall between two scanned rows.
  const int ystep = page.dpi / 100 > 1 ? page.dpi / 100 : 1;
  const int xstep = page.dpi / 200 > 1 ? page.dpi / 200 : 1;
  const int limit = maxtext < kMaxTracerObjects ? maxtext : kMaxTracerObjects;
  // Single steps along a row go to the next object's left edge a word at a time.
  const bool wordScan = xstep == 1 && size_t(page.width) <= w.rowbytes * 8;
  for (int y = fcstarty; y <= fcendy; y += ystep) {
    for (int x = fcstartx; x < fcendx; x += xstep) {
      if (wordScan) {
        x = NextRisingEdge(w, y, x, fcendx);
        if (x >= fcendx) break;
      } else if (!w.Ink(x, y) || w.Ink(x - 1, y)) {
        continue;
      }
      const int jump = CoveringRight(x, y);
      if (jump >= 0) {
        // One step short, because the loop's own increment then lands exactly on the box's right
        // edge.
        x = jump - xstep;
        continue;
      }
      // Walk from the white pixel on the left.
      int px = x - 1, py = y;
      // With table2 and the table of MakeOutlineTable, a lone ink pixel starts in state 2 and is
      // rounded by codes 9, 3, 6 and 12. The fourth step is back at the start, and the extent of
      // three columns gives a width of 1.
      int state = w.Ink(px, py + 1) ? 4 : 2;
      int minx = px, maxx = px, miny = py, maxy = py;
      // The place reached at step 9 is a second closing mark, for a walk that settles into a loop
      // which misses its starting pixel.
      int x9 = 0, y9 = 0;
      bool closed = false;
      for (int step = 1; step <= maxgoes; ++step) {
        // The mask keeps the code within the sixteen entries of `states`.
        const uint8_t c = outlTable[state * 256 + w.Pattern(px, py)] & 15;
        // Code 9 has bits 0 and 3 set: columns 1 - 0 = +1, rows 0 - 1 = -1, a step up-right.
        px += int(!(c & 4)) - int(!(c & 1));
        py += int(!(c & 8)) - int(!(c & 2));
        state = states[c];
        if (px < minx) minx = px;
        if (px > maxx) maxx = px;
        if (py < miny) miny = py;
        if (py > maxy) maxy = py;
        if (px < fcstartx - 1 || px > fcendx || py < fcstarty - 1 || py > fcendy + 1) break;
        // Looked at only every 64 steps to spare the cost; the size limits are applied again when
        // the walk closes.
        if (step % 64 == 0 &&
            (InsideSkip(px, py) || maxx - minx - 1 > maxpixx || maxy - miny - 1 > maxpixy))
          break;
        if (px == x - 1 && py == y) {
          closed = true;
          break;
        }
        if (step == 9) {
          x9 = px;
          y9 = py;
        } else if (step > 10 && px == x9 && py == y9) {
          closed = true;
          break;
        }
      }
      if (closed) {
        // The walk runs on white pixels, so the object lies one pixel inside its extent: a walk
        // over columns 9 to 13 went round columns 10 to 12, width 3.
        const int iw = maxx - minx - 1, ih = maxy - miny - 1;
        if (iw >= minpixx && iw <= maxpixx && ih >= minpixy && ih <= maxpixy && numletters < limit) {
          // First and last pixel share a word, 16 bits each, so coordinates must stay below 65536.
          coords[2 * numletters] = uint32_t(minx + 1) | uint32_t(maxx - 1) << 16;
          coords[2 * numletters + 1] = uint32_t(miny + 1) | uint32_t(maxy - 1) << 16;
          ++numletters;
          if (numletters >= limit) return 0;
        }
      }
      // Carries on past what was walked, recorded or not, so the same edge is not walked again on
      // this row.
      if (maxx - 1 > x) x = maxx - 1;
    }
    // Asked once a scanned row. A refusal sets `escape`, which is not cleared here, and the
    // objects found so far stay in coords.
    if (!MTcheck(1)) {
      escape = true;
      return 0;
    }
  }
  return 0;
}

int findObjectOutls(const TracerPage& page, cord* cords, int left, int top, int right, int bottom) {
  auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
  // Starting at column 1 at the earliest leaves room for the walk's first pixel at x - 1.
  fcstartx = clamp(left, 1, page.width - 1);
  fcendx = clamp(right, 1, page.width - 1);
  fcstarty = clamp(top, 1, page.height - 1);
  fcendy = clamp(bottom, 1, page.height - 1);
  numletters = 0;
  fcndelframes = 0;
  minpixx = 1;
  minpixy = 0;
  // At 300 dpi an object may be 225 by 150 pixels and a walk 900 steps long.
  maxpixx = 3 * page.dpi / 4;
  maxpixy = page.dpi / 2;
  maxgoes = 6 * (page.dpi / 2);
  maxtext = 16;
  ignorelines = false;
  findchars(0, table2, page);
  int kept = 0;
  // Drops objects at the area's rim, which may be cut off. For columns 100 to 200 an object must
  // lie within 102 to 198. Dropped ones have already used up places among the sixteen.
  for (int i = 0; i < numletters && kept < 16; ++i) {
    const int l = int(coords[2 * i] & 0xFFFF), r = int(coords[2 * i] >> 16);
    const int t = int(coords[2 * i + 1] & 0xFFFF), b = int(coords[2 * i + 1] >> 16);
    // l..r and t..b are the object's first and last pixels.
    if (l > fcstartx + 1 && r < fcendx - 1 && t > fcstarty + 1 && b < fcendy - 1)
      cords[kept++] = cord{l, r + 1, t, b + 1};
  }
  return kept;
}

// Pixels off the page add no ink but still count in the size, so a solid box half off the page
// gives 0.5.
float areaBlackness(const uint8_t* image, int rowbytes, int left, int top, int width, int height, int imageWidth,
                    int imageHeight) {
  if (width <= 0 || height <= 0) return 0.0f;
  long ink = 0;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x)
      if (x >= 0 && y >= 0 && x < imageWidth && y < imageHeight)
        ink += (image[size_t(y) * size_t(rowbytes) + size_t(x >> 3)] >> (x & 7)) & 1;
  return float(ink) / float(long(width) * height);
}

// Asks for at least two of four corner boxes above a tenth ink and at least two of four side
// middles below a fifth. In a 20 by 20 box the corners are 5 by 5 and the left and right middles 3
// by 5, starting 7 rows down. A solid blot passes the first test and fails the second.
bool areaContainsCross(const uint8_t* image, int rowbytes, const cord& box, int imageWidth, int imageHeight) {
  const int w = box.right - box.left, h = box.bottom - box.top;
  if (w <= 0 || h <= 0) return false;
  auto mx = [](int a) { return a > 1 ? a : 1; };
  auto share = [&](int l, int t, int bw, int bh) {
    return areaBlackness(image, rowbytes, l, t, bw, bh, imageWidth, imageHeight);
  };
  const int cw = mx(w / 4), ch = mx(h / 4);
  int inked = 0;
  inked += share(box.left, box.top, cw, ch) > 0.1f;
  inked += share(box.right - cw, box.top, cw, ch) > 0.1f;
  inked += share(box.left, box.bottom - ch, cw, ch) > 0.1f;
  inked += share(box.right - cw, box.bottom - ch, cw, ch) > 0.1f;
  if (inked <= 1) return false;
  const int sw = mx(w / 6), sh = mx(h / 4);
  const int sy = box.top + mx((h - sh) / 2);
  const int tw = mx(w / 4), th = mx(h / 6);
  const int tx = box.left + mx((w - tw) / 2);
  int empty = 0;
  empty += share(box.left, sy, sw, sh) < 0.2f;
  empty += share(box.right - sw, sy, sw, sh) < 0.2f;
  empty += share(tx, box.top, tw, th) < 0.2f;
  empty += share(tx, box.bottom - th, tw, th) < 0.2f;
  return empty > 1;
}

int FindGuitarFrames(const uint8_t*, int, stave*, int, note*, int*, symbol*, int*, void*, int*, void*, int*,
                     slurtie*, int*, hairpin*, int*, guitarframe*, int*, int) {
  return 1;
}

// The buffer needs room for the rounded size: 5 bytes clear 8, and a count of 0 or less still
// clears 4. A null buffer is left alone.
void ClearMem(void* buffer, int bytes, int, int) {
  if (!buffer) return;
  const size_t words = bytes > 4 ? (size_t(bytes) + 3) / 4 : 1;
  std::memset(buffer, 0, words * 4);
}

namespace {

struct GridLine {
  int row, first, last;
};

}  // namespace

// Finds five horizontal lines, derives the string spacing from their ends, then looks at each
// string for a dot between the lines and, failing that, for a cross above them. The number beside
// the grid is read last, so a return of 0 never carries one.
int readGuitarFrame(const TracerPage& page, guitarframe* frame, int slightShift, int smSlightShift) {
  const Walker px{page, size_t(page.rowWords) * 4};
  const int left = frame->left < 0 ? 0 : frame->left, top = frame->top < 0 ? 0 : frame->top;
  const int right = frame->right > page.width ? page.width : frame->right;
  const int bottom = frame->bottom > page.height ? page.height : frame->bottom;
  const int w = right - left;
  // Example: a frame 100 wide at 300 dpi needs runs longer than min(75, 60) = 60, and lines more
  // than min(12, 6) = 6 rows apart.
  const int minRun = std::min(3 * w / 4, page.dpi / 5);
  const int tol = std::min(w / 8, page.dpi / 50);
  const int ss = smSlightShift < 0 ? 0 : smSlightShift;
  // Cleared before the first return, so a failed read does not leave an earlier result behind.
  frame->firstFret = 0;
  std::memset(frame->strings, 0, sizeof frame->strings);
  if (w <= 0 || bottom <= top) return 0;

  auto inkNear = [&](int x, int row) {
    for (int y = std::max(top, row - ss); y <= std::min(bottom - 1, row + ss); ++y)
      if (px.Ink(x, y)) return true;
    return false;
  };
  GridLine lines[5];
  // Each round takes the longest run whose row is not near a line already taken; without that test
  // a thick line would be found several times.
  for (int n = 0; n < 5; ++n) {
    GridLine best{0, 0, 0};
    int bestLength = minRun;
    bool found = false;
    for (int x = left; x < right; ++x)
      for (int y = top; y < bottom; ++y) {
        if (!px.Ink(x, y)) continue;
        bool near = false;
        for (int k = 0; k < n; ++k) near |= std::abs(y - lines[k].row) <= tol;
        if (near) continue;
        // Follows the line rightwards, letting it wander by `ss` rows and bridging gaps of up to
        // `ss` columns. `last` stays on the last ink, so a trailing gap adds no length.
        int last = x, gap = 0;
        for (int c = x + 1; c < right; ++c) {
          if (inkNear(c, y)) {
            last = c;
            gap = 0;
          } else if (++gap > ss) {
            break;
          }
        }
        const int length = last - x;
        if (length > bestLength) {
          bestLength = length;
          best = GridLine{y, x, last};
          found = true;
        }
      }
    if (!found) return 0;
    lines[n] = best;
  }
  // The lines were found by length; the spaces below need them from top to bottom.
  std::sort(lines, lines + 5, [](const GridLine& a, const GridLine& b) { return a.row < b.row; });
  int firsts[5], lasts[5];
  for (int k = 0; k < 5; ++k) {
    firsts[k] = lines[k].first;
    lasts[k] = lines[k].last;
  }
  const int gridLeft = CommonAverage(firsts, 5, tol);
  const int gridRight = CommonAverage(lasts, 5, tol);
  // Six strings have five gaps: a grid from 100 to 200 gives 20, and string j = 2 is looked for in
  // columns 130 to 150.
  const double s = (gridRight - gridLeft) / 5.0;
  const int topRow = lines[0].row;
  const int rowbytes = page.rowWords * 4;

  for (int j = 0; j < 6; ++j) {
    const double cx = gridLeft + j * s;
    const int c0 = int(cx - s / 2), c1 = int(cx + s / 2);
    double shares[4];
    int widest[4];
    int candidate = 0;
    for (int k = 0; k < 4; ++k) {
      const int r0 = lines[k].row + 1, r1 = lines[k + 1].row;  // rows of the space
      shares[k] = areaBlackness(page.image, rowbytes, c0, r0, c1 - c0 + 1, r1 - r0, page.width, page.height);
      widest[k] = 0;
      // Only the middle third is measured, away from the lines' own thickness: for lines at rows
      // 10 and 31 these are rows 17 to 24.
      const int third = (r1 - r0) / 3;
      for (int y = r0 + third; y < r1 - third; ++y) {
        int n = 0;
        for (int x = c0; x <= c1; ++x) n += px.Ink(x, y);
        widest[k] = std::max(widest[k], n);
      }
      if (shares[k] > shares[candidate]) candidate = k;
    }
    int others = 0;
    for (int k = 0; k < 4; ++k) others += k != candidate && shares[k] > 0.5;
    // One dark space besides the candidate is tolerated; two mean that this is no chord grid.
    if (others > 1) return 0;
    // With a spacing of 20 a row must hold at least 7 ink pixels, which a thin string line does
    // not reach.
    if (widest[candidate] > s / 3) {
      frame->strings[j] = uint8_t(candidate + 1);
      continue;
    }
    cord objects[16];
    // The area reaches one spacing to each side, so a cross centred on the next string straddles
    // its edge and is dropped by findObjectOutls.
    const int n = findObjectOutls(page, objects, int(cx - s), int(topRow - 2 * s), int(cx + s), topRow - 1);
    for (int i = 0; i < n; ++i) {
      const int ow = objects[i].right - objects[i].left, oh = objects[i].bottom - objects[i].top;
      const double ratio = double(oh) / ow;
      if (ow > 2 * slightShift && oh > 2 * slightShift && ratio >= 0.6 && ratio <= 1.66 &&
          areaContainsCross(page.image, rowbytes, objects[i], page.width, page.height)) {
        frame->strings[j] = 7;
        break;
      }
    }
  }

  // The first-fret number: digits right of the grid, left to right.
  cord objects[16];
  const int n = findObjectOutls(page, objects, gridRight + ss, int(topRow - s), int(gridRight + 6 * s),
                                int(topRow + 2 * s));
  // The tracer delivers objects in scan order, where a taller right-hand digit can come first.
  std::sort(objects, objects + n, [](const cord& a, const cord& b) { return a.left < b.left; });
  int number = -1;
  for (int i = 0; i < n; ++i) {
    const int ow = objects[i].right - objects[i].left, oh = objects[i].bottom - objects[i].top;
    if (oh <= 2 * slightShift || double(oh) / ow < 0.4) continue;
    char read[2] = {0, 0};
    const int score = ocrBlockNew(page.image, page.rowWords - 1, page.height, objects[i].left, objects[i].top,
                                  objects[i].right, objects[i].bottom, read, false, false);
    const char c = read[0];
    if (score <= 99 || c < '0' || c > '9') continue;
    if (number < 0) {
      number = c - '0';
      // Only 0 or 1 waits for a second digit, and that one must be at most 5: 1 then 2 gives 12, 1
      // then 7 stays 1, and a leading 7 ends at once.
      if (number >= 2) break;
    } else {
      if (c <= '5') number = number * 10 + (c - '0');
      break;
    }
  }
  if (number > 0) frame->firstFret = uint8_t(number);
  return 1;
}
