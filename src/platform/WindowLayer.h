// The window layer in the style of an older windowing system: windows tell
// their visible area and scroll offsets in work-area units with y growing
// upwards, are drawn in a redraw loop and invalidated by work-area boxes.
// Also the Win32-named helpers, the floating tool windows that keep their
// place from a corner of the screen, and the immediate redraws.
//
// Window numbers 1-9 are placeholders of windows not created yet (the score
// window holds 1 and the scanned-image window 2 until they exist); where a
// function says so it answers at once and leaves its outputs untouched.
#ifndef TALLOWMERE_PLATFORM_WINDOWLAYER_H
#define TALLOWMERE_PLATFORM_WINDOWLAYER_H

#include <cstdint>
#include <functional>
#include <string>

#include "host/Events.h"
#include "platform/CarbonWindow.h"
#include "platform/Sprite.h"  // wimp_point

// The program's windows (0 when not created; the two document windows hold
// their placeholders 1 and 2 until they are).
extern WindowRef outputWin, scannedWin, mainWin, outimageWin, viewpagesPane, outputBar,
    scannedBar, paletteWin, detailWin;

struct window_redrawblock {
  WindowRef window;
  int32_t minx, miny, maxx, maxy;
  int32_t scrollx, scrolly;
};
struct window_openblock {
  WindowRef window;
  int32_t unused[8];
};
constexpr uint32_t kWindowOpenFlag = 1u << 16;
struct window_state {
  WindowRef window;
  int32_t minx, miny, maxx, maxy;
  int32_t scrollx, scrolly;
  WindowRef behind;
  uint32_t flags;
};
struct window_info {
  WindowRef window;
  int32_t minx, miny, maxx, maxy;
  int32_t scrollx, scrolly;
  WindowRef behind;
  uint32_t flags;
  uint8_t colours[8];
  int32_t exminx, exminy, exmaxx, exmaxy;
};
struct caret_block {
  WindowRef window;
  int32_t icon, offx, offy, height, index;
};
struct mouse_block {
  int32_t x, y;
  int32_t buttons;
  WindowRef window;
};
struct POINT {
  int32_t x, y;
};

// A scroll bar of a document window (in the 15-pixel band at the right or
// the bottom). The display layer shows it; its part codes are 20-23 and 129.
struct ScrollBar {
  int32_t minimum = 0, maximum = 0, value = 0;
  bool enabled = false;
};
struct DocWinData {
  ScrollBar vertical, horizontal;
};

// Scroll state and extents of the two document windows.
extern int32_t outputHScroll, outputVScroll, scannedHScroll, scannedVScroll;
extern int32_t outputHMax, outputVMax, scannedHMax, scannedVMax;
extern Rect outputRect, scannedRect;
extern DocWinData outputWinData, scannedWinData;
constexpr int kScrollBarWidth = 15;

// Pointer positions. (The redraw state, paint_rect and GlobalDC, is the
// drawing layer's: platform/Gfx.h.)
extern POINT CurrCursorPos, CurrGCursorPos;
extern WindowRef CurrGCursorWin;
// Whether the main toolbar is shown (a preference).
extern bool ViewToolbar;

// Answers from the windows that other parts of the program own, installed
// by the wiring (defaults: no strip, no window made, the window's own
// handler).
struct WindowLayerHooks {
  std::function<int()> scanWinHeight;             // the score window's out-image strip height
  std::function<void(window_openblock*)> openOutputWin;   // create or bring up the score window
  std::function<void(window_openblock*)> openScannedWin;  // the same for the scanned-image window
  std::function<void(WindowRef, host::Event&)> paneHandler;  // the view-pages pane's handler
  // The scrolling of a document window for a part of one of its scroll
  // bars (platform/ScrollBars.h); none: the bars only show their state.
  std::function<void(WindowRef, int control, int part)> scrollBarPart;
};
WindowLayerHooks& WindowLayerHooksInUse();

int Wimp_OpenWindow(window_openblock* block);
int Wimp_CloseWindow(WindowRef window);
int Wimp_UpdateWindow(window_redrawblock* block, bool* more);
int Wimp_GetRectangle(window_redrawblock* block, bool* more);
int Wimp_GetWindowState(WindowRef window, window_state* state);
int Wimp_GetWindowInfoNoIcons(window_info* info);
int Wimp_ForceRedraw(window_redrawblock* block);
int Wimp_GetPointerInfo(mouse_block* block);
int Wimp_SetCaretPosition(caret_block* block);
int Wimp_GetCaretPosition(caret_block* block);
int Wimp_SetScroll(WindowRef window);
int Wimp_SlotSize(int* current, int* next, int* free);

int Window_Show(WindowRef window);
int Window_GetInfo(WindowRef window, window_info* info);
int Window_GetInfo3(WindowRef window, window_info* info);
int Window_SetTitle(WindowRef window, const char16_t* title);
int Window_SetExtent(WindowRef window, int minx, int miny, int maxx, int maxy);
int Window_ForceRedraw(WindowRef window, int minx, int miny, int maxx, int maxy);
int Window_ForceWholeRedraw(WindowRef window);
int Window_ForceWholeImmediateRedraw(WindowRef window);
void immediatelyRedrawScannedAndMainWin();
void ShowStatusBarMessage(int16_t message);

void GetWindowRect(WindowRef window, Rect* out);
void GetClientRect(WindowRef window, Rect* out);
void GetInvalidatedRegion(WindowRef window, Rect* out);
void SetWindowPos(WindowRef window, int order, int x, int y, int width, int height, int flags);
host::Port* GetDC(WindowRef window);
Point* POINTtoPoint(const POINT& p);
void LocalToGlobal2(POINT* p);
void GetCursorPos(POINT* out);
WindowRef GetGCursorPos(POINT* out);
void UpdateCursorPos(Point local);
WindowRef UpdateGCursorPos(Point global);
void UpdateWindow(WindowRef window);
// Scrolls the drawable part of a document window's port (the scroll bars'
// bands excluded) by (dx, dy) pixels and invalidates what was uncovered.
void Window_ScrollContent(WindowRef window, int dx, int dy);
// Sends the window's pending update now (nothing when none is pending).
void Window_UpdateNow(WindowRef window);
void ShowWindow2(WindowRef window);
void SendInFront(WindowRef window, WindowRef other);

struct FloatingToolWindow {
  WindowRef window = 0;
  int32_t xoffset = 0, yoffset = 0;
  uint32_t width = 0, height = 0;
  uint8_t corner = 0;  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
};
extern FloatingToolWindow paletteToolWin, detailToolWin;
// Makes the window of a kind ("CavKeypad" the keypad palette, "Detail" the
// detail window); the wiring installs the makers (default: from window
// resources 132 and 130).
extern std::function<WindowRef(const std::u16string& kind)> g_MakeFloatingKind;
WindowRef CreateFloatingToolWindow(FloatingToolWindow* record, const char16_t* kind,
                                   const char16_t* title);
WindowRef CreateFloatingToolWindow(FloatingToolWindow* record, const char16_t* kind,
                                   int16_t titleString);
void SetFloatingToolWindowPos(FloatingToolWindow* record);
void ResizeFloatingToolWindow(FloatingToolWindow* record, int width, int height);
void DragFloatingToolWindowUpdate(FloatingToolWindow* record, int, int, int, int);
// On a bounds-changing event: corrects the proposed content bounds
// (kParamBounds) in the event.
void CheckWindowSizeAndPosition(host::Event& event, WindowRef window);

#endif
