/*
 * Carries a page image from file to engine and back. Each loader first has Sprite_PreLoad report
 * size, mode and resolution, then builds a sprite area in a byte vector and lets Sprite_Load fill
 * it. RunEngineStep runs engine code under environ_protect with the handlers above it installed,
 * and SaveEnginePageAsTiff copies the engine's rows into the page's area before writing it. Saving
 * has to come before TidyEnginePage, since the rows are taken from onebpp's image.
 */
#include "ToolPage.h"

#include <filesystem>

#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"
#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "platform/File.h"
#include "platform/Sprite.h"

namespace tool {
namespace {

void NoHeap(void**, int) { environ_outofmemory("Xheapmem"); }
void NoSheap(void**, int) { environ_outofmemory("Xsheapmem"); }
// Takes the place of the engine's check handler during a step and drops both arguments, so a
// failed check shows up only through RunEngineStep's answer.
void QuietCheck(const char*, int) {}

// The shown-page query takes no arguments, so the area and resolution reach it through these two.
// They are meaningful only while SaveEnginePageAsTiff is saving.
const sprite_areainfo* g_shownArea = nullptr;
int g_shownDpi = 0;
ShownPageImage ShownPage() { return ShownPageImage{g_shownArea, g_shownDpi}; }

// Relative names are resolved against the working directory. `out` must hold 300 units, the
// capacity passed on here.
bool ProgramPath(const std::string& file, char16_t* out) {
  std::error_code ec;
  return File_ProgramPath(std::filesystem::absolute(file, ec).string(), out, 300);
}

}  // namespace

// The pointer leads into `block`, so it holds only until the block is reassigned or resized.
const unsigned char* OneBitPage::bits() const {
  return Sprite_Image(reinterpret_cast<sprite_areainfo*>(const_cast<uint8_t*>(block.data())));
}

bool LoadOneBitPage(const std::string& file, OneBitPage* page, std::string* error) {
  char16_t in[300];
  if (!ProgramPath(file, in)) {
    *error = "path too long: " + file;
    return false;
  }
  int size = 0, words = 0, rows = 0, mode = -1, dpi = 0;
  if (Sprite_PreLoad(in, &size, &words, &rows, &mode, &dpi, false) != nullptr || size <= 0) {
    *error = "not a page image: " + file;
    return false;
  }
  if (mode != SPRITE_MODE_1BPP) {
    *error = "not a 1-bit page image: " + file;
    return false;
  }
  // The area's own size field must agree with the vector's length, so both are size + 8.
  page->block.assign(size_t(size) + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(page->block.data());
  area->areasize = size + 8;
  area->firstoffset = 16;
  if (Sprite_Load(area, in) != nullptr) {
    *error = "cannot load the image file: " + file;
    return false;
  }
  const sprite_header* header = Sprite_Header(area);
  // The header stores words per row and rows less one, and padbits counts the unused bits of a
  // row: width 77 with 16 pad bits gives 78 * 32 - 16 = 2480 pixels.
  page->width = (header->width + 1) * 32 - header->padbits;
  page->height = header->height + 1;
  page->dpi = dpi;
  return true;
}

bool LoadPage(const std::string& file, bool preprocess, const std::string& notOneBit, OneBitPage* page,
              std::string* error) {
  char16_t in[300];
  if (!ProgramPath(file, in)) {
    *error = "path too long: " + file;
    return false;
  }
  int size = 0, words = 0, rows = 0, mode = -1, dpi = 0;
  if (Sprite_PreLoad(in, &size, &words, &rows, &mode, &dpi, false) != nullptr || size <= 0) {
    *error = "not a page image: " + file;
    return false;
  }
  // Grey levels by mode; 0 marks a mode that is refused.
  const int levels = mode == SPRITE_MODE_1BPP ? 2 : mode == SPRITE_MODE_4BPP ? 16 : mode == SPRITE_MODE_8BPP ? 256 : 0;
  if (levels == 0) {
    *error = "not a 1-, 4- or 8-bit page image: " + file;
    return false;
  }
  if (levels != 2 && !preprocess) {
    *error = notOneBit + file;
    return false;
  }
  std::vector<uint8_t> block(size_t(size) + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
  area->areasize = size + 8;
  area->firstoffset = 16;
  if (Sprite_Load(area, in) != nullptr) {
    *error = "cannot load the image file: " + file;
    return false;
  }
  if (preprocess) {
    imageinput::PreprocessState st;
    imageinput::ProgressRecord().quiet = true;
    st.openScan.dpi = dpi;
    // The vector is moved away here, so `block` and `area` must both be set again from the
    // processed image below.
    if (!st.scannedgreyArea.Adopt(std::move(block))) {
      *error = "bad page image area";
      return false;
    }
    if (!imageinput::PreProcessImage(st, levels, false)) {
      *error = "pre-processing failed";
      return false;
    }
    block = st.openScan.image.TakeArea();
    area = reinterpret_cast<sprite_areainfo*>(block.data());
  }
  const sprite_header* header = Sprite_Header(area);
  if (header->mode != SPRITE_MODE_1BPP) {
    *error = "the page is not 1-bit after loading";
    return false;
  }
  // Measured after any pre-processing, and stored only once every check has passed, so a failed
  // load leaves *page as it was.
  page->width = (header->width + 1) * 32 - header->padbits;
  page->height = header->height + 1;
  page->dpi = dpi;
  page->block = std::move(block);
  return true;
}

bool SaveEnginePageAsTiff(OneBitPage* page, const std::string& file, std::string* error) {
  char16_t out[300];
  if (!ProgramPath(file, out)) {
    *error = "path too long: " + file;
    return false;
  }
  auto* area = reinterpret_cast<sprite_areainfo*>(page->block.data());
  if (onebpp_haveimage()) {
    unsigned char* image = Sprite_Image(area);
    // The engine's row length serves as the stride on both sides, so the page must have as many
    // words in a row as the engine's image.
    const size_t rowbytes = size_t(onebpp_getnofwordsinrow()) * 4;
    for (int r = 0; r < page->height && r < onebpp_getheight(); ++r)
      std::copy_n(reinterpret_cast<const unsigned char*>(onebpp_getrowptr(r)), rowbytes, image + rowbytes * r);
  }
  g_shownArea = area;
  g_shownDpi = page->dpi;
  Sprite_SetShownPageQuery(ShownPage);
  const sprite_error* e = Sprite_SaveTIFF(area, out);
  // Withdrawn before the result is looked at, so a failed save leaves no query behind either.
  Sprite_SetShownPageQuery(nullptr);
  g_shownArea = nullptr;
  if (e != nullptr) {
    *error = "cannot write the TIFF file: " + file;
    return false;
  }
  return true;
}

void TidyEnginePage() {
  concmpts_tidyup();
  merger_tidyup();
  mergerec_tidyup();
  findstav_tidyup();
  vertsegs_tidyup();
  onebpp_tidyup();
}

std::string RunEngineStep(const std::function<void()>& step) {
  heapmem_registerfailfunction(NoHeap);
  sheapmem_registerfailfunction(NoSheap);
  environ_setinsisthandler(QuietCheck);
  environ_registerruntidyup(TidyEnginePage);
  const char* tag = nullptr;
  int how = environ_protect(step, &tag);
  environ_registerruntidyup(nullptr);
  environ_setinsisthandler(nullptr);
  if (how == ENVIRON_DONE) return "";
  // An unwinding without a tag still needs a non-empty answer, because the empty string means the
  // step finished.
  return tag != nullptr ? tag : "Xfatal";
}

const char* FindFiveAndSixLineStaves() {
  return findstav_findfiveandsixlinestaves();
}

}  // namespace tool
