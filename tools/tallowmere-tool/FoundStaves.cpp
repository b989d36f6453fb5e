/*
 * Turns an image file into a 1-bit page in memory and runs the engine's stave finder on it. The
 * page's block belongs to the caller's FoundPage, while the global readScan holds a pointer into
 * it, so ReleasePage has to run before that block goes away or another page is loaded. The finder
 * also works through the global scan list, which is set up here as a list of one scan. Because
 * these globals are shared, one page can be handled at a time.
 */
#include "FoundStaves.h"

#include "document/ScanIndex.h"
#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include <filesystem>

#include "Code/Varden/Varden.h"
#include "platform/File.h"
#include "platform/ReadingState.h"
#include "platform/Sprite.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"

namespace tool {
namespace {

// Carries the failure tag out of the initialise hook, which has no parameter to pass it through.
// It is cleared before each run and copied to the result after it.
std::string g_setupTag;
// Returning 0 even after a failure tells the finder that set-up went well, so it goes on to look
// for staves. The failure survives as the tag, with "Xfatal" standing in when the engine has none.
int InitialiseAndGoOn() {
  if (InitialiseVarden() != 0) g_setupTag = varden_lasttag() ? varden_lasttag() : "Xfatal";
  return 0;
}

}  // namespace

bool FindPageStaves(const std::string& file, bool raw, FoundPage* out, std::string* error) {
  // A raw page must be 1-bit already; otherwise a grey page is cleaned up
  // the way an opened page is.
  char16_t in[300];
  std::error_code ec;
  if (!File_ProgramPath(std::filesystem::absolute(file, ec).string(), in, 300)) {
    *error = "path too long: " + file;
    return false;
  }
  int size = 0, words = 0, rows = 0, mode = -1, dpi = 0;
  // Reads the size and mode first, so that the block can be allocated and an unusable mode turned
  // away before the pixels are loaded. A non-null result is an error.
  if (Sprite_PreLoad(in, &size, &words, &rows, &mode, &dpi, false) != nullptr || size <= 0) {
    *error = "not a page image: " + file;
    return false;
  }
  const int levels = mode == SPRITE_MODE_1BPP ? 2 : mode == SPRITE_MODE_4BPP ? 16 : mode == SPRITE_MODE_8BPP ? 256 : 0;
  if (levels == 0 || (raw && levels != 2)) {
    *error = (raw ? "not a 1-bit page image (a grey page needs pre-processing): " : "not a page image: ") + file;
    return false;
  }
  // The area is zeroed and its header filled in before Sprite_Load, which loads into the area
  // described there. The 8 spare bytes are counted in areasize too.
  out->page.block.assign(size_t(size) + 8, 0);
  {
    auto* area = reinterpret_cast<sprite_areainfo*>(out->page.block.data());
    area->areasize = size + 8;
    area->firstoffset = 16;
    if (Sprite_Load(area, in) != nullptr) {
      *error = "cannot load the image file: " + file;
      return false;
    }
  }
  out->page.dpi = dpi;
  if (!raw) {
    imageinput::ProgressRecord().quiet = true;
    imageinput::PreprocessState st;
    st.openScan.dpi = dpi;
    // The block is moved away here, so out->page.block holds no page until TakeArea hands back the
    // pre-processed one. Pointers into the old block must not be kept across this step.
    if (!st.scannedgreyArea.Adopt(std::move(out->page.block))) {
      *error = "bad page image area: " + file;
      return false;
    }
    if (!imageinput::PreProcessImage(st, levels, false)) {
      *error = "pre-processing failed: " + file;
      return false;
    }
    out->page.block = st.openScan.image.TakeArea();
  }
  {
    sprite_header* h = Sprite_Header(reinterpret_cast<sprite_areainfo*>(out->page.block.data()));
    if (h->mode != SPRITE_MODE_1BPP) {
      *error = "the page is not 1-bit after loading: " + file;
      return false;
    }
    // The header stores words per row and rows each less one, and padbits counts the unused bits
    // in a row. A stored width of 77 with 16 pad bits gives 78 * 32 - 16 = 2480 pixels.
    out->page.width = (h->width + 1) * 32 - h->padbits;
    out->page.height = h->height + 1;
  }
  auto* area = reinterpret_cast<sprite_areainfo*>(out->page.block.data());
  const sprite_header* h = Sprite_Header(area);
  const int rowBytes = (h->width + 1) * 4;
  readScan.dpi = out->page.dpi > 0 ? out->page.dpi : 300;
  // The tables may still describe an earlier page, so their flags are cleared before the new bits
  // are lent.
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
  // The engine record is a local variable, so the pointer set here must be taken back with nullptr
  // before this function returns.
  SetStaveFinderEngine(&engine);
  // Width and height are passed as the header has them, each less one, unlike the pixel sizes
  // given to SetPageBits.
  out->finished = FindStaves(reinterpret_cast<const char*>(Sprite_Image(area)), h->width, h->height,
                             out->staves, &out->count, &readScan);
  SetStaveFinderEngine(nullptr);
  out->setup = g_setupTag;
  // The message number sits in bits 8 to 15 of the flags and counts when the message flag is set;
  // otherwise reason keeps its -1.
  if (ScanList[0].flags & SCANFLAG_STAVE_MESSAGE) out->reason = int((ScanList[0].flags >> 8) & 0xFF);
  SetSmallStaveThresholds(out->staves, out->count, readScan.dpi, &readScan);
  // True means that the page was usable and the finder was run; whether it ran to its end is in
  // out->finished.
  return true;
}

// Takes the bits back from readScan and empties the scan list, but leaves the block itself to the
// FoundPage.
void ReleasePage(FoundPage* page) {
  SetPageBits(&readScan, PageBits{});
  currScan = -1;
  nScans = 0;
  page->count = 0;
}

// The flag may stand before or after the image. Any other word is taken as the image, so a second
// one is a usage error.
int ImageArguments(const Args& args, std::string* image, bool* raw) {
  image->clear();
  *raw = false;
  for (const std::string& a : args) {
    if (a == "--raw") *raw = true;
    else if (image->empty()) *image = a;
    else return ToolUsage("one image only");
  }
  if (image->empty()) return ToolUsage("an image is needed");
  return 0;
}

}  // namespace tool
