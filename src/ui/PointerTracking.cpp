/*
 * Works out what lies under the pointer in the score window (a drawn object, an instrument button
 * or just a stave row) and moves the marks in that window and in the scan strip to match. One run
 * of updateOutImage reads the pointer, settles the new row and object, takes off the old marks and
 * then draws the new ones. The results live in globals: currStave is the marked row (-1 for none,
 * -2 for an object without a row), selrectn the object, crect* the score window's box and irect*
 * the strip's. Marks are made by swapping one colour for another in place, so erasing needs the
 * box and colours used for drawing. That is why old values are copied before new ones are
 * computed, and currStave changes last.
 */
#include "ui/PointerTracking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "document/CompressedScan.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/StaveChannels.h"
#include "host/Window.h"
#include "platform/CarbonWindow.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/NullEvents.h"
#include "platform/ReadingState.h"
#include "platform/WindowLayer.h"
#include "rendering/DetailDrawing.h"
#include "rendering/DragSegments.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/StaffNames.h"
#include "rendering/WindowFurniture.h"
#include "ui/Choices.h"
#include "ui/DocumentWindows.h"
#include "ui/Scanned.h"
#include "ui/WindowAnswers.h"
#include "ui/WindowStandIns.h"

// Hooks into the editor. Each is tested before it is called here, so one left unset falls back to
// a default or is skipped.
PointerTrackingLinks g_PointerTracking;
CCrsrHandle selrectcursor = ptr_default;
// The last pointer position in window pixels, y downwards, or -1, -1 when it was outside the score
// window. A difference from it is what makes the detail window redraw.
int lpx = -1, lpy = -1;

namespace {

// Stands for "no candidate yet" in the nearest-distance searches.
constexpr int kFar = 65536;

// Handles of 9 and below count as no window, without asking HostWindow.
bool Exists(WindowRef w) { return w > 9 && HostWindow(w) != nullptr; }
bool Visible(WindowRef w) { return Exists(w) && HostWindow(w)->Visible(); }

// Just the first 12 bytes are compared, so whatever follows them in the name makes no difference.
// While this holds, no object gets selected.
bool Placeholder() { return std::memcmp(openScanImage.imageName, kWaitImageName, 12) == 0; }
bool StripShown() { return CScoreRenderer::OutImageHeight() != kNoScanStrip; }

// The item of drawn object n; null when its bytes are not in a stream.
const uint8_t* ItemOf(int n) {
  // The index is held to both the running count and the table's size, since the count alone does
  // not prove that the entry is in the table.
  if (n < 0 || n >= ndrawn || n >= kDrawnEntries) return nullptr;
  const DrawnEntry& e = drawndata[n];
  if (e.stave < 0 || e.stave >= kManSlots || !manuscriptArea[e.stave]) return nullptr;
  // Five bytes must lie inside the used part of the stream, because callers read as far as
  // item[4].
  if (e.offset < 0 || e.offset + 5 > manuscriptPtr[e.stave]) return nullptr;
  return manuscriptArea[e.stave] + e.offset;
}

bool RowOk(int k) { return k >= 0 && k < ndstaves && k < kDrawnStaveEntries; }

// Distance from the centre of the box, across plus down. For a box 10..20 by 30..50 and a pointer
// at 12, 45 it is |12 - 15| + |45 - 40| = 8. The smaller score wins when boxes overlap.
int Score(const DrawnEntry& e, int px, int py) {
  return std::abs(px - (e.x1 + e.x2) / 2) + std::abs(py - (e.y1 + e.y2) / 2);
}
// All four edges count as inside, unlike the instrument button test in updateOutImage, which
// leaves out the right and bottom edges.
bool Contains(const DrawnEntry& e, int px, int py) {
  return px >= e.x1 && px <= e.x2 && py >= e.y1 && py <= e.y2;
}

// Without the hook the answer is -1, which no row equals, so the rule for the note being edited in
// step 15 then never applies.
int EditStave() { return g_PointerTracking.editStave ? g_PointerTracking.editStave() : -1; }
void SetEditStave(int s) {
  if (g_PointerTracking.setEditStave) g_PointerTracking.setEditStave(s);
}

// The cursor box takes drawn object n's box (and the edit box when n is
// the object being edited).
void CursorBoxOf(int n) {
  // n is used unchecked: the caller must have held it to the drawn table.
  const DrawnEntry& e = drawndata[n];
  crectx1 = e.x1, crectx2 = e.x2, crecty1 = e.y1, crecty2 = e.y2;
  if (n == editrectn && g_PointerTracking.setEditBox)
    g_PointerTracking.setEditBox(crectx1, crecty1, crectx2, crecty2);
}

// The strip mark: object rectangle n in strip units, widened by two
// window pixels.
void StripMarkOf(int n, int stretchUp, int stretchDown) {
  const ObjRect& r = openScan.objRects[n];
  // The zoom is a percentage. At 50, with x1 = 100, x2 = 140 and w = 3, the mark runs from 47 to
  // 73. As y grows downwards, stretchUp is subtracted from the top edge and stretchDown added to
  // the bottom one.
  const double z = ShownPage().outimageZoom / 100;
  const int w = int(CScoreRenderer::WindowDToDocD(2));
  irectx1 = int(r.x1 * z) - w;
  irectx2 = int(r.x2 * z) + w;
  irecty1 = int(r.y1 * z) - stretchUp - w;
  irecty2 = int(r.y2 * z) + stretchDown + w;
}

// The strip is drawn again whole.
void RedrawStrip() {
  if (Exists(outimageWin)) Window_ForceWholeRedraw(outimageWin);
}

// Holds the drawing lock for the marks; the redraws sent meanwhile must not
// take it again.
class MarksLock {
 public:
  // Takes the lock only when nobody holds it and the mutex exists. take_ remembers that, so a
  // nested instance neither waits on the mutex nor releases it early.
  MarksLock() : take_(!g_UpdateLockHeld && GlobalDCMutex) {
    if (take_) {
      GlobalDCMutex->Wait();
      g_UpdateLockHeld = true;
    }
  }
  ~MarksLock() {
    if (take_) {
      // The flag is cleared while the mutex is still held; cleared after the signal, it could wipe
      // out the flag of the next holder.
      g_UpdateLockHeld = false;
      GlobalDCMutex->Signal();
    }
  }
  MarksLock(const MarksLock&) = delete;
  MarksLock& operator=(const MarksLock&) = delete;

 private:
  bool take_;
};

// Draws into a window's port with the renderer's origin and region set for
// it, the scroll bars' bands kept clear; everything is put back after, and
// what was drawn goes to the screen.
class IntoPort {
 public:
  // The initialisers save the renderer's state before the body changes any of it. An instance must
  // live just as long as the drawing into its port: the callers close its scope before they ask
  // for window updates, which then find the old state again.
  IntoPort(host::Window* window, int ox, int oy, bool barred)
      : window_(window), savedDC_(GlobalDC), savedPaint_(paint_rect),
        originX_(CScoreRenderer::m_WindowOriginX), originY_(CScoreRenderer::m_WindowOriginY),
        regionX_(CScoreRenderer::m_RegionOriginX), regionY_(CScoreRenderer::m_RegionOriginY),
        box_{CScoreRenderer::m_MinX, CScoreRenderer::m_MaxX, CScoreRenderer::m_MinY,
             CScoreRenderer::m_MaxY} {
    host::Port* port = &window->ThePort();
    GlobalDC = port;
    const int w = port->Width() - (barred ? kScrollBarBand : 0);
    const int h = port->Height() - (barred ? kScrollBarBand : 0);
    paint_rect = {0, 0, std::max(0, w), std::max(0, h)};
    CScoreRenderer::SetWindowOrigin(ox, oy);
    CScoreRenderer::SetRedrawRegion(host::PortRect{0, 0, port->Width(), port->Height()});
  }
  ~IntoPort() {
    // Must come before paint_rect is restored, since the area to flush is the one set up by the
    // constructor.
    window_->Flush(paint_rect);
    GlobalDC = savedDC_;
    paint_rect = savedPaint_;
    CScoreRenderer::m_WindowOriginX = originX_, CScoreRenderer::m_WindowOriginY = originY_;
    CScoreRenderer::m_RegionOriginX = regionX_, CScoreRenderer::m_RegionOriginY = regionY_;
    CScoreRenderer::m_MinX = box_[0], CScoreRenderer::m_MaxX = box_[1];
    CScoreRenderer::m_MinY = box_[2], CScoreRenderer::m_MaxY = box_[3];
  }
  IntoPort(const IntoPort&) = delete;
  IntoPort& operator=(const IntoPort&) = delete;

 private:
  host::Window* window_;
  host::Port* savedDC_;
  host::PortRect savedPaint_;
  double originX_, originY_;
  int regionX_, regionY_;
  // In the order MinX, MaxX, MinY, MaxY; the destructor reads it back by these positions.
  double box_[4];
};

// The score window's marks, in the shapes its full redraw gives them.
struct Box {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Recolours a bar two window pixels wide, reaching 2 units beyond the stave's upper and lower
// limits. The drawn-stave table counts y downwards and the renderer upwards, hence the minus
// signs. The same call with the colours exchanged takes the bar off again.
void StaveCursor(int row, int windowX, int from, int to) {
  if (!RowOk(row)) return;
  const double x = CScoreRenderer::WindowXToDocX(windowX);
  CScoreRenderer::ChangeBlockColour(x, -(dstavey1[row] - 2), x + CScoreRenderer::WindowDToDocD(2),
                                    -(dstavey2[row] + 2), from, to, GlobalDC);
}

void DrawHighlight(const Box& b, bool pageLevel) {
  const double p = CScoreRenderer::GetOneDeviceUnit();
  const double x1 = b.x1, x2 = b.x2, y1 = -b.y1, y2 = -b.y2;
  const int from = pageLevel ? 1 : 0;
  // This pass reaches one device unit beyond the box at top and bottom, so EraseHighlight has to
  // reach just as far.
  CScoreRenderer::ChangeBlockColour(x1, y1 + p, x2, y2 - p, from, cursor_colour, GlobalDC);
  CScoreRenderer::ChangeBlockColour(x1 + p, y1, x2 - p, y2, from, cursor_colour, GlobalDC);
  if (pageLevel) CScoreRenderer::ChangeBlockColour(x1 + p, y1, x2 - p, y2, 0, cursor_colour, GlobalDC);
}

// Over the whole box the highlight was drawn in, so that no edge row of it
// stays behind. A page-level highlight took both page colours, which
// recolouring cannot tell apart again: its box is drawn afresh.
void EraseHighlight(const Box& b, bool pageLevel) {
  const double p = CScoreRenderer::GetOneDeviceUnit();
  if (!pageLevel) {
    CScoreRenderer::ChangeBlockColour(b.x1, -b.y1 + p, b.x2, -b.y2 - p, cursor_colour, 0, GlobalDC);
    return;
  }
  // An inverted box, for instance one whose second corner is -1, encloses nothing to redraw.
  if (b.x2 < b.x1 || b.y2 < b.y1) return;
  // Rounded outwards and widened by two pixels, so that edge pixels of the highlight fall inside
  // the redrawn area. Window y is negative below the top, so top is the larger number here and
  // bottom the smaller.
  const int x1 = int(std::floor(CScoreRenderer::DocXToWindowX(b.x1))) - 2;
  const int x2 = int(std::ceil(CScoreRenderer::DocXToWindowX(b.x2))) + 2;
  const int top = int(std::ceil(CScoreRenderer::DocYToWindowY(-b.y1))) + 2;
  const int bottom = int(std::floor(CScoreRenderer::DocYToWindowY(-b.y2))) - 2;
  Renderer_ForceRedraw(outputWin, x1, bottom, x2, top);
  // The update is done at once, so that the area is fresh before new marks go on.
  Window_UpdateNow(outputWin);
}

// The strip's marks (strip units, y downwards).
void StripLine(const Box& m, int from, int to) {
  // Draws a line down the whole height of the strip at m.x1, and a short bar across it at m.y1, 6
  // units to either side. The second corner of the box is not used, as it holds -1 when this form
  // is chosen.
  const int S = CScoreRenderer::GetScanWinHeight();
  const double one = CScoreRenderer::WindowDToDocD(1);
  const double top = CScoreRenderer::WindowYToDocY(0), bottom = CScoreRenderer::WindowYToDocY(-(S + 2));
  CScoreRenderer::ChangeBlockColour(m.x1 - 1, -top, m.x1 + 1, -bottom, from, to, GlobalDC);
  CScoreRenderer::ChangeBlockColour(m.x1 - 6, -(m.y1 - 1 - one), m.x1 + 6, -(m.y1 + 1 + one), from, to,
                                    GlobalDC);
}

void StripObject(const Box& m, int from, int to) {
  const double p = CScoreRenderer::WindowDToDocD(1);
  CScoreRenderer::ChangeBlockColour(m.x1, -m.y1 + p, m.x2, -m.y2 - p, from, to, GlobalDC);
  CScoreRenderer::ChangeBlockColour(m.x1 + p, -m.y1, m.x2 - p, -m.y2, from, to, GlobalDC);
}

void EraseStripObject(const Box& m) {
  const double p = CScoreRenderer::WindowDToDocD(1);
  // One pass covers both passes of StripObject, as the second of them is inset, and goes 2 units
  // further to the left.
  CScoreRenderer::ChangeBlockColour(m.x1 - 2, -m.y1 + p, m.x2, -m.y2 - p, cursor_colour, spritecol,
                                    GlobalDC);
}

// The detail window's anchor corner and offsets, from where it lies on the
// screen area windows may use.
void RecordDetailAnchor() {
  if (!Exists(detailWin)) return;
  Rect area{}, win{};
  GetClientRect(0, &area);
  GetWindowRect(detailWin, &win);
  const int top = area.top + 26;
  const int cx = (win.left + win.right) / 2, cy = (win.top + win.bottom) / 2;
  // The window is tied to the corner of the area its centre is nearest to. In an area of 1000 by
  // 800 from 0, 0, a window at 700..900 by 100..300 has its centre at 800, 200: right of 500 and
  // above 413, so corner is 1, xoffset 900 - 1000 = -100 and yoffset 100 - 26 = 74.
  const bool right = cx > (area.left + area.right) / 2, bottom = cy > (top + area.bottom) / 2;
  detailToolWin.corner = uint8_t((bottom ? 2 : 0) + (right ? 1 : 0));
  detailToolWin.xoffset = right ? win.right - area.right : win.left - area.left;
  detailToolWin.yoffset = bottom ? win.bottom - area.bottom : win.top - top;
}

// The staff names in the margin left of the staves follow the current row
// (its name is shown, the group names near it are not), so the margin is
// drawn again with the rows whenever the row changes.
void RedrawNameMargin() {
  // Takes the rightmost start among the drawn staves, so that the margin covers the names of
  // indented rows too. With no drawn staves there is nothing to redraw.
  int left = -65536;
  for (int k = 0; k < ndstaves && k < kDrawnStaveEntries; ++k) left = std::max(left, dstavexst[k]);
  if (left == -65536) return;
  host::Window* w = HostWindow(outputWin);
  if (!w) return;
  const int edge = int(std::ceil(CScoreRenderer::DocXToWindowX(left)));
  // From the port's first column on, which the shifted window x 0 misses.
  // The stave-start barlines, which bring the names with them, lie just
  // right of that.
  if (edge > 0) Window_ForceRedraw(outputWin, -1, -w->ThePort().Height(), edge + 40, 0);
}

// The score window's origin for the renderer: the page lies below the
// strip's band.
void ScoreOrigin(int* ox, int* oy) {
  *ox = 1 - outputHScroll;
  *oy = outputVScroll - CScoreRenderer::GetScanWinHeight() - kStripGap;
}

}  // namespace

// Brings the marks up to date with the pointer. With force it runs even during a drag, reloads the
// page's data and asks for a strip redraw, but returns before any marks are moved. With load it
// may open the page's own scan when another one is held; without it the old scan is closed and
// none is opened in its place.
void updateOutImage(bool force, bool load) {
  // 1. Nothing follows the pointer during a drag or in the performance view.
  if (!force && (draggingObject || DragSel || DraggingPage || DragTesting || g_PerformanceMode)) return;
  host::Window* win = HostWindow(outputWin);
  if (outputWin <= 9 || !win) return;
  ShownPageState& shown = ShownPage();
  // 2. What the strip showed.
  const bool wasImage = shown.imageexists;
  const int wasDispy = outimageDispy;
  const int wasSel = selrectn;
  const int r = openScan.nObjRects;
  const int H = CScoreRenderer::OutImageHeight();
  const int S = CScoreRenderer::GetScanWinHeight();
  // 3. The page's scan.
  int scan = -1;
  // Cleared until the page's id is found in the scan list. wasImage has kept the earlier answer
  // for step 17.
  shown.imageexists = false;
  if (NumPages <= 0) {
    shown.uneditable = true;
  } else {
    shown.uneditable = r <= 0;
    // CurrentPage counts from 1 and pageids from 0.
    if (CurrentPage >= 1 && CurrentPage <= kMaxPages)
      for (int k = 0; k < nScans && k < kMaxScans; ++k)
        if (ScanList[k].globalId == pageids[CurrentPage - 1]) {
          scan = k;
          break;
        }
    shown.imageexists = scan >= 0;
  }
  // 4. The window and the pointer.
  mouse_block pointer{};
  Wimp_GetPointerInfo(&pointer);
  const host::Port& port = win->ThePort();
  // The pointer's y is negative below the window's top and is turned round here: 200, -150 becomes
  // 200, 150. The scroll bars' bands count as outside, and outside is stored as -1, -1.
  int mx = pointer.x, my = -pointer.y;
  const bool over = pointer.window == outputWin && mx >= 0 && my >= 0 &&
                    mx < port.Width() - kScrollBarBand && my < port.Height() - kScrollBarBand;
  if (!over) mx = my = -1;
  if (mx != lpx || my != lpy) {
    if (Exists(detailWin)) Window_ForceWholeRedraw(detailWin);
    lpx = mx, lpy = my;
  }
  g_DetailView = DetailView{mx, my, outputHScroll, outputVScroll};
  // 5. What the score window showed.
  const Box wasCursor{crectx1, crecty1, crectx2, crecty2};
  // Copied before the selection below overwrites the globals: the old marks can be erased only
  // with the boxes they were drawn in.
  const Box wasMark{irectx1, irecty1, irectx2, irecty2};
  const int wasOverinst = overinst;
  selrectn = -1;
  // 6. The page's data afresh.
  if (force) {
    loadPageData(false, false);
    shown.dispWinSizeY = -1;
    setupPageBorders();
    storePageData(false, true, nullptr);
    setOutputSize(true);
  }
  int c = 0;
  bool sameScan = false;
  int ox = 0, oy = 0;
  ScoreOrigin(&ox, &oy);
  int px = 0, py = 0;
  int d1 = kFar;
  auto toDoc = [&] {
    // The conversions depend on the renderer's origin, so it is set first, and it stays set after
    // the call. py comes out counting downwards, as in the drawn tables.
    CScoreRenderer::SetWindowOrigin(ox, oy);
    px = int(CScoreRenderer::WindowXToDocX(mx));
    py = int(CScoreRenderer::WindowYToDocY(-my));
  };
  // 7.
  const bool withRects = shown.imageexists && r != 0;
  if (!withRects && (WinSizeX == 0 || WinSizeY == 0)) return;
  if (withRects || shown.imageexists) {
    // 8. The same scan?
    // A page shown without its image names the image "NoScan" while the
    // pixels stay: the page's own scan is then loaded again, or the scan
    // window would draw nothing of it.
    const bool imageHeld = openScanImage.image && std::strcmp(openScanImage.imageName, "NoScan") != 0;
    // True means that the held image can stay: the page has no scan, the right scan is loaded, or
    // a preview is shown.
    sameScan = !shown.imageexists || (scan == currScan && imageHeld) || PreviewMode;
    if (!sameScan) {
      CloseScannedWindow();
      // A failed load turns the page into one without an image for the rest of this run, which
      // also hides the detail window in step 10. sameScan stays false, so a successful load gets
      // the strip redrawn in step 17.
      if (load && !loadScanned(scan, true, false)) shown.imageexists = false;
      sameScan = false;
    }
    // 9.
    if (force) {
      // A forced run ends here for a page whose scan was found; step 11 ends it for the others.
      RedrawStrip();
      shown.selrectn = selrectn;
      return;
    }
  }
  if (withRects) {
    if (!over) {
      // Outside the window no row is current, so the marks come off further down.
      c = -1;
      py = 0;
    } else {
      toDoc();
      // 9.2 Objects of invisible staves.
      int j1 = -1;
      for (int k = 0; k < ndrawn && k < kDrawnEntries; ++k) {
        const DrawnEntry& e = drawndata[k];
        if (e.stave < 0 || e.stave >= kPageSlots || !InvisibleStave[e.stave]) continue;
        if (!Contains(e, px, py)) continue;
        const int s = Score(e, px, py);
        if (s < d1) d1 = s, j1 = k;
      }
      // Drawn object n and object rectangle n belong together by index, so an object past the last
      // rectangle cannot be selected.
      if (j1 < 0 || j1 >= r) {
        j1 = -1;
        // d1 is also the distance to beat in step 15: an object found there replaces this one only
        // if it is nearer, unless it is the note actually hit or the one being edited.
        d1 = kFar;
      }
      // 9.3
      if (j1 >= 0 && !Placeholder()) {
        // Provisional: step 15 may still find another object, and step 16 then overwrites all of
        // this.
        selrectn = j1;
        selrectcursor = ptr_default;
        outimageDispx = openScan.objRects[j1].x1;
        outimageDispy = (openScan.objRects[j1].y1 + openScan.objRects[j1].y2) / 2;
        CursorBoxOf(j1);
        StripMarkOf(j1, 0, 0);
      }
      // 9.4, 9.5 The row.
      int best = kFar, cand = -1;
      bool far = true;
      // The current row is kept as long as the pointer is within half the strip's height of it.
      // Another row then takes over only within 8 units and when nearer, which stops the strip
      // from jumping about between rows. With H = 100, the current row at 200 and the next at 255,
      // y 240 stays (40 away, the other 15), while y 248 switches (48 against 7).
      if (RowOk(currStave) && std::abs(py - dstavey[currStave]) <= H / 2) {
        cand = currStave;
        best = std::abs(py - dstavey[currStave]);
        far = false;
      }
      if (H == kNoScanStrip) far = false;
      for (int j = 0; j < ndstaves && j < kDrawnStaveEntries; ++j) {
        const int dist = std::abs(py - dstavey[j]);
        const bool near = H == kNoScanStrip ? dist <= 12 : (far ? true : dist <= 8);
        if (near && dist < best) best = dist, cand = j;
      }
      // 9.6
      if (best > H / 2) {
        // Too far from the middle of every candidate row, but a tall row still holds the pointer
        // between its own limits.
        if (RowOk(currStave) && py >= dstavey1[currStave] && py <= dstavey2[currStave]) {
          c = currStave;
        } else if (selrectn >= 0) {
          // Only an object of an invisible stave is here. It has no row to belong to, which -2
          // records.
          c = -2;
          SetEditStave(-2);
        } else {
          c = -1;
        }
      } else {
        c = cand;
      }
    }
  } else {
    // Without a scan and rectangles there is no row search. Row 0 stands in, and step 15 can still
    // replace it by the row of an object.
    c = 0;
  }
  // 10. The companions.
  if (Visible(detailWin) && !shown.imageexists) FW_HideWindow(detailWin);
  if (Visible(paletteWin) && (r == 0 || shown.uneditable)) FW_HideWindow(paletteWin);
  // Hiding above leaves ViewFullDetail and ViewPalette alone, so both windows come back by
  // themselves on a page that can use them.
  if (Exists(detailWin) && !Visible(detailWin) && shown.imageexists && ViewFullDetail) {
    FW_ShowWindow(detailWin);
    host::BringToFront(HostWindow(detailWin));
    Window_ForceWholeRedraw(detailWin);
  }
  if (Exists(paletteWin) && !Visible(paletteWin) && r != 0 && !shown.uneditable && ViewPalette) {
    FW_ShowWindow(paletteWin);
    host::BringToFront(HostWindow(paletteWin));
  }
  // 11.
  if (force) {
    RedrawStrip();
    shown.selrectn = selrectn;
    return;
  }
  // 12.
  if (!inoutput && over) {
    // A page without object rectangles does not count as entered, so inoutput stays false.
    if (r == 0) return;
    if (g_PointerTracking.enterOutput) g_PointerTracking.enterOutput();
    else inoutput = true;
  }
  if (r == 0) {
    shown.selrectn = selrectn;
    return;
  }
  // 13. The instrument button of the row.
  overinst = -1;
  if (over && RowOk(currStave) && currStave < oninstbutts && currStave < kInstButtonTable) {
    const InstButtonRect& b = instbuttrect[currStave];
    // Button rectangles are held in unscrolled window pixels, so the scroll is added to the
    // pointer. The button tested is that of the row marked before this run, not of c.
    const int x = mx + outputHScroll, y = my + outputVScroll;
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) overinst = currStave;
  }
  if (overinst >= 0) {
    // 14.
    const InstButtonRect& b = instbuttrect[overinst];
    // The buttons are measured from the top of the window, the cursor box from the top of the
    // page, which lies below the strip's band. With S + kStripGap = 104 and one unit to the pixel,
    // a button top of 150 becomes 46.
    const int lift = int(CScoreRenderer::WindowDToDocD(S + kStripGap));
    crectx1 = int(CScoreRenderer::WindowDToDocD(b.left));
    crectx2 = int(CScoreRenderer::WindowDToDocD(b.right));
    crecty1 = int(CScoreRenderer::WindowDToDocD(b.top)) - lift;
    crecty2 = int(CScoreRenderer::WindowDToDocD(b.bottom)) - lift;
    // A second corner of -1 tells the strip's drawing code that this is a line and not a box.
    irectx1 = mx, irecty1 = py, irectx2 = irecty2 = -1;
    selrectn = -1;
    selrectcursor = ptr_default;
  } else {
    // 15. The object under the pointer.
    int b = -1, d = d1;
    if (over) {
      toDoc();
      const bool editingNote = g_PointerTracking.editingNote && g_PointerTracking.editingNote();
      for (int k = 0; k < ndrawn && k < kDrawnEntries; ++k) {
        const DrawnEntry& e = drawndata[k];
        // Entries with stave 0 are not taken as objects here.
        if (e.stave == 0) continue;
        const uint8_t* item = ItemOf(k);
        const bool inBox = Contains(e, px, py);
        if (inBox && item && (item[0] & 7) == 4 && g_PointerTracking.noteUnder &&
            g_PointerTracking.noteUnder(oy, -my, e.stave, item) >= 0) {
          // The hook says that the pointer is on the note itself, which beats every distance, so
          // the search stops.
          b = k;
          d = Score(e, px, py);
          break;
        }
        if (b == -1 && k == editrectn && c >= 0 && EditStave() == c && EditStave() >= 0 && editingNote &&
            px >= e.x1 && px <= e.x2) {
          // While a note is being edited on this row, its box need match only across, so the
          // pointer may move above or below it without losing it. The search goes on, and a nearer
          // box can still replace it.
          b = k;
          d = Score(e, px, py);
          continue;
        }
        if (inBox) {
          const int s = Score(e, px, py);
          // Strictly less, so the object drawn first wins a tie.
          if (s < d) d = s, b = k;
        }
      }
    }
    // 16. The row of the object.
    if (b >= 0) {
      const int k = getdstave(b);
      // A row past the table becomes ndstaves, which RowOk refuses; the code below treats it as a
      // row without a stave and falls back to the last one.
      c = k >= kDrawnStaveEntries || k > ndstaves ? ndstaves : k;
    }
    if (c >= 0) {
      if (c < pagenstaves && c < kPageRecordStaves) {
        outimageDispx = pagestaves[c].left;
        outimageDispy = (pagestaves[c].top + pagestaves[c].bottom) / 2;
        // The strip is normally centred on the stave. An object reaching more than half the
        // strip's height from the row would be cut off, so the strip is centred on the object
        // instead: with the row at 300 and H = 100, that happens for a top edge above 250 or a
        // bottom edge below 350.
        if (StripShown() && b >= 0 && b < r && RowOk(c) &&
            (drawndata[b].y1 < dstavey[c] - H / 2 || drawndata[b].y2 > dstavey[c] + H / 2))
          outimageDispy = (openScan.objRects[b].y1 + openScan.objRects[b].y2) / 2;
      } else {
        // The outer max keeps the index at 0 when the page has no staves.
        const int last = std::max(0, std::min(pagenstaves, kPageRecordStaves) - 1);
        outimageDispx = pagestaves[last].left;
        outimageDispy = (pagestaves[last].top + pagestaves[last].bottom) / 2;
      }
      if (b >= 0 && b < r && b < kMaxObjRects && !Placeholder()) {
        CursorBoxOf(b);
        const uint8_t* item = ItemOf(b);
        int up = 0, down = 0;
        if (item && (item[0] & 7) == 4) {
          const ObjRect& rect = openScan.objRects[b];
          const int ds = drawndata[b].dstave;
          // g is the gap between two stave lines in strip units, and the mark is stretched by it.
          // Five lines from 100 to 180 give 80 / 4 = 20, and a zoom of 50 makes that 10. A
          // duration up to 6 then stretches the mark by 20 to one side, chosen by bit 0x20 of
          // item[4]; a longer code stretches it by 5 both ways. A stave with fewer than two lines
          // has no gap, so the object's own height is used.
          double g = rect.y2 - rect.y1;
          if (ds >= 0 && ds < pagenstaves && ds < kPageRecordStaves && pagestaves[ds].lines > 1)
            g = double(pagestaves[ds].bottom - pagestaves[ds].top) / (pagestaves[ds].lines - 1);
          g *= shown.outimageZoom / 100;
          const int duration = (item[1] >> 2) & 15;
          if (duration > 6) up = down = int(g / 2);
          else if (item[4] & 0x20) down = int(2 * g);
          else up = int(2 * g);
        }
        StripMarkOf(b, up, down);
        selrectn = b;
        selrectcursor = ptr_default;
        // The pointer's shape tells which part of the object a drag would take hold of. The part
        // numbers mean different things for different codes: part 1 gives ptr_adjustv here but
        // ptr_default for codes 18 and 19 below. Parts not listed keep ptr_default.
        if (item && (item[0] & 7) == 6) {
          const int code = (item[0] >> 3) & 15;
          if (code == 1) {
            const int part = setObjectDragSegment(px, py, true);
            if (part == 1) selrectcursor = ptr_adjustv;
            else if (part == 0 || part == 2) selrectcursor = ptr_adjusthv;
          } else if (code == 2) {
            selrectcursor = ptr_adjustv;
          }
        } else if (item && (item[0] & 7) == 7) {
          const int code = (item[0] >> 3) & 31;
          if (code == 12) {
            const int part = setObjectDragSegmentHalves(px, py, true);
            if (part == 0) selrectcursor = ptr_default;
            else if (part == 1) selrectcursor = ptr_adjusth;
          } else if (code == 18 || code == 19) {
            const int part = setObjectDragSegment(px, py, true);
            if (part == 1) selrectcursor = ptr_default;
            else if (part == 2) selrectcursor = ptr_adjusth;
            else if (part == 0) selrectcursor = ptr_adjusthv;
          }
        }
      } else if (selrectn >= 0) {
        // No visible object was found, so the one from the invisible stave stands, and the row
        // found for the pointer gives way to -2.
        SetEditStave(-2);
        outimageDispx = openScan.objRects[selrectn].x1;
        outimageDispy = (openScan.objRects[selrectn].y1 + openScan.objRects[selrectn].y2) / 2;
        c = -2;
      } else {
        irectx1 = mx, irecty1 = py, irectx2 = irecty2 = -1;
        // With nothing selected crectx1 is a window x, which is what StaveCursor expects; with a
        // selection it is in document units. Whether something was selected must therefore be
        // known before the old box is used.
        crectx1 = mx, crecty1 = my, crectx2 = crecty2 = -1;
        selrectn = -1;
        selrectcursor = ptr_default;
      }
    }
  }
  shown.selrectn = selrectn;
  // 17. The strip whole when what it shows changed.
  if (shown.imageexists && (wasDispy != outimageDispy || !sameScan || c != currStave || !wasImage ||
                            (c == -2 && wasSel != selrectn)))
    RedrawStrip();
  // An instrument button is highlighted in the same way as an object, so it counts as selected.
  const bool selected = selrectn >= 0 || overinst >= 0;
  const bool wasSelected = wasSel >= 0 || wasOverinst >= 0;
  {
    // 18.
    MarksLock lock;
    // 19.
    const bool rowChanged = c != currStave;
    const bool boxChanged = wasCursor.x1 != crectx1 || wasCursor.y1 != crecty1 || wasCursor.x2 != crectx2 ||
                            wasCursor.y2 != crecty2;
    if (boxChanged || rowChanged) {
      // The strip stays where it is when the pointer leaves the rows (c is -1).
      if (MoveOutImage && c != -1 && rowChanged && Exists(outimageWin)) {
        // 19.1 The strip (and the detail window) follow the row.
        const double base = RowOk(c) ? dstavey[c] : (crecty1 + crecty2) / 2.0;
        const double z = CScoreRenderer::GetAbsoluteZoomFactor();
        // Centres the strip on the row: a base of 300 at zoom 1.5 is 450 pixels, less half of S =
        // 100 and a scroll of 50 gives 350. It is kept at 26 or lower down the window.
        int y = int(base * z - S / 2.0 - outputVScroll);
        if (y <= 25) y = 26;
        const host::PortRect content = win->Content();
        SetWindowPos(outimageWin, 0, content.left, content.top + 26 + y,
                     std::max(1, port.Width() - kScrollBarBand), S + 2, 12);
        if (Exists(detailWin)) {
          host::Window* dw = HostWindow(detailWin);
          const host::PortRect dc = dw->Content();
          const int dy = content.top + int(base * z + 140 + S / 2.0 - dw->ThePort().Height() - outputVScroll) - 3;
          SetWindowPos(detailWin, 0, dc.left, dy, 0, 0, 14);
          // Keeps the stored anchor in step with the place the window has just been moved to.
          RecordDetailAnchor();
        }
      }
      {
        IntoPort into(win, ox, oy, true);
        // 19.3 The previous marks come off.
        if (currStave != -1) {
          // wasSelected and the old currStave choose the same shape that was drawn last time.
          if (wasSelected) EraseHighlight(wasCursor, currStave == -2);
          else if (StripShown()) StaveCursor(currStave, wasCursor.x1, cursor_colour2, 0);
        }
      }
      if (rowChanged) {
        // The end of IntoPort's scope has put the former origin back, so the score window's origin
        // is set again for the row redraws.
        CScoreRenderer::SetWindowOrigin(ox, oy);
        if (RowOk(currStave)) CScoreRenderer::RedrawStaffWindowWidth(currStave);
        if (RowOk(c)) CScoreRenderer::RedrawStaffWindowWidth(c);
        RedrawNameMargin();
        const int was = currStave;
        // The update must draw the rows as they look with the new current row. The old value is
        // put back afterwards, because step 21 still needs it to tell whether the strip carries a
        // mark to take off.
        currStave = c;
        Window_UpdateNow(outputWin);
        currStave = was;
      }
      {
        // 19.4 The new marks.
        IntoPort into(win, ox, oy, true);
        if (selected) {
          const bool buttonChanged = overinst >= 0 && Buttons().menuicon - 4 != currStave;
          // An object that is being edited (selrectn equals editrectn) gets no highlight here
          // unless buttonChanged asks for one.
          if (buttonChanged || selrectn != editrectn) DrawHighlight(Box{crectx1, crecty1, crectx2, crecty2}, c == -2);
        } else if (c >= 0 && !placeobject && StripShown()) {
          StaveCursor(c, crectx1, 0, cursor_colour2);
        }
      }
    }
    // 20.
    if (g_PointerTracking.setOutputPtr) g_PointerTracking.setOutputPtr();
    else if (over) GFX_SetPtr(selrectcursor);
    // 21. The strip's mark.
    const bool markChanged = wasMark.x1 != irectx1 || wasMark.y1 != irecty1 || wasMark.x2 != irectx2 ||
                             wasMark.y2 != irecty2;
    if (shown.imageexists && Exists(outimageWin) && (markChanged || rowChanged)) {
      host::Window* sw = HostWindow(outimageWin);
      const double e = CScoreRenderer::GetAbsoluteZoomFactor() * shown.outimageZoom / 100;
      // The strip's scroll that puts outimageDispy in its middle. With a scale of 1, Dispy = 300
      // and S = 100 it is 250.
      const int sy = int(float(screen_delta[1] * e) * float(outimageDispy)) - S / 2;
      // As the strip's redraw places the scan: its origin is 1 - scroll, 1.
      IntoPort into(sw, -outputHScroll, sy + 2, false);
      if (currStave != -1) {
        // x2 tells which of the two forms the old mark had, and each form has its own eraser.
        if (wasMark.x2 == -1) StripLine(wasMark, cursor_colour2, spritecol);
        else EraseStripObject(wasMark);
      }
      if (c != -1 && overinst < 0) {
        const Box mark{irectx1, irecty1, irectx2, irecty2};
        // A box no taller than four window pixels is left unmarked.
        if (irectx2 == -1) StripLine(mark, spritecol, cursor_colour2);
        else if (irecty2 - irecty1 > CScoreRenderer::WindowDToDocD(4)) StripObject(mark, spritecol, cursor_colour);
      }
    }
    // 22.
    currStave = c;
  }
}

// Places the pointer at a pixel of the score window, with row counted in pixels from the top, and
// runs one tracking step. A negative x or row takes the pointer out of the window.
void PointerAt(int x, int row) {
  if (x < 0 || row < 0) {
    CurrGCursorWin = 0;
    CurrCursorPos = POINT{-1, -1};
  } else {
    CurrGCursorWin = outputWin;
    CurrCursorPos = POINT{x, row};
  }
  updateOutImage(false, true);
}

// Takes the marks off when the pointer leaves. With keepRow the highlight still goes, but
// currStave survives and neither the row nor the strip is drawn again.
void leaveOutputMarks(bool keepRow) {
  host::Window* win = HostWindow(outputWin);
  if (outputWin <= 9 || !win) return;
  ShownPageState& shown = ShownPage();
  // Without object rectangles updateOutImage returns before it draws any marks, so there are none
  // to erase.
  if (openScan.nObjRects != 0) {
    MarksLock lock;
    int ox = 0, oy = 0;
    ScoreOrigin(&ox, &oy);
    {
      IntoPort into(win, ox, oy, true);
      if (currStave != -1) {
        if (selrectn >= 0 || overinst >= 0)
          EraseHighlight(Box{crectx1, crecty1, crectx2, crecty2}, currStave == -2);
        else if (StripShown())
          StaveCursor(currStave, crectx1, cursor_colour2, 0);
      }
    }
    if (!keepRow && RowOk(currStave)) {
      CScoreRenderer::SetWindowOrigin(ox, oy);
      CScoreRenderer::RedrawStaffWindowWidth(currStave);
      RedrawNameMargin();
      const int was = currStave;
      // As in step 19: the row is drawn as no longer current, then the old value returns because
      // the end of this function tests it.
      currStave = -1;
      Window_UpdateNow(outputWin);
      currStave = was;
    }
  }
  // Nothing is under the pointer any more.
  selrectn = -1;
  shown.selrectn = -1;
  overinst = -1;
  // Makes the next position inside the window count as a move, so that the detail window is
  // redrawn.
  lpx = lpy = -1;
  g_DetailView = DetailView{};
  if (shown.imageexists) {
    if (Exists(detailWin)) Window_ForceWholeRedraw(detailWin);
    if (!keepRow) {
      // Tested before currStave is cleared: with no row marked the strip need not be drawn again.
      if (currStave != -1) RedrawStrip();
      currStave = -1;
    }
  } else if (!keepRow) {
    currStave = -1;
  }
}

// Forgets the pointer's shape and position without drawing. The marked row, the selection and
// their boxes are left as they are; leaveOutputMarks is the one that takes marks off.
void ResetPointerTracking() {
  selrectcursor = ptr_default;
  lpx = lpy = -1;
  g_DetailView = DetailView{};
}
