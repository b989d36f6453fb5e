/*
 * Gives each page store test its own folder and an empty scan table, and builds 1-bit page images
 * for it to work on. SetUp points the global work path into the temporary folder, resets the scan
 * and page tables and installs an alert observer that fills alerts, which Shown searches. TearDown
 * has to take the observer away, since it holds a pointer to the fixture.
 */
#include "StoreFixture.h"

#include <cstdlib>
#include <fstream>

#include "Code/Unicode/Utils/UniString.h"
#include "document/CompressedScan.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "platform/File.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/WorkFolder.h"
#include "support/core/TempFolder.h"
#include "support/core/Files.h"

namespace pagestoretest {

std::u16string Program(const fs::path& p) { return testsupport::ProgramPath(p.string()); }

// Only the first %d is replaced by the number; a message without one comes back as it is.
std::string MessageText(int msgno, int arg) {
  char16_t text[512];
  Msgs_Lookup(int16_t(msgno), text, 512);
  std::string utf8 = UnicodeToUTF8(text);
  const size_t d = utf8.find("%d");
  if (d != std::string::npos) utf8.replace(d, 2, std::to_string(arg));
  return utf8;
}

// The block has room for the rows, the bytes before the image and 1024 spare ones. Null comes back
// when it cannot be allocated.
sprite_areainfo* NewBlankPage(int width, int height) {
  const int64_t bytes = Sprite_RowBytes(1, width) * height + kSpriteImageStart;
  sprite_areainfo* area = nullptr;
  if (!Mem_Alloc(&area, int(bytes + 1024))) return nullptr;
  area->areasize = int32_t(bytes + 1024);
  area->numsprites = 0;
  area->firstoffset = 16;
  area->freeoffset = 16;
  if (Sprite_Create(area, "scanned", width, height, SPRITE_MODE_1BPP)) Mem_Free(&area);
  return area;
}

int64_t AreaBytes(sprite_areainfo* area) { return ScanAreaLength(area, Mem_Size(&area)); }

void StoreTest::SetUp() {
  ASSERT_TRUE(folder.Made());
  root = folder.Path();
  fs::create_directories(Store() / "Transfers");
  const std::u16string work = Program(root / "Morvantic");
  work.copy(ZodedUruraPath, work.size());
  // copy writes no terminator, so it is set here.
  ZodedUruraPath[work.size()] = 0;
  nScans = 0;
  currScan = -1;
  topId = 0;
  nDodgyPages = 0;
  NumPages = 0;
  CurrentPage = 1;
  for (int p = 0; p < kMaxPages; ++p) {
    PageList[p] = PageListEntry();
    pageids[p] = -1;
    ScoreId[p] = 0;
  }
  ShownPage().imageexists = false;
  ShownPage().uneditable = false;
  justscanned = false;
  g_ImageNumberInFile = 0;
  g_PageStoreHooks = PageStoreHooks();
  host::SetAlertObserver([this](const host::AlertRequest& r, int) { alerts.push_back(r.text); });
}

void StoreTest::TearDown() {
  host::SetAlertObserver(nullptr);
  FreeScanImage(&openScanImage);
  ZodedUruraPath[0] = 0;
}

// The text may stand anywhere in an alert. The list is kept, so asking twice gives the same
// answer.
bool StoreTest::Shown(int msgno, int arg) const {
  const std::string text = MessageText(msgno, arg);
  for (const std::string& a : alerts)
    if (a.find(text) != std::string::npos) return true;
  return false;
}

void StoreTest::AddRecord(int scanId, const char16_t* name) {
  ScanRecord r;
  r.scanId = int16_t(scanId);
  // One unit is held back for the terminator; a longer name is cut.
  std::u16string(name).copy(r.scanName, kScanNameUnits - 1);
  r.dpi = 300;
  r.globalId = 1000 + scanId;
  ScanList[nScans++] = r;
}

}  // namespace pagestoretest
