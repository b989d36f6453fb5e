// Stave snapping and the handwritten-music stave-line removers over
// generated pages (held-out seeds, never those of the tests).
//
// Snapping: on pagegen staves pages with symbols (150 to 600 dpi, skew up
// to 0.8 degree, bowed lines), every stave is placed as a user would drop
// it: its rows two search steps above or below its lines, or its right end
// up to a quarter inch either side of the final barline, or its left end up
// to a quarter inch either side of the first barline. A stave counts as
// snapped when y1 and y2 (read half an inch in), ymid and yend lie within
// 1 px of the truth, the right end on the final barline's last column (1
// px; for a barline leaning with the page, its last column dark from the
// top line to the bottom line) and the left end where it should be (kept where placed: the margin
// before the first barline is blank).
//
// Removers: on handwriting-like pages (pagegen handwritten: strokes at 15
// to 165 degrees, thickened, sheared, half of them with dotted lines), with
// the true staves, the share of line pixels erased (those farther than a
// line thickness from any stroke) and of stroke pixels kept, beside the
// printed-music remover's on the same pages.
//
//   stave_snap_sweep [--pages N] [--verbose]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/ScanIndex.h"
#include "pagegen/lib/Erasure.h"
#include "pagegen/lib/HandwrittenPage.h"
#include "pagegen/lib/StavePage.h"
#include "reading/HandwrittenLines.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"
#include "reading/StaveSnapping.h"

namespace {

double Row(const pagegen::TruthStave& t, int line, int x) {
  const int w = t.right - t.left;
  return t.rows[size_t(line)][size_t(std::clamp(x - t.left, 0, w - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  int pages = 20;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--pages" && i + 1 < argc) pages = std::max(1, std::atoi(argv[++i]));
    else if (std::string(argv[i]) == "--verbose") verbose = true;
  }
  const int dpis[] = {150, 200, 300, 400, 600};
  const char* kinds[] = {"rows", "right end", "left end"};
  int placed[3] = {}, snapped[3] = {};
  nScans = 1;
  ScanList[0] = ScanRecord{};
  currScan = 0;
  for (int p = 0; p < pages; ++p) {
    pagegen::StaveOptions o;
    o.seed = 70000 + uint64_t(p);
    o.dpi = dpis[p % 5];
    o.staves = 6 + p % 5;
    o.systems = o.staves / 2;
    o.spacing = o.dpi / 300.0 * (18 + p % 6);
    o.thickness = std::max(1, int(std::lround(o.dpi / 300.0 * (2 + p % 2))));
    o.skewDegrees = ((p * 37) % 17 - 8) / 10.0;
    o.bow = (p % 3) * o.spacing / 10;
    o.symbols = true;
    const pagegen::StavePage page = pagegen::MakeStavePage(o);
    openScan.dpi = o.dpi;
    SetPageBits(&openScan, PageBits{page.page.data(), page.page.words * 4, page.page.width, page.page.height});
    pagegen::Random rnd(o.seed);
    const int step = std::max(1, o.dpi / 200), D = o.dpi;
    int pageGood = 0, pagePlaced = 0;
    for (size_t i = 0; i < page.truth.size(); ++i) {
      const auto& t = page.truth[i];
      const int w = t.right - t.left;
      // The final barline runs through the system and leans with the page:
      // its last column dark over the whole stave, from the top line to the
      // bottom line.
      size_t f = i;
      while (f > 0 && page.truth[f - 1].system == t.system) --f;
      const auto& first = page.truth[f];
      const double tana = std::tan(o.skewDegrees * M_PI / 180), r0 = Row(first, 0, first.right - 1);
      const double lean = std::max((Row(t, 0, t.right - 1) - r0) * tana, (Row(t, 4, t.right - 1) - r0) * tana);
      const double lastColumn = first.right - 1 - lean;
      for (int kind = 0; kind < 3; ++kind) {
        const int dy = kind == 0 ? (rnd.below(2) ? 2 : -2) * step : 0;
        const int dx = kind > 0 ? rnd.below(D / 2 + 1) - D / 4 : 0;
        short xst = short(t.left + (kind == 2 ? dx : 0)), xen = short(t.right - 1 + (kind == 1 ? dx : 0));
        short y1 = short(std::lround(t.rows[0][0]) + dy), y2 = short(std::lround(t.rows[4][0]) + dy);
        short xmid = short(t.left + w / 2), ymid = short(std::lround(t.rows[0][size_t(w / 2)]) + dy);
        short yend = short(std::lround(t.rows[0][size_t(w - 1)]) + dy);
        short nlines = 5, thick = 1, slope = 0, k = 0;
        openScan.hasLineTable[0] = 0;
        LockStaveAndAnalyse(&xst, &xen, &y1, &y2, &xmid, &ymid, &yend, &nlines, &thick, &slope, &k, 0, false,
                            &openScan);
        const int wantXst = kind == 2 ? t.left + dx : t.left;
        const bool ok = xst == wantXst && std::fabs(xen - lastColumn) <= 1 && nlines == 5 &&
                        std::fabs(y1 - Row(t, 0, xst + D / 2)) <= 1 &&
                        std::fabs(y2 - Row(t, 4, xst + D / 2)) <= 1 &&
                        std::fabs(ymid - Row(t, 0, xmid)) <= 1 &&
                        std::fabs(yend - Row(t, 0, xen - D / 2)) <= 1;
        if (!ok && verbose)
          std::printf("  miss %s d%d: xst %d/%d xen %d/%.1f lines %d y1 %d/%.1f y2 %d/%.1f ymid %d/%.1f yend %d/%.1f\n",
                      kinds[kind], kind == 0 ? dy : dx, xst, wantXst, xen, lastColumn, nlines, y1,
                      Row(t, 0, xst + D / 2), y2, Row(t, 4, xst + D / 2), ymid, Row(t, 0, xmid), yend,
                      Row(t, 0, xen - D / 2));
        ++placed[kind], snapped[kind] += ok, ++pagePlaced, pageGood += ok;
      }
    }
    SetPageBits(&openScan, PageBits{});
    std::printf("{\"page\":%d,\"what\":\"snap\",\"dpi\":%d,\"placed\":%d,\"snapped\":%d}\n", p, o.dpi, pagePlaced,
                pageGood);
  }

  long lines = 0, erased = 0, strokes = 0, kept = 0, strokesAll = 0, keptAll = 0;
  long plines = 0, perased = 0, pstrokes = 0, pkept = 0;  // the printed-music remover, side by side
  for (int p = 0; p < pages; ++p) {
    pagegen::HandwrittenOptions o;
    o.seed = 80000 + uint64_t(p);
    o.dpi = dpis[p % 5];
    o.staves = 6;
    o.spacing = o.dpi / 300.0 * (16 + p % 8);
    o.thickness = std::max(1, int(std::lround(o.dpi / 300.0 * (1 + p % 2))));
    o.pen = std::max(2, int(std::lround(o.dpi / 300.0 * (2 + p % 3))));
    o.thicken = p % 3;
    o.shear = ((p * 13) % 9 - 4) * 0.04;
    o.dotted = p % 2 == 1;
    const pagegen::StavePage page = pagegen::MakeHandwrittenPage(o);
    readScan.dpi = o.dpi;
    for (auto& f : readScan.hasLineTable) f = 0;
    SetPageBits(&readScan, PageBits{page.page.data(), page.page.words * 4, page.page.width, page.page.height});
    stave st[kPageStaves] = {};
    int n = 0;
    for (const auto& t : page.truth) {
      const int w = t.right - t.left;
      stave& s = st[n++];
      s.xst = int16_t(t.left), s.xen = int16_t(t.right);
      s.y1 = int16_t(std::lround(t.rows[0][0])), s.y2 = int16_t(std::lround(t.rows[size_t(t.lines - 1)][0]));
      s.xmid = int16_t(t.left + w / 2), s.ymid = int16_t(std::lround(t.rows[0][size_t(w / 2)]));
      s.yend = int16_t(std::lround(t.rows[0][size_t(w - 1)]));
      s.nlines = int16_t(t.lines), s.thick = int16_t(t.thickness), s.splitxen = s.splitxst = -1;
    }
    g_ReadingDottedStavelinePaper = o.dotted;
    pagegen::Bitmap out = page.page, printed = page.page;
    for (int s = 0; s < n; ++s) {
      unsigned rows = 0;
      HNP_RemoveStaveLines(reinterpret_cast<const char*>(page.page.data()), reinterpret_cast<char*>(out.bits.data()),
                           unsigned(page.page.words - 1), nullptr, st, n, unsigned(s), &rows);
      RemoveStaveLines(reinterpret_cast<const char*>(page.page.data()), reinterpret_cast<char*>(printed.bits.data()),
                       unsigned(page.page.words - 1), nullptr, st, n, unsigned(s), &rows);
    }
    g_ReadingDottedStavelinePaper = false;
    SetPageBits(&readScan, PageBits{});
    const int reach = std::max(2, o.thickness + o.thicken);
    const auto c = pagegen::CompareErasure(page.lines, page.symbols, out, reach);
    const auto pc = pagegen::CompareErasure(page.lines, page.symbols, printed, reach);
    plines += pc.linePixels, perased += pc.lineErased, pstrokes += pc.symbolPixels, pkept += pc.symbolsKept;
    lines += c.linePixels, erased += c.lineErased, strokes += c.symbolPixels, kept += c.symbolsKept;
    strokesAll += c.symbolPixelsAll, keptAll += c.symbolsKeptAll;
    std::printf("{\"page\":%d,\"what\":\"handwritten\",\"dpi\":%d,\"dotted\":%s,\"lineErased\":%.4f,"
                "\"strokesKept\":%.4f,\"strokesKeptAll\":%.4f}\n",
                p, o.dpi, o.dotted ? "true" : "false", c.LineErased(), c.SymbolsKept(), c.SymbolsKeptAll());
  }
  std::printf("{\"total\":true");
  for (int k = 0; k < 3; ++k)
    std::printf(",\"%s\":{\"placed\":%d,\"snapped\":%.4f}", kinds[k], placed[k], double(snapped[k]) / placed[k]);
  std::printf(",\"lineErased\":%.4f,\"strokesKept\":%.4f,\"strokesKeptAll\":%.4f,"
              "\"printedRemover\":{\"lineErased\":%.4f,\"strokesKept\":%.4f}}\n",
              double(erased) / lines, double(kept) / strokes, double(keptAll) / strokesAll, double(perased) / plines,
              double(pkept) / pstrokes);
  return 0;
}
