// tallowmere-tool scan-view IMAGE OUT.png --scale M/D [--no-aa]
//   [--preview T,L,B,R]: draws a 1-bit page image at M/D of its size the
// way the scanned-image window and the scan strip do (greys for a
// reduction unless --no-aa; --preview fades everything outside that
// rectangle of image pixels) and writes it as a PNG.
//
// Prints {"ok","width","height","levels"}: the drawn size and, for each
// buffer colour index drawn, how many pixels have it (the grey path's
// levels, or the direct plot's paper and ink).
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "ToolPage.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "host/Port.h"
#include "platform/Gfx.h"
#include "platform/Sprite.h"
#include "rendering/PageImageAA.h"

namespace {

// Draws a 1-bit page at a fraction of its size and counts the colour indices used. ScanView checks
// the options, loads the page and installs it in the globals that the drawing code reads
// (previewScanImage, AntiAliase, PreviewMode, Preview). It draws into an off-screen port, then
// computes the indices a second time for the counts, by direct plot or by grey reduction. The
// globals must be set before the drawing, and the pointer to the page is dropped before the page
// itself goes.
bool ParseScale(const std::string& text, int* m, int* d) {
  unsigned a = 0, b = 0;
  char tail = 0;
  // The extra %c catches trailing text: "1/4" converts two items, "1/4x" three and "1/" one, so
  // only exactly two is accepted. An empty text fails as well, which makes --scale compulsory.
  if (std::sscanf(text.c_str(), "%u/%u%c", &a, &b, &tail) != 2) return false;
  // %u also reads a minus sign and wraps the value, so "-1/4" arrives as a huge number and is
  // refused by the upper limit.
  if (a < 1 || b < 1 || a > 64 || b > 4096) return false;
  *m = int(a), *d = int(b);
  return true;
}

// The values come in the order top, left, bottom, right. The range test comes before the casts, so
// each value fits int16_t, and *r stays untouched on failure.
bool ParsePreview(const std::string& text, PreviewRect* r) {
  int t = 0, l = 0, b = 0, rt = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &t, &l, &b, &rt, &tail) != 4) return false;
  for (int v : {t, l, b, rt})
    if (v < 0 || v > 32767) return false;
  *r = PreviewRect{int16_t(t), int16_t(l), int16_t(b), int16_t(rt)};
  return true;
}

int ScanView(const tool::Args& args) {
  std::string image, out, scaleText, previewText;
  bool noAA = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--scale" && i + 1 < args.size()) scaleText = args[++i];
    else if (args[i] == "--preview" && i + 1 < args.size()) previewText = args[++i];
    else if (args[i] == "--no-aa") noAA = true;
    else if (image.empty()) image = args[i];
    else if (out.empty()) out = args[i];
    else return tool::ToolUsage("one image and one output file only");
  }
  if (image.empty() || out.empty()) return tool::ToolUsage("an image and an output file are needed");
  int m = 0, d = 0;
  if (!ParseScale(scaleText, &m, &d))
    return tool::ToolUsage("--scale must be M/D with M from 1 to 64 and D from 1 to 4096");
  PreviewRect preview{};
  if (!previewText.empty() && !ParsePreview(previewText, &preview))
    return tool::ToolUsage("--preview must be four image pixel values T,L,B,R");

  tool::OneBitPage page;
  std::string error;
  if (!tool::LoadOneBitPage(image, &page, &error)) return tool::ToolFail(error);
  // The product is formed in 64 bits before the division, which rounds down: 2480 pixels at 1/3
  // give 826, and 3 pixels at 1/4 give 0, which is refused below.
  const long long w = (long long)page.width * m / d, h = (long long)page.height * m / d;
  if (w < 1 || h < 1) return tool::ToolFail("the image drawn at that scale has no pixels");
  if (w > 32767 || h > 32767) return tool::ToolFail("the image drawn at that scale is too large");

  GFX_Setup();
  // The sprite area lies inside page.block and is not a copy, so page has to outlive each use of
  // this pointer.
  auto* area = reinterpret_cast<sprite_areainfo*>(page.block.data());
  previewScanImage.image = area;
  Sprite_GetName(area, previewScanImage.imageName, 1);
  AntiAliase = !noAA;
  PreviewMode = !previewText.empty();
  Preview = preview;
  // The query captures nothing and reads the globals at the time of the call. Only the page's own
  // area is shaded; another sprite gets an empty shade.
  Sprite_SetPreviewShadeQuery([](const sprite_areainfo* a) {
    if (!PreviewMode || a != previewScanImage.image) return SpritePlotShade{};
    return SpritePlotShade{true, Preview.top, Preview.left, Preview.bottom, Preview.right};
  });

  host::Port port{int(w), int(h)};
  wimp_point pos{0, -int(h)};
  // Both multipliers come first, then both divisors: 1/4 becomes {1, 1, 4, 4}.
  sprite_scalefactors scale{m, m, d, d};
  // paint_rect is shared, so it is widened to the whole picture for this one drawing and then put
  // back.
  const host::PortRect savedPaint = paint_rect;
  paint_rect = {0, 0, int(w), int(h)};
  drawSpriteAA(&previewScan, &pos, &scale, &port, nullptr, false);
  paint_rect = savedPaint;
  // Levels by buffer index, from the same computation the drawing used.
  std::vector<unsigned char> indices;
  // Greys are used only for a true reduction: 1/4 takes the grey path, while 2/2, 3/1 or --no-aa
  // plot directly. This choice has to agree with the one made in drawing, or the counts would not
  // describe the PNG.
  const bool direct = m >= d || noAA;
  if (direct) {
    const unsigned char table[2] = {12, 7};
    // The bounds are inclusive, with the row before the column, unlike paint_rect above: a picture
    // 200 wide and 100 high gives {0, 0, 99, 199}.
    SpritePlotRect paint{0, 0, int(h) - 1, int(w) - 1};
    Sprite_PlotIndices(area, previewScanImage.imageName, {0, -int(h)}, scale, table, PCColour,
                       PreviewMode ? SpritePlotShade{true, preview.top, preview.left,
                                                     preview.bottom, preview.right}
                                   : SpritePlotShade{},
                       &paint, &indices);
  } else {
    // The header holds the row length in words less one, so a field of 77 means 78 words, or 312
    // bytes a row. Rows are padded to whole words, so the pixel width is passed separately.
    const AAImageBits bits{Sprite_Image(area), int64_t{Sprite_Header(area)->width + 1} * 4,
                           page.width, page.height};
    AAPreview pv;
    if (PreviewMode) pv = {true, preview.top, preview.left, preview.bottom, preview.right};
    AAGreyIndices(bits, scale, 0, int(w) - 1, 0, int(h) - 1, pv, &indices);
  }
  // page is local to this function, so the global pointer into it must be cleared before
  // returning; the indices are already a separate copy.
  previewScanImage.image = nullptr;
  Sprite_SetPreviewShadeQuery(nullptr);
  // The map keeps its keys sorted, so the levels are printed in rising index order, and an index
  // that was not drawn has no entry.
  std::map<int, long long> levels;
  for (unsigned char v : indices) ++levels[v];
  if (!port.WritePng(out)) return tool::ToolFail("cannot write " + out);
  std::string json = "{";
  for (const auto& [index, count] : levels) {
    if (json.size() > 1) json += ",";
    json += "\"" + std::to_string(index) + "\":" + std::to_string(count);
  }
  json += "}";
  tool::Json().Bool("ok", true).Int("width", w).Int("height", h).Raw("levels", json).Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("scan-view",
                     "scan-view IMAGE OUT.png --scale M/D [--no-aa] [--preview T,L,B,R]",
                     "Draws a 1-bit page image at M/D of its size as the scanned-image window "
                     "does and writes it as a PNG;\nlevels counts the pixels of each buffer "
                     "colour index.",
                     ScanView);

}  // namespace
