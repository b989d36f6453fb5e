// preprocess IN OUT.tif: loads a BMP or TIFF page image, pre-processes it
// into an upright, deskewed, cleaned 1-bit page and writes that as TIFF.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "platform/File.h"
#include "platform/Sprite.h"

namespace tool {
namespace {

std::string Utf8(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) {
    const unsigned c = *s;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string ErrorText(const sprite_error* e, const char* fallback) {
  const std::string text = Utf8(e->errmess);
  return text.empty() ? fallback : text;
}

const sprite_areainfo* g_shownArea = nullptr;
int g_shownDpi = 0;
ShownPageImage ShownPage() { return ShownPageImage{g_shownArea, g_shownDpi}; }

int Preprocess(const Args& args) {
  if (args.size() != 2) return ToolFail("usage: preprocess IN OUT.tif");
  imageinput::ProgressRecord().quiet = true;
  char16_t in[300], out[300];
  // Program paths are absolute: a relative argument is taken from here.
  std::error_code ec;
  const std::string inPath = std::filesystem::absolute(args[0], ec).string();
  const std::string outPath = std::filesystem::absolute(args[1], ec).string();
  if (!File_ProgramPath(inPath, in, 300) || !File_ProgramPath(outPath, out, 300))
    return ToolFail("path too long: " + args[0]);

  int size = 0, words = 0, rows = 0, mode = -1, dpi = 0;
  if (const sprite_error* e = Sprite_PreLoad(in, &size, &words, &rows, &mode, &dpi, false))
    return ToolFail(ErrorText(e, "cannot read the image file"));
  const int levels = mode == SPRITE_MODE_1BPP ? 2 : mode == SPRITE_MODE_4BPP ? 16
                     : mode == SPRITE_MODE_8BPP ? 256 : 0;
  if (levels == 0 || size <= 0) return ToolFail("not a 1-, 4- or 8-bit page image: " + args[0]);

  std::vector<uint8_t> block(size_t(size) + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
  area->areasize = size + 8;
  area->firstoffset = 16;
  if (const sprite_error* e = Sprite_Load(area, in))
    return ToolFail(ErrorText(e, "cannot load the image file"));

  imageinput::PreprocessState st;
  st.openScan.dpi = dpi;
  // No file name: a tool run must never take the input for a PDF page file
  // (which the pipeline deletes) or look for a side file beside it.
  if (!st.scannedgreyArea.Adopt(std::move(block))) return ToolFail("bad page image area");
  if (!imageinput::PreProcessImage(st, levels, false)) return ToolFail("pre-processing failed");

  std::vector<uint8_t> result = st.openScan.image.TakeArea();
  auto* outArea = reinterpret_cast<sprite_areainfo*>(result.data());
  g_shownArea = outArea;
  g_shownDpi = dpi;
  Sprite_SetShownPageQuery(ShownPage);
  const sprite_error* e = Sprite_SaveTIFF(outArea, out);
  Sprite_SetShownPageQuery(nullptr);
  g_shownArea = nullptr;
  if (e) return ToolFail(ErrorText(e, "cannot write the TIFF file"));

  Json()
      .Bool("ok", true)
      .Num("skew", st.result.skew)
      .Int("turn", st.result.turned ? 90 : 0)
      .Bool("inverted", st.result.inverted)
      .Int("threshold", st.result.threshold)
      .Int("dpi", dpi)
      .Int("width", st.openScan.width)
      .Int("height", st.openScan.height)
      .Print();
  return 0;
}

TM_TOOL_COMMAND("preprocess", "preprocess IN OUT.tif", Preprocess);

}  // namespace
}  // namespace tool
