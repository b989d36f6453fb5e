// What the page store reads and sets outside itself: the score's page
// links, the state of the shown page and of image input, and the window
// calls it makes after a change.
//
// The score tables (PageList, pageids, ScoreId, the document's page size,
// StaveSize) belong to the score document and are defined with the other
// score tables (ManuscriptStore.cpp); the image-input state and the default
// image names are defined in PageStoreLinks.cpp, the reading state in
// platform/ReadingState.h. The shown page's state and the window work belong
// to the document windows and are reached through PageStoreHooks, which the
// windows install; a work hook left null is skipped and the shown page's
// state is then the headless one kept here, which is the headless behaviour.
#ifndef TALLOWMERE_DOCUMENT_PAGESTORELINKS_H
#define TALLOWMERE_DOCUMENT_PAGESTORELINKS_H

#include <cstdint>

#include "document/ManuscriptStore.h"
#include "platform/ReadingState.h"  // ReadingPage, readPage, inoutput

// One score page's link to the scan it was read from.
struct PageListEntry {
  int16_t scanId = -1;   // store number of the scan; -1 none
  int16_t dpi = 0;
  int32_t globalId = -1;
};

// Score tables of the document (one entry per score page, 0-based).
extern PageListEntry PageList[kMaxPages];
extern int32_t pageids[kMaxPages];  // globalId of each page's scan
extern int32_t ScoreId[kMaxPages];  // id of the page data the page was built with
extern int32_t DocPageSizeX;        // page size of the document, 0.2 mm
extern int32_t DocPageSizeY;
extern int32_t StaveSize;

// The shown page's state, which the document windows keep.
struct ShownPageState {
  bool imageexists = false;  // a page image is loaded in the scanned-image window
  bool uneditable = false;   // the shown score page cannot be edited
  int selrectn = -1;         // selected drawn object, -1 none
  // Scan pixels to document units, percent. Kept unrounded: at 2,400 pixels
  // a whole-percent zoom would put objects several units off their staves.
  double outimageZoom = 100;
  int dispWinSizeY = -1;     // -1: the score window's size is to be computed again
};
// The windows' state through g_PageStoreHooks.ShownPage, else the headless one.
ShownPageState& ShownPage();

// Image input and reading.
extern bool justscanned;           // the image in memory was just scanned
extern char16_t scannedFile[260];  // path or name of the image opened or scanned
extern bool rescan;                // the next scan replaces origCurrScan
extern int origCurrScan;
extern bool PreviewMode;           // the scanned-image window shows a scanner preview
// The content found on the last scanner preview, in its pixels; -1 sides
// before the first.
struct PreviewRect {
  int16_t top, left, bottom, right;
};
extern PreviewRect Preview;
extern bool g_AutoReadAfterScan;   // preference: read each page straight after scanning

// Default names for saving the page image.
extern char16_t bmpPath[260];
extern char16_t tiffPath[260];

// Window and neighbouring work the page store asks for. Each may be null.
struct PageStoreHooks {
  // The windows' shown-page state; null uses the headless state.
  ShownPageState* (*ShownPage)() = nullptr;
  // Sorts the table into the pane's order; answers the new index of `scan`.
  int (*SortViewPages)(bool collapse, int scan) = nullptr;
  void (*SetViewPagesExtent)() = nullptr;
  void (*MakeListDlg)() = nullptr;                 // refill the scanned-pages list
  void (*Viewpages_ScrollToScan)(int scan) = nullptr;
  void (*ReCalculateOutimageHeight)() = nullptr;
  void (*RedrawScoreWindows)() = nullptr;          // score, out-image, detail windows
  void (*TitleScannedWindow)() = nullptr;          // ScaleScanned's title and extent
  void (*CloseScannedWindow)() = nullptr;
  void (*PreviewOff)(bool closeWindow) = nullptr;
  void (*setOutputSize)(bool) = nullptr;
  void (*resetUndoBuffer)() = nullptr;
  // Loads the file being opened into openScan's image; false on failure.
  bool (*LoadMainSprite)() = nullptr;
  // Clears the white border around openScan's image.
  void (*makewhiteborder)() = nullptr;
  void (*openImage)(bool) = nullptr;
  // Deferred loading: show the waiting picture and claim null events for
  // the handler (false when the picture cannot be shown).
  bool (*StartDeferredLoad)() = nullptr;
};
extern PageStoreHooks g_PageStoreHooks;

#endif
