// Stand-in definitions of the state the page store shares with the score
// document and the windows; weak, so that the owners' definitions win.
#include "document/PageStoreLinks.h"

#define TM_WEAK __attribute__((weak))

TM_WEAK PageListEntry PageList[kMaxPages];
TM_WEAK int32_t pageids[kMaxPages] = {};
TM_WEAK int32_t ScoreId[kMaxPages] = {};
TM_WEAK int32_t DocPageSizeX = 0;
TM_WEAK int32_t DocPageSizeY = 0;
TM_WEAK int32_t StaveSize = 0;

TM_WEAK bool imageexists = false;
TM_WEAK bool uneditable = false;
TM_WEAK int selrectn = -1;
TM_WEAK int outimageZoom = 100;
TM_WEAK int dispWinSizeY = -1;

TM_WEAK bool justscanned = false;
TM_WEAK char16_t scannedFile[260] = {};
TM_WEAK bool rescan = false;
TM_WEAK int origCurrScan = -1;
TM_WEAK bool PreviewMode = false;
TM_WEAK bool g_AutoReadAfterScan = false;
TM_WEAK int ReadingPage = -1;
TM_WEAK int readPage = 0;
TM_WEAK bool inoutput = false;

TM_WEAK char16_t bmpPath[260] = {};
TM_WEAK char16_t tiffPath[260] = {};

PageStoreHooks g_PageStoreHooks;
