// The windows start-up makes before the event loop runs, and what start-up
// asks of parts that are not in the program yet.
//
//   CreateWindows        every window and dialog marked not created, the
//                        toolbar icons, the picture strips, the about
//                        picture, the start-up menu bar with its Help menu
//   SetUpViewPagesPane   the view-pages pane along the left of the screen
//   SetUpMainToolbar     the main toolbar window across the top, nine entries
//   ShowLoadingScreen    the splash: shown now, closed two seconds later by
//                        a loop timer, so the loop runs meanwhile
//
// Main thread only.
#ifndef TALLOWMERE_UI_STARTUP_H
#define TALLOWMERE_UI_STARTUP_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ImageList.h"
#include "platform/NullEvents.h"
#include "platform/WindowLayer.h"

// What start-up calls whose owners install their own through the wiring.
// Each entry holds a working stand-in until then.
struct StartupHooks {
  // Creates the view-pages pane (or brings it up) into viewpagesPane. The
  // stand-in lists each scan's name and status and takes no clicks.
  std::function<void()> CreateViewPagesPane;
  // Fills the editor's templates and clears its undo ring (stand-in: nothing
  // to fill yet).
  std::function<void()> setupEditor;
  // Loads the placeholder page "Resources:WaitImage.tif" as the shown page.
  std::function<void()> getWaitScanned;
  // Whether a scan is marked to be read next (flag bit 0); changes nothing.
  std::function<bool()> updateSelPageIcons;
};
StartupHooks& StartupHooksInUse();

// The stand-ins themselves (also what the hooks hold at first).
void StandInViewPagesPane();
void StandInGetWaitScanned();
bool StandInUpdateSelPageIcons();
// The stand-in pane's lines, one a scan: its name and its status text.
std::vector<std::u16string> StandInPaneLines();

// Whether the Gestalt 'qtim' answers: there is no QuickTime here, so never;
// playback comes from the program's own playback service.
bool IsQuickTimeInstalled();
// The toolbar icons loaded by CreateWindows, by their icon id (null when
// missing).
const Picture* StartupIcon(int id);
// The three picture strips and the about picture.
extern std::unique_ptr<GuiImageList> CavPalette, CavPaletteW, Clefs;
extern std::unique_ptr<Picture> aboutpict, loadingpict;

void CreateWindows(int unused);
// Stage 14: creates the pane through the hook, then places it (the pane's
// PlaceViewPagesPane: the available area's top, 27 lower with the toolbar
// shown, then 1 up; divider (height - 19) / 2; width the preference "View
// Pages Pane Size X") and shows it.
void SetUpViewPagesPane();
// Stage 15: the main toolbar at (0, menu-bar height), screen-wide, 26 high,
// with its nine entries; shown only with ViewToolbar.
void SetUpMainToolbar();

// Shows the splash (picture 128) centred with the version line, and closes
// it two seconds on the monotonic clock later; `headless` shows nothing.
void ShowLoadingScreen(int unused);
// Whether the splash is up.
bool LoadingScreenShown();
// Releases the splash picture (at once, or as the splash closes when it is
// still up).
void clearLoader();
// Closes the splash now (shut-down, or a quit within the two seconds).
void CloseLoadingScreen();

// A close handler: closes the window of the poll block; answers 1.
int ClosePaneWindow(event_pollblock* block, void* unused);

// Frees what CreateWindows loaded (shut-down).
void ReleaseStartupResources();

#endif
