// vertsegs: the table of vertical black runs.
//
// The page is read row by row, a word at a time: a run starts where a
// pixel is black and the one above it white, and ends (is recorded) where
// it turns white again. That gives exactly the runs of the column-by-column
// walk, in the same order once each column's runs are placed at its own
// offset, while reading the image in memory order. A first pass counts the
// runs of every column so that the table is one exact allocation.
#include "Code/Varden/Vertsegs.h"

#include <climits>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Onebpp.h"

namespace {

vertseg* vertsegs = nullptr;
int nofvertsegs = 0;
// Per column, one past its last segment (so a column's segments start where
// the previous column's end): the slur tracer asks for the run under a
// point many times a column. Kept only for a table filled in whole.
int32_t* columnends = nullptr;
int nofcolumns = 0;

// Asks the carry-on callback once for every column; the number of columns
// it let through (all of them, or the one at which it answered 0).
int columnsallowed(int (*carryon)(int), int width) {
  if (carryon == nullptr) return width;
  for (int x = 0; x < width; ++x)
    if (carryon(1) == 0) return x;
  return width;
}

// Walks the rows; for every run that ends above the last row calls
// found(column, top, end) for the columns below `columns`.
template <class Found>
void lookforvertsegs(int width, int height, int columns, int32_t* topofrun, Found found) {
  int words = onebpp_getnofwordsinrow();
  uint32_t lastmask = (width & 31) == 0 ? ~0u : ((1u << (width & 31)) - 1u);
  const uint32_t* prev = nullptr;
  for (int r = 0; r < height; ++r) {
    const uint32_t* cur = onebpp_getrowptr(r);
    for (int i = 0; i < words; ++i) {
      uint32_t mask = i == words - 1 ? lastmask : ~0u;
      uint32_t c = cur[i] & mask;
      uint32_t p = prev != nullptr ? prev[i] & mask : 0u;
      if (c == p) continue;
      for (uint32_t starts = c & ~p; starts != 0; starts &= starts - 1)
        topofrun[i * 32 + __builtin_ctz(starts)] = r;
      for (uint32_t ends = p & ~c; ends != 0; ends &= ends - 1) {
        int column = i * 32 + __builtin_ctz(ends);
        if (column < columns) found(column, topofrun[column], r);
      }
    }
    prev = cur;
  }
}

void checkindex(int index) { tm_insist(index >= 0 && index < nofvertsegs && vertsegs != nullptr); }

}  // namespace

int vertsegs_find(int (*carryon)(int), const char** tag) {
  if (tag != nullptr) *tag = nullptr;
  if (vertsegs != nullptr) return VERTSEGS_DONE;
  int width = onebpp_haveimage() ? onebpp_getwidth() : 0;
  int height = onebpp_haveimage() ? onebpp_getheight() : 0;

  if (columnsallowed(carryon, width) < width) return VERTSEGS_CANCELLED;
  int32_t* topofrun = nullptr;
  int32_t* place = nullptr;  // per column: its runs so far, then its next slot
  if (width > 0) {
    if (width > INT_MAX / 4) environ_outofmemory("Xheapmem");
    heapmem_zalloc(&topofrun, width * 4);
    heapmem_zalloc(&place, width * 4);
    if (topofrun == nullptr || place == nullptr) {
      heapmem_free(&topofrun);
      heapmem_free(&place);
      environ_outofmemory("Xheapmem");
    }
  }
  int64_t count = 0;
  if (width > 0)
    lookforvertsegs(width, height, width, topofrun, [&](int column, int, int) {
      ++place[column];
      ++count;
    });
  environ_mtask();
  if (count == 0 || count > INT_MAX / static_cast<int64_t>(sizeof(vertseg))) {
    heapmem_free(&topofrun);
    heapmem_free(&place);
    if (count == 0) {
      if (tag != nullptr) *tag = "Xnovsegs";
      return VERTSEGS_NONE;
    }
    environ_outofmemory("Xheapmem");
  }
  // Column offsets from the counts.
  int64_t offset = 0;
  for (int x = 0; x < width; ++x) {
    int32_t n = place[x];
    place[x] = static_cast<int32_t>(offset);
    offset += n;
  }
  nofvertsegs = static_cast<int>(count);
  if (!heapmem_zalloc(&vertsegs, nofvertsegs * static_cast<int>(sizeof(vertseg)))) {
    nofvertsegs = 0;
    heapmem_free(&topofrun);
    heapmem_free(&place);
    return VERTSEGS_NONE;
  }
  int columns = columnsallowed(carryon, width);
  lookforvertsegs(width, height, columns, topofrun, [&](int column, int top, int end) {
    vertseg& s = vertsegs[place[column]++];
    s.column = column;
    s.top = top;
    s.end = end;
    s.stavetop = s.stavebottom = s.stave = 0;
  });
  heapmem_free(&topofrun);
  if (columns < width) {
    heapmem_free(&place);
  } else {
    columnends = place;
    nofcolumns = width;
  }
  environ_mtask();
  return columns < width ? VERTSEGS_CANCELLED : VERTSEGS_DONE;
}

int vertsegs_numberof() { return nofvertsegs; }

vertseg* vertsegs_get(int index) {
  checkindex(index);
  return &vertsegs[index];
}

void vertsegs_setstaveflag(int index) { vertsegs_get(index)->stave = 1; }
void vertsegs_setstavetopflag(int index) { vertsegs_get(index)->stavetop = 1; }
void vertsegs_setstavebottomflag(int index) { vertsegs_get(index)->stavebottom = 1; }
int vertsegs_staveflag(int index) { return vertsegs_get(index)->stave ? 1 : 0; }
int vertsegs_stavetopflag(int index) { return vertsegs_get(index)->stavetop ? 1 : 0; }
int vertsegs_stavebottomflag(int index) { return vertsegs_get(index)->stavebottom ? 1 : 0; }

void vertsegs_removeallstaveflags() {
  for (int i = 0; i < nofvertsegs; ++i) vertsegs[i].stavetop = vertsegs[i].stavebottom = vertsegs[i].stave = 0;
}

int vertsegs_containing(int row, int column) {
  int low = 0, high = nofvertsegs - 1;
  if (columnends != nullptr) {
    if (column < 0 || column >= nofcolumns) return -1;
    low = column == 0 ? 0 : columnends[column - 1];
    high = columnends[column] - 1;
  }
  while (low <= high) {
    int mid = low + (high - low) / 2;
    const vertseg& s = vertsegs[mid];
    if (s.column == column) {
      if (s.top <= row && row < s.end) return mid;
      if (row > s.end)
        low = mid + 1;
      else
        high = mid - 1;
    } else if (s.column < column) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return -1;
}

void vertsegs_columnrange(int column, int* first, int* end) {
  if (columnends != nullptr && column >= 0 && column < nofcolumns) {
    *first = column == 0 ? 0 : columnends[column - 1];
    *end = columnends[column];
    return;
  }
  // The first segment of a column not below `column`, by a search.
  auto lowerbound = [](int c) {
    int lo = 0, hi = nofvertsegs;
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      if (vertsegs[mid].column < c)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  *first = lowerbound(column);
  *end = column == INT_MAX ? nofvertsegs : lowerbound(column + 1);
}

void vertsegs_tidyup() {
  heapmem_free(&vertsegs);
  heapmem_free(&columnends);
  nofvertsegs = 0;
  nofcolumns = 0;
}
