// tm-stringline-glyphs: fret glyphs on a tablature string line, cut as the
// number reader cuts them, with their true characters, for the template
// fit's --pages (the same columns as tools/glyphgen/fret-glyphs writes).
//
//   tm-stringline-glyphs TEXTCHRS OUT.tsv
//
// Every number from 0 to 24 is drawn in the tuning faces (Nimbus Sans
// regular and bold) centred on the middle line of a six-line stave, at cap
// heights of 12 to 24 px, with line spacings of 1.25 and 1.45 cap heights
// and lines 2 and 3 px thick, over the line and with the line cleared
// around it as engravers do. Each is read with the templates of TEXTCHRS
// loaded, and the glyphs the reader hands to the character reader are
// written with their digits, in order, when there are as many glyphs as
// digits. The page name's group (before the first '-') is "strings", so
// that the fit weighs these glyphs as one more engraver. The same TEXTCHRS
// gives the same OUT.tsv. Prints one JSON line {"numbers","glyphs","skipped"}.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GlyphRender.h"
#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "pagegen/lib/Bitmap.h"
#include "reading/StaveGeometry.h"
#include "recognition/TabNumbers.h"
#include "text/TextTemplates.h"

namespace {

std::vector<TabGlyph> g_seen;
std::vector<std::vector<uint8_t>> g_blocks;

void Watch(const TabGlyph& g) {
  g_seen.push_back(g);
  g_blocks.emplace_back(g.bits, g.bits + size_t(g.rowBytes) * size_t(g.rows));
}

int Usage() {
  std::fprintf(stderr, "usage: tm-stringline-glyphs TEXTCHRS OUT.tsv\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  {
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    const char16_t* message = nullptr;
    if (!in || !TextTemplatesFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &message)) {
      std::fprintf(stderr, "tm-stringline-glyphs: cannot load the templates %s\n", argv[1]);
      return 1;
    }
  }
  std::ofstream out(argv[2], std::ios::trunc);
  if (!out) {
    std::fprintf(stderr, "tm-stringline-glyphs: cannot write %s\n", argv[2]);
    return 1;
  }
  const int savedScan = currScan;
  int numbers = 0, glyphs = 0, skipped = 0;
  for (int face = 0; face < 2; ++face)
    for (int cap = 12; cap <= 24; cap += 2)
      for (int spacing : {125, 145})
        for (int thick = 2; thick <= 3; ++thick)
          for (int whiteout = 0; whiteout < 2; ++whiteout)
            for (int value = 0; value <= 24; ++value) {
              const int gap = cap * spacing / 100, top = 40, left = 20, right = 380;
              pagegen::Bitmap page(400, top + 6 * gap + 40);
              for (int k = 0; k < 6; ++k) page.fill(top + k * gap, left, top + k * gap + thick, right);
              const int L = top + 2 * gap + thick / 2;  // the middle string's row
              const std::string digits = std::to_string(value);
              std::vector<glyphrender::Glyph> drawn(digits.size());
              int width = 0;
              bool ok = true;
              for (size_t i = 0; i < digits.size() && ok; ++i) {
                glyphrender::Spec s;
                s.character = digits[i];
                s.face = face;
                s.capheight = cap;
                s.seed = uint64_t(value * 131 + cap * 7 + spacing + thick * 3 + whiteout + face * 1000 + int(i));
                std::string error;
                ok = glyphrender::Render(s, &drawn[i], &error);
                if (!ok) std::fprintf(stderr, "tm-stringline-glyphs: %s\n", error.c_str());
                width += drawn[i].right - drawn[i].left + 2;
              }
              if (!ok) return 1;
              const int x = 200;
              if (whiteout)
                for (int c = x - 3; c < x + width + 1; ++c)
                  for (int r = L - thick; r <= L + thick; ++r) page.set(r, c, 0);
              int col = x;
              for (const glyphrender::Glyph& g : drawn) {
                const int h = g.bottom - g.top, rowAt = L - h / 2 - (value % 2);
                for (int r = g.top; r < g.bottom; ++r)
                  for (int c = g.left; c < g.right; ++c)
                    if (g.image.get(r, c)) page.set(rowAt + r - g.top, col + c - g.left);
                col += g.right - g.left + 2;
              }
              stave st{};
              st.xst = int16_t(left);
              st.xen = int16_t(right);
              st.y1 = int16_t(top + thick / 2);
              st.y2 = int16_t(top + thick / 2 + 5 * gap);
              st.nlines = 6;
              st.thick = int16_t(thick);
              st.kind = 1;
              st.ingroup = 1;
              st.xmid = int16_t((left + right) / 2);
              st.ymid = st.yend = st.y1;
              st.splitxen = st.splitxst = -1;
              const PageBits view{page.data(), page.words * 4, page.words * 32, page.height};
              SetPageBits(&readScan, view);
              readScan.dpi = 300;
              for (auto& f : readScan.hasLineTable) f = 0;
              currScan = 0;
              g_seen.clear();
              g_blocks.clear();
              g_TabGlyphWatch = Watch;
              const float H = gap / 2.0f;
              int from = x - 1;
              for (int tries = 0; tries < 3 && from < col; ++tries) {
                int y1 = 0, y2 = 0, x1 = 0, x2 = 0, certainty = 0;
                ReadTabNumber(view, from, int(L - H), int(L + H), H, &st, 1, 0, 2, 1, &y1, &y2, &x1, &x2, &certainty, 1,
                              false);
                if (x2 <= from) break;
                from = x2 + 1;
              }
              g_TabGlyphWatch = nullptr;
              SetPageBits(&readScan, PageBits{});
              ++numbers;
              if (g_seen.size() != digits.size()) {
                ++skipped;
                continue;
              }
              for (size_t i = 0; i < g_seen.size(); ++i) {
                const TabGlyph& g = g_seen[i];
                out << "strings-" << (face ? "bold" : "regular") << "-c" << cap << "-s" << spacing << "-t" << thick
                    << "-w" << whiteout << "-n" << value << '\t' << digits[i] << '\t' << g.rowBytes << '\t' << g.rows
                    << '\t' << g.left << '\t' << g.top << '\t' << g.right << '\t' << g.bottom << '\t'
                    << int(uint8_t(g.character)) << '\t' << g.score << '\t' << (g.erased ? 1 : 0) << '\t';
                static const char hex[] = "0123456789abcdef";
                for (uint8_t b : g_blocks[i]) out << hex[b >> 4] << hex[b & 15];
                out << '\n';
                ++glyphs;
              }
            }
  currScan = savedScan;
  if (!out.flush()) {
    std::fprintf(stderr, "tm-stringline-glyphs: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("{\"numbers\":%d,\"glyphs\":%d,\"skipped\":%d}\n", numbers, glyphs, skipped);
  return 0;
}
