/*
 * Moves an item's bytes within its stave stream and repairs everything that refers to it by offset
 * or index. MoveItem does the work in two halves, first bytes and offsets, then table order and
 * held indices. MoveBefore and MoveAfter work out its two targets from a neighbouring object.
 */
#include "editor/ItemMoves.h"

#include <cstring>
#include <vector>

#include "document/ManuscriptStore.h"
#include "editor/StoreEdit.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"

namespace itemmoves {

uint8_t* ItemOf(int n) {
  if (n < 0 || n >= ndrawn) return nullptr;
  const int s = drawndata[n].stave;
  const int32_t o = drawndata[n].offset;
  // The slot is checked before it indexes the table; an offset without a positive item length
  // counts as no item.
  if (s < 0 || s >= kPageSlots || !manuscriptArea[s] || editstore::LengthAt(s, o) <= 0)
    return nullptr;
  return manuscriptArea[s] + o;
}

int LengthOf(int n) {
  return ItemOf(n) ? editstore::LengthAt(drawndata[n].stave, drawndata[n].offset) : 0;
}

bool RectOf(int n, ObjRect* r) {
  if (n < 0 || n >= openScan.nObjRects || n >= ndrawn) return false;
  *r = openScan.objRects[n];
  return true;
}

namespace {

// Moving 2 to 5 turns 3 into 2 and 5 into 4 and leaves 6 alone; moving 5 to 2 turns 2 into 3.
// Negative entries mean no object and stay.
int Follow(int h, int g, int to) {
  if (h < 0) return h;
  if (h == g) return to;
  if (g < to && h > g && h <= to) return h - 1;
  if (to < g && h >= to && h < g) return h + 1;
  return h;
}

template <typename T>
void Rotate(T* table, int g, int to) {
  const T moved = table[g];
  if (g < to) std::memmove(table + g, table + g + 1, sizeof(T) * size_t(to - g));
  else std::memmove(table + to + 1, table + to, sizeof(T) * size_t(g - to));
  table[to] = moved;
}

}  // namespace

bool MoveItem(int g, int to, int32_t at, int* tracked) {
  uint8_t* item = ItemOf(g);
  if (!item || to < 0 || to >= ndrawn) return false;
  const int s = drawndata[g].stave;
  const int32_t og = drawndata[g].offset;
  const int length = LengthOf(g);
  if (at > og && at < og + length) return false;
  if (at < 0 || at > manuscriptPtr[s]) return false;
  uint8_t* a = manuscriptArea[s];
  // The shift below overwrites the item's own bytes, so they are kept aside.
  const std::vector<uint8_t> copy(item, item + length);
  int32_t now = og;
  if (at < og) {
    // An item of 6 bytes moved from 40 to 20 pushes bytes 20 to 39 up by 6, and the offsets in
    // that range follow.
    std::memmove(a + at + length, a + at, size_t(og - at));
    now = at;
    for (int i = 0; i < ndrawn; ++i)
      if (i != g && drawndata[i].stave == s && drawndata[i].offset >= at && drawndata[i].offset < og)
        drawndata[i].offset += length;
  } else if (at > og) {
    std::memmove(a + og, a + og + length, size_t(at - og - length));
    // `at` counts from before the move: the same item sent from 40 to 60 ends up at 54, because
    // its own 6 bytes have closed up.
    now = at - length;
    for (int i = 0; i < ndrawn; ++i)
      if (i != g && drawndata[i].stave == s && drawndata[i].offset >= og + length &&
          drawndata[i].offset < at)
        drawndata[i].offset -= length;
  }
  std::memcpy(a + now, copy.data(), size_t(length));
  drawndata[g].offset = now;
  if (g != to) {
    Rotate(drawndata, g, to);
    if (g < openScan.nObjRects && to < openScan.nObjRects) {
      Rotate(openScan.objRects, g, to);
      Rotate(openScan.objConfidence, g, to);
    }
    editrectn = Follow(editrectn, g, to);
    selrectn = Follow(selrectn, g, to);
    for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i)
      editmultn[i] = int16_t(Follow(editmultn[i], g, to));
    if (tracked) *tracked = Follow(*tracked, g, to);
  }
  return true;
}

void FollowMove(std::vector<int>& list, int g, int to) {
  for (int& h : list) h = Follow(h, g, to);
}

int MoveBefore(int g, int a, int* tracked) {
  if (g == a || !ItemOf(g) || !ItemOf(a) || drawndata[g].stave != drawndata[a].stave) return g;
  // Taking g out first lowers a's index when g lies before it: g 2 and a 5 give 4.
  const int to = a < g ? a : a - 1;
  if (to == g && drawndata[g].offset + LengthOf(g) == drawndata[a].offset) return g;
  return MoveItem(g, to, drawndata[a].offset, tracked) ? to : g;
}

int MoveAfter(int g, int a, int* tracked) {
  if (g == a || !ItemOf(g) || !ItemOf(a) || drawndata[g].stave != drawndata[a].stave) return g;
  const int to = a < g ? a + 1 : a;
  const int32_t at = drawndata[a].offset + LengthOf(a);
  if (to == g && at == drawndata[g].offset) return g;
  return MoveItem(g, to, at, tracked) ? to : g;
}

}  // namespace itemmoves
