// What the document windows answer to the page store and the score
// document: titles, closing and redrawing the windows, deferred scan
// loading, the saved mark. The wiring installs them in the page store's
// and the score document's hooks. Main thread only.
#ifndef TALLOWMERE_UI_WINDOWANSWERS_H
#define TALLOWMERE_UI_WINDOWANSWERS_H

#include "platform/NullEvents.h"
#include "ui/Scanned.h"  // loadScannedHandler
#include "ui/ScoreWindow.h"  // setSaved, setOutputWindowTitle

// The scanned-image window's title (the scan's name and the zoom).
void TitleScannedWindow();
void CloseScannedWindow();
// The score window, the out-image strip and the detail window.
void RedrawScoreWindows();
// Shows the waiting state of the scanned-image window and claims null
// events for loadScannedHandler.
bool StartDeferredLoad();
// The window work after a score is opened: the score window with page 1.
void ShowOpenedScore();

// Puts the answers above, the click router, the toolbar calls and the
// scroll-bar action into the hooks of the lower layers.
void InstallWindowHooks();

#endif
