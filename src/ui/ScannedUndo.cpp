/*
 * Keeps stave snapshots in a ring that is written at `current` and steps back or forward through
 * it. An edit calls updateScannedUndoBuffer before it changes openScan, which copies the staves
 * out and moves `current` on. The first undo after an edit also stores the present state, and each
 * step then copies the slot at `current` back into openScan and redraws the window. Because a full
 * ring would look like an empty one when `current` meets `oldest`, the oldest snapshot is given up
 * first, so 17 of the 18 slots can be in use.
 */
#include "ui/ScannedUndo.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Code/Unicode/Utils/Error.h"  // Beep
#include "platform/CarbonWindow.h"
#include "platform/NullEvents.h"  // draggingstave
#include "platform/ScrollBars.h"
#include "platform/WindowLayer.h"
#include "ui/DocumentWindows.h"
#include "ui/Scrolling.h"
#include "ui/StaveOverlay.h"

ScannedUndoRing ScannedUndo;
bool currScannedUndoStored = false;

namespace {

constexpr int N = kScannedUndoSlots;

ScannedSnapshot* Slots() {
  // Allocated once, for the program's life.
  static std::unique_ptr<ScannedSnapshot[]> slots(new ScannedSnapshot[N]);
  // Set on each call, so the pointer in the ring is valid once any snapshot has been stored or
  // shown.
  ScannedUndo.snapshots = slots.get();
  return slots.get();
}

int Back(int slot) { return slot == 0 ? N - 1 : slot - 1; }
int Forward(int slot) { return slot == N - 1 ? 0 : slot + 1; }

// Sets one scroll offset of the window through its bar (directly while the
// window does not exist).
void Scroll(bool horizontal, int value) {
  // Going through the bar lets HandleScroll apply the offset to the window. Without a window only
  // the plain offset variable is set.
  if (scannedWin > 9 && HostWindow(scannedWin)) {
    (horizontal ? scannedWinData.horizontal : scannedWinData.vertical).value = value;
    HandleScroll(scannedWin, horizontal ? kHorizontalBar : kVerticalBar, kBarThumb);
  } else {
    (horizontal ? scannedHScroll : scannedVScroll) = value;
  }
}

}  // namespace

void resetScannedUndoBuffer() {
  ScannedUndo.count = ScannedUndo.oldest = ScannedUndo.current = 0;
  currScannedUndoStored = false;
}

int updateScannedUndoBuffer() {
  ScannedUndoRing& r = ScannedUndo;
  if (r.count == 0) {
    r.oldest = r.current = 0;
    currScannedUndoStored = false;
  }
  ScannedSnapshot& s = Slots()[r.current];
  // Clamped here and again when shown, so a bad count never runs the copy past kMaxPageStaves.
  const int n = std::clamp(openScan.nStaves, 0, kMaxPageStaves);
  s.n = n;
  for (int k = 0; k < n; ++k) {
    s.staves[k] = openScan.staves[k];
    s.hasLineTable[k] = openScan.hasLineTable[k];
    s.irregular[k] = openScan.irregular[k];
    std::memcpy(s.lineTables[k], openScan.lineTables[k], sizeof openScan.lineTables[k]);
  }
  s.selected = selStave;
  s.hscroll = scannedHScroll;
  s.vscroll = scannedVScroll;
  r.current = Forward(r.current);
  // With oldest 0 and current 17, the write fills slot 17, current wraps to 0 and oldest moves to
  // 1; the count below is then 0 - 1 + 18 = 17.
  if (r.current == r.oldest) r.oldest = Forward(r.oldest);
  // Counted up to the new write position, so storing after an undo also cuts off the snapshots
  // that a redo could have reached.
  r.count = r.current - r.oldest;
  if (r.count < 0) r.count += N;
  return 1;
}

bool canScannedUndo() {
  const ScannedUndoRing& r = ScannedUndo;
  // A stave drag in progress blocks undo, since it is still changing the staves.
  return draggingstave < 0 && r.count != 0 && r.current != r.oldest;
}

bool canScannedRedo() {
  const ScannedUndoRing& r = ScannedUndo;
  if (draggingstave >= 0) return false;
  // The distance of the slot a redo would show. With oldest 0, current 0 and count 2 it is 1, so
  // redo is possible; at current 1 it is 2 and redo stops.
  int d = r.current - r.oldest + 1;
  if (d < 0) d += N;
  return d < r.count && r.count != 0 && r.oldest != r.current + 1 && !(r.oldest == 0 && r.current == N - 1);
}

void undoScannedUndoBuffer() {
  if (!canScannedUndo()) {
    Beep();
    return;
  }
  ScannedUndoRing& r = ScannedUndo;
  if (!currScannedUndoStored) {
    // The present state goes in too, so that a redo brings it back.
    updateScannedUndoBuffer();
    // The store moved `current` past the present state, so this returns to that slot and the next
    // step back reaches the state before the edit.
    r.current = Back(r.current);
    currScannedUndoStored = true;
  }
  r.current = Back(r.current);
  showScannedUndoBufferPage();
}

void redoScannedUndoBuffer() {
  if (!canScannedRedo()) {
    Beep();
    return;
  }
  ScannedUndo.current = Forward(ScannedUndo.current);
  showScannedUndoBufferPage();
}

void showScannedUndoBufferPage() {
  const ScannedSnapshot& s = Slots()[ScannedUndo.current];
  Scroll(true, s.hscroll);
  Scroll(false, s.vscroll);
  const int n = std::clamp(s.n, 0, kMaxPageStaves);
  openScan.nStaves = n;
  for (int k = 0; k < n; ++k) {
    openScan.staves[k] = s.staves[k];
    openScan.hasLineTable[k] = s.hasLineTable[k];
    openScan.irregular[k] = s.irregular[k];
    std::memcpy(openScan.lineTables[k], s.lineTables[k], sizeof openScan.lineTables[k]);
  }
  selStave = s.selected;
  if (scannedWin > 9) {
    Window_ForceWholeRedraw(scannedWin);
    Window_UpdateNow(scannedWin);
  }
}
