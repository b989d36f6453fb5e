#include "FoundStaves.h"

#include "document/ScanIndex.h"
#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "Code/Varden/Varden.h"
#include "platform/ReadingState.h"
#include "platform/Sprite.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"

namespace tool {
namespace {

std::string g_setupTag;
int InitialiseAndGoOn() {
  if (InitialiseVarden() != 0) g_setupTag = varden_lasttag() ? varden_lasttag() : "Xfatal";
  return 0;
}

}  // namespace

bool FindPageStaves(const std::string& file, bool raw, FoundPage* out, std::string* error) {
  if (!LoadOneBitPage(file, &out->page, error)) return false;
  if (!raw) {
    imageinput::ProgressRecord().quiet = true;
    imageinput::PreprocessState st;
    st.openScan.dpi = out->page.dpi;
    if (!st.scannedgreyArea.Adopt(std::move(out->page.block))) {
      *error = "bad page image area: " + file;
      return false;
    }
    if (!imageinput::PreProcessImage(st, 2, false)) {
      *error = "pre-processing failed: " + file;
      return false;
    }
    out->page.block = st.openScan.image.TakeArea();
    sprite_header* h = Sprite_Header(reinterpret_cast<sprite_areainfo*>(out->page.block.data()));
    out->page.width = (h->width + 1) * 32 - h->padbits;
    out->page.height = h->height + 1;
  }
  auto* area = reinterpret_cast<sprite_areainfo*>(out->page.block.data());
  const sprite_header* h = Sprite_Header(area);
  const int rowBytes = (h->width + 1) * 4;
  readScan.dpi = out->page.dpi > 0 ? out->page.dpi : 300;
  for (auto& f : readScan.hasLineTable) f = 0;
  for (auto& f : readScan.irregular) f = 0;
  SetPageBits(&readScan, PageBits{Sprite_Image(area), rowBytes, out->page.width, out->page.height});
  // One scan in the list, shown, so that the queries use line tables and
  // the status has somewhere to go.
  nScans = 1;
  ScanList[0] = ScanRecord{};
  ReadingPage = 0;
  currScan = 0;
  g_setupTag.clear();
  StaveFinderEngine engine = EngineStaveFinder();
  engine.initialise = InitialiseAndGoOn;
  SetStaveFinderEngine(&engine);
  out->finished = FindStaves(reinterpret_cast<const char*>(Sprite_Image(area)), h->width, h->height,
                             out->staves, &out->count, &readScan);
  SetStaveFinderEngine(nullptr);
  out->setup = g_setupTag;
  if (ScanList[0].flags & SCANFLAG_STAVE_MESSAGE) out->reason = int((ScanList[0].flags >> 8) & 0xFF);
  SetSmallStaveThresholds(out->staves, out->count, readScan.dpi, &readScan);
  return true;
}

void ReleasePage(FoundPage* page) {
  SetPageBits(&readScan, PageBits{});
  currScan = -1;
  nScans = 0;
  page->count = 0;
}

}  // namespace tool
