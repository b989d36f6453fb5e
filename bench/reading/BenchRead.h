// Whole reads for the reading benchmarks: the program set up in a fresh
// temporary folder, a drawn page stored as its one scanned page, and that
// page read again from scratch on the reading task.
#ifndef TALLOWMERE_BENCH_READING_BENCHREAD_H
#define TALLOWMERE_BENCH_READING_BENCHREAD_H

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/ScanIndex.h"
#include "host/EventQueue.h"
#include "pagegen/lib/StavePage.h"
#include "platform/File.h"
#include "platform/Mem.h"
#include "platform/ReadingState.h"
#include "platform/Sprite.h"
#include "platform/WorkFolder.h"
#include "reading/task/ReadingTask.h"

namespace bench {

// Makes `folder` (a mkdtemp template, changed in place) the program's
// folder and sets up the scan list; false when no folder can be made.
inline bool SetUpReadFolder(char* folder) {
  if (!mkdtemp(folder)) return false;
  std::filesystem::create_directories(std::string(folder) + "/ZodedUrura_v5/Transfers");
  File_ProgramPath(folder, ZodedUruraPath, 261);
  initialiseZodedUruraFolder();
  setupScanned();
  return true;
}

// Stores the drawn page as the scanned page at `dpi`; false on failure.
inline bool StoreDrawnScan(const pagegen::StavePage& page, int dpi) {
  const int rowBytes = page.page.words * 4;
  const int bytes = rowBytes * page.page.height + 64;
  sprite_areainfo* area = nullptr;
  if (!Mem_Alloc(&area, bytes + 1024)) return false;
  area->areasize = bytes + 1024;
  area->numsprites = 0;
  area->firstoffset = area->freeoffset = 16;
  if (Sprite_Create(area, "scanned", page.page.width, page.page.height, SPRITE_MODE_1BPP)) return false;
  std::memcpy(Sprite_Image(area), page.page.data(), size_t(rowBytes) * page.page.height);
  openScanImage.image = area;
  openScan.dpi = dpi;
  if (!storeScanned(true)) return false;
  FreeScanImage(&openScanImage);
  return true;
}

// Forgets the stored page's reading (and the staves found with it, so that
// every run finds them again).
inline void ForgetReading() {
  EmptyManuscriptStore();
  ScanList[0].status = SCAN_NOT_READ;
  currScan = 0;
  openScan.nStaves = 0;
  storeStaveData(false, nullptr);
}

// Reads the stored page on the reading task and waits until it is copied in.
inline void ReadStoredPage() {
  ReadManuscript(0, false);
  while (ReadingThread.load() != 0 || host::PendingMainTasks() != 0) {
    host::WaitForMainTask(std::chrono::milliseconds(5));
    host::DrainMainQueue();
  }
  JoinReadingTask();
}

}  // namespace bench

#endif
