// What the page store reads and sets outside itself: the score's page
// links, the state of the shown page and of image input, and the window
// calls it makes after a change.
//
// The score tables (PageList, pageids, ScoreId, the document's page size,
// StaveSize) belong to the score document and are defined with the other
// score tables (ManuscriptStore.cpp). The shown-page, image-input and
// reading state belong to the document windows, image input and the
// reading pipeline; until those are built they are defined weakly in
// PageStoreLinks.cpp: the owner's own definition replaces them at link
// time, with the same types. Window work is reached through PageStoreHooks,
// which the windows install; a hook left null is skipped, which is the
// headless behaviour.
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

// Shown page (document windows).
extern bool imageexists;     // a page image is loaded in the scanned-image window
extern bool uneditable;      // the shown score page cannot be edited
extern int selrectn;         // selected drawn object, -1 none
extern int outimageZoom;     // whole-page zoom of the out-image strip, percent
extern int dispWinSizeY;     // -1: the score window's size is to be computed again

// Image input and reading.
extern bool justscanned;           // the image in memory was just scanned
extern char16_t scannedFile[260];  // path or name of the image opened or scanned
extern bool rescan;                // the next scan replaces origCurrScan
extern int origCurrScan;
extern bool PreviewMode;           // the scanned-image window shows a scanner preview
extern bool g_AutoReadAfterScan;   // preference: read each page straight after scanning

// Default names for saving the page image.
extern char16_t bmpPath[260];
extern char16_t tiffPath[260];

// Window and neighbouring work the page store asks for. Each may be null.
struct PageStoreHooks {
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
