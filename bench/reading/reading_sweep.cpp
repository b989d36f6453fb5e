// Stave finding, line tables and stave-line removal over generated pages
// (held-out seeds, never those of the tests): at 150, 200, 300, 400 and 600
// dpi, skew up to 1 degree either way, bowed lines and drop-outs. One JSON
// line per page, then the totals: staves and systems exact, line rows
// against the truth at every 16th column (RMS, worst), the bad-stave flags,
// and the share of line pixels erased and of symbol ink kept.
//
//   TALLOWMERE_RESOURCES=resources reading_sweep [--pages N]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/ScanIndex.h"
#include "pagegen/lib/StavePage.h"
#include "platform/ReadingState.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"

int main(int argc, char** argv) {
  int pages = 20;
  if (argc == 3 && std::string(argv[1]) == "--pages") pages = std::max(1, std::atoi(argv[2]));
  const int dpis[] = {150, 200, 300, 400, 600};
  int exactStaves = 0, exactSystems = 0, badFlags = 0, staveCount = 0;
  double sq = 0, worst = 0;
  long samples = 0, lines = 0, erased = 0, ink = 0, kept = 0;
  for (int p = 0; p < pages; ++p) {
    pagegen::StaveOptions o;
    o.seed = 90000 + uint64_t(p);
    o.dpi = dpis[p % 5];
    // The settings cycle with different periods, so that they combine differently from page to
    // page. They depend on p alone, so a page can be had again from its number.
    o.staves = 6 + p % 7;
    // Every fourth page asks for one system more than it has staves and is cut back below, so each
    // stave is its own system. The others mostly share: page 1 has 7 staves in 4 systems.
    o.systems = 1 + (p % 4 == 0 ? o.staves : o.staves / 2);
    if (o.systems > o.staves) o.systems = o.staves;
    o.spacing = o.dpi / 300.0 * (18 + p % 6);
    o.thickness = std::max(1, int(std::lround(o.dpi / 300.0 * (2 + p % 2))));
    // As 37 and 21 have no common factor, 21 pages in a row take each tenth of a degree from -1 to
    // 1 once. Pages 0, 1 and 2 get -1.0, 0.6 and 0.1.
    o.skewDegrees = ((p * 37) % 21 - 10) / 10.0;
    o.bow = (p % 3) * o.spacing / 10;
    o.dropout = (p % 4) * 0.01;
    o.symbols = true;
    const pagegen::StavePage page = pagegen::MakeStavePage(o);
    const int rowBytes = page.page.words * 4;
    readScan.dpi = o.dpi;
    // The flags are per stave and readScan is used for all pages, so they are cleared before the
    // next page's staves are found.
    for (auto& f : readScan.hasLineTable) f = 0;
    SetPageBits(&readScan, PageBits{page.page.data(), rowBytes, page.page.width, page.page.height});
    nScans = 1;
    ScanList[0] = ScanRecord{};
    ReadingPage = 0;
    currScan = 0;
    stave st[kPageStaves];
    int n = 0;
    const bool done = FindStaves(reinterpret_cast<const char*>(page.page.data()), page.page.words - 1,
                                 page.page.height - 1, st, &n, &readScan);
    // Only the number of staves is compared here; how well they lie shows in the row errors. A
    // page with the wrong number adds nothing to the row errors or bad flags, since its staves
    // cannot be paired with the truth by index.
    const bool staveOk = done && n == int(page.truth.size());
    bool systemsOk = staveOk;
    double pageSq = 0, pageWorst = 0;
    long pageSamples = 0;
    int pageBad = 0;
    if (staveOk) {
      for (int k = 0; k < n; ++k) {
        const auto& t = page.truth[size_t(k)];
        if (st[k].group != t.system || st[k].nlines != t.lines) systemsOk = false;
        pageBad += readScan.irregular[k] != 0;
        for (int x = st[k].xst; x < st[k].xen; x += 16)
          for (int j = 0; j < t.lines; ++j) {
            // A found stave may reach past the true one, so the column is held to the ends of the
            // true row.
            const int c = std::clamp(x - t.left, 0, int(t.rows[size_t(j)].size()) - 1);
            // GetStaveYL is taken as an offset from y1. A positive error means the found line lies
            // below the true one.
            const double e = st[k].y1 + GetStaveYL(st, k, j, x, &readScan) - t.rows[size_t(j)][size_t(c)];
            pageSq += e * e;
            pageWorst = std::max(pageWorst, std::fabs(e));
            ++pageSamples;
          }
      }
    }
    // The remover reads the untouched page and writes to this copy, so the removals of all staves
    // gather in it. This runs even when the number of staves is wrong, so the lines of a missed
    // stave count against the erased share.
    std::vector<char> dst(size_t(rowBytes) * size_t(page.page.height));
    std::memcpy(dst.data(), page.page.data(), dst.size());
    for (int s = 0; s < n; ++s) {
      unsigned rows = 0;
      RemoveStaveLines(reinterpret_cast<const char*>(page.page.data()), dst.data(), unsigned(page.page.words - 1),
                       nullptr, st, n, unsigned(s), &rows);
    }
    long pl = 0, pe = 0, pi = 0, pk = 0;
    // The lowest bit of a byte is its leftmost pixel: column 10 is bit 2 of byte 1.
    auto at = [&](int r, int c) { return (static_cast<unsigned char>(dst[size_t(r) * rowBytes + c / 8]) >> (c % 8)) & 1; };
    for (int r = 0; r < page.page.height; ++r)
      for (int c = 0; c < page.page.width; ++c) {
        if (page.lines.get(r, c)) {
          // A line pixel with symbol ink within 2 pixels either way is left out, as the remover
          // may rightly keep it.
          bool near = false;
          for (int dr = -2; dr <= 2 && !near; ++dr)
            for (int dc = -2; dc <= 2 && !near; ++dc) near = page.symbols.get(r + dr, c + dc);
          if (!near) ++pl, pe += !at(r, c);
        }
        // Symbol ink counts only where the page image has it too, so pixels already blank there
        // are not charged to the remover.
        if (page.symbols.get(r, c) && page.page.get(r, c)) ++pi, pk += at(r, c);
      }
    // With no samples the rms prints as 0.000, so read it only where found equals staves.
    std::printf("{\"seed\":%d,\"dpi\":%d,\"staves\":%d,\"found\":%d,\"systemsExact\":%s,\"rms\":%.3f,"
                "\"worst\":%.2f,\"bad\":%d,\"erasedPct\":%.2f,\"keptPct\":%.2f}\n",
                int(o.seed), o.dpi, int(page.truth.size()), n, systemsOk ? "true" : "false",
                pageSamples ? std::sqrt(pageSq / pageSamples) : 0.0, pageWorst, pageBad,
                pl ? pe * 100.0 / pl : 100.0, pi ? pk * 100.0 / pi : 100.0);
    exactStaves += staveOk;
    exactSystems += systemsOk;
    badFlags += pageBad;
    staveCount += n;
    // Squares and pixel counts are summed, not the pages' own figures, so pages with more samples
    // or pixels weigh more in the totals.
    sq += pageSq;
    samples += pageSamples;
    worst = std::max(worst, pageWorst);
    lines += pl, erased += pe, ink += pi, kept += pk;
  }
  // The last page's pixels went with the loop body, so readScan is given empty bits.
  SetPageBits(&readScan, PageBits{});
  std::printf("{\"pages\":%d,\"stavesExact\":%d,\"systemsExact\":%d,\"staves\":%d,\"badFlags\":%d,\"rms\":%.3f,"
              "\"worst\":%.2f,\"erasedPct\":%.3f,\"keptPct\":%.3f}\n",
              pages, exactStaves, exactSystems, staveCount, badFlags, samples ? std::sqrt(sq / samples) : 0.0,
              worst, lines ? erased * 100.0 / lines : 100.0, ink ? kept * 100.0 / ink : 100.0);
  return 0;
}
