// Time of classifying 10,000 letters against the shipped learned text
// references (resources/Varden/Learned/Text).
//
// The letters are glyphs of Nimbus Roman and Nimbus Sans (Debian
// fonts-urw-base35) rendered with FreeType at cap heights 12 to 40 pixels
// and thresholded, every class in turn, so that the survivors of each level
// are as many as on a page of text. Only tclassif_shape is timed (features
// and the three levels). Prints the best and the median of the runs in
// milliseconds; the goal is under 500 ms in a release build on one core.
//
//   letters_bench [repeats]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Code/Varden/Candlist.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Tclassif.h"
#include "Code/Varden/Textlref.h"

namespace {

struct Glyph {
  int w, h;
  std::vector<unsigned char> image;
};

std::vector<Glyph> RenderLetters(int want) {
  std::vector<Glyph> out;
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) return out;
  const char* fonts[] = {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf",
                         "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf",
                         "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf"};
  std::vector<FT_Face> faces;
  for (const char* f : fonts) {
    FT_Face face;
    if (FT_New_Face(lib, f, 0, &face) == 0) faces.push_back(face);
  }
  const std::string chars =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:!?'\"()-&*+/=[]_{}|@#$";
  for (int i = 0; !faces.empty() && int(out.size()) < want; ++i) {
    FT_Face face = faces[size_t(i) % faces.size()];
    const int cap = 12 + (i / int(chars.size())) % 29;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(cap * 3 / 2));
    const FT_UInt gi = FT_Get_Char_Index(face, FT_ULong(static_cast<unsigned char>(chars[size_t(i) % chars.size()])));
    if (gi == 0 || FT_Load_Glyph(face, gi, FT_LOAD_NO_HINTING) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
      continue;
    const FT_Bitmap& b = face->glyph->bitmap;
    if (b.width == 0 || b.rows == 0 || b.width > 100 || b.rows > 80) continue;
    Glyph g{int(b.width), int(b.rows), std::vector<unsigned char>(size_t(b.width) * b.rows)};
    for (int r = 0; r < g.h; ++r)
      for (int c = 0; c < g.w; ++c) g.image[size_t(r) * g.w + c] = b.buffer[r * b.pitch + c] >= 128;
    out.push_back(std::move(g));
  }
  for (FT_Face f : faces) FT_Done_Face(f);
  FT_Done_FreeType(lib);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string learned = std::string(TM_SOURCE_DIR) + "/resources/Varden/Learned/Text";
  edgefeat_init();
  if (const char* tag = textlref_setupfile(learned.c_str())) {
    std::fprintf(stderr, "letters_bench: cannot load %s (%s)\n", learned.c_str(), tag);
    return 1;
  }
  candlist_setrawtorelmap(9);
  const std::vector<Glyph> letters = RenderLetters(10000);
  if (letters.size() != 10000) {
    std::fprintf(stderr, "letters_bench: cannot render the letters (install scripts/install-deps)\n");
    return 1;
  }
  std::vector<double> ms, cpu;
  long candidates = 0;
  for (int r = 0; r < repeats; ++r) {
    const std::clock_t c0 = std::clock();
    const auto start = std::chrono::steady_clock::now();
    for (const Glyph& g : letters) {
      candlistrec list{};
      tclassif_shape(g.image.data(), g.w, g.h, &list);
      candidates += list.count;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    cpu.push_back(1000.0 * double(std::clock() - c0) / CLOCKS_PER_SEC);
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  // Processor time beside wall time: on a busy machine the wall time
  // includes waiting for the core.
  std::printf(
      "classify 10000 letters: best %.1f ms, median %.1f ms (processor time best %.1f ms, median %.1f ms; goal < "
      "500 ms), %.2f candidates a letter\n",
      ms.front(), ms[ms.size() / 2], cpu.front(), cpu[cpu.size() / 2], double(candidates) / (double(repeats) * 10000.0));
  textlref_tidyup();
  return 0;
}
