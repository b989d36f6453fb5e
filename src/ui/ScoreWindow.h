// The score window's frame: its title, the size of its work area and the
// place of the scan strip, the page buttons and fields of its bar, the
// pointer shape over it, entering and leaving it, the held page button, the
// time signature in force at the start of the shown page; changing,
// deleting and closing the score's pages; the small window handlers (enter,
// leave, scroll requests, pop-up menu choices). What follows the pointer
// inside the window (the stave cursor, the strip's contents) is reached
// through ScoreWindowLinks. Main thread only.
#ifndef TALLOWMERE_UI_SCOREWINDOW_H
#define TALLOWMERE_UI_SCOREWINDOW_H

#include <cstdint>
#include <functional>

#include "platform/NullEvents.h"

// The pointer is inside the score window.  (inoutput is the reading
// state's.) On leaving: the pointer went where the stave cursor stays.
extern bool outputMOpened;
// The held page button's repeat timing (centiseconds) and its state: the
// time of the last step and whether the change is still to be completed.
extern int ARdelay, ARrate;
extern uint32_t PageTime;
extern bool PageHOn;
// The pop-up menu shown last: 0 none, else one of the two below.
constexpr int kStInstMenu = 1;   // an instrument button's stave menu
constexpr int kReadPosMenu = 2;  // where a page that is read goes
extern int lastmenuopen;
// A batch of pages is being read.
extern bool MultipleRead;
// Completed page changes of the score window (its page laid out anew).
extern int g_ScorePageLoads;

// What the frame asks of the parts around it; each may be null.
struct ScoreWindowLinks {
  // The strip and cursor follow the pointer (all: redraw the whole strip;
  // pointer: follow the pointer's place).
  std::function<void(bool all, bool pointer)> updateOutImage;
  // The pointer shape chosen for the selection, 0 none.
  std::function<int()> selectionPointer;
  // A pop-up menu is open.
  std::function<bool()> menuOpen;
  // The stave being placed on, -1 none.
  std::function<int()> placeStave;
  // Starts reading a scan (the reading task).
  std::function<void(int scan)> readScan;
  // The backup of a score never saved, before a page change.
  std::function<void()> backup;
  // Stops playback.
  std::function<void()> stopPlayback;
  // The save answers of the close question: the known path (true when
  // written), the save dialog.
  std::function<bool()> save;
  std::function<void()> saveAs;
};
ScoreWindowLinks& ScoreWindowLinksInUse();

// Opens the score window or brings it forward, refreshes its title and
// scrolls it to its top left corner.
void openOutput();
// The title: the document's leaf name, the zoom and the unsaved mark.
void setOutputWindowTitle(const char16_t* path);
// The same from the path that the save format names.
void setOutputWindowTitle();
void setSaved(bool saved);
// The work area from the page size and the zoom, and the strip along the
// top; with `show` the window comes forward. Nothing before the window
// exists, nor for a stave size of 0 or less (the old size is kept).
void setOutputSize(bool show);
// Greys or enables everything that needs a page.
void updatePageIcons();
// The page fields ("n of m", or the no-page texts), dropping every
// selection of the previous page.
void fillPageNum();
// The page fields while a page button is held, with the waiting picture.
void fillPageNum2();
void setOutputPtr();
void enterOutput();
void leaveOutput();
// The pointer moving over the score window; answers 0.
int OutputHandler(event_pollblock* block, void* handle);
// The held page button's null-event handler.
bool PageHandler(event_pollblock* block, void* handle);
// One step of a page button (-1 back, 1 forward): the bar's number changes
// at once, the page itself once the button rests.
void PageButtonStep(int step);
void setPTimeSig();
int16_t Max(int16_t a, int16_t b);
int16_t Min(int16_t a, int16_t b);

// Shows page n (clamped to the pages there are); true when the shown page
// changed.
bool DisplayPageInScore(int n);
// Deletes the shown page; quiet: no question and no refresh (for a score of
// more than one page).
void DeletePage(bool quiet);
// Empties the score without asking.
void NoManscrpt();
// Closes the score, asking to save first with text `message` (0: 510, the
// question before quitting). False when refused or cancelled. Closing the
// window or its only page asks the question before closing.
constexpr int kCloseScoreQuestion = 509;
bool DeleteScore(int message);

// The window handlers.
int PtrEnter(event_pollblock* block, void* handle);
int PtrLeave(event_pollblock* block, void* handle);
int Scroll(event_pollblock* block, void* handle);
void MenuSelected(event_pollblock* block, void* handle);
void HandleStInstMenu(event_pollblock* block, void* handle);
void HandleReadPosMenu(event_pollblock* block, void* handle, int level);

// A scroll request of the score window, in window units: the visible area,
// the scroll offsets and the steps (x: -2 page left .. 2 page right; y: -2
// page down .. 2 page up). Answers the new offsets.
struct ScrollRequest {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t scrollx = 0, scrolly = 0;
  int dx = 0, dy = 0;
};
void ScrollOffsets(const ScrollRequest& r, int32_t* scrollx, int32_t* scrolly);

// Installs the frame in the document hooks, the bar, the pane's links and
// the window layer's enter and leave.
void InstallScoreWindowHooks();
// Start-up values of the state above.
void ResetScoreWindowState();

#endif
