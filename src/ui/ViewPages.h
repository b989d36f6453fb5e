// The view-pages pane: the narrow window along the left edge that lists the
// page store's scans. The upper section holds the scans not read yet (each
// with its read-next box, which queues it for reading), the lower one the
// read pages grouped by the score document that holds them. The row under
// the pointer opens a preview of the scan and, for a read page, a sketch of
// its score page.
//
// The pane works on the page store's table (ScanList, nScans, currScan) and
// the reading state; it starts a read only through ReadManuscript and stops
// one only by setting StopReading. Its state is module-level, as the rest of
// the window code keeps it. Pixels are pane coordinates: x to the right from
// the window's left edge, y downward from its content top.
//
// Main thread only. Drawing happens into one off-screen picture that is
// copied to the window once, so rows, previews and borders may overdraw.
#ifndef TALLOWMERE_UI_VIEWPAGES_H
#define TALLOWMERE_UI_VIEWPAGES_H

#include <cstdint>
#include <functional>

#include "host/Port.h"
#include "platform/CarbonWindow.h"
#include "platform/NullEvents.h"

// ---- The pane's state ----------------------------------------------------
extern int g_Display_LeftBorder, g_Display_RightBorder, g_Display_TopBorder,
    g_Display_BottomBorder;
extern int g_Display_ViewPagesDividerPos, g_Display_ViewPagesDividerHeight;
extern int g_TMViewPagesItemMouseOverHeight;
extern int g_Display_ViewPagesMouseOverBorderLeft, g_Display_ViewPagesMouseOverBorderRight;
extern int g_TMViewPagesMouseOverIndex;          // the hovered (expanded) row, -1 none
extern int g_TMViewPagesMouseOverItem;           // its zone: 0 row, 1 image, 2 page, 3 box, 4 remove
extern int g_TMViewPagesMouseOverFilenameItem;   // row under a hovered group header, -1 none
extern int g_TMViewPagesMouseOverReadMode;       // 0 none, 1 handwritten, 2 printed
extern bool g_TMViewPagesMouseOverResizer, g_TMViewPagesMouseOverDivider;
extern int g_DraggingObject;                     // 0 none, 1 width, 2 divider, 3 a row
extern int32_t viewpagesHScroll;
extern Rect viewpages1Rect, viewpages2Rect;
extern Rect g_TMViewPagesReadRect, g_TMViewPagesRemoveRect, g_TMViewPagesScannedRect,
    g_TMViewPagesOutputRect, g_TMViewPagesReadModePrintedRect,
    g_TMViewPagesReadModeHandwrittenRect;
extern int g_Dragsx, g_Dragsy;

// The pane's client size in pixels. Follows the window when there is one;
// headless (the tool, tests) it is set directly.
struct PaneClient {
  int width = 260;
  int height = 600;
};
PaneClient& ViewPagesClient();

// What the pane asks of the windows, the score and the dialogs around it.
// Each may be null; a null entry does the headless least (noted per entry).
struct ViewPagesLinks {
  // Shows a scan in the scanned-image window (null: makes it currScan).
  std::function<void(int scan)> displayScanned;
  // Shows score page `page` (1-based) in the score window (null: CurrentPage).
  std::function<bool(int page)> DisplayPageInScore;
  std::function<void()> openOutput;
  // Deletes the current page without asking (null: nothing).
  std::function<void()> DeletePage;
  std::function<void()> NoManscrpt;  // empties the score (null: nothing)
  std::function<void()> closeScannedWindow;
  std::function<void()> closeScoreWindow;
  // Brings the score window's strip and layout up to date after a change.
  std::function<void()> updateOutImage;
  std::function<void()> redrawScoreWindows;  // score, out-image, detail windows
  // Opens a score document (null: LoadManscrptFile).
  std::function<bool(const char16_t* path)> openDocument;
  // The three warnings of deferred reading messages (null: a stop alert
  // with the warning's text).
  std::function<void()> badStavesWarning, percussionStavesWarning, accuracyWarning;
  // Whether a document file exists (null: the file system is asked).
  std::function<bool(const char16_t* path)> fileExists;
  // Starts reading a scan (null: ReadManuscript).
  std::function<int(int scan)> readManuscript;
  // The score window exists (null: outputWin is a real window).
  std::function<bool()> scoreWindowExists;
};
ViewPagesLinks& ViewPagesLinksInUse();

// ---- Records, geometry and drawing ----------------------------------------
// Creates window 134 as the pane (or shows the existing one) and installs
// its handler; start-up places it.
void CreateViewPagesPane();
// Places the pane at the left under the toolbar with its width, sets the
// divider to the middle, the extents and the tracking (start-up's step).
void PlaceViewPagesPane();
// Draws the pane for the update rectangle into `port` (whose pixel (0, 0)
// is pane pixel (update.left, update.top)) through one off-screen picture.
void RedrawViewPages(int, int, host::Port* port, const host::PortRect& update);
void GetViewPagesItemRect(int index, Rect* out, bool expanded);
int GetViewPagesItemFromPoint(Point point, bool includePreview, bool* header);
void SetViewPagesExtent();
void DrawViewPagesItem(int index, const host::PortRect& update, bool expanded);
int DrawViewPagesItemSection(int kind, bool caption, int index, int x, int y);
void DrawViewPagesTitle(int section);
void DrawViewPagesReadingMode();
void DrawViewPagesFilename(int index);
// A two-band gradient fill in the current colour; drawing-layer
// coordinates (y upward), (x, y) one corner and (width, height) the extent.
void GFX_GlassyRectangle(int x, int y, int width, int height, bool bright);
// Shortens `text` in place to fit `width` pixels in the current port's font.
void AbbreviateStringToWidth(char16_t* text, int width);
bool getScannedToPreview(struct readscanattr* record, int index);
int ViewPagesFirstReadIndex();
bool ScanInCurrentScore(int index);

// ---- Behaviour ------------------------------------------------------------
int Event_Dispatcher_ViewPages(host::Window* target, host::Event& event);
void viewpagesClicked(event_pollblock* block);
int viewpagesKey(int key);
void UpdateViewPages(int x, int y);
void Viewpagesdragupdate();
void Viewpagesdragend();
void ToggleViewPagesPane();
void ViewpagesToggleCollapseExpand();
void ViewpagesShowOutputPage(int index, bool showPage);
int SortViewPages(bool collapseOthers, int tracked);
void Viewpages_ScrollToScan(int index);
void ViewpagesTestReadNextsForReading();
void Viewpages_SetupScanToRead(int index, int targetPage);
void UpdateViewPagesCurrentFilename(const char16_t* path, bool expand);
bool GetCurrentFilenameFromScans(char16_t* out);  // 130 units
void Viewpages_RemoveBadFileAssociations();
void Viewpages_MendBrokenFileAssociations();
void Viewpages_UpdatePageNumbering();
void Viewpages_UpdateEditedFlag(int page);
void Viewpages_ShowMessagesForScan(int index);
void Viewpages_ShowMessagesForPage(int page);
// Name comparisons: runs of digits padded to four, or digits removed.
void PadOutDigits(const char16_t* source, char16_t* destination);
void RemoveDigits(const char16_t* source, char16_t* destination);
int ViewPages_CompareNames(const char16_t* a, const char16_t* b);
int ViewPages_CompareDigitlessNames(const char16_t* a, const char16_t* b);

// The pointer during a drag, in pane coordinates (the drag layer's updates
// read it; the event handler and the tool set it).
extern int g_ViewPagesPointerX, g_ViewPagesPointerY;
// The modifier keys of the click being handled (host kMod bits).
extern uint32_t g_ViewPagesModifiers;
// Marks the pane for redrawing (nothing without a window).
void InvalidateViewPages();
// Hooks the page store, the reading task and the copy of a read page call.
void InstallViewPagesHooks();
// Back to the start state (tests, the tool).
void ResetViewPagesForTesting();

#endif
