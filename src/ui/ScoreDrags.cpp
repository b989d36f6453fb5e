#include "ui/ScoreDrags.h"

#include <algorithm>

#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "host/Window.h"
#include "platform/Gfx.h"
#include "platform/Kbd.h"
#include "platform/Pointer.h"
#include "platform/ScrollBars.h"
#include "platform/WindowLayer.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "ui/Choices.h"
#include "ui/DocumentWindows.h"
#include "ui/ScoreWindow.h"
#include "ui/Scrolling.h"

ScoreDragLinks g_ScoreDragLinks;

namespace {

// The band scrolls the window by this much when the pointer comes within
// kBandEdge pixels of an edge; the top edge lies kBandTop pixels down (and
// below the strip when it stays put), the right and bottom edges one
// scroll bar in.
constexpr int kBandScroll = 32, kBandEdge = 4, kBandTop = 26;
// The page drag holds the pointer this far inside the window.
constexpr int kPageDragInset = 2;

// The band is on the window while its corners differ (the window's redraw
// draws it the same way, rendering/WindowFurniture.cpp).
bool BandShown() { return Dragmx2 != Dragmx || Dragmy2 != Dragmy; }

host::Window* Score() { return outputWin > 9 ? HostWindow(outputWin) : nullptr; }

void SetOrigin() {
  if (g_ScoreDragLinks.setWindowOrigin) g_ScoreDragLinks.setWindowOrigin();
}

bool Editable() {
  return ndrawn > 0 && !ShownPage().uneditable && !g_PerformanceMode;
}

// The pointer (window units, y negated).
void Pointer(int* mx, int* my) {
  mouse_block m{};
  Wimp_GetPointerInfo(&m);
  *mx = m.x, *my = m.y;
}

// Scrolls the score window from a drag callback. The scroll updates the
// window at once, and the update takes the drawing lock that the drag
// protocol holds around its callbacks: the lock is given up around it
// (only the main thread takes it, so taking it back never waits).
void Scroll(int control, int32_t value) {
  ScrollBar& bar = control == kHorizontalBar ? outputWinData.horizontal : outputWinData.vertical;
  bar.value = std::max(0, value);
  if (GlobalDCMutex) GlobalDCMutex->Signal();
  HandleScroll(outputWin, control, kBarThumb);
  if (GlobalDCMutex) GlobalDCMutex->Wait();
  GetDC(DraggedWindow);
}

// Draws (or, drawn again, erases) the band in exclusive-or into the score
// window's port, and shows it: no window update follows a drag tick.
void XorBand() {
  host::Window* w = Score();
  if (!w) return;
  host::Port* saved = GlobalDC;
  GlobalDC = &w->ThePort();
  SetOrigin();
  const int x1 = int(CScoreRenderer::DocXToWindowX(Dragmx));
  const int x2 = int(CScoreRenderer::DocXToWindowX(Dragmx2));
  const int y1 = int(CScoreRenderer::DocYToWindowY(-Dragmy));
  const int y2 = int(CScoreRenderer::DocYToWindowY(-Dragmy2));
  Wimp_SetColour(kRubberBandColour);
  GlobalDC->SetPenMode(host::PenMode::Xor);
  EORColour = kRubberBandColour;
  GFX_Rectangle(x1, y1, x2 - x1, y2 - y1, 1);
  Wimp_SetColour(7);
  GlobalDC = saved;
  host::PortRect frame = GFX_RectOf(x1, y1, x2 - x1, y2 - y1);
  frame.right += 1, frame.bottom += 1;
  w->Flush(frame);
}

void PageDragStart(int mx, int my) {
  Drag_SetHandlers(DragOutputUpdate, DragOutputEnd);
  // The pointer in work-area units (rows downwards).
  Dragmx = mx + outputHScroll;
  Dragmy = -my + outputVScroll;
  if (!DraggingPage && Score()) {
    Window_ForceWholeRedraw(outputWin);
    UpdateWindow(outputWin);
  }
  DraggingPage = true;
  placeobject = false;
}

void BandStart() {
  Drag_SetHandlers(MultSeldragupdate, MultSeldragend);
  SetOrigin();
  Dragmx = Dragmx2 = int(CScoreRenderer::WindowXToDocX(DragStartX));
  Dragmy = Dragmy2 = int(CScoreRenderer::WindowYToDocY(-DragStartY));
  DragSel = true;
  placeobject = false;
}

}  // namespace

bool ScoreDragBegin(event_pollblock* block, bool onEditItem) {
  // The drag click comes again with every move: the drag that runs
  // ignores it (a page drag started again would take the pointer as it is,
  // outside the window too, as its grip).
  if (!block || DragSel || draggingObject || DraggingPage) return false;
  const bool command = Kbd_KeyDown(KEY_COMMAND);
  const bool u = OutputDragMode == 0 ? !command : command;
  int mx = 0, my = 0;
  Pointer(&mx, &my);
  const bool editable = Editable();
  if (!u && (!onEditItem || selrectn < 0) && editable) {
    BandStart();
    return false;
  }
  if (OutputDragMode == 0 || !u) {
    if (selrectn >= 0 && editrectn >= 0 && editable) {
      if (g_ScoreDragLinks.objectDragStart) g_ScoreDragLinks.objectDragStart(mx, my);
    } else if (u) {
      PageDragStart(mx, my);
    }
    return false;
  }
  PageDragStart(mx, my);
  return false;
}

void DragOutputUpdate() {
  GFX_SetPtr(ptr_handgrab);
  host::Window* w = Score();
  if (!w) return;
  int mx = 0, my = 0;
  Pointer(&mx, &my);
  // Held inside the window.
  const host::Port& port = w->ThePort();
  const int x = std::clamp(mx, kPageDragInset, std::max(kPageDragInset, port.Width() - 1 - kPageDragInset));
  const int row = std::clamp(-my, kPageDragInset, std::max(kPageDragInset, port.Height() - 1 - kPageDragInset));
  GMousePosX = int16_t(x);
  GMousePosY = int16_t(row);
  if (x + outputHScroll != Dragmx) Scroll(kHorizontalBar, Dragmx - x);
  if (row + outputVScroll != Dragmy) Scroll(kVerticalBar, Dragmy - row);
  Dragmx = x + outputHScroll;
  Dragmy = row + outputVScroll;
}

void DragOutputEnd() {
  setOutputPtr();
  DraggingPage = false;
  if (outimageWin > 9 && HostWindow(outimageWin)) Window_ForceWholeRedraw(outimageWin);
}

void MultSeldragupdate() {
  int mx = 0, my = 0;
  Pointer(&mx, &my);
  int row = -my;
  // Without the window (headless) the band follows the pointer alone.
  host::Window* w = Score();
  if (w) {
    const host::Port& port = w->ThePort();
    const int top = kBandTop + (MoveOutImage ? 0 : int(CScoreRenderer::GetScanWinHeight()));
    const int right = port.Width() - kScrollBarBand, bottom = port.Height() - kScrollBarBand;
    // A scroll redraws the window with the band as it stands.
    if (mx < kBandEdge && outputHScroll > 0) Scroll(kHorizontalBar, outputHScroll - kBandScroll);
    else if (mx > right - kBandEdge) Scroll(kHorizontalBar, outputHScroll + kBandScroll);
    if (row < top + kBandEdge && outputVScroll > 0) Scroll(kVerticalBar, outputVScroll - kBandScroll);
    else if (row > bottom - kBandEdge) Scroll(kVerticalBar, outputVScroll + kBandScroll);
    mx = std::clamp(mx, 0, std::max(0, right));
    row = std::clamp(row, 0, std::max(0, bottom));
  }
  SetOrigin();
  const int x2 = int(CScoreRenderer::WindowXToDocX(mx));
  const int y2 = int(CScoreRenderer::WindowYToDocY(-row));
  if (x2 == Dragmx2 && y2 == Dragmy2) return;
  if (BandShown()) XorBand();
  Dragmx2 = x2, Dragmy2 = y2;
  if (BandShown()) XorBand();
}

void MultSeldragend() {
  if (BandShown()) XorBand();
  if (g_ScoreDragLinks.selectBand) g_ScoreDragLinks.selectBand(Dragmx, Dragmy, Dragmx2, Dragmy2);
  DragSel = false;
  // The keypad's refresh draws on its own: the lock the drag protocol holds
  // is given up around it. Only the main thread takes the lock, so taking
  // it back never waits.
  if (GlobalDCMutex) GlobalDCMutex->Signal();
  if (g_ScoreDragLinks.keypadRefresh) g_ScoreDragLinks.keypadRefresh();
  if (GlobalDCMutex) GlobalDCMutex->Wait();
  GetDC(DraggedWindow);
  if (Score()) Window_ForceWholeRedraw(outputWin);
  if (outimageWin > 9 && HostWindow(outimageWin)) Window_ForceWholeRedraw(outimageWin);
}
