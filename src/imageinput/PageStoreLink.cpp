// The open queue wired to the score document model's page store.
#include <cstring>

#include "document/Backup.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "imageinput/OpenQueue.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"

namespace {

// The page store's hook for setDpi: the head's page, loaded and
// pre-processed, becomes openScan's image.
bool LoadHeadIntoOpenScan() {
  // LoadMainSprite leaves its result in OpenedPage(), not in openScanImage, so the page is copied
  // across below.
  if (g_NFilesToOpen <= 0 || !LoadMainSprite(g_FilesToOpen[0])) return false;
  imageinput::PageImage& page = OpenedPage().openScan.image;
  if (page.empty()) return false;
  FreeScanImage(&openScanImage);
  const int bytes = int(page.area().size());
  if (!Mem_Alloc(&openScanImage.image, bytes)) {
    Msgs_Report(0, 470);
    return false;
  }
  // The page's area belongs to a vector, while openScanImage needs a block from Mem_Alloc. The
  // bytes are copied whole, header included, and the opened page keeps its own.
  std::memcpy(openScanImage.image, page.area().data(), size_t(bytes));
  Sprite_ReadInfo(openScanImage.image, OpenedPage().openScan.imageName.c_str(),
                  &openScanImage.imageInfo);
  std::strncpy(openScanImage.imageName, OpenedPage().openScan.imageName.c_str(),
               sizeof openScanImage.imageName - 1);
  return true;
}

void StoreSideFileStaves() {
  storeStaveData(false, nullptr);
  // The flag is set before updateScanned writes the scan index, so that the index is written with
  // the flag in place. With no valid current scan the flag is skipped, but the index is still
  // written.
  if (currScan >= 0 && currScan < nScans) ScanList[currScan].flags |= SCANFLAG_SIDE_FILE_STAVES;
  updateScanned();
}

void OpenScore(const message_block* block) { LoadManscrpt(block->path); }

void AfterScoreOpened() {
  NotEverSaved = false;
  makeBackup(true, false);
}

// The view is static and refilled on each call: callers don't free it, and the next call replaces
// what an earlier pointer shows.
const imageinput::ScanStoreView* Scans() {
  static imageinput::ScanStoreView view;
  view.scans.clear();
  view.pageids.clear();
  for (int i = 0; i < nScans && i < kMaxScans; ++i) {
    const ScanRecord& s = ScanList[i];
    // Stops at kScanNameUnits in case a name fills its field without a terminator.
    size_t n = 0;
    while (n < size_t(kScanNameUnits) && s.scanName[n]) ++n;
    view.scans.push_back({std::u16string(s.scanName, n), uint32_t(s.globalId)});
  }
  for (int p = 0; p < NumPages && p < kMaxPages; ++p) view.pageids.push_back(uint32_t(pageids[p]));
  return &view;
}

}  // namespace

// The wiring runs both ways: the queue calls the store's setDpi, which gets its image back through
// the LoadMainSprite hook. RedrawAfterImage and autoReadPages are not set here and keep whatever
// they held.
void UsePageStoreForOpenedPages() {
  g_PageStoreHooks.LoadMainSprite = LoadHeadIntoOpenScan;
  g_OpenQueueLinks.setDpi = setDpi;
  g_OpenQueueLinks.StoreSideFileStaves = StoreSideFileStaves;
  g_OpenQueueLinks.LoadManscrpt = OpenScore;
  g_OpenQueueLinks.AfterScoreOpened = AfterScoreOpened;
  g_OpenQueueLinks.Scans = Scans;
}
