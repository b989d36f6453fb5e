// staves IMAGE [--all-lines] [--dotted] [--preprocess] [--sample K]: finds
// the staves of a page image and prints them.
//
// The page is a 1-bit image (a grey one with --preprocess, which first runs
// it through the pre-processing pipeline). The stave finder runs its stages
// in the order of the five-line run with six-line staves, or with
// --all-lines in the order that also looks for staves of 4, 3, 2 and 1
// lines, then chooses the staves and finds their ends. Prints
//   {"ok","result" (0 or the engine's error tag),"count","thickness" (px),
//    "skew" (rows per column),"spacing" (px, the page's dominant spacing),
//    "staves":[{"lines","left","right" (excluded),"spacing","columns","rows"}]}
// where rows[k][i] is the row of line k's centre at columns[i], K columns
// evenly spaced over the stave (16 unless --sample says).
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"
#include "ToolCommand.h"
#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "platform/File.h"
#include "platform/Sprite.h"

namespace tool {
namespace {

const char kUsage[] = "staves IMAGE [--all-lines] [--dotted] [--preprocess] [--sample K]";

void TidyFinder() {
  merger_tidyup();
  mergerec_tidyup();
  findstav_tidyup();
  vertsegs_tidyup();
  onebpp_tidyup();
}

void NoHeap(void**, int) { environ_outofmemory("Xheapmem"); }
void NoSheap(void**, int) { environ_outofmemory("Xsheapmem"); }
void QuietCheck(const char*, int) {}

std::string Fixed(double v) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(3);
  out << v;
  std::string t = out.str();
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

const char* FindStaves(bool allLines) {
  findstav_lookatbareparts(nullptr);
  for (int n : {5, 6}) {
    findstav_findmergelineelements(n);
    findstav_makemodels(n);
    findstav_refinemodels(n);
  }
  findstav_finishfor56();
  if (allLines)
    for (int n : {4, 3, 2, 1}) {
      findstav_findmergelineelements(n);
      findstav_makemodels(n);
      findstav_refinemodels(n);
    }
  return findstav_finishjob();
}

std::string StavesJson(int sample) {
  std::string out = "[";
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    int n = findstav_noflines(s), l = findstav_leftposn(s), r = findstav_rightposn(s);
    std::vector<int> columns;
    if (r - l <= 1 || sample == 1) {
      columns.push_back((l + r) / 2);
    } else {
      for (int i = 0; i < sample; ++i) columns.push_back(l + int((int64_t(i) * (r - 1 - l)) / (sample - 1)));
    }
    std::string cols = "[", rows = "[";
    for (size_t i = 0; i < columns.size(); ++i) cols += (i ? "," : "") + std::to_string(columns[i]);
    for (int k = 0; k < n; ++k) {
      rows += k ? ",[" : "[";
      int pitch = findstav_topstavelinepp(n) + 2 * k;
      for (size_t i = 0; i < columns.size(); ++i)
        rows += (i ? "," : "") + Fixed(findstav_rposnofpitch(s, pitch, columns[i]) / 1024.0);
      rows += "]";
    }
    out += (s ? "," : "") + Json()
                                .Int("lines", n)
                                .Int("left", l)
                                .Int("right", r)
                                .Raw("spacing", Fixed(findstav_spacingforstave(s) / 1024.0))
                                .Raw("columns", cols + "]")
                                .Raw("rows", rows + "]")
                                .Text();
  }
  return out + "]";
}

int Staves(const Args& args) {
  std::string image;
  bool allLines = false, dotted = false, preprocess = false;
  int sample = 16;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--all-lines") {
      allLines = true;
    } else if (args[i] == "--dotted") {
      dotted = true;
    } else if (args[i] == "--preprocess") {
      preprocess = true;
    } else if (args[i] == "--sample" && i + 1 < args.size()) {
      char* end = nullptr;
      long k = std::strtol(args[++i].c_str(), &end, 10);
      if (*end != '\0' || k < 1 || k > 10000) return ToolFail("--sample must be 1 to 10000");
      sample = int(k);
    } else if (image.empty() && args[i].rfind("--", 0) != 0) {
      image = args[i];
    } else {
      return ToolFail(std::string("usage: ") + kUsage);
    }
  }
  if (image.empty()) return ToolFail(std::string("usage: ") + kUsage);

  std::error_code ec;
  const std::string path = std::filesystem::absolute(image, ec).string();
  char16_t in[300];
  if (!File_ProgramPath(path, in, 300)) return ToolFail("path too long: " + image);
  int size = 0, words = 0, rows = 0, mode = -1, dpi = 0;
  if (Sprite_PreLoad(in, &size, &words, &rows, &mode, &dpi, false) != nullptr || size <= 0)
    return ToolFail("not a page image: " + image);
  const int levels = mode == SPRITE_MODE_1BPP ? 2 : mode == SPRITE_MODE_4BPP ? 16 : mode == SPRITE_MODE_8BPP ? 256 : 0;
  if (levels == 0) return ToolFail("not a 1-, 4- or 8-bit page image: " + image);
  if (levels != 2 && !preprocess) return ToolFail("not a 1-bit page image (a grey page needs --preprocess): " + image);

  std::vector<uint8_t> block(size_t(size) + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
  area->areasize = size + 8;
  area->firstoffset = 16;
  if (Sprite_Load(area, in) != nullptr) return ToolFail("cannot load the image file: " + image);

  imageinput::PreprocessState st;
  if (preprocess) {
    imageinput::ProgressRecord().quiet = true;
    st.openScan.dpi = dpi;
    if (!st.scannedgreyArea.Adopt(std::move(block))) return ToolFail("bad page image area");
    if (!imageinput::PreProcessImage(st, levels, false)) return ToolFail("pre-processing failed");
    block = st.openScan.image.TakeArea();
    area = reinterpret_cast<sprite_areainfo*>(block.data());
  }
  const sprite_header* header = Sprite_Header(area);
  if (header->mode != SPRITE_MODE_1BPP) return ToolFail("the page is not 1-bit after loading");
  const int width = (header->width + 1) * 32 - header->padbits;
  const int height = header->height + 1;

  heapmem_registerfailfunction(NoHeap);
  sheapmem_registerfailfunction(NoSheap);
  environ_setinsisthandler(QuietCheck);
  environ_registerruntidyup(TidyFinder);
  const char* result = nullptr;
  std::string staves = "[]";
  double thickness = 0, skew = 0, spacing = 0;
  int count = 0;
  const char* unwound = nullptr;
  TidyFinder();
  int how = environ_protect(
      [&] {
        result = onebpp_tallowmerebmpsetup(Sprite_Image(area), width, height, dotted ? 1 : 0);
        if (result == nullptr) result = FindStaves(allLines);
        count = findstav_nofstaves();
        thickness = findstav_stafflinethickness() / 1024.0;
        skew = findskew_getskew() / 1024.0;
        spacing = result == nullptr ? findscal_getspacing() / 1024.0 : 0;
        staves = StavesJson(sample);
      },
      &unwound);
  TidyFinder();
  environ_registerruntidyup(nullptr);
  environ_setinsisthandler(nullptr);
  if (how != ENVIRON_DONE) return ToolFail(std::string("the stave finder stopped: ") + (unwound ? unwound : "?"));

  Json j;
  j.Bool("ok", true);
  if (result == nullptr)
    j.Int("result", 0);
  else
    j.Str("result", result);
  j.Int("count", count)
      .Raw("thickness", Fixed(thickness))
      .Raw("skew", Fixed(skew))
      .Raw("spacing", Fixed(spacing))
      .Raw("staves", staves)
      .Print();
  return 0;
}

TM_TOOL_COMMAND("staves", kUsage, Staves);

}  // namespace
}  // namespace tool
