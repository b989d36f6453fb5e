// The state the page store shares with image input, the preferences and the
// document windows. The score's own tables (PageList, pageids, ScoreId, the
// document's page size and StaveSize) are defined with the other score
// tables in ManuscriptStore.cpp.
#include "document/PageStoreLinks.h"

// Set by page image input (scanning and opening images).
bool justscanned = false;
char16_t scannedFile[260] = {};
bool rescan = false;
int origCurrScan = -1;
PreviewRect Preview = {-1, -1, -1, -1};
bool PreviewMode = false;
// The "Auto Read Always" setting; the preferences store sets it.
bool g_AutoReadAfterScan = false;

// Default names for saving the shown image, kept by page image input.
char16_t bmpPath[260] = {};
char16_t tiffPath[260] = {};

PageStoreHooks g_PageStoreHooks;

ShownPageState& ShownPage() {
  // With no window there is still a shown page: the one the store loads.
  static ShownPageState headless;
  ShownPageState* windows = g_PageStoreHooks.ShownPage ? g_PageStoreHooks.ShownPage() : nullptr;
  return windows ? *windows : headless;
}
