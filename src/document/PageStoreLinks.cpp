// Stand-in definitions of the state the page store shares with subsystems
// that are not built yet; weak, so that each owner's plain definition (same
// type) replaces it at link time. The score's own tables (PageList, pageids,
// ScoreId, the document's page size and StaveSize) are defined with the
// other score tables in ManuscriptStore.cpp.
#include "document/PageStoreLinks.h"

#define TM_WEAK __attribute__((weak))

// The document windows own the shown page's state: the score window
// (imageexists, uneditable, outimageZoom, dispWinSizeY) and the editor
// (selrectn).
TM_WEAK bool imageexists = false;
TM_WEAK bool uneditable = false;
TM_WEAK int selrectn = -1;
TM_WEAK int outimageZoom = 100;
TM_WEAK int dispWinSizeY = -1;

// Page image input (scanning and opening images) owns these.
TM_WEAK bool justscanned = false;
TM_WEAK char16_t scannedFile[260] = {};
TM_WEAK bool rescan = false;
TM_WEAK int origCurrScan = -1;
TM_WEAK bool PreviewMode = false;
// The preferences store owns the "Auto Read Always" setting.
TM_WEAK bool g_AutoReadAfterScan = false;

// Page image input's saving of the shown image owns its default names.
TM_WEAK char16_t bmpPath[260] = {};
TM_WEAK char16_t tiffPath[260] = {};

PageStoreHooks g_PageStoreHooks;
