// tm-glyphgen: glyphs with truth for the template character reader.
//
//   tm-glyphgen write OUTDIR [--heldout] [--caps MIN,MAX,STEP] [--seed N]
//       one 1-bit TIFF a glyph and OUTDIR/glyphs.tsv (file, box L,T,R,B,
//       truth character or "" for a look-alike, face, cap height, variant),
//       as `tallowmere-tool ocr --truth` reads it;
//   tm-glyphgen read TEXTCHRS [--heldout] [--caps MIN,MAX,STEP] [--seed N] [--misses]
//       the same glyphs read in memory against a template file: one JSON
//       line of tallies (--misses adds one line a glyph read wrong).
//   --widths W,W,... draws the characters at each of these widths (percent
//       of the face's own), so tolerances can be tried on narrower and wider
//       shapes than the tuning faces have.
//
// Tuning faces unless --heldout; cap heights 10-40 in steps of 2.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GlyphEval.h"
#include "GlyphRender.h"
#include "text/TemplateReader.h"
#include "text/TextTemplates.h"

namespace {

const char* const kVariant[] = {"clean", "noise", "line"};

int Usage() {
  std::fprintf(stderr,
               "usage: tm-glyphgen write OUTDIR [--heldout] [--caps MIN,MAX,STEP] [--seed N] [--widths W,...]\n"
               "       tm-glyphgen read TEXTCHRS [--heldout] [--caps MIN,MAX,STEP] [--seed N] [--widths W,...] [--misses]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1], where = argv[2];
  bool heldout = false, misses = false;
  int minCap = 10, maxCap = 40, step = 2;
  std::vector<int> widths = {100};
  uint64_t seed = 1;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--heldout") heldout = true;
    else if (a == "--misses") misses = true;
    else if (a == "--caps" && i + 1 < argc && std::sscanf(argv[++i], "%d,%d,%d", &minCap, &maxCap, &step) == 3 && step > 0) {}
    else if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--widths" && i + 1 < argc) {
      widths.clear();
      for (const char* p = argv[++i]; *p;) {
        char* end = nullptr;
        const long w = std::strtol(p, &end, 10);
        if (end == p || w < 50 || w > 200) return Usage();
        widths.push_back(int(w));
        p = *end == ',' ? end + 1 : end;
      }
      if (widths.empty()) return Usage();
    }
    else return Usage();
  }
  const std::vector<glyphrender::Spec> specs = glyphrender::Sample(heldout, minCap, maxCap, step, seed, widths);

  if (mode == "write") {
    std::ofstream tsv(where + "/glyphs.tsv");
    if (!tsv) {
      std::fprintf(stderr, "tm-glyphgen: cannot write %s/glyphs.tsv\n", where.c_str());
      return 1;
    }
    int n = 0;
    for (const glyphrender::Spec& s : specs) {
      glyphrender::Glyph g;
      std::string error;
      if (!glyphrender::Render(s, &g, &error)) {
        std::fprintf(stderr, "tm-glyphgen: %s\n", error.c_str());
        return 1;
      }
      char name[32];
      std::snprintf(name, sizeof name, "g%05d.tif", n++);
      if (!pagegen::WriteTiff(g.image, 300, where + "/" + name, &error)) {
        std::fprintf(stderr, "tm-glyphgen: %s\n", error.c_str());
        return 1;
      }
      tsv << name << '\t' << g.left << ',' << g.top << ',' << g.right << ',' << g.bottom << '\t' << g.truth << '\t'
          << glyphrender::Faces()[size_t(s.face)].name << '\t' << s.capheight << '\t'
          << kVariant[s.line ? 2 : s.noise ? 1 : 0] << '\n';
    }
    std::printf("{\"ok\":true,\"glyphs\":%d}\n", n);
    return 0;
  }
  if (mode != "read") return Usage();

  std::ifstream in(where, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  const char16_t* message = nullptr;
  if (!in || !TextTemplatesFromBytes(bytes.data(), bytes.size(), &message)) {
    std::fprintf(stderr, "tm-glyphgen: cannot read the templates %s\n", where.c_str());
    return 1;
  }
  glyphrender::Tally tally;
  for (const glyphrender::Spec& s : specs) {
    glyphrender::Glyph g;
    std::string error;
    if (!glyphrender::Render(s, &g, &error)) {
      std::fprintf(stderr, "tm-glyphgen: %s\n", error.c_str());
      return 1;
    }
    char out[2] = {0, 0};
    const int score = ocrBlockNew(g.image.data(), g.image.words - 1, g.image.height, g.left, g.top, g.right,
                                  g.bottom, out, true, false);
    const bool digit = g.truth.size() == 1 && g.truth[0] >= '0' && g.truth[0] <= '9';
    tally.Add(g.truth, out, score, digit && !s.noise && !s.line && s.capheight >= 14);
    const bool wrong = g.truth.empty() ? (score > 89 && out[0]) : (score <= 89 || g.truth != out);
    if (misses && wrong)
      std::printf("miss %s face=%s cap=%d %s read=%s score=%d box=%dx%d\n",
                  g.truth.empty() ? (s.shape == glyphrender::kChar ? std::string(1, s.character).c_str() : "drawn")
                                  : g.truth.c_str(),
                  glyphrender::Faces()[size_t(s.face)].name, s.capheight, kVariant[s.line ? 2 : s.noise ? 1 : 0], out,
                  score, g.right - g.left, g.bottom - g.top);
    if (misses && wrong) {  // what each stroke of the true (or the accepting) templates costs
      for (uint32_t t = 0; t < nNewChars; ++t) {
        if (NewChars[t].character != uint8_t(g.truth.empty() ? out[0] : g.truth[0])) continue;
        const uint32_t count = NewChars[t].strokeCount;
        std::printf("  template %u '%c':", t, NewChars[t].character);
        for (uint32_t k = 1; k <= count; ++k) {
          NewChars[t].strokeCount = k;
          std::printf(" %d", comparetextNew(g.image.data(), g.image.words - 1, g.image.height, g.left, g.top,
                                            g.right, g.bottom, int(t), 0, true, false));
        }
        NewChars[t].strokeCount = count;
        std::printf("\n");
      }
    }
  }
  std::printf("%s\n", tally.Json().c_str());
  return 0;
}
