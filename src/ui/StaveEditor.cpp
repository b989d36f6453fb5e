/*
 * Lets the user edit the staves of the shown scan, and the preview rectangle, with mouse and keys.
 * A click enters at StavesClicked, which acts at once or starts a drag by handing the window layer
 * an update and an end function. Drag updates work from a copy kept at the press, so offsets do
 * not add up, and a stave edit saves for undo before it changes openScan. Window coordinates, with
 * y negative downwards, become image pixels, with y growing downwards, through ScannedImageX and
 * ScannedImageY. EditorLock guards the drawing.
 */
#include "ui/StaveEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Code/Unicode/Utils/Error.h"  // Beep
#include "document/PageData.h"
#include "document/ScanIndex.h"
#include "host/Thread.h"
#include "platform/CarbonWindow.h"
#include "platform/Gfx.h"
#include "platform/Kbd.h"
#include "platform/Menu.h"
#include "platform/Msgs.h"
#include "platform/Pointer.h"
#include "platform/ReadingState.h"
#include "platform/ScrollBars.h"
#include "platform/WindowLayer.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveSnapping.h"
#include "ui/AppDispatch.h"
#include "ui/ClickKeys.h"
#include "ui/DocumentWindows.h"  // g_UpdateLockHeld
#include "ui/MenuBarView.h"
#include "ui/ScannedUndo.h"
#include "ui/ScoreWindow.h"  // lastmenuopen
#include "ui/Scrolling.h"
#include "ui/StaveOverlay.h"
#include "ui/WindowStandIns.h"

// Dragox and Dragoy hold the press in image pixels; Dragsx and Dragsy hold the last pointer
// position acted on, in window coordinates. The image pair stays right when the window scrolls
// during a drag, and the window pair is converted afresh each time.
int Dragox = 0, Dragoy = 0, Dragsx = 0, Dragsy = 0;
// The stave as it was at the press. setDraggedStave puts its geometry back before applying each
// new offset: a press at 100 followed by 110 and 120 moves the stave 10, then 20, not 30.
StaveData origdragstave;
StaveEditorHooks g_StaveEditorHooks;
// The part of the preview rectangle being pulled: 1 to 8 clockwise from the top left corner, 9 the
// inside, 10 a new rectangle, 0 none.
int PreviewHandle = 0;
PreviewRect preview2{};

namespace {

constexpr int kStavesMenu = 215;

// Held to 1 to 999 per cent, so the divisions by it cannot meet zero.
double Zoom() { return std::clamp(scannedZoom, 1, 999) / 100.0; }

int Count() { return std::clamp(openScan.nStaves, 0, kMaxPageStaves); }

bool KeyDown(int key) {
  return g_StaveEditorHooks.keyDown ? g_StaveEditorHooks.keyDown(key) : Kbd_KeyDown(key);
}
bool Command() { return KeyDown(KEY_COMMAND); }
bool Option() { return KeyDown(KEY_OPTION); }

// The window's left and top in the window layer's coordinates.
void WindowOrigin(int* minx, int* maxy) {
  *minx = *maxy = 0;
  if (scannedWin <= 9 || !HostWindow(scannedWin)) return;
  window_state st{};
  Wimp_GetWindowState(scannedWin, &st);
  *minx = st.minx;
  *maxy = st.maxy;
}

// The image's size: the lent picture's, else the shown scan's.
void ImageSize(int* w, int* h) {
  const PageBits bits = PageBitsOf(&openScan);
  if (bits.bits) {
    *w = bits.width;
    *h = bits.height;
  } else {
    *w = openScanImage.imageInfo.width;
    *h = openScanImage.imageInfo.height;
  }
}

bool Uneditable() {
  return currScan >= 0 && currScan < nScans && currScan < kMaxScans && (ScanList[currScan].flags & 2u);
}

// The reading task is reading the shown scan: its staves are the task's.
bool BeingRead() { return ReadingThread.load() != 0 && ReadingPage == currScan; }

// The drawing lock for an edit: taken unless its caller (the window
// layer's drag, the update sender) holds it; while held, the window's
// updates sent from the edit do not take it again.
class EditorLock {
 public:
  explicit EditorLock(bool callerHolds)
      : take_(!callerHolds && !g_UpdateLockHeld && GlobalDCMutex), was_(g_UpdateLockHeld) {
    if (take_) GlobalDCMutex->Wait();
    g_UpdateLockHeld = true;
  }
  ~EditorLock() {
    // The flag goes back before the lock is released, so it cannot overwrite what the next holder
    // sets. Restoring the earlier value rather than false lets locks nest, as when Escape in
    // scannedKey calls Stavedragend.
    g_UpdateLockHeld = was_;
    if (take_) GlobalDCMutex->Signal();
  }
  EditorLock(const EditorLock&) = delete;
  EditorLock& operator=(const EditorLock&) = delete;

 private:
  bool take_, was_;
};

// Sends the window's pending update and shows the port's drawing.
void Flush() {
  if (scannedWin <= 9) return;
  Window_UpdateNow(scannedWin);
  UpdateWindow(scannedWin);
}

void Store() { storeStaveData(false, nullptr); }

// Moves staves from..n-1 up by one index (records, flags, line tables),
// each a system further down; n grows by one.
void OpenGap(int from) {
  const int n = Count();
  // Runs from the end, so each record is copied before it is overwritten: with n = 3 and from = 1,
  // 2 goes to 3 and then 1 to 2. The opened index still holds the old stave until the caller fills
  // it, and the callers check beforehand that the page has room for one more.
  for (int k = n; k > from; --k) {
    openScan.staves[k] = openScan.staves[k - 1];
    ++openScan.staves[k].system;
    openScan.hasLineTable[k] = openScan.hasLineTable[k - 1];
    openScan.irregular[k] = openScan.irregular[k - 1];
    if (k < kMaxPageStaves) std::memcpy(openScan.lineTables[k], openScan.lineTables[k - 1], sizeof openScan.lineTables[k]);
  }
  openScan.nStaves = n + 1;
}

// The index a new stave whose top is at row y takes: that of the first
// stave whose top lies below it, n when none.
int IndexBelow(int y) {
  // With tops at 100, 300 and 500, row 350 gives 2 and row 600 gives 3. This relies on the staves
  // being kept in order down the page.
  const int n = Count();
  for (int k = 0; k < n; ++k)
    if (openScan.staves[k].top > y) return k;
  return n;
}

// Fits stave k to the printed lines; a stave of three lines or fewer is
// taken for a five-line stave.
void Lock(int k, bool countLines) {
  SnapEditedStave(k, countLines);
  StaveData& s = openScan.staves[k];
  if (s.lines <= 3) {
    s.lines = 5;
    s.kind = 0;
  }
}

void Select(int k) {
  const int was = selStave;
  selStave = k;
  if (was >= 0) redrawStave(was);
  if (k >= 0) redrawStave(k);
}

// The drag starts when the pointer has already moved from the press (at
// the click that the window layer makes of the first move past its
// threshold): the press is taken as the last position seen, so that the
// first update applies that move even when the pointer then stops.
void StartStaveDrag(int k, int mode, int pressX, int pressY) {
  // The undo copy has to be taken here, before the first update moves anything. A new stave has k
  // = -1 and no record yet, so setDraggedStave fills origdragstave for it.
  updateScannedUndoBuffer();
  Drag_SetHandlers(Stavedragupdate, Stavedragend);
  if (k >= 0) origdragstave = openScan.staves[k];
  draggingstave = mode;
  Dragsx = pressX;
  Dragsy = pressY;
}

// Staves `above` and above + 1 joined into one system or parted, by moving
// the system numbers of above + 1 .. n - 1.
void Regroup(int above, bool joined) {
  const int n = Count(), below = above + 1;
  StaveData* st = openScan.staves;
  // Every stave below moves by the same amount, so the other joins are kept: systems 0 1 2 joined
  // at the top become 0 0 1, and parted again 0 1 2. A pair already in the wanted state is neither
  // changed nor redrawn.
  if (joined && st[above].system < st[below].system) {
    const int by = st[below].system - st[above].system;
    for (int j = below; j < n; ++j) st[j].system = int16_t(st[j].system - by);
    redrawStaveJoin(above);
  } else if (!joined && st[above].system == st[below].system) {
    for (int j = below; j < n; ++j) ++st[j].system;
    redrawStaveJoin(above);
  }
}

// Whether at least 90 per cent of the rows first..last hold ink beside
// column `left` (a band of dpi / 8 either side, from a whole byte).
bool InkedRows(const PageBits& img, int first, int last, int left, int r) {
  first = std::max(first, 0);
  last = std::min(last, img.height - 1);
  if (last < first || img.width <= 0) return false;
  // Whole bytes are tested, so the band widens to byte edges: with left = 100 and r = 37 it starts
  // at 56 rather than 63, and its last byte, 137 / 8 = 17, reaches pixel 143.
  const int x0 = left - r <= 0 ? 0 : ((left - r) / 8) * 8;
  const int x1 = std::min(left + r, img.width - 1);
  if (x1 < x0) return false;
  long counted = 0, rows = 0;
  for (int y = first; y <= last; ++y) {
    ++rows;
    const uint8_t* row = img.bits + long(y) * img.rowBytes;
    for (int b = x0 / 8; b <= x1 / 8; ++b)
      if (row[b]) {
        ++counted;
        break;
      }
  }
  // A row counts once however much ink it has. In whole numbers, 50 rows need 45 inked ones.
  return rows > 0 && counted * 100 >= rows * 90;
}

void PopUpStavesMenu() {
  CancelDrag();
  lastmenuopen = kStavesMenu;
  GFX_SetDefaultPtr();
  int32_t chosen = 0;
  if (MenuRef menu = Menu_Find(kStavesMenu)) {
    const host::PortPoint at = host::PointerPosition();
    chosen = PopUpMenuSelect(menu, int16_t(at.y), int16_t(at.x), 0);
  }
  lastmenuopen = 0;
  // The choice packs the menu id in the upper 16 bits and the item in the lower; 0 means nothing
  // was chosen.
  if (chosen != 0) DispatchCommand(CommandNumber(0, int16_t(chosen >> 16), uint16_t(chosen & 0xFFFF)));
}

// The option-click on stave k that is not the selected one: joins or
// splits it and the selected stave when they are neighbours.
void JoinOrSplit(int k) {
  if (selStave < 0 || std::abs(selStave - k) != 1) {
    Beep();
    return;
  }
  updateScannedUndoBuffer();
  // o is the lower of the two, and all staves from it down shift by one: systems 0 0 1 with o = 1
  // split into 0 1 2, and a later join gives 0 0 1 back.
  const int o = std::max(selStave, k), n = Count();
  const bool split = openScan.staves[o].system == openScan.staves[o - 1].system;
  for (int j = o; j < n; ++j) openScan.staves[j].system = int16_t(openScan.staves[j].system + (split ? 1 : -1));
  redrawStaveJoin(o - 1);
  Store();
  currScannedUndoStored = false;
}

// The option-click off every stave: a copy of the selected stave with its
// middle on row y.
void CopySelected(int y) {
  if (selStave < 0) {
    Beep();
    return;
  }
  updateScannedUndoBuffer();
  StaveData copy = openScan.staves[selStave];
  const int source = selStave;
  const int n = Count();
  const int i = IndexBelow(y);
  const int16_t system = i < n ? openScan.staves[i].system : openScan.staves[n - 1].system;
  OpenGap(i);
  // A stave from 100 to 140 put at y = 300 gets d = 300 - 20 - 100 = 180 and runs from 280 to 320.
  // The same shift on midTop and rightTop keeps its slope and bend.
  const int d = y - (copy.bottom - copy.top) / 2 - copy.top;
  copy.top = int16_t(copy.top + d);
  copy.bottom = int16_t(copy.bottom + d);
  copy.midTop = int16_t(copy.midTop + d);
  copy.rightTop = int16_t(copy.rightTop + d);
  copy.lineGap = 0;
  copy.system = system;
  openScan.staves[i] = copy;
  // OpenGap leaves the flags of the stave that moved down at this index. They are cleared, or the
  // copy would pass for having that stave's line table.
  openScan.irregular[i] = 0;
  openScan.hasLineTable[i] = 0;
  selStave = i;
  Lock(i, !Command());
  redrawStave(source >= i ? source + 1 : source);
  if (i > 0) redrawStaveJoin(i - 1);
  if (i + 1 < Count()) redrawStaveJoin(i);
  redrawStave(i);
  UpdateStaveGroups(i);
  Store();
  currScannedUndoStored = false;
}

void FindStavesAgain() {
  int (*find)() = g_StaveEditorHooks.findStaves ? g_StaveEditorHooks.findStaves
                  : g_ScannedHooks.findStaves  ? g_ScannedHooks.findStaves
                                               : AppCommandHooksInUse().findStaves;
  if (!find) return;
  updateScannedUndoBuffer();
  makeStaveData(true, find);
  currScannedUndoStored = false;
  if (scannedWin > 9) Window_ForceWholeRedraw(scannedWin);
}

void PreviewPress(int code);

}  // namespace

// Gives the pointer relative to the window's content with y negated, so 30 pixels below the top is
// -30. With the window hidden or not made, CurrCursorPos answers instead.
void ScannedPointer(int* x, int* y) {
  if (scannedWin > 9)
    if (host::Window* w = HostWindow(scannedWin); w && w->Visible()) {
      const host::PortPoint p = host::PointerPosition();
      const host::PortRect c = w->Content();
      *x = p.x - c.left;
      *y = -(p.y - c.top);
      return;
    }
  *x = CurrCursorPos.x;
  *y = -CurrCursorPos.y;
}

int ScannedImageX(int x) {
  int minx = 0, maxy = 0;
  WindowOrigin(&minx, &maxy);
  // Rounded down and not cut off: with origin and scroll at 0 and a zoom of 200 per cent, x = -1
  // gives -0.5, which a plain cast would turn into column 0, inside the image. floor gives -1.
  return int(std::floor((x + scannedHScroll - minx) / Zoom()));
}

int ScannedImageY(int y) {
  int minx = 0, maxy = 0;
  WindowOrigin(&minx, &maxy);
  // The band above the image, kScannedBand high, is taken off before scaling. With origin and
  // scroll at 0 and a zoom of 50 per cent, a point 100 pixels below the band is at image row 200.
  return int(std::floor((maxy + scannedVScroll - y - kScannedBand) / Zoom()));
}

// Answers 1 for the right end's handle, 2 for the left end's, 3 for the middle's, 4 for the
// bottom's, 0 for the stave's body and -1 for a miss. Handles are tested before the body, so one
// that overlaps the body wins.
int StaveHandleAt(int k, int x, int y) {
  if (k < 0 || k >= Count()) return -1;
  const StaveData& s = openScan.staves[k];
  // Sizes are divided by the zoom so that a handle stays 9 pixels on screen: 18 image pixels at 50
  // per cent.
  const double z = Zoom(), t = 9 / z, u = 1 / z;
  auto in = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
  const double m = (s.top + s.bottom) / 2.0;
  if (in(x, s.left - t - 2 * u + 0.5, s.left - 2 * u + 0.5) && in(y, m - t / 2 - u / 2 + 0.5, m + t / 2)) return 2;
  const double m2 = s.rightTop + (s.bottom - s.top) / 2.0;
  if (in(x, s.right, s.right + t) && in(y, m2 - t / 2 - u / 2 + 0.5, m2 + t / 2)) return 1;
  const double Y = GetStaveY2(&openScan, k, s.midX);
  if (in(x, s.midX - t / 2 - u + 0.5, s.midX + t / 2 - u + 0.5) && in(y, Y - t - u + 0.5, Y - u + 0.5)) return 3;
  const int c = (s.left + s.right) / 2;
  const double B = GetStaveY2(&openScan, k, c) + (s.bottom - s.top);
  if (in(x, c - t / 2, c + t / 2) && in(y, B, B + t)) return 4;
  if (x >= s.left && x <= s.right && withinStaffVertically(x, y, &openScan, k, z, false)) return 0;
  return -1;
}

void StavesClicked(event_pollblock* block) {
  if (!block || draggingstave >= 0 || draggingpreview) return;
  if (BeingRead()) {
    Msgs_Report(0, kMsgStavesOfPageBeingRead);
    return;
  }
  if (!PreviewMode && Uneditable()) return;
  const int code = block->data[kClickButtons];
  const int px = block->data[kClickX], py = block->data[kClickY];
  Dragox = ScannedImageX(px);
  Dragoy = ScannedImageY(py);
  {
  // The block ends this lock before Flush and the pop-up menu below, so a lock taken here is not
  // held while the user chooses an item.
  EditorLock lock(false);
  host::Port* const port = GlobalDC;
  GlobalDC = GetDC(scannedWin);
  if (PreviewMode) {
    PreviewPress(code);
  } else if (openScan.dpi > 0) {
    const int x = Dragox, y = Dragoy, n = Count();
    const double z = Zoom();
    bool onStave = false, done = false;
    for (int k = 0; k < Count() && !done; ++k) {
      if (k == selStave) {
        const int h = StaveHandleAt(k, x, y);
        if (h > 0) {
          // Handles 1 to 3 are passed on as the drag mode itself, so kDragRightEnd, kDragLeftEnd
          // and kDragMiddle have to keep those values; only 4 is translated.
          if (code == kClickDrag) StartStaveDrag(k, h == 4 ? kDragBottom : h, px, py);
          done = onStave = true;
        } else if (h == 0) {
          if (code == kClickDrag || (code == kClickDragOption && Option())) StartStaveDrag(k, kDragWhole, px, py);
          done = onStave = true;
        }
        continue;
      }
      const StaveData& s = openScan.staves[k];
      if (x < s.left || x > s.right || !withinStaffVertically(x, y, &openScan, k, z, false)) continue;
      onStave = true;
      // Has to come before Select, since it compares k with the stave selected until now.
      if (code == kClickOption) JoinOrSplit(k);
      Select(k);
    }
    if (!onStave) {
      int w = 0, h = 0;
      ImageSize(&w, &h);
      const bool inImage = x >= 0 && y >= 0 && x < w && y < h;
      if (code == kClickOption && n <= kMaxPageStaves - 1) {
        if (inImage) CopySelected(y);
        else Select(-1);
      } else if (code == kClickDouble) {
        if (Command()) FindStavesAgain();
      } else {
        Select(-1);
        if (code == kClickDrag && inImage) {
          int nowx = 0, nowy = 0;
          // A new stave is begun only when the pointer is already more than 64 pixels right of the
          // press: from 100, 165 starts one and 164 does not. The beep for a full page comes
          // before that test.
          ScannedPointer(&nowx, &nowy);
          if (n >= kMaxPageStaves) {
            Beep();
          } else if (nowx - px > 64) {
            StartStaveDrag(-1, kDragNewStave, px, py);
          }
        }
      }
    }
  }
  GlobalDC = port;
  }
  Flush();
  if (code & kClickMenu) PopUpStavesMenu();
}

bool ScannedHandler(event_pollblock*, void*) {
  if (draggingstave >= 0 || draggingpreview) return true;
  int px = 0, py = 0;
  ScannedPointer(&px, &py);
  const int x = ScannedImageX(px), y = ScannedImageY(py);
  if (PreviewMode) {
    const int zone = PreviewZoneAt(x, y);
    PreviewHandle = zone;
    static const CCrsrHandle* const shapes[] = {nullptr,       &ptr_adjustd2, &ptr_adjustv, &ptr_adjustd1, &ptr_adjusth,
                                                &ptr_adjustd2, &ptr_adjustv,  &ptr_adjustd1, &ptr_adjusth};
    if (zone >= 1 && zone <= 8) GFX_SetPtr(*shapes[zone]);
    else GFX_SetDefaultPtr();
    return true;
  }
  const int h = selStave >= 0 ? StaveHandleAt(selStave, x, y) : -1;
  // selStavePtr remembers the handle the pointer shape was last set for, so the shape is set on a
  // change and not on each call.
  if (h != selStavePtr) {
    selStavePtr = h;
    if (h == 1 || h == 2 || h == 3) GFX_SetPtr(ptr_adjusthv);
    else if (h == 4) GFX_SetPtr(ptr_adjustv);
    else GFX_SetDefaultPtr();
  }
  return true;
}

void Stavedragupdate() {
  if (draggingstave < 0) return;
  EditorLock lock(true);
  switch (draggingstave) {
    case kDragWhole: GFX_SetDefaultPtr(); break;
    case kDragBottom: GFX_SetPtr(ptr_adjustv); break;
    case kDragRightEnd:
    case kDragLeftEnd:
    case kDragMiddle: GFX_SetPtr(ptr_adjusthv); break;
    default: break;
  }
  int px = 0, py = 0;
  ScannedPointer(&px, &py);
  bool scrolled = false;
  if (scannedWin > 9 && HostWindow(scannedWin)) {
    Rect area;
    GetClientRect(scannedWin, &area);
    const int lx = px, ly = -py;  // y downwards from the content's top
    const int top = kScannedBand, bottom = area.bottom - area.top - 16, right = area.right - area.left - 16;
    auto scroll = [&](bool horizontal, int by) {
      int32_t& value = horizontal ? scannedHScroll : scannedVScroll;
      const int to = std::max(0, value + by);
      if (to == value) return;
      (horizontal ? scannedWinData.horizontal : scannedWinData.vertical).value = to;
      HandleScroll(scannedWin, horizontal ? kHorizontalBar : kVerticalBar, kBarThumb);
      scrolled = true;
    };
    if (ly < top + 4) scroll(false, -32);
    else if (ly > bottom - 4) scroll(false, 32);
    if (lx < 4) scroll(true, -32);
    else if (lx > right - 4) scroll(true, 32);
  }
  // A pointer at rest still has to be applied after a scroll, because the same window position now
  // lies over another part of the image.
  if (!scrolled && px == Dragsx && py == Dragsy) return;
  Dragsx = px;
  Dragsy = py;
  setDraggedStave();
}

void setDraggedStave() {
  const int x = ScannedImageX(Dragsx), y = ScannedImageY(Dragsy);
  const int dx = x - Dragox, dy = y - Dragoy;
  int s = selStave;
  const int n = Count();
  // The joins beside stave s: noted before the change, asked again after.
  auto joins = [](int k) {
    if (k > 0) redrawStaveJoin(k - 1);
    if (k >= 0 && k + 1 < Count()) redrawStaveJoin(k);
  };
  if (s >= n) s = -1;
  if (s >= 0) {
    // The old place is redrawn before the stave is put back and the new place at the end; without
    // the first, the earlier drawing could stay on screen.
    redrawStave(s);
    joins(s);
    StaveData& st = openScan.staves[s];
    const StaveData& o = origdragstave;
    st.left = o.left, st.right = o.right, st.midX = o.midX, st.top = o.top, st.bottom = o.bottom;
    st.midTop = o.midTop, st.rightTop = o.rightTop, st.lineGap = o.lineGap;
  }
  const int mode = draggingstave;
  if (mode == kDragNewStave) {
    if (n >= kMaxPageStaves) {
      Beep();
      Stavedragend();
      return;
    }
    const int left = std::min(Dragox, x), right = std::max(Dragox, x);
    const int top = std::min(Dragoy, y), bottom = std::max(Dragoy, y);
    const int i = IndexBelow(top);
    // The new stave takes the number of the stave it pushes down, or of the last one, or 0 on an
    // empty page. OpenGap raises the numbers below it, and UpdateStaveGroups settles the grouping
    // at the next move.
    const int16_t system = i < n ? openScan.staves[i].system : n > 0 ? openScan.staves[n - 1].system : 0;
    OpenGap(i);
    StaveData st;
    st.left = int16_t(left), st.right = int16_t(right), st.midX = int16_t((left + right) / 2);
    st.top = st.midTop = st.rightTop = int16_t(top);
    st.bottom = int16_t(bottom);
    st.spare = 0, st.system = system, st.thickness = 1, st.lines = 1, st.kind = 0, st.lineGap = 0;
    st.gapStart = st.gapEnd = -1;
    openScan.staves[i] = st;
    openScan.hasLineTable[i] = 0;
    openScan.irregular[i] = 0;
    selStave = i;
    // The sizing that follows moves the right end and the bottom of the
    // rectangle as drawn with the pointer from here, and fits the result
    // each time: a stave first seen smaller than the least stave is not
    // made taller or wider by that least size as well.
    origdragstave = st;
    fitStave(i);
    joins(i);
    draggingstave = kDragSizeNewStave;
    Dragox = x;
    Dragoy = y;
    redrawStave(i);
    Flush();
    return;
  }
  if (s < 0) return;
  StaveData& st = openScan.staves[s];
  switch (mode) {
    case kDragWhole:
      st.left = int16_t(st.left + dx), st.right = int16_t(st.right + dx), st.midX = int16_t(st.midX + dx);
      st.top = int16_t(st.top + dy), st.bottom = int16_t(st.bottom + dy);
      st.midTop = int16_t(st.midTop + dy), st.rightTop = int16_t(st.rightTop + dy);
      break;
    case kDragRightEnd: st.right = int16_t(st.right + dx), st.rightTop = int16_t(st.rightTop + dy); break;
    case kDragLeftEnd:
      st.left = int16_t(st.left + dx), st.top = int16_t(st.top + dy), st.bottom = int16_t(st.bottom + dy);
      break;
    case kDragMiddle: st.midX = int16_t(st.midX + dx), st.midTop = int16_t(st.midTop + dy); break;
    case kDragBottom: st.bottom = int16_t(st.bottom + dy); break;
    case kDragSizeNewStave: st.right = int16_t(st.right + dx), st.bottom = int16_t(st.bottom + dy); break;
    default: return;
  }
  fitStave(s);
  openScan.hasLineTable[s] = 0;
  Lock(s, !(Command() && mode != kDragSizeNewStave));
  joins(s);
  // Grouping is judged from the stave's left, top and bottom, which are not what the right end and
  // middle handles pull.
  if (mode != kDragRightEnd && mode != kDragMiddle) {
    UpdateStaveGroups(s);
    openScan.staves[s].gapStart = openScan.staves[s].gapEnd = -1;
  }
  redrawStave(s);
  Flush();
}

void Stavedragend() {
  EditorLock lock(true);
  // The pointer's last move before the release, when no update saw it.
  static bool ending = false;
  // The flag guards against recursion: setDraggedStave calls this function itself when a new stave
  // finds the page full.
  if (draggingstave >= 0 && !ending) {
    int px = 0, py = 0;
    ScannedPointer(&px, &py);
    if (px != Dragsx || py != Dragsy) {
      ending = true;
      Dragsx = px;
      Dragsy = py;
      setDraggedStave();
      ending = false;
    }
  }
  draggingstave = -1;
  selStavePtr = -1;
  currScannedUndoStored = false;
  GFX_SetDefaultPtr();
  Store();
  if (selStave >= 0) redrawStave(selStave);
  Flush();
}

void fitStave(int k) {
  const int n = Count(), dpi = openScan.dpi;
  if (k < 0 || k >= n || dpi <= 0) return;
  int w = 0, h = 0;
  ImageSize(&w, &h);
  StaveData& s = openScan.staves[k];
  int left = s.left, right = s.right, top = s.top, bottom = s.bottom, midX = s.midX, midTop = s.midTop,
      rightTop = s.rightTop;
  // e and c are the rows the stave must stay between: the neighbours' edges, or dpi / 50 from the
  // image's edge for the first and last stave.
  const int e = k == 0 ? dpi / 50 : openScan.staves[k - 1].bottom;
  const int c = k == n - 1 ? h - dpi / 50 : openScan.staves[k + 1].top;
  // Least and greatest size, at 300 dpi: 600 wide at least, and a height of 30 grows to 40 while
  // one of 400 is cut to 300.
  if (right - left < 2 * dpi) right = left + 2 * dpi;
  if (bottom - top <= 39) bottom = top + 40;
  else if (bottom - top > dpi) bottom = top + dpi;
  if (left < 1) {
    right += 1 - left;
    left = 1;
  }
  if (right > w - 1) {
    left = left + w - right + 1;
    right = w - 1;
  }
  // The stave is first moved whole into the space, then cut where it does not fit. With e = 100
  // and c = 130, 110 to 150 becomes 90 to 130, then 100 to 140, and the limits below leave 100 to
  // 130, which is under the least height.
  if (bottom > c) {
    top -= bottom - c;
    bottom = c;
  }
  if (top < e) {
    bottom += e - top;
    top = e;
  }
  left = std::max(left, dpi / 8);
  right = std::min(right, w - dpi / 50);
  bottom = std::min(bottom, c);
  top = std::max(top, e);
  midX = std::min(midX, right - dpi / 8);
  midX = std::max(midX, left + dpi / 8);
  midTop = std::min(std::max(midTop, e), c - (bottom - top));
  rightTop = std::min(std::max(rightTop, e), c - (bottom - top));
  auto i16 = [](int v) { return int16_t(std::clamp(v, -32768, 32767)); };
  s.left = i16(left), s.right = i16(right), s.top = i16(top), s.bottom = i16(bottom);
  s.midX = i16(midX), s.midTop = i16(midTop), s.rightTop = i16(rightTop);
  // The slope of the stave in 4096ths: a right end 10 rows lower over 1000 columns gives 10 * 4096
  // / 1000 = 40. A stave without width gets 0 instead of a division by zero.
  s.spare = right > left ? i16(int((int64_t{rightTop} - top) * 4096 / (right - left))) : int16_t(0);
}

void UpdateStaveGroups(int k) {
  const int n = Count();
  if (k < 0 || k >= n) return;
  const PageBits img = PageBitsOf(&openScan);
  StaveData* st = openScan.staves;
  if (img.bits) {
    const int r = openScan.dpi / 8;
    // Looks for ink in the gap between the two staves, beside the left end of stave k. When they
    // touch there are no rows to test, and they are parted.
    if (k >= 1) Regroup(k - 1, InkedRows(img, st[k - 1].bottom + 1, st[k].top, st[k].left, r));
    if (k < n - 1) Regroup(k, InkedRows(img, st[k].bottom, st[k + 1].top - 1, st[k].left, r));
  }
  // Numbered from 0 without gaps.
  int number = 0;
  int16_t previous = n > 0 ? st[0].system : 0;
  for (int j = 0; j < n; ++j) {
    if (j > 0 && st[j].system != previous) ++number;
    // The old number is kept because the next line overwrites it: 0 0 3 5 becomes 0 0 1 2.
    previous = st[j].system;
    st[j].system = int16_t(number);
  }
}

int scannedKey(int key) {
  EditorLock lock(false);
  switch (key) {
    case 27:
      if (PreviewMode) return 0;
      if (draggingstave >= 0) {
        Stavedragend();
        // Stavedragend has just cleared this flag, so it is set again before the undo copy from
        // the start of the drag is used.
        currScannedUndoStored = true;
        if (canScannedUndo()) {
          undoScannedUndoBuffer();
          // The page store keeps the stave as it was before the drag too.
          Store();
        }
        Dragging = DragTesting = false;
      } else {
        Select(-1);
      }
      return 1;
    case '5':
    case '6':
      if (selStave >= 0 && selStave < Count() && draggingstave < 0 && !Uneditable()) {
        if (BeingRead()) {
          Msgs_Report(0, kMsgStavesOfPageBeingRead);
          return 1;
        }
        updateScannedUndoBuffer();
        openScan.staves[selStave].lines = int16_t(key - '0');
        SnapEditedStave(selStave, false);
        redrawStave(selStave);
        Store();
        currScannedUndoStored = false;
      }
      return 1;
    case 25: redoScannedUndoBuffer(); return 1;
    case 26: undoScannedUndoBuffer(); return 1;
    case 8:
    case 127: {
      const int k = selStave, n = Count();
      if (k < 0 || k >= n) return 0;
      if (draggingstave >= 0 || Uneditable()) return 1;
      if (BeingRead()) {
        Msgs_Report(0, kMsgStavesOfPageBeingRead);
        return 1;
      }
      updateScannedUndoBuffer();
      // The joins are redrawn while both staves of each pair still exist; once the records close
      // up, these indexes mean other staves.
      if (k > 0) redrawStaveJoin(k - 1);
      if (k + 1 < n) redrawStaveJoin(k);
      selStave = -1;
      redrawStave(k);
      for (int j = k; j + 1 < n; ++j) {
        openScan.staves[j] = openScan.staves[j + 1];
        openScan.hasLineTable[j] = openScan.hasLineTable[j + 1];
        openScan.irregular[j] = openScan.irregular[j + 1];
        const int lines = std::clamp<int>(openScan.staves[j + 1].lines, 0, kMaxStaveLines);
        std::memcpy(openScan.lineTables[j], openScan.lineTables[j + 1], sizeof(int16_t) * kLineTableSamples * size_t(lines));
      }
      openScan.nStaves = n - 1;
      // Index k now holds the stave that followed the deleted one, so both it and its upper
      // neighbour are regrouped; a deleted last stave leaves only the upper.
      if (k < n - 1) UpdateStaveGroups(k);
      if (k > 0) UpdateStaveGroups(k - 1);
      Store();
      currScannedUndoStored = false;
      if (scannedWin > 9) Window_ForceWholeRedraw(scannedWin);
      return 1;
    }
    default: return 0;
  }
}

// The preview rectangle ------------------------------------------------

int PreviewZoneAt(int x, int y) {
  // Four screen pixels either side at any zoom. The range is open below and closed above: at 100
  // per cent a left side at 100 takes x from 97 to 104.
  const double t = 4 / Zoom();
  const double L = Preview.left, R = Preview.right, T = Preview.top, B = Preview.bottom;
  auto near = [t](double v, double c) { return v - t < c && c <= v + t; };
  const bool alongX = L + t < x && x <= R - t, alongY = T + t < y && y <= B - t;
  if (near(L, x) && near(T, y)) return 1;
  if (near(R, x) && near(T, y)) return 3;
  if (near(R, x) && near(B, y)) return 5;
  if (near(L, x) && near(B, y)) return 7;
  if (alongX && near(T, y)) return 2;
  if (near(R, x) && alongY) return 4;
  if (alongX && near(B, y)) return 6;
  if (near(L, x) && alongY) return 8;
  if (L < x && x < R && T < y && y < B) return 9;
  return 0;
}

namespace {

// The rectangle `r` moved for the pointer at image (x, y) by the handle.
void Moved(PreviewRect* r, int x, int y) {
  const int dx = x - Dragox, dy = y - Dragoy;
  auto add = [](int16_t& v, int d) { v = int16_t(std::clamp(v + d, -32768, 32767)); };
  switch (PreviewHandle) {
    case 1: add(r->left, dx), add(r->top, dy); break;
    case 2: add(r->top, dy); break;
    case 3: add(r->right, dx), add(r->top, dy); break;
    case 4: add(r->right, dx); break;
    case 5: add(r->right, dx), add(r->bottom, dy); break;
    case 6: add(r->bottom, dy); break;
    case 7: add(r->left, dx), add(r->bottom, dy); break;
    case 8: add(r->left, dx); break;
    case 9: add(r->left, dx), add(r->right, dx), add(r->top, dy), add(r->bottom, dy); break;
    case 10:
      r->left = int16_t(Dragox), r->right = int16_t(x), r->top = int16_t(Dragoy), r->bottom = int16_t(y);
      break;
    default: break;
  }
}

void Clamp(PreviewRect* r) {
  int w = 0, h = 0;
  ImageSize(&w, &h);
  // Each side is held on its own, so a rectangle pushed past the edge shrinks: in an image 1000
  // wide, 900 to 1050 becomes 900 to 999. With an image of no size everything becomes 0.
  auto hold = [](int16_t& v, int most) { v = int16_t(std::clamp<int>(v, 0, std::max(0, most))); };
  hold(r->top, h - 1), hold(r->bottom, h - 1), hold(r->left, w - 1), hold(r->right, w - 1);
}

void PreviewPointer(int handle) {
  static const CCrsrHandle* const shapes[] = {nullptr,       &ptr_adjustd2, &ptr_adjustv,  &ptr_adjustd1,
                                              &ptr_adjusth,  &ptr_adjustd2, &ptr_adjustv,  &ptr_adjustd1,
                                              &ptr_adjusth};
  if (handle >= 1 && handle <= 8) GFX_SetPtr(*shapes[handle]);
  else if (handle == 9) GFX_SetDefaultPtr();
}

void PreviewPress(int code) {
  const int zone = PreviewZoneAt(Dragox, Dragoy);
  PreviewHandle = zone == 0 ? 10 : zone;
  if (code != kClickDrag) return;
  preview2 = Preview;
  draggingpreview = true;
  Drag_SetHandlers(Previewdragupdate, Previewdragend);
  drawPreviewOutline(Dragox, Dragoy);
  ScannedPointer(&Dragsx, &Dragsy);
}

}  // namespace

void fitPreview2() { Clamp(&preview2); }

void fitPreview() {
  int w = 0, h = 0;
  ImageSize(&w, &h);
  PreviewRect& p = Preview;
  // The far sides are pushed out first and the near ones pulled back after the clamp: 980 to 990
  // in an image 1000 wide becomes 980 to 1030, then 980 to 999, then 949 to 999.
  if (p.right < p.left + 50) p.right = int16_t(p.left + 50);
  if (p.bottom < p.top + 50) p.bottom = int16_t(p.top + 50);
  Clamp(&p);
  if (p.right < p.left + 50) p.left = int16_t(p.right - 50);
  if (p.bottom < p.top + 50) p.top = int16_t(p.bottom - 50);
  // An image under 50 pixels a side has no room for 50: the rectangle then
  // holds the whole side.
  if (p.left < 0) p.left = 0;
  if (p.top < 0) p.top = 0;
}

void drawPreviewOutline(int x, int y) {
  preview2 = Preview;
  Moved(&preview2, x, y);
  fitPreview2();
  if (!GlobalDC) return;
  const double z = Zoom();
  int minx = 0, maxy = 0;
  WindowOrigin(&minx, &maxy);
  const int wx = minx + int(preview2.left * z) - scannedHScroll;
  const int wy = maxy + scannedVScroll - int(preview2.top * z) - kScannedBand;
  const host::PenMode mode = GlobalDC->Pen().mode;
  const host::Rgb colour = GlobalDC->ForeColour();
  setEORCol(7, 12);
  GFX_Rectangle(wx, wy, int((preview2.right - preview2.left) * z), int((preview2.top - preview2.bottom) * z), 1);
  GlobalDC->SetPenMode(mode);
  GlobalDC->SetForeColour(colour);
  EORColour = 0;
  if (scannedWin > 9) UpdateWindow(scannedWin);
}

void Previewdragupdate() {
  if (!draggingpreview) return;
  EditorLock lock(true);
  PreviewPointer(PreviewHandle);
  int px = 0, py = 0;
  ScannedPointer(&px, &py);
  int sx = 0, sy = 0;
  if (scannedWin > 9 && HostWindow(scannedWin)) {
    Rect area;
    GetClientRect(scannedWin, &area);
    const int lx = px, ly = -py;
    const int W = area.right - area.left, H = area.bottom - area.top;
    if (ly < kScannedBand + 2) sy = -32;
    else if (ly > H - 2) sy = 32;
    if (lx < 2) sx = -32;
    else if (lx > W - 2) sx = 32;
    // The step is cut to what is left: a scroll of 10 with a step of -32 moves by -10, and at 0 no
    // scroll is counted.
    if (scannedVScroll + sy < 0) sy = -scannedVScroll;
    if (scannedHScroll + sx < 0) sx = -scannedHScroll;
  }
  if (sx == 0 && sy == 0 && px == Dragsx && py == Dragsy) return;
  // Drawn again at the last position to take the outline off. This comes before the scrolling and
  // before Dragsx changes, as either would put it somewhere else and leave the old outline behind.
  drawPreviewOutline(ScannedImageX(Dragsx), ScannedImageY(Dragsy));
  if (sy != 0) {
    scannedWinData.vertical.value = scannedVScroll + sy;
    HandleScroll(scannedWin, kVerticalBar, kBarThumb);
  }
  if (sx != 0) {
    scannedWinData.horizontal.value = scannedHScroll + sx;
    HandleScroll(scannedWin, kHorizontalBar, kBarThumb);
  }
  Dragsx = px;
  Dragsy = py;
  drawPreviewOutline(ScannedImageX(Dragsx), ScannedImageY(Dragsy));
}

void Previewdragend() {
  if (!draggingpreview) return;
  EditorLock lock(true);
  drawPreviewOutline(ScannedImageX(Dragsx), ScannedImageY(Dragsy));
  int px = 0, py = 0;
  ScannedPointer(&px, &py);
  int x = ScannedImageX(px), y = ScannedImageY(py);
  const PreviewRect was = Preview;
  if (PreviewHandle == 10) {
    // A new rectangle drawn in any direction.
    if (x < Dragox) std::swap(x, Dragox);
    if (y < Dragoy) std::swap(y, Dragoy);
  }
  Moved(&Preview, x, y);
  fitPreview();
  if (scannedWin > 9) {
    const double z = Zoom();
    int w = 0, h = 0;
    ImageSize(&w, &h);
    const int fullW = int(w * z) + 4, fullH = int(h * z) + kScannedBand + 4;
    // Redraws a strip along a side that moved, from its old place to its new one: left 100 to 140
    // at 50 per cent is 50 to 70, widened to 48 to 72. A side that stayed put is skipped.
    auto band = [&](int a, int b, bool vertical) {
      if (a == b) return;
      const int lo = int(std::min(a, b) * z), hi = int(std::max(a, b) * z);
      if (vertical) Window_ForceRedraw(scannedWin, lo - 2 - scannedHScroll, -fullH, hi + 2 - scannedHScroll, 0);
      else
        Window_ForceRedraw(scannedWin, 0, -(hi + kScannedBand + 4) + scannedVScroll, fullW,
                           -(lo + kScannedBand - 2) + scannedVScroll);
    };
    band(was.left, Preview.left, true);
    band(was.right, Preview.right, true);
    band(was.top, Preview.top, false);
    band(was.bottom, Preview.bottom, false);
  }
  draggingpreview = false;
  GFX_SetDefaultPtr();
  Flush();
}

void InstallStaveEditor() {
  g_EditorAnswers.editStaves = StavesClicked;
  g_ScannedHooks.ScannedHandler = ScannedHandler;
  g_ScannedHooks.resetScannedUndoBuffer = resetScannedUndoBuffer;
  AppCommandHooks& h = AppCommandHooksInUse();
  h.scannedKey = [](int key) { scannedKey(key); };
  h.canScannedUndo = canScannedUndo;
  h.canScannedRedo = canScannedRedo;
  h.selStave = [] { return selStave; };
}
