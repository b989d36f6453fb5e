// The main thread's end of a read: the read page copied into the score,
// and the bookkeeping after every read.
#ifndef TALLOWMERE_READING_TASK_COPYPAGE_H
#define TALLOWMERE_READING_TASK_COPYPAGE_H

extern bool ShowAccuracyWarning;

// What the copy asks of the windows, the pane and the timing check; each
// may be null (headless).
struct CopyPageHooks {
  void (*Viewpages_UpdatePageNumbering)() = nullptr;
  // The warnings a read left for its page (1-based), at the end of the read.
  void (*Viewpages_ShowMessagesForPage)(int page) = nullptr;
  void (*updatePageIcons)() = nullptr;
  void (*redrawPane)() = nullptr;
  void (*redrawScore)() = nullptr;
  void (*openOutput)() = nullptr;
  void (*setPTimeSig)() = nullptr;
  // Bars of page `page` and those of bad timing; false when they cannot be
  // counted. Null: the bad-timing check counts the page.
  bool (*reportBadTiming)(int page, int* bars, int* bad, bool* timeSigFound) = nullptr;
  // Once the read page (1-based) is in the score with its page data: the
  // editor recomputes its same-time flags, bar order and anchors.
  void (*pageCopied)(int page) = nullptr;
};
extern CopyPageHooks g_CopyPageHooks;

// Handler of reader event 2; always ends with EndMultitasking.
void CopyReadPageToOutput();
// Makes room in every score stream for a new last page; false (nothing
// changed) when memory runs out.
bool SetStaveInfo();
// Handler of reader event 1.
void FinishedRead();
// Marks the scan read last with the accuracy warning when 30 % or more of
// its page's bars have bad timing.
void isExcessiveErrors();
// Bars of page `page` (1-based) in slot 1 of the score: barline items.
int CountBarsOfPage(int page);

#endif
