// tallowmere-tool render IN.opt OUTDIR [--page N] [--zoom Z] [--layout-only]
// [--trace] [--scan IMAGE [--current-stave K]]: opens a score document as
// export does and draws its pages through the program's page drawing pass.
// For each page it writes OUTDIR/page-NNN.drawn.json (the drawn-object
// table, the drawn staves, the instrument buttons, the scan's staves and the
// passes run) and, unless --layout-only,
// OUTDIR/page-NNN.png; --trace adds OUTDIR/page-NNN.trace.txt, the drawing
// calls one a line. The window's state: --beat-counts marks the bars whose
// voices do not fill them; --current-stave K makes drawn stave K (from 0)
// the one being edited (the others grey, its band where the page has scan
// rectangles); --select N frames drawn object N; --performance SECTION
// draws the performance view of that system of the page (from 0), with
// its caption and miniature. --scan takes IMAGE (a 1-bit TIFF or BMP) as
// the page's scan: OUTDIR/page-NNN-over.png shows it in pale blue under the
// drawn page, to compare the two by eye, and with --current-stave K
// OUTDIR/page-NNN-strip.png is the scan strip the score window shows above
// the page while the pointer is on that stave.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <algorithm>
#include <string>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/StaveChannels.h"
#include "host/Port.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/OutimageHeight.h"
#include "rendering/PagePass.h"
#include "rendering/PassDrawing.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/WindowFurniture.h"
#include "ToolBox.h"
#include "ToolPage.h"
#include "document/ScanIndex.h"
#include "platform/Sprite.h"
#include "rendering/PageImageAA.h"
#include "rendering/RedrawEntry.h"
#include "ToolCommand.h"
#include "ToolScoreWindow.h"
#include "DocumentSession.h"

namespace {

const char kUsage[] =
    "render IN.opt OUTDIR [--page N] [--zoom Z] [--layout-only] [--trace]\n"
    "       [--beat-counts] [--current-stave K] [--select N] [--performance SECTION]\n"
    "       [--scan IMAGE]";

std::string PageName(int page, const char* ext) {
  char name[32];
  std::snprintf(name, sizeof name, "page-%03d.%s", page, ext);
  return name;
}

std::string DrawnJson(int page) {
  char scale[64];
  std::snprintf(scale, sizeof scale, "%.6f", ScanScaleX());
  std::string s = "{\"page\":" + std::to_string(page) + ",\"scanScale\":" + scale +
                  ",\"ndrawn\":" + std::to_string(ndrawn) + ",\"entries\":[";
  for (int i = 0; i < ndrawn; ++i) {
    const DrawnEntry& e = drawndata[i];
    char line[160];
    std::snprintf(line, sizeof line,
                  "%s\n{\"index\":%d,\"box\":[%d,%d,%d,%d],\"stave\":%d,\"offset\":%d,"
                  "\"dstave\":%d}",
                  i ? "," : "", i, e.x1, e.x2, e.y1, e.y2, int(e.stave), int(e.offset),
                  int(e.dstave));
    s += line;
  }
  s += "],\n\"dstaves\":[";
  for (int d = 0; d < ndstaves; ++d) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "%s\n{\"xst\":%d,\"xen\":%d,\"y\":%d,\"y1\":%d,\"y2\":%d,\"ptr\":%d,\"n\":%d}",
                  d ? "," : "", dstavexst[d], dstavexen[d], dstavey[d], dstavey1[d],
                  dstavey2[d], dstaveptr[d], dstaven[d]);
    s += line;
  }
  s += "],\n\"buttons\":[";
  const InstrumentButtons& b = Buttons();
  for (int k = 0; k < b.ninstbutts && k < kInstButtonTable; ++k) {
    char line[120];
    std::snprintf(line, sizeof line, "%s\n{\"x\":%d,\"y\":%d,\"stave\":%d,\"system\":%d}",
                  k ? "," : "", instbuttx[k], instbutty[k], b.buttstave[k], b.buttgroup[k]);
    s += line;
  }
  s += "],\n\"scanStaves\":[";
  for (int k = 0; k < pagenstaves && k < kPageRecordStaves; ++k) {
    char line[120];
    std::snprintf(line, sizeof line, "%s\n{\"left\":%d,\"top\":%d,\"bottom\":%d,\"system\":%d}",
                  k ? "," : "", pagestaves[k].left, pagestaves[k].top, pagestaves[k].bottom,
                  pagestaves[k].system);
    s += line;
  }
  s += "],\n\"passes\":" + std::to_string(LastPassSummary().passes) + "}\n";
  return s;
}

// The performance view's sections: one a system of the page, from the
// instrument buttons the last drawing laid out (one a drawn stave).
int SetSections() {
  const InstrumentButtons& b = Buttons();
  int section = -1, system = -1;
  for (int k = 0; k < b.ninstbutts && k < kMaxInstButtons; ++k) {
    if (b.buttgroup[k] != system) {
      system = b.buttgroup[k];
      if (++section >= kPerformanceSections) break;
      g_PerformanceStartStave[section] = k;
    }
    g_PerformanceEndStave[section] = k;
  }
  return section + 1;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

std::string PageFile(int page, const char* suffix) {
  char name[40];
  std::snprintf(name, sizeof name, "page-%03d-%s.png", page, suffix);
  return name;
}

// The scan as the shown page's image, stored in the page store as far as
// the strip's height asks.
ScanRecord g_savedScan;
int g_savedScans = 0;

void InstallScan(tool::OneBitPage* scan) {
  g_savedScan = ScanList[0];
  g_savedScans = nScans;
  auto* area = reinterpret_cast<sprite_areainfo*>(scan->block.data());
  openScanImage.image = area;
  Sprite_GetName(area, openScanImage.imageName, 1);
  Sprite_ReadInfo(area, openScanImage.imageName, &openScanImage.imageInfo);
  ShownPage().imageexists = true;
  openScan.dpi = scan->dpi;
  nScans = 1;
  ScanList[0].globalId = pageids[CurrentPage - 1];
}

void RemoveScan() {
  openScanImage.image = nullptr;
  ShownPage().imageexists = false;
  ScanList[0] = g_savedScan;
  nScans = g_savedScans;
}

// The scan at the scale the strip draws it (scan pixels to window pixels
// through the page's image zoom), under the drawn page: where the page is
// paper the scan shows, its ink pale blue.
std::unique_ptr<host::Port> ScanUnderPage(const host::Port& drawn) {
  const int width = drawn.Width(), height = drawn.Height();
  auto scan = host::NewPicture(width, height);
  if (!scan) return nullptr;
  sprite_scalefactors scale = StripScanScale(nullptr);
  if (scale.xmul <= 0 || scale.ymul <= 0) return nullptr;
  const double sx = double(scale.xmul) / scale.xdiv, sy = double(scale.ymul) / scale.ydiv;
  const int h = int(int64_t{scale.ymul} * openScanImage.imageInfo.height / scale.ydiv);
  wimp_point pos{-int(sx * openScan.originX), int(sy * openScan.originY) - h};
  const host::PortRect paintWas = paint_rect;
  paint_rect = {0, 0, width, height};
  PageRect clip{0, 0, height - 1, width - 1};
  drawSpriteAA(&openScan, &pos, &scale, scan.get(), &clip, false);
  paint_rect = paintWas;
  // The scan's paper (its lightest grey, warm-toned) shows as white.
  int paper = 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) paper = std::max(paper, int(scan->Pixel(x, y) & 0xFF));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const host::Rgb d = drawn.Pixel(x, y);
      if (d != 0xFFFFFF) {
        scan->SetPixel(x, y, d);
        continue;
      }
      const int ink = std::max(0, paper - int(scan->Pixel(x, y) & 0xFF)) * 255 / paper;
      scan->SetPixel(x, y, host::Rgb((255 - ink * 105 / 255) << 16 | (255 - ink * 75 / 255) << 8 | 255));
    }
  return scan;
}

// The strip with the pointer on stave `stave` (the drawn and the scanned
// staves are listed alike).
std::unique_ptr<host::Port> StripOnStave(int width, int stave) {
  CScoreRenderer::ReCalculateOutimageHeight(false);
  const int height = CScoreRenderer::GetScanWinHeight();
  if (height < 1) return nullptr;
  auto strip = host::NewPicture(width, height);
  if (!strip) return nullptr;
  const int staveWas = currStave, xWas = outimageDispx, yWas = outimageDispy;
  currStave = stave;
  outimageDispx = pagestaves[stave].left;
  outimageDispy = (pagestaves[stave].top + pagestaves[stave].bottom) / 2;
  PageRect r{0, 0, height - 1, width - 1};
  WindowRedrawRect(RedrawWindow::Strip, 1, 1, strip.get(), &r);
  currStave = staveWas;
  outimageDispx = xWas;
  outimageDispy = yWas;
  return strip;
}

int Render(const tool::Args& args) {
  std::string in, outDir;
  int onlyPage = 0;
  double zoom = 1.33;
  bool layoutOnly = false, trace = false, beatCounts = false;
  std::string scanPath;
  int current = -1, select = -1, section = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--page") {
      if (i + 1 >= args.size() || !tool::ParseNumber(args[i + 1], &onlyPage) || onlyPage < 1)
        return tool::ToolUsage("--page needs a page number from 1");
      ++i;
    } else if (a == "--zoom") {
      char* stop = nullptr;
      const std::string v = i + 1 < args.size() ? args[i + 1] : "";
      zoom = std::strtod(v.c_str(), &stop);
      if (v.empty() || *stop || !(zoom >= 0.1 && zoom <= 8.0))
        return tool::ToolUsage("--zoom needs a zoom from 0.1 to 8");
      ++i;
    } else if (a == "--layout-only") {
      layoutOnly = true;
    } else if (a == "--trace") {
      trace = true;
    } else if (a == "--scan") {
      if (i + 1 >= args.size()) return tool::ToolUsage("--scan needs an image");
      scanPath = args[++i];
    } else if (a == "--beat-counts") {
      beatCounts = true;
    } else if (a == "--current-stave" || a == "--select" || a == "--performance") {
      int* v = a == "--current-stave" ? &current : a == "--select" ? &select : &section;
      if (i + 1 >= args.size() || !tool::ParseNumber(args[i + 1], v) || *v < 0)
        return tool::ToolUsage(a + " needs a number from 0");
      ++i;
    } else if (in.empty()) {
      in = a;
    } else if (outDir.empty()) {
      outDir = a;
    } else {
      return tool::ToolUsage("one IN.opt and one OUTDIR are needed");
    }
  }
  if (in.empty() || outDir.empty()) return tool::ToolUsage("IN.opt and OUTDIR are needed");
  if (!scanPath.empty() && layoutOnly)
    return tool::ToolUsage("--scan draws pages: not with --layout-only");
  tool::OneBitPage scan;
  if (!scanPath.empty()) {
    std::string error;
    if (!tool::LoadOneBitPage(scanPath, &scan, &error)) return tool::ToolFail(error);
  }
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec || !std::filesystem::is_directory(outDir))
    return tool::ToolFail(outDir + ": the folder cannot be made");

  tool::DocumentSession session;
  std::string error;
  if (!session.OpenDocument(in, outDir, &error))
    return tool::ToolFail(error);
  if (onlyPage > NumPages)
    return tool::ToolFail("--page " + std::to_string(onlyPage) + ": the score has " +
                          std::to_string(NumPages) + " pages");
  tool::SetUpPageDrawing();
  // Every stave in ink, as on a printed page (no stave is the current one).
  // With a current stave the others are grey, as the score window shows.
  ShadeUnhighlightedObjects = current >= 0;
  DrawBeatCount = beatCounts;
  currStave = current;
  if (cursor_colour == 0) cursor_colour = 15;
  passdraw::SetZoomFactor(zoom);

  std::string pages = "[";
  for (int page = 1; page <= NumPages; ++page) {
    if (onlyPage && page != onlyPage) continue;
    tool::ShowPage(page);
    if (trace) passdraw::StartTrace();
    // The whole page at the zoom, with the document origin at the window's
    // top-left pixel.
    const int width = std::max(1, int(DocPageSizeX * mm0_1topix * zoom) + 1);
    const int height = std::max(1, int(DocPageSizeY * mm0_1topix * zoom) + 1);
    // The page is the window: staves without scanned rectangles reach
    // across it.
    WinSizeX = width;
    WinSizeY = height;
    if (select >= 0 || section >= 0) {
      // The selection's box and the sections come from the page laid out.
      g_PerformanceMode = false;
      selrectn = -1;
      BlankDraw = 1;
      RedrawOutput(1, 1, nullptr, nullptr, false, nullptr);
      if (select >= ndrawn)
        return tool::ToolFail("--select " + std::to_string(select) + ": page " +
                              std::to_string(page) + " has " + std::to_string(ndrawn) +
                              " drawn objects");
      if (select >= 0) {
        selrectn = select;
        crectx1 = drawndata[select].x1;
        crectx2 = drawndata[select].x2;
        crecty1 = drawndata[select].y1;
        crecty2 = drawndata[select].y2;
      }
      if (section >= 0) {
        const int sections = SetSections();
        if (section >= sections)
          return tool::ToolFail("--performance " + std::to_string(section) + ": page " +
                                std::to_string(page) + " has " + std::to_string(sections) +
                                " systems");
        g_PerformanceMode = true;
        g_PerformanceCurrentSection = std::min(section, kPerformanceSections - 1);
      }
    }
    std::unique_ptr<host::Port> window;
    if (!layoutOnly) window = host::NewPicture(width, height);
    BlankDraw = layoutOnly;
    const PassRect r{0, 0, height - 1, width - 1};
    RedrawOutput(1, 1, window.get(), &r, false, nullptr);
    if (window && !window->WritePng(outDir + "/" + PageName(page, "png")))
      return tool::ToolFail(outDir + "/" + PageName(page, "png") + ": cannot be written");
    passdraw::StopTrace();
    const std::string base = outDir + "/";
    if (!WriteText(base + PageName(page, "drawn.json"), DrawnJson(page)))
      return tool::ToolFail(base + PageName(page, "drawn.json") + ": cannot be written");
    if (trace) {
      std::string t;
      for (const std::string& line : passdraw::Trace()) t += line + "\n";
      if (!WriteText(base + PageName(page, "trace.txt"), t))
        return tool::ToolFail(base + PageName(page, "trace.txt") + ": cannot be written");
    }
    std::string over, stripName;
    if (!scanPath.empty()) {
      if (current >= pagenstaves)
        return tool::ToolFail("--current-stave " + std::to_string(current) + ": page " +
                              std::to_string(page) + " has " + std::to_string(pagenstaves) +
                              " scanned staves");
      InstallScan(&scan);
      const std::unique_ptr<host::Port> under = ScanUnderPage(*window);
      std::unique_ptr<host::Port> strip;
      if (under && current >= 0) strip = StripOnStave(width, current);
      RemoveScan();
      if (!under || (current >= 0 && !strip))
        return tool::ToolFail(scanPath + ": the scan cannot be drawn for page " + std::to_string(page));
      over = PageFile(page, "over");
      if (!under->WritePng(base + over)) return tool::ToolFail(base + over + ": cannot be written");
      if (strip) {
        stripName = PageFile(page, "strip");
        if (!strip->WritePng(base + stripName))
          return tool::ToolFail(base + stripName + ": cannot be written");
      }
    }
    tool::Json p;
    p.Int("page", page)
        .Str("png", layoutOnly ? "" : PageName(page, "png"))
        .Int("ndrawn", ndrawn)
        .Int("ndstaves", ndstaves)
        .Int("passes", LastPassSummary().passes)
        .Int("width", layoutOnly ? 0 : width)
        .Int("height", layoutOnly ? 0 : height);
    if (!scanPath.empty()) p.Str("over", over).Str("strip", stripName);
    pages += (pages.size() > 1 ? "," : "") + p.Text();
  }
  pages += "]";
  tool::Json j;
  j.Bool("ok", true).Raw("pages", pages);
  j.Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("render", kUsage,
                     "Opens a score document and draws its pages through the program's page\n"
                     "drawing pass: a PNG, the drawn-object table and, with --trace, the\n"
                     "drawing calls of each page.",
                     Render);
