// What each hook gets in the program. The windows, the preferences store and
// the reading pipeline are not here yet: their hooks keep the libraries'
// headless defaults (the shown page and the instrument buttons kept by the
// page store and the channel moves, window work skipped).
#include "app/Wiring.h"

#include "Code/Varden/Environ.h"
#include "document/PageStoreLinks.h"
#include "document/StaveChannels.h"
#include "imageinput/OpenQueue.h"
#include "platform/ReadingState.h"

namespace {

// A failed engine check ends the read: the reading task is gone.
void ClearReadingFlags() { ReadingThread = 0; }

}  // namespace

void InstallProgramHooks() {
  g_PageStoreHooks = PageStoreHooks();
  g_ScoreWindow = DefaultScoreWindowServices();
  // Opened pages go to the page store and open the score they name.
  UsePageStoreForOpenedPages();
  environ_setclearflagshook(ClearReadingFlags);
}
