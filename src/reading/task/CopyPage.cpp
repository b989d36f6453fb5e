/*
 * Splices the streams of a freshly read page into the score at page readPage and keeps the page
 * tables, the scan list and the stored page data in step with it. CopyReadPageToOutput secures all
 * the memory first and changes the score after that; when nothing can be copied it drops the page
 * streams and sets the scan back to not read. FinishedRead does the closing work: the timing
 * check, the messages, the shown page and the call that carries on automatic reading. The
 * functions pass nothing between them but globals, chiefly NumPages, readPage (1-based) and
 * ReadingPage (an index into ScanList).
 */
#include "reading/task/CopyPage.h"

#include <algorithm>
#include <cstring>

#include "document/Backup.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "rendering/BadTiming.h"
#include "platform/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"

bool ShowAccuracyWarning = true;
CopyPageHooks g_CopyPageHooks;

namespace {

constexpr uint8_t kPageEnd = 0x88;
constexpr uint8_t kScoreEnd = 0x90;
constexpr int kStreams = kMaxPageStaves;  // 13

// The stave size of the score's first page, in 0.2 mm.
void TakeStaveSize() {
  // Line counts are tried in this order, and the first with a stave of at least its threshold
  // height ends the search, so heights of different line counts are not mixed in one mean.
  const int lineCounts[3] = {5, 6, 4};
  long sum = 0;
  int count = 0;
  for (int lines : lineCounts) {
    for (int s = 0; s < readScan.nStaves; ++s) {
      const StaveData& d = readScan.staves[s];
      const int h = d.bottom - d.top;
      if (d.lines == lines && h >= readScan.smallStaveThreshold[lines]) {
        sum += h;
        ++count;
      }
    }
    if (count > 0) break;
  }
  // With no stave tall enough, four gaps, the height of a five-line stave, stand in for the height
  // of each stave.
  if (count == 0) {
    for (int s = 0; s < readScan.nStaves; ++s) {
      sum = long(double(sum) + 4 * calcStaveGapDbl(readScan.staves, readScan.nStaves, unsigned(s)));
      ++count;
    }
  }
  if (count > 0) {
    // The mean is a whole number before it is scaled: heights 80 and 83 give 163 / 2 = 81.
    // StaveSize can grow here but not shrink, and ends at 255 at most.
    const int size = int(double(sum / count) * impixtomm0_2);
    if (size > StaveSize) StaveSize = size;
    StaveSize = std::min(StaveSize, 255);
  }
  int widest = 0;
  for (int s = 0; s < readScan.nStaves; ++s)
    widest = std::max(widest, readScan.staves[s].right - readScan.staves[s].left);
  const int width = int(widest * impixtomm0_2);
  if (width > StaveWidth) StaveWidth = width;
}

// A stopped read keeps the scan's selection, so it can be read again; a read that ended without a
// page loses it.
void ResetScan(bool stopped) {
  if (ReadingPage < 0 || ReadingPage >= nScans) return;
  ScanRecord& scan = ScanList[ReadingPage];
  scan.status = SCAN_NOT_READ;
  scan.flags &= ~SCANFLAG_READ_NEXT;
  if (!stopped) scan.flags &= ~SCANFLAG_SELECTED;
}

void FreePageStreams() {
  for (int s = 0; s < kManSlots; ++s) {
    DisposeManHandleT(s);
    manuscriptPtrT[s] = 0;
  }
}

// Length of a score stream less its closing end-of-score item.
int32_t OpenLength(int s) {
  // A stream of 50 bytes ending in the marker has open length 49; an empty stream or a null area
  // gives the stored length unchanged.
  const int32_t len = manuscriptPtr[s];
  return len > 0 && manuscriptArea[s] && manuscriptArea[s][len - 1] == kScoreEnd ? len - 1 : len;
}

}  // namespace

bool SetStaveInfo() {
  // Every stream gets its room before any changes, so that running out
  // of memory leaves the score as it was.
  for (int s = 0; s < kStreams; ++s)
    if (!MoreManMem(s, 128)) return false;
  // NumPages must already count the new page, because the last table entry is the one set. The end
  // marker leaves the length here, but its byte stays in the area.
  for (int s = 0; s < kStreams; ++s) {
    manuscriptPtr[s] = OpenLength(s);
    PagePtr[NumPages - 1][s] = manuscriptPtr[s];
  }
  return true;
}

void CopyReadPageToOutput() {
  const bool stopped = StopReading.load();
  bool copied = false;
  if (readsome && !stopped && NumPages < kMaxPages && readPage >= 1 && readPage <= NumPages + 1) {
    // All the room the splice needs, first: the page streams' end-of-page
    // items, then each score stream's page, its own end and margin.
    bool room = true;
    for (int s = 0; s < kStreams && room; ++s) room = MoreManMemT(s, 32);
    // The page length does not yet count its end-of-page byte, hence the 1.
    for (int s = 0; s < kStreams && room; ++s) room = MoreManMem(s, manuscriptPtrT[s] + 1 + 128 + 128);
    if (!room) {
      StopReading.store(true);
    } else {
      copied = true;
      if (g_ScoreDocHooks.setSaved) g_ScoreDocHooks.setSaved(false);
      else outputSaved = false;
      ++NumPages;
      if (readScan.nScoreStaves > openScan.nScoreStaves || NumPages == 1) openScan.nScoreStaves = readScan.nScoreStaves;
      SetStaveInfo();  // cannot fail now: the room is there
      if (NumPages == 1) TakeStaveSize();
      for (int s = 0; s < kStreams; ++s) manuscriptAreaT[s][manuscriptPtrT[s]++] = kPageEnd;
      for (int s = 0; s < kStreams; ++s) {
        const int32_t len = manuscriptPtrT[s];
        // For a page added at the end this is the entry SetStaveInfo has just set, so o equals end
        // and the move below shifts a single byte.
        const int32_t o = PagePtr[readPage - 1][s];
        uint8_t* score = manuscriptArea[s];
        const int32_t end = manuscriptPtr[s];
        // The byte just past the end (a dropped end-of-score) moves too.
        std::memmove(score + o + len, score + o, size_t(end - o + 1));
        std::memcpy(score + o, manuscriptAreaT[s], size_t(len));
        manuscriptPtr[s] += len;
        // Runs downwards so that an entry is read before it is overwritten. With NumPages 4,
        // readPage 2 and len 100, page 4 gets the old start of page 3 plus 100 and page 3 the old
        // start of page 2 plus 100; page 2 keeps its start, where the new page now lies.
        for (int p = NumPages; p >= readPage + 1; --p) PagePtr[p - 1][s] = PagePtr[p - 2][s] + len;
        score[manuscriptPtr[s]++] = kScoreEnd;
      }
      FreePageStreams();
      // The same shift for the page identities, again from the end; the entry at readPage - 1
      // still holds the old page's values until it is overwritten below.
      for (int p = NumPages - 1; p >= readPage; --p) {
        pageids[p] = pageids[p - 1];
        ScoreId[p] = ScoreId[p - 1];
        PageList[p] = PageList[p - 1];
      }
      const ScanRecord& scan = ScanList[ReadingPage];
      pageids[readPage - 1] = -1;
      ScoreId[readPage - 1] = -1;
      PageList[readPage - 1].scanId = scan.scanId;
      PageList[readPage - 1].dpi = scan.dpi;
      PageList[readPage - 1].globalId = scan.globalId;
      if (g_CopyPageHooks.setPTimeSig) g_CopyPageHooks.setPTimeSig();
      readScan.pageWidth = int(readScanImage.imageInfo.width * impixtomm0_2);
      readScan.pageHeight = int(readScanImage.imageInfo.height * impixtomm0_2);
      if (NumPages == 1) {
        DocPageSizeX = readScan.pageWidth;
        DocPageSizeY = readScan.pageHeight;
      }
      readScan.originX = readScan.originY = 0;
      CurrentPage = std::max(1, std::min(CurrentPage, NumPages));
      if (g_MadeStaveDataInRead) storeStaveData(false, &readScan);
      storePageData(true, true, &readScan);
      ScanRecord& entry = ScanList[ReadingPage];
      entry.status = SCAN_READ;
      entry.flags &= ~(SCANFLAG_READ_NEXT | SCANFLAG_SELECTED | SCANFLAG_TARGET_PAGE | 0x00FF0000u);
      entry.flags |= SCANFLAG_NOT_EDITED;
      const char16_t* doc = ManFileChecked[0] ? ManFileChecked : manscrptPath;
      setScanDocument(ReadingPage, doc, readPage);
      if (g_CopyPageHooks.pageCopied) g_CopyPageHooks.pageCopied(readPage);
      if (g_CopyPageHooks.Viewpages_UpdatePageNumbering) g_CopyPageHooks.Viewpages_UpdatePageNumbering();
      // Sorting can move scan records, so the index is replaced by the one the hook returns.
      if (g_PageStoreHooks.SortViewPages) ReadingPage = g_PageStoreHooks.SortViewPages(false, ReadingPage);
      makeBackup(true, true);
    }
  }
  // Nothing read, a stop, a full score, a page number out of range and lack of memory all end
  // here. Lack of memory has set StopReading, so that scan keeps its selection too.
  if (!copied) {
    FreePageStreams();
    ResetScan(StopReading.load());
  }
  EndMultitasking();
}

int CountBarsOfPage(int page) {
  const int version = CurrentScoreVersion.load();
  if (page < 1 || page > NumPages || !manuscriptArea[1]) return 0;
  const PageWalk walk = WalkPage(manuscriptArea[1], manuscriptPtr[1], PagePtr[page - 1][1], version);
  int bars = 0;
  for (const ItemRange& r : walk.systems)
    for (int32_t o = r.start; o < r.end;) {
      const uint8_t b = manuscriptArea[1][o];
      if (ItemKindOf(b) == 0 && !IsStructureMarker(b)) ++bars;
      const int len = ItemLengthAt(manuscriptArea[1], manuscriptPtr[1], o, version);
      // A length of zero or less would keep the walk in place for good, so it ends this system's
      // count.
      if (len <= 0) break;
      o += len;
    }
  return bars;
}

void isExcessiveErrors() {
  if (!ShowAccuracyWarning || ReadingPage < 0 || ReadingPage >= nScans) return;
  int bars = 0, bad = 0;
  bool timeSig = false;
  if (g_CopyPageHooks.reportBadTiming) {
    if (!g_CopyPageHooks.reportBadTiming(readPage, &bars, &bad, &timeSig)) return;
  } else if (!reportBadTiming(false, &bars, &bad, &timeSig, readPage)) {
    return;
  }
  // Unless AdvancedCorrection is on, a page without a time signature is not judged.
  if (!AdvancedCorrection && !timeSig) return;
  if (bars <= 0) return;
  // Whole percent, rounded down: 3 bad bars of 10 give 30 and set the flag, 5 of 17 give 29 and do
  // not.
  if (bad * 100 / bars >= 30) ScanList[ReadingPage].flags |= SCANFLAG_ACCURACY_WARNING;
}

void FinishedRead() {
  isExcessiveErrors();
  if (readsome && !StopReading.load()) {
    updateScanned();
    if (g_CopyPageHooks.Viewpages_ShowMessagesForPage) g_CopyPageHooks.Viewpages_ShowMessagesForPage(readPage);
    if (NumPages > 1) {
      // The new page went in at or before the shown one, so the number rises to keep the same
      // music in view: page 3 becomes 4 when page 2 was read.
      if (readPage <= CurrentPage) ++CurrentPage;
      if (g_CopyPageHooks.redrawScore) g_CopyPageHooks.redrawScore();
    } else if (NumPages == 1) {
      ShownPage().dispWinSizeY = -1;
      currScan = ReadingPage;
      if (g_CopyPageHooks.openOutput) g_CopyPageHooks.openOutput();
    }
  }
  if (g_CopyPageHooks.updatePageIcons) g_CopyPageHooks.updatePageIcons();
  if (g_CopyPageHooks.redrawPane) g_CopyPageHooks.redrawPane();
  autoReadPages(true);
}
