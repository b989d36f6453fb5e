// tm-letterdata: trains the learned text references ("Learned/Text") from
// lines of text rendered with FreeType in freely licensed Debian fonts, and
// measures how well the engine's letter classifier reads letters it was not
// trained on.
//
//   tm-letterdata --out DIR [--quick]        writes DIR/resources/Varden/Learned/Text
//   tm-letterdata --evaluate FILE [--quick] [--source DIR] [--tune]
//                                            reads held-out letters with FILE and
//                                            prints the figures as one JSON line
//                                            (--tune: validation letters instead)
//
// Every letter is cut from a rendered, degraded line by its glyph's own ink
// and described by the engine's own features (textfeat), so the references
// meet the same numbers the reader computes. Its five measures are taken
// against the line's true levels (from the outlines of x, H and n) with the
// letter's height as the scale of the position measures, as the text levels
// do. The run is deterministic: fixed seeds, an own random generator and
// fixed orders throughout.
//
// --evaluate prints top-1 and top-3 by shape alone ("top1", "top3"), and with
// each candidate's position distance added as the text levels add it when
// they know the line's levels ("placed_top1", "placed_top3"), for the
// training fonts at sizes and degradations never trained and ("heldout_")
// for the two held-out families; and, for words of four to nine letters
// read with every letter a style indicator, how often the cheapest of the
// twelve style costs has the word's family and slant ("style").
// "lookalike_top1" is placed_top1 with the letters many faces draw alike
// counted right for one another (' and its closing curly form, " and its
// closing curly form, l I |, O 0). The confusion tables and the figures by
// cap height and by degradation go to standard error.
//
// Styles k = 4 x family + 2 x italic + bold (family 0 serif, 1 sans; 8-11
// stay empty); stroke-weight model A is bold, B regular. Two families stay
// out of training altogether and are only read by --evaluate. --quick makes
// a small run (a few fonts and sizes) for the tests.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Code/Varden/Candlist.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Tclassif.h"
#include "Code/Varden/Textfeat.h"
#include "Code/Varden/Textlref.h"

namespace {

// ---------------------------------------------------------------- fonts

struct FamilyDef {
  const char* name;
  int sans;
  int heldout;
  // The position in this array is the font's variant: bit 0 is bold and bit 1 is italic, as
  // openfonts reads it. A null entry stands for a style the family lacks and is skipped there.
  const char* files[4];  // regular, bold, italic, bold italic
};

// Each directory must end in a slash, because openfonts joins it to the file name with nothing
// between.
const char* const kUrw = "/usr/share/fonts/opentype/urw-base35/";
const char* const kGyre = "/usr/share/texmf/fonts/opentype/public/tex-gyre/";
const char* const kLib2 = "/usr/share/fonts/truetype/liberation2/";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const char* const kLinLib = "/usr/share/fonts/opentype/linux-libertine/";
const char* const kGaramond = "/usr/share/fonts/opentype/ebgaramond/";

struct FamilyFiles {
  const char* dir;
  FamilyDef def;
};

// The order matters: a family's position here goes into fontbit(), and kQuickTrain and kQuickHeld
// pick families by it. Inserting a row in the middle shifts the font bits written to the reference
// file and changes what the quick run loads.
const FamilyFiles kFamilies[] = {
    {kUrw, {"Nimbus Roman", 0, 0, {"NimbusRoman-Regular.otf", "NimbusRoman-Bold.otf", "NimbusRoman-Italic.otf", "NimbusRoman-BoldItalic.otf"}}},
    {kUrw, {"C059", 0, 0, {"C059-Roman.otf", "C059-Bold.otf", "C059-Italic.otf", "C059-BdIta.otf"}}},
    {kUrw, {"P052", 0, 0, {"P052-Roman.otf", "P052-Bold.otf", "P052-Italic.otf", "P052-BoldItalic.otf"}}},
    {kGyre, {"TeX Gyre Termes", 0, 0, {"texgyretermes-regular.otf", "texgyretermes-bold.otf", "texgyretermes-italic.otf", "texgyretermes-bolditalic.otf"}}},
    {kGyre, {"TeX Gyre Schola", 0, 0, {"texgyreschola-regular.otf", "texgyreschola-bold.otf", "texgyreschola-italic.otf", "texgyreschola-bolditalic.otf"}}},
    {kLib2, {"Liberation Serif", 0, 1, {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf", "LiberationSerif-BoldItalic.ttf"}}},
    {kDejaVu, {"DejaVu Serif", 0, 0, {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"}}},
    {kLinLib, {"Linux Libertine", 0, 0, {"LinLibertine_R.otf", "LinLibertine_RB.otf", "LinLibertine_RI.otf", "LinLibertine_RBI.otf"}}},
    {kGaramond, {"EB Garamond", 0, 0, {"EBGaramond12-Regular.otf", "EBGaramond12-Bold.otf", "EBGaramond12-Italic.otf", nullptr}}},
    {kUrw, {"Nimbus Sans", 1, 0, {"NimbusSans-Regular.otf", "NimbusSans-Bold.otf", "NimbusSans-Italic.otf", "NimbusSans-BoldItalic.otf"}}},
    {kGyre, {"TeX Gyre Heros", 1, 0, {"texgyreheros-regular.otf", "texgyreheros-bold.otf", "texgyreheros-italic.otf", "texgyreheros-bolditalic.otf"}}},
    {kLib2, {"Liberation Sans", 1, 0, {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf", "LiberationSans-BoldItalic.ttf"}}},
    {kDejaVu, {"DejaVu Sans", 1, 1, {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}}},
};
const int kNFamilies = int(sizeof kFamilies / sizeof kFamilies[0]);
// The quick run: one serif and one sans family in training, one held out.
const int kQuickTrain[] = {0, 9};
// In a quick run openfonts marks a font held out by comparing its family with the first entry
// alone, and the heldout column of kFamilies is not consulted. The list therefore works with one
// entry.
const int kQuickHeld[] = {12};

// One opened font file. Its position in Corpus::fonts is what LetterSample::font refers to.
struct Font {
  int family;  // index in kFamilies
  int variant;  // 0 regular, 1 bold, 2 italic, 3 bold italic
  int sans, italic, bold, heldout;
  // Gives 0 to 7: a sans bold italic is 4 + 2 + 1 = 7. The value is used both in the group keys of
  // train, which leave room for 16 styles, and as a bit number in the file.
  int style() const { return 4 * sans + 2 * italic + bold; }
  // A number unique to the font file. DejaVu Sans bold italic, family 12 and variant 3, gets 51.
  // MainRef keeps these as bits in five 32-bit words, so the result must stay below 160, which
  // allows 40 families.
  int fontbit() const { return 4 * family + variant; }
  // Copies of a Font share this handle, and main closes it once at the end. The face also carries
  // the current size, so setcapheight must run before anything is measured or rendered with it.
  FT_Face face = nullptr;
};

// ---------------------------------------------------------------- classes

struct ClassDef {
  int code;       // the engine's character code
  uint32_t uni;   // the glyph's Unicode
};

// Builds the class list: 89 characters from the ASCII range and nine more, 98 in all. A class is
// named by its position here in samples, groups and the written file, so the order must be the
// same for all of them within a run.
std::vector<ClassDef> makeclasses() {
  std::vector<ClassDef> v;
  for (int c = 33; c <= 125; ++c)
    if (c != '%' && c != '<' && c != '>' && c != '^') v.push_back({c, uint32_t(c)});
  // Codes above 127 do not agree with Unicode, so these give both: sharp, flat, the single and
  // double curly quotes, the en dash and the fi and fl ligatures. A code must fit one byte, since
  // train writes it as one.
  const ClassDef extra[] = {{135, 0x266F}, {136, 0x266D}, {144, 0x2018}, {145, 0x2019}, {148, 0x201C},
                            {149, 0x201D}, {150, 0x2013}, {158, 0xFB01}, {159, 0xFB02}};
  for (const ClassDef& e : extra) v.push_back(e);
  return v;
}

// ---------------------------------------------------------------- random

struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  // One step of SplitMix64: the state moves on by a constant and a mixed copy of it is returned.
  // The arithmetic relies on unsigned 64-bit wrap-around, which is well defined.
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The top 53 bits fit a double exactly, so the result is at least 0 and always below 1.
  double uniform() { return double(next() >> 11) / double(1ull << 53); }
  // Gives 0 to n - 1. n must be positive, because it is the divisor.
  int below(int n) { return int(next() % uint64_t(n)); }
  double normal() {
    // Twelve uniforms: exact enough, and the same on every machine.
    double t = 0;
    for (int i = 0; i < 12; ++i) t += uniform();
    // Twelve uniforms have mean 6 and variance 12 x 1/12 = 1, so taking 6 away leaves mean 0 and
    // deviation 1, with values confined to -6 up to 6.
    return t - 6;
  }
};

// ---------------------------------------------------------------- rendering

struct Degradation {
  // Cut between paper and ink on a scale where 0 is blank and 1 is full coverage.
  double threshold;
  // This number is also the radius of the blur kernel in renderline.
  int blur;      // 0 none, 1 3 x 3, 2 5 x 5
  double noise;  // standard deviation of the grey noise
  int morph;     // -1 erode, 0, 1 dilate
};

// Draws one line's degradation. The flag heldout tells whether the letters are for evaluation, not
// whether the font is a held-out one: makesamples passes it for every font of the evaluation set.
// The four draws come in a fixed order, and adding or moving one changes everything drawn later
// from the same generator.
Degradation drawdegradation(Rng& rng, int capheight, bool heldout) {
  Degradation d;
  d.threshold = heldout ? 0.38 + 0.24 * rng.uniform() : 0.35 + 0.30 * rng.uniform();
  d.blur = rng.below(heldout ? 3 : 2);  // the 5 x 5 blur is never trained
  d.noise = rng.uniform() * (heldout ? 0.10 : 0.12);
  const int m = rng.below(5);
  // One line in five gains a pixel. One in five loses a pixel, but only from cap height 20 up:
  // erosion removes any stroke up to two pixels thick, which would wipe out much of a small
  // letter. A small line that draws m == 1 stays as it is.
  d.morph = m == 0 ? 1 : (m == 1 && capheight >= 20) ? -1 : 0;
  return d;
}

// One cut-out letter with all that training and evaluation need of it, so the line image can be
// dropped once renderline returns.
struct LetterSample {
  int cls;       // index in the class list
  int font;      // index in the font list
  int capheight;
  unsigned char main[TEXTFEAT_NMAIN];
  unsigned char fast[TEXTFEAT_NFAST];
  unsigned char vfast[TEXTFEAT_NVFAST];
  int bold;       // boldness
  // The first index is the form (0 ratio, 1 angle). The second is the measure: bottom against
  // baseline, top against x-line, top against cap line, height against cap height, width against
  // the width of n. train writes both forms in this order, and evaluate uses the angle form.
  int measures[2][5];  // ratio and angle forms
  int w, h;
  int blur, morph;  // the line's degradation
  // One byte a pixel, w x h in packed rows, 1 for ink. It is empty when renderline was called
  // without keepimages, so code reading it must have asked for the images.
  std::vector<unsigned char> image;  // kept only for the word test
};

// Levels of one line in image rows, which count downwards: capline < xline < baseline for an
// ordinary face.
struct LineLevels {
  int baseline, xline, capline, capheight, enwidth;
};

// Ink box of a glyph outline at the current size, in pixels (y up).
bool glyphbox(FT_Face face, FT_UInt gi, double* xmin, double* ymin, double* xmax, double* ymax) {
  // Without hinting the outline scales in proportion to the size, which setcapheight depends on.
  // Embedded bitmaps are refused because they have no outline to measure. On failure the four
  // results are left untouched.
  if (FT_Load_Glyph(face, gi, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_BBox b;
  // The control box also encloses the curves' control points, so it can be slightly larger than
  // the ink itself. Its units are 1/64 pixel.
  FT_Outline_Get_CBox(&face->glyph->outline, &b);
  *xmin = b.xMin / 64.0;
  *ymin = b.yMin / 64.0;
  *xmax = b.xMax / 64.0;
  *ymax = b.yMax / 64.0;
  return true;
}

// Sets the face so that a capital H is capheight pixels high.
bool setcapheight(FT_Face face, int capheight) {
  const FT_UInt h = FT_Get_Char_Index(face, 'H');
  // Index 0 is FreeType's answer for a character the font lacks.
  if (h == 0) return false;
  // At 72 dpi a point is a pixel, so this sets 1000 pixels to the em, large enough to measure H
  // closely.
  if (FT_Set_Char_Size(face, 0, 1000 * 64, 72, 72) != 0) return false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!glyphbox(face, h, &x0, &y0, &x1, &y1) || y1 <= 0) return false;
  // Size and height are proportional: if H reaches 662 pixels at size 1000, a cap height of 26
  // needs 1000 x 26 / 662 = 39.27 pixels, passed on as 2514 sixty-fourths. The height is taken
  // from the baseline up to the top of H.
  const double size = 1000.0 * capheight / y1;
  return FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72) == 0;
}

// Renders the glyphs as one line, degrades it and cuts every glyph's own
// ink out. The true levels come from the outlines of x, H and n.
void renderline(const Font& font, int fontindex, int capheight, const std::vector<int>& line,
                const std::vector<ClassDef>& classes, const Degradation& deg, Rng& rng, bool keepimages,
                std::vector<LetterSample>* out) {
  // The face must already be at the size for capheight. The samples are appended to out, and there
  // can be fewer of them than entries in line: glyphs the font lacks, letters left without ink and
  // letters too large are dropped.
  FT_Face face = font.face;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  LineLevels lv;
  // For a cap height of 26 the margin is 21, the image 94 rows high and the baseline at row 49,
  // which leaves 45 rows for descenders and spill.
  const int margin = 8 + capheight / 2;
  const int height = 2 * capheight + 2 * margin;
  lv.baseline = margin + capheight + capheight / 10;
  glyphbox(face, FT_Get_Char_Index(face, 'x'), &x0, &y0, &x1, &y1);
  // Outline heights count upwards from the baseline and rows count downwards, hence the
  // subtraction.
  lv.xline = lv.baseline - int(std::lround(y1));
  glyphbox(face, FT_Get_Char_Index(face, 'H'), &x0, &y0, &x1, &y1);
  lv.capheight = int(std::lround(y1));
  lv.capline = lv.baseline - lv.capheight;
  glyphbox(face, FT_Get_Char_Index(face, 'n'), &x0, &y0, &x1, &y1);
  // Kept at 1 or more because the width measures set letter widths against it.
  lv.enwidth = std::max(1, int(std::lround(x1 - x0)));

  // Layout: pen positions in 26.6, kerning from the font's kern table.
  std::vector<FT_UInt> glyphs;
  // Runs parallel to glyphs. Once a missing glyph has been skipped, positions no longer match
  // those in line, so the class of glyph g must be taken from which[g].
  std::vector<int> which;
  for (int c : line) {
    const FT_UInt gi = FT_Get_Char_Index(face, classes[c].uni);
    if (gi == 0) continue;
    glyphs.push_back(gi);
    which.push_back(c);
  }
  if (glyphs.empty()) return;
  // A glyph's coverage, 0 to 1, with its top left corner in image coordinates.
  struct Placed {
    int x, y, w, h;
    std::vector<float> grey;
  };
  std::vector<Placed> placed;
  // In 1/64 pixel, like FreeType's advances and kerning, so fractions add up along the line
  // instead of being rounded away letter by letter.
  long pen = 64L * margin;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (i > 0 && FT_HAS_KERNING(face)) {
      FT_Vector k;
      if (FT_Get_Kerning(face, glyphs[i - 1], glyphs[i], FT_KERNING_UNFITTED, &k) == 0) pen += k.x;
    }
    Placed p{0, 0, 0, 0, {}};
    if (FT_Load_Glyph(face, glyphs[i], FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& b = face->glyph->bitmap;
      // Only the whole pixels of the pen place the bitmap. bitmap_left then shifts it sideways,
      // and bitmap_top counts up from the baseline to the bitmap's first row.
      p.x = int(pen >> 6) + face->glyph->bitmap_left;
      p.y = lv.baseline - face->glyph->bitmap_top;
      p.w = int(b.width);
      p.h = int(b.rows);
      p.grey.resize(size_t(p.w) * p.h);
      // Rows are b.pitch bytes apart, which may be more than the width, so the buffer can't be
      // copied as one block.
      for (int r = 0; r < p.h; ++r)
        for (int c = 0; c < p.w; ++c) p.grey[size_t(r) * p.w + c] = b.buffer[r * b.pitch + c] / 255.0f;
      pen += face->glyph->advance.x;
    }
    // A little extra space now and then, as justified text has.
    pen += 64L * rng.below(2);
    // An entry is added even if loading or rendering failed. It is then empty and yields no
    // sample, but it keeps placed in step with which.
    placed.push_back(std::move(p));
  }
  const int width = int(pen >> 6) + 2 * margin;
  // Three maps of the line: grey is the summed coverage that gets degraded, best the strongest
  // coverage by a single glyph, and owner the glyph that gave it. The last two are made before
  // degradation and are used afterwards to tell touching letters apart.
  std::vector<float> grey(size_t(width) * height, 0.0f), best(size_t(width) * height, 0.0f);
  std::vector<int> owner(size_t(width) * height, -1);
  for (size_t g = 0; g < placed.size(); ++g) {
    const Placed& p = placed[g];
    for (int r = 0; r < p.h; ++r)
      for (int c = 0; c < p.w; ++c) {
        const int y = p.y + r, x = p.x + c;
        if (y < 0 || y >= height || x < 0 || x >= width) continue;
        const float v = p.grey[size_t(r) * p.w + c];
        const size_t at = size_t(y) * width + x;
        // Where glyphs overlap, coverage adds up to at most 1. With 0.4 from one letter and 0.7
        // from the next the pixel becomes 1 and belongs to the second. On equal coverage the
        // earlier glyph keeps it, and a pixel without coverage keeps owner -1.
        grey[at] = std::min(1.0f, grey[at] + v);
        if (v > best[at]) {
          best[at] = v;
          owner[at] = int(g);
        }
      }
  }
  // Degrade: blur, noise, threshold, then one pixel more or less.
  if (deg.blur > 0) {
    const int rad = deg.blur;
    std::vector<float> tmp(grey.size());
    // Both kernels add up to 1, so solid areas keep their grey level and the threshold keeps its
    // meaning after the blur.
    const float w3[3] = {0.25f, 0.5f, 0.25f}, w5[5] = {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};
    const float* k = rad == 1 ? w3 : w5;
    // The blur is split into a pass along rows and a pass along columns. The swap after the first
    // pass makes the second read its result.
    for (int pass = 0; pass < 2; ++pass) {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          float s = 0;
          for (int j = -rad; j <= rad; ++j) {
            const int yy = pass ? y + j : y, xx = pass ? x : x + j;
            // Pixels outside the image count as blank, without rescaling the kernel. The margins
            // keep the letters away from that edge.
            if (yy >= 0 && yy < height && xx >= 0 && xx < width) s += k[j + rad] * grey[size_t(yy) * width + xx];
          }
          tmp[size_t(y) * width + x] = s;
        }
      grey.swap(tmp);
    }
  }
  std::vector<unsigned char> ink(grey.size());
  for (size_t i = 0; i < grey.size(); ++i) {
    // Each noisy pixel takes twelve draws, so a change in the image's size also changes the
    // degradation and order of draws for the lines that follow from this generator.
    const double v = grey[i] + (deg.noise > 0 ? deg.noise * rng.normal() : 0.0);
    ink[i] = v > deg.threshold;
  }
  if (deg.morph != 0) {
    // The result goes to a second buffer. Written in place, a changed pixel would feed its
    // neighbours and the change would run on across the image.
    std::vector<unsigned char> m(ink.size());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int any = 0, all = 1;
        // The pixel and its four direct neighbours: any ink among them makes ink when dilating,
        // and all five must be ink to survive erosion. Outside the image counts as blank.
        const int nb[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& d : nb) {
          const int yy = y + d[0], xx = x + d[1];
          const int v = yy >= 0 && yy < height && xx >= 0 && xx < width ? ink[size_t(yy) * width + xx] : 0;
          any |= v;
          all &= v;
        }
        m[size_t(y) * width + x] = static_cast<unsigned char>(deg.morph > 0 ? any : all);
      }
    ink.swap(m);
  }
  // Ink owned by nobody (blur and dilation spill) goes to the nearest owner
  // in its row, so each letter keeps its whole stroke.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = size_t(y) * width + x;
      if (!ink[at] || owner[at] >= 0) continue;
      // The widest blur reaches two pixels and dilation one more, hence the limit of three. At
      // each distance left and right are tried before up and down. Only pixels a glyph really
      // covered (best > 0) can pass on their owner, so ownership doesn't spread from spill to
      // spill.
      for (int d = 1; d <= 3 && owner[at] < 0; ++d) {
        const int cand[4][2] = {{0, -d}, {0, d}, {-d, 0}, {d, 0}};
        for (const auto& o : cand) {
          const int yy = y + o[0], xx = x + o[1];
          if (yy >= 0 && yy < height && xx >= 0 && xx < width && best[size_t(yy) * width + xx] > 0) {
            owner[at] = owner[size_t(yy) * width + xx];
            break;
          }
        }
      }
    }
  // Noise can make ink on blank paper: with deviation 0.12 and threshold 0.35, a normal draw above
  // 2.92 is enough. Specks the search above gave to no glyph keep owner -1 and enter no letter
  // here.
  for (size_t g = 0; g < placed.size(); ++g) {
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t at = size_t(y) * width + x;
        if (ink[at] && owner[at] == int(g)) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    // Nothing was left of this glyph after degradation, or it had no ink to begin with.
    if (bottom < 0) continue;
    const int w = right - left + 1, h = bottom - top + 1;
    // The size limit of the engine's letter image. wordletterimage tests the same limit before it
    // copies.
    if (w >= LETTERIM_MAXW || h >= LETTERIM_MAXH) continue;
    LetterSample s;
    s.cls = which[g];
    s.font = fontindex;
    s.capheight = capheight;
    s.w = w;
    s.h = h;
    s.blur = deg.blur;
    s.morph = deg.morph;
    std::vector<unsigned char> im(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t at = size_t(top + y) * width + left + x;
        // Ink of a neighbour that reaches into this box is left blank, as if the letter stood
        // alone.
        im[size_t(y) * w + x] = ink[at] && owner[at] == int(g);
      }
    textfeat_features(s.main, s.fast, s.vfast, im.data(), w, h);
    s.bold = textfeat_boldf(im.data(), w, h);
    // The measures take the row after the last ink. An undegraded H of 26 pixels on baseline 49
    // covers rows 23 to 48, so bot equals the baseline and top equals the cap line, 49 - 26 = 23.
    const int bot = bottom + 1;
    // The letter's own height h, after degradation, is the scale for the three position measures.
    // The order of these assignments must match what train writes and textlref_posndist receives.
    s.measures[0][0] = textfeat_bot_abot(bot, lv.baseline, h);
    s.measures[0][1] = textfeat_top_atop(top, lv.xline, h);
    s.measures[0][2] = textfeat_top_Btop(top, lv.capline, h);
    s.measures[0][3] = textfeat_aBhtDIVht(h, lv.capheight);
    s.measures[0][4] = textfeat_enwdDIVwd(w, lv.enwidth);
    s.measures[1][0] = textfeat_atnbot_abot(bot, lv.baseline, h);
    s.measures[1][1] = textfeat_atntop_atop(top, lv.xline, h);
    s.measures[1][2] = textfeat_atntop_Btop(top, lv.capline, h);
    s.measures[1][3] = textfeat_atnaBhtDIVht(h, lv.capheight);
    s.measures[1][4] = textfeat_atnenwdDIVwd(w, lv.enwidth);
    // Moving empties im, so this has to come after the features, which read from it.
    if (keepimages) s.image = std::move(im);
    out->push_back(std::move(s));
  }
}

struct Corpus {
  std::vector<Font> fonts;
  std::vector<ClassDef> classes;
};

// Opens the fonts in family and variant order, which fixes the font indices and through them the
// random seeds. On failure the faces opened so far stay in corpus, and main closes them.
bool openfonts(FT_Library lib, bool quick, Corpus* corpus) {
  std::vector<int> fams;
  if (quick) {
    fams.assign(std::begin(kQuickTrain), std::end(kQuickTrain));
    fams.insert(fams.end(), std::begin(kQuickHeld), std::end(kQuickHeld));
  } else {
    for (int f = 0; f < kNFamilies; ++f) fams.push_back(f);
  }
  for (int f : fams) {
    const FamilyFiles& ff = kFamilies[f];
    for (int v = 0; v < 4; ++v) {
      if (ff.def.files[v] == nullptr) continue;
      const std::string path = std::string(ff.dir) + ff.def.files[v];
      Font font;
      font.family = f;
      font.variant = v;
      font.sans = ff.def.sans;
      font.italic = v >= 2;
      font.bold = v & 1;
      font.heldout = quick ? (f == kQuickHeld[0]) : ff.def.heldout;
      // A font is added to the list only after it opens, so every face in the list is a valid one
      // to close.
      if (FT_New_Face(lib, path.c_str(), 0, &font.face) != 0) {
        std::fprintf(stderr, "tm-letterdata: cannot open the font %s (install scripts/install-deps)\n", path.c_str());
        return false;
      }
      corpus->fonts.push_back(font);
    }
  }
  return true;
}

// Lines holding every class `reps` times, shuffled.
std::vector<std::vector<int>> makelines(int nclasses, int reps, Rng& rng) {
  std::vector<int> all;
  for (int r = 0; r < reps; ++r)
    for (int c = 0; c < nclasses; ++c) all.push_back(c);
  // A Fisher-Yates shuffle: position i - 1 is swapped with one of the positions 0 to i - 1. The
  // letters therefore meet random neighbours.
  for (size_t i = all.size(); i > 1; --i) std::swap(all[i - 1], all[size_t(rng.below(int(i)))]);
  std::vector<std::vector<int>> lines;
  // Lines hold 24 letters and the last takes what is left: 98 classes three times are 294 letters,
  // or twelve full lines and one of six.
  for (size_t at = 0; at < all.size(); at += 24)
    lines.emplace_back(all.begin() + long(at), all.begin() + long(std::min(all.size(), at + 24)));
  return lines;
}

// The lengths of these size lists are repeated as plain numbers in makesamples. A size added here
// isn't used until the count there is raised too, and a size removed would make it read past the
// end.
const int kTrainSizes[] = {12, 14, 16, 19, 22, 26, 31, 37, 44, 52, 60};
const int kQuickTrainSizes[] = {16, 30};
const int kEvalSizes[] = {13, 18, 24, 34, 48, 57};
// Sizes between the trained ones whose letters set the cutoffs of the upper
// levels, so that they admit letters the main references never saw.
const int kValidSizes[] = {15, 20, 28, 40, 55};
const int kQuickValidSizes[] = {23};
const int kQuickEvalSizes[] = {21};

// Validation letters come from the training fonts with the training degradations, at sizes of
// their own. Evaluation adds the held-out families and the wider blur.
enum SampleSet { kTraining, kValidation, kEvaluation };

// Makes samples for every font and size of a set and appends them to out. A font that can't be
// brought to a size is passed over for that size.
void makesamples(Corpus& corpus, SampleSet set, bool quick, uint64_t seed, int reps, bool keepimages,
                 std::vector<LetterSample>* out) {
  // True for validation as well, so neither of the sets that shape the references contains a
  // held-out family.
  const bool training = set != kEvaluation;
  const int* sizes = set == kTraining     ? (quick ? kQuickTrainSizes : kTrainSizes)
                     : set == kValidation ? (quick ? kQuickValidSizes : kValidSizes)
                                          : (quick ? kQuickEvalSizes : kEvalSizes);
  const int nsizes = set == kTraining ? (quick ? 2 : 11) : set == kValidation ? (quick ? 1 : 5) : (quick ? 1 : 6);
  for (size_t f = 0; f < corpus.fonts.size(); ++f) {
    const Font& font = corpus.fonts[f];
    if (training && font.heldout) continue;
    // Held-out families are read at every size, trained or not.
    std::vector<int> sz(sizes, sizes + nsizes);
    if (!training && font.heldout) {
      const int* more = quick ? kQuickTrainSizes : kTrainSizes;
      // In a full run a held-out family is read at 6 + 11 = 17 sizes, a training font at 6.
      sz.insert(sz.end(), more, more + (quick ? 2 : 11));
    }
    for (int cap : sz) {
      if (!setcapheight(font.face, cap)) continue;
      // Every pair of font and size has its own generator: sizes stay below 131 and the font part
      // below 1000003, so seeds don't collide. Adding a size leaves the letters of the other sizes
      // as they were.
      Rng rng(seed * 1000003 + f * 131 + uint64_t(cap));
      for (const std::vector<int>& line : makelines(int(corpus.classes.size()), reps, rng)) {
        const Degradation deg = drawdegradation(rng, cap, !training);
        renderline(font, int(f), cap, line, corpus.classes, deg, rng, keepimages, out);
      }
    }
  }
}

// ---------------------------------------------------------------- training

int l1(const unsigned char* a, const unsigned char* b, int n) {
  int s = 0;
  for (int i = 0; i < n; ++i) s += std::abs(int(a[i]) - int(b[i]));
  return s;
}

// Spread class of a feature with this variance: the reference's sigma,
// sqrt((s / 2)^2 + 9), matched to sqrt(alpha x variance).
int spreadclass(double var, double alpha) {
  // Solves the formula above for s. A variance of 100 with alpha 0.8 gives 80 - 9 = 71 and s = 2 x
  // 8.43, rounded to 17; back again, (17 / 2)^2 + 9 is 81.25, close to the 80 wanted.
  const double v = alpha * var - 9.0;
  // The reference's sigma can't go below 3, so with alpha 0.8 any variance up to 11.25 gets class
  // 0.
  if (v <= 0) return 0;
  return std::min(255, int(std::lround(2.0 * std::sqrt(v))));
}

template <int N>
void refwords(const std::vector<const unsigned char*>& members, double alpha, uint32_t* words) {
  // Mean and variance of each feature over the members, packed two features to a word. N must be
  // even, words must have room for N / 2 entries, and members must not be empty, since its size is
  // the divisor.
  double mean[N] = {}, var[N] = {};
  for (const unsigned char* m : members)
    for (int i = 0; i < N; ++i) mean[i] += m[i];
  for (int i = 0; i < N; ++i) mean[i] /= double(members.size());
  for (const unsigned char* m : members)
    for (int i = 0; i < N; ++i) var[i] += (m[i] - mean[i]) * (m[i] - mean[i]);
  for (int i = 0; i < N; ++i) var[i] /= double(members.size());
  for (int k = 0; k < N / 2; ++k)
    words[k] = edgefeat_refword(int(std::lround(mean[2 * k])), spreadclass(var[2 * k], alpha),
                                int(std::lround(mean[2 * k + 1])), spreadclass(var[2 * k + 1], alpha));
}

// k-medoids under L1 on the main features; answers each member's cluster.
std::vector<int> kmedoids(const std::vector<const LetterSample*>& members, int k) {
  // Cluster numbers run from 0 to k - 1, and some may have no members. With no more members than
  // clusters each gets its own; with k of 1 they all share cluster 0.
  const int n = int(members.size());
  std::vector<int> assign(size_t(n), 0);
  if (k <= 1 || n <= k) {
    if (n <= k)
      for (int i = 0; i < n; ++i) assign[size_t(i)] = i;
    return assign;
  }
  // The medoids are sought among at most 240 members (evenly spaced).
  std::vector<int> pool;
  // The division is whole: 600 members give a step of 2 and a pool of 300. The pool keeps the
  // distance table, which grows with its square, within reason.
  const int step = std::max(1, n / 240);
  for (int i = 0; i < n; i += step) pool.push_back(i);
  const int p = int(pool.size());
  // All distances within the pool, computed once. From here to the last loop a and b, and the
  // entries of med, are positions in pool and not in members.
  std::vector<int> dist(size_t(p) * p);
  for (int a = 0; a < p; ++a)
    for (int b = a; b < p; ++b)
      dist[size_t(a) * p + b] = dist[size_t(b) * p + a] =
          l1(members[size_t(pool[a])]->main, members[size_t(pool[b])]->main, TEXTFEAT_NMAIN);
  // Start: the most central member, then each time the member that most
  // shortens the members' distances to their nearest medoid. (Taking the
  // member farthest from those chosen instead starts from outliers: a fifth
  // of the references then stood for one to three letters.)
  std::vector<int> med;
  {
    long bestsum = -1;
    int best = 0;
    for (int a = 0; a < p; ++a) {
      long s = 0;
      for (int b = 0; b < p; ++b) s += dist[size_t(a) * p + b];
      if (bestsum < 0 || s < bestsum) bestsum = s, best = a;
    }
    med.push_back(best);
    std::vector<int> nearest(static_cast<size_t>(p));
    for (int b = 0; b < p; ++b) nearest[size_t(b)] = dist[size_t(best) * p + b];
    while (int(med.size()) < k) {
      // Starting below zero makes sure one is picked even if nobody gains, as when the pool holds
      // fewer different letters than k. A medoid may then be chosen twice; ties go to the lower
      // cluster, so the second stays empty.
      long bestgain = -1;
      int pick = 0;
      for (int a = 0; a < p; ++a) {
        long gain = 0;
        // A member at distance 50 from its nearest medoid and 20 from candidate a adds 30 to the
        // gain. One that is nearer to a medoid it already has adds nothing.
        for (int b = 0; b < p; ++b) gain += std::max(0, nearest[size_t(b)] - dist[size_t(a) * p + b]);
        if (gain > bestgain) bestgain = gain, pick = a;
      }
      med.push_back(pick);
      for (int b = 0; b < p; ++b) nearest[size_t(b)] = std::min(nearest[size_t(b)], dist[size_t(pick) * p + b]);
    }
  }
  std::vector<int> pa(static_cast<size_t>(p));
  // Assigning and re-centring alternate until no medoid moves, for at most eight rounds.
  for (int iter = 0; iter < 8; ++iter) {
    for (int a = 0; a < p; ++a) {
      int bd = 1 << 30;
      for (int j = 0; j < k; ++j)
        if (dist[size_t(a) * p + med[size_t(j)]] < bd) bd = dist[size_t(a) * p + med[size_t(j)]], pa[size_t(a)] = j;
    }
    bool moved = false;
    for (int j = 0; j < k; ++j) {
      long bestsum = -1;
      // The old medoid is the default, so a cluster without members keeps it.
      int best = med[size_t(j)];
      for (int a = 0; a < p; ++a) {
        if (pa[size_t(a)] != j) continue;
        long s = 0;
        for (int b = 0; b < p; ++b)
          if (pa[size_t(b)] == j) s += dist[size_t(a) * p + b];
        if (bestsum < 0 || s < bestsum) bestsum = s, best = a;
      }
      if (best != med[size_t(j)]) moved = true;
      med[size_t(j)] = best;
    }
    if (!moved) break;
  }
  // Assigns all members afresh, including those outside the pool. This also brings the clusters in
  // line with the last move of the medoids.
  for (int i = 0; i < n; ++i) {
    int bd = 1 << 30;
    for (int j = 0; j < k; ++j) {
      const int d = l1(members[size_t(i)]->main, members[size_t(pool[size_t(med[size_t(j)])])]->main, TEXTFEAT_NMAIN);
      if (d < bd) bd = d, assign[size_t(i)] = j;
    }
  }
  return assign;
}

// Writes the low byte first whatever the machine's byte order, so the file is the same everywhere.
// The caller must leave four bytes from at.
void put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
  b[at + 2] = uint8_t(v >> 16);
  b[at + 3] = uint8_t(v >> 24);
}

// Takes its own copy because it sorts. The answer is the value at the nearest rank: of 101 values,
// q = 0.05 picks the sixth smallest. An empty list gives 0.
double percentile(std::vector<int> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t at = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
  return v[at];
}

// A reference for one cluster of one class and style, with a bit in fontbits for every font that
// has a letter in the cluster.
struct MainRef {
  int cls, style;
  uint32_t fontbits[5] = {};
  uint32_t words[TMAINREF_NWORDS];
  int mindist;
};
// A reference standing for the entries first to end - 1 of the level below: main references under
// a fast one, fast ones under a very-fast one. The very-fast level fills only the first words of
// the array.
struct UpperRef {
  int first, end;
  int cutmean, cutspread;
  uint32_t words[TFASTREF_NWORDS];
};

// Applied to each variance before it is coded. Below 1 it makes the references narrower than the
// measured spread of their letters, down to the smallest sigma.
const double kAlpha = 0.8;

// Builds three levels from the bottom up and packs them into the bytes of the reference file. Main
// references are clusters within a class and style, a fast one covers a class and style, and a
// very-fast one joins regular and bold. An empty result means failure.
std::vector<unsigned char> train(const Corpus& corpus, const std::vector<LetterSample>& samples,
                                 const std::vector<LetterSample>& validation, bool quick) {
  const int nclasses = int(corpus.classes.size());
  // Groups (class, family, slant, bold) in file order.
  std::map<int, std::vector<const LetterSample*>> groups, checks;
  // A style is at most 7, so class x 16 + style gives each group a key of its own. The groups hold
  // pointers into samples and validation, which must not change while this runs.
  for (const LetterSample& s : samples) groups[s.cls * 16 + corpus.fonts[size_t(s.font)].style()].push_back(&s);
  for (const LetterSample& s : validation) checks[s.cls * 16 + corpus.fonts[size_t(s.font)].style()].push_back(&s);
  std::vector<MainRef> mains;
  std::vector<UpperRef> fasts, vfasts;
  std::vector<std::vector<const LetterSample*>> fastmembers;
  for (int c = 0; c < nclasses; ++c)
    for (int fs = 0; fs < 4; ++fs) {  // family and slant
      const int vfirst = int(fasts.size());
      std::vector<const LetterSample*> vmembers, vchecks;
      for (int bold = 0; bold < 2; ++bold) {
        // fs counts serif upright, serif italic, sans upright, sans italic; sans italic bold is 2
        // x 3 + 1 = 7. Regular and bold of one fs are handled in succession so that their fast
        // references lie side by side for the very-fast one.
        const int style = 2 * fs + bold;
        auto g = groups.find(c * 16 + style);
        if (g == groups.end()) continue;
        const std::vector<const LetterSample*>& members = g->second;
        const int n = int(members.size());
        // The budget of 2,504 goes by the number of trained families: four
        // references a serif style, two a sans one.
        const int most = style >= 4 ? 2 : 4;
        // Asks for about 20 letters to a reference. A serif group of 50 gets 2 of its possible 4,
        // a sans group of 50 its full 2, and a group under 40 gets one.
        const int k = n >= 20 * most ? most : std::max(1, n / 20);
        const std::vector<int> assign = kmedoids(members, k);
        const int first = int(mains.size());
        const int nk = n <= k ? n : k;
        for (int j = 0; j < nk; ++j) {
          std::vector<const unsigned char*> feats;
          MainRef r;
          r.cls = c;
          r.style = style;
          for (int i = 0; i < n; ++i)
            if (assign[size_t(i)] == j) {
              feats.push_back(members[size_t(i)]->main);
              const int fb = corpus.fonts[size_t(members[size_t(i)]->font)].fontbit();
              // Bit 51, for example, is bit 19 of word 1.
              r.fontbits[fb / 32] |= 1u << (fb % 32);
            }
          // kmedoids can leave a cluster empty, and refwords would divide by its size.
          if (feats.empty()) continue;
          refwords<TEXTFEAT_NMAIN>(feats, kAlpha, r.words);
          std::vector<int> own;
          for (const unsigned char* f : feats) own.push_back(edgefeat_refdist(f, r.words, TEXTFEAT_NMAIN));
          // The members' own distances set the least distance, taken at the 5th percentile so that
          // one unusually close letter doesn't decide it. It can't be lower than
          // edgefeat_minrefdist gives for the same words.
          r.mindist = std::max(edgefeat_minrefdist(r.words, TMAINREF_NWORDS), int(percentile(own, 0.05)));
          mains.push_back(r);
        }
        UpperRef fr;
        fr.first = first;
        fr.end = int(mains.size());
        std::vector<const unsigned char*> ff;
        for (const LetterSample* s : members) ff.push_back(s->fast);
        refwords<TEXTFEAT_NFAST>(ff, kAlpha, fr.words);
        // Distances of the training letters and then the validation letters to this reference. The
        // words come from the training letters alone, while the cutoff below looks at both.
        std::vector<int> d;
        double sum = 0;
        for (const unsigned char* f : ff) d.push_back(edgefeat_refdist(f, fr.words, TEXTFEAT_NFAST)), sum += d.back();
        const auto ck = checks.find(c * 16 + style);
        if (ck != checks.end())
          for (const LetterSample* s : ck->second)
            d.push_back(edgefeat_refdist(s->fast, fr.words, TEXTFEAT_NFAST)), sum += d.back();
        // Without validation letters the range runs from members.end() to itself, and nothing is
        // added.
        vchecks.insert(vchecks.end(), ck != checks.end() ? ck->second.begin() : members.end(),
                       ck != checks.end() ? ck->second.end() : members.end());
        fr.cutmean = int(std::lround(sum / double(d.size())));
        // Rounded up so that cutmean + 13.67 x cutspread reaches the 99.9th percentile: with mean
        // 400 and percentile 650, 250 / 13.67 = 18.3 becomes 19.
        fr.cutspread = int(std::ceil((percentile(d, 0.999) - fr.cutmean) / 13.67));
        fasts.push_back(fr);
        vmembers.insert(vmembers.end(), members.begin(), members.end());
      }
      // No training font has this class in either weight, so there is nothing for a very-fast
      // reference to cover.
      if (int(fasts.size()) == vfirst) continue;
      UpperRef vr;
      vr.first = vfirst;
      vr.end = int(fasts.size());
      std::vector<const unsigned char*> vf;
      for (const LetterSample* s : vmembers) vf.push_back(s->vfast);
      refwords<TEXTFEAT_NVFAST>(vf, kAlpha, vr.words);
      std::vector<int> d;
      double sum = 0;
      for (const unsigned char* f : vf) d.push_back(edgefeat_refdist(f, vr.words, TEXTFEAT_NVFAST)), sum += d.back();
      for (const LetterSample* s : vchecks)
        d.push_back(edgefeat_refdist(s->vfast, vr.words, TEXTFEAT_NVFAST)), sum += d.back();
      vr.cutmean = int(std::lround(sum / double(d.size())));
      vr.cutspread = int(std::ceil((percentile(d, 0.999) - vr.cutmean) / 13.67));
      vfasts.push_back(vr);
    }

  const int C = nclasses, M = int(mains.size()), F = int(fasts.size()), V = int(vfasts.size());
  // A table over the limit is refused here, before anything is written; main sees the empty result
  // and fails.
  if (M > TEXTLREF_MAXREFS || F > TEXTLREF_MAXREFS || V > TEXTLREF_MAXREFS) {
    std::fprintf(stderr, "tm-letterdata: too many references (%d, %d, %d)\n", M, F, V);
    return {};
  }
  // Header, then the class, main, fast and very-fast tables with no gaps. Everything starts at
  // zero, so fields not set below are written as zeros. The first and end indices count positions
  // in these tables, so each must be written in the order of its vector.
  std::vector<unsigned char> b(size_t(TEXTLREF_HEADERSIZE) + size_t(TCLASS_SIZE) * C + size_t(TMAINREF_SIZE) * M +
                                   size_t(TFASTREF_SIZE) * F + size_t(TVFASTREF_SIZE) * V,
                               0);
  put32(b, 0, 1);  // format of our own making
  put32(b, 4, uint32_t(C));
  put32(b, 12, uint32_t(M));
  put32(b, 16, uint32_t(F));
  put32(b, 20, uint32_t(V));
  std::snprintf(reinterpret_cast<char*>(&b[24]), TEXTLREF_DESCSIZE, "Tallowmere letters%s: %d classes, %d main references",
                quick ? " (small run)" : "", C, M);
  size_t at = TEXTLREF_HEADERSIZE;
  for (int c = 0; c < C; ++c, at += TCLASS_SIZE) {
    b[at] = uint8_t(corpus.classes[size_t(c)].code);
    for (int k = 0; k < 5; ++k)
      for (int form = 0; form < 2; ++form) {
        double sum = 0, sq = 0;
        int n = 0;
        for (const LetterSample& s : samples)
          if (s.cls == c) sum += s.measures[form][k], sq += double(s.measures[form][k]) * s.measures[form][k], ++n;
        // Rounding can push the variance slightly below zero, which the max catches before the
        // root. A class without samples gets mean 0 and the wide deviation 1024.
        const double mean = n ? sum / n : 0, sd = n ? std::sqrt(std::max(0.0, sq / n - mean * mean)) : 1024;
        // Each measure takes 16 bytes: mean and deviation of the ratio form, then of the angle
        // form. The angle form of measure 2 starts at 4 + 32 + 8 = 44, and the last pair ends at
        // 84, where the boldness models begin.
        put32(b, at + 4 + 16 * k + 8 * form, uint32_t(int32_t(std::lround(mean))));
        // The deviation is written as at least 1, even if all samples agree.
        put32(b, at + 4 + 16 * k + 8 * form + 4, uint32_t(std::max(1, int(std::lround(sd)))));
      }
    for (int bold = 1; bold >= 0; --bold) {  // model A (bold) first
      double sum = 0, sq = 0;
      int n = 0;
      for (const LetterSample& s : samples)
        if (s.cls == c && corpus.fonts[size_t(s.font)].bold == bold) sum += s.bold, sq += double(s.bold) * s.bold, ++n;
      const double mean = n ? sum / n : 0, sd = n ? std::sqrt(std::max(0.0, sq / n - mean * mean)) : 100;
      // Model A lies at 84 and model B at 92, so the offset, not the loop order, decides which is
      // which.
      const size_t m = at + (bold ? 84 : 92);
      put32(b, m, uint32_t(int32_t(std::lround(mean))));
      put32(b, m + 4, uint32_t(std::max(1, int(std::lround(sd)))));
    }
  }
  for (const MainRef& r : mains) {
    put32(b, at, uint32_t(r.cls));
    b[at + 8] = uint8_t(corpus.classes[size_t(r.cls)].code);
    put32(b, at + 20, uint32_t(r.mindist));
    // The style is stored as a mask with one bit set: style 6 becomes 64.
    put32(b, at + 24, 1u << r.style);
    for (int k = 0; k < 5; ++k) put32(b, at + 28 + 4 * size_t(k), r.fontbits[k]);
    for (int k = 0; k < TMAINREF_NWORDS; ++k) put32(b, at + 48 + 4 * size_t(k), r.words[k]);
    b[at + 240] = 1;
    at += TMAINREF_SIZE;
  }
  for (const UpperRef& r : fasts) {
    put32(b, at, uint32_t(r.first));
    put32(b, at + 4, uint32_t(r.end));
    put32(b, at + 8, uint32_t(r.cutmean));
    put32(b, at + 12, uint32_t(r.cutspread));
    for (int k = 0; k < TFASTREF_NWORDS; ++k) put32(b, at + 20 + 4 * size_t(k), r.words[k]);
    b[at + 100] = 1;
    at += TFASTREF_SIZE;
  }
  // The same layout as the fast records but with fewer words, so the byte after the words lies at
  // 44 instead of 100.
  for (const UpperRef& r : vfasts) {
    put32(b, at, uint32_t(r.first));
    put32(b, at + 4, uint32_t(r.end));
    put32(b, at + 8, uint32_t(r.cutmean));
    put32(b, at + 12, uint32_t(r.cutspread));
    for (int k = 0; k < TVFASTREF_NWORDS; ++k) put32(b, at + 20 + 4 * size_t(k), r.words[k]);
    b[at + 44] = 1;
    at += TVFASTREF_SIZE;
  }
  std::fprintf(stderr, "tm-letterdata: %zu letters, %d classes, %d main, %d fast, %d very-fast references\n",
               samples.size(), C, M, F, V);
  return b;
}

// ---------------------------------------------------------------- evaluation

struct Tally {
  long n = 0, top1 = 0, top3 = 0;
};

// The image hook receives just a letter number, so the word's letters reach it through this
// pointer. It has to be set before candlist_insert and refers to a vector that lives for one word.
const std::vector<LetterSample>* g_wordletters = nullptr;

// Hands over letter number `letter` of the current word, with its box moved to the origin. The
// pixels go across as packed rows of s.w bytes.
void wordletterimage(const segpath*, int letter, letterimagerec* out) {
  const LetterSample& s = (*g_wordletters)[size_t(letter)];
  out->top = 0;
  out->left = 0;
  out->bottom = s.h;
  out->right = s.w;
  if (s.w < LETTERIM_MAXW && s.h < LETTERIM_MAXH) std::memcpy(out->image, s.image.data(), s.image.size());
}

// Writes beside the target and renames at the end, so a failed write leaves an existing file as it
// was. The result of fclose counts too, since buffered bytes may first fail to reach the disk
// there.
bool writefile(const std::string& path, const std::vector<unsigned char>& bytes) {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) {
    std::remove(tmp.c_str());
    return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

std::string pct(long a, long n) {
  char t[32];
  // With nothing counted the answer is 0.00, which keeps the JSON line valid.
  std::snprintf(t, sizeof t, "%.2f", n ? 100.0 * double(a) / double(n) : 0.0);
  return t;
}

std::string printable(int code) {
  if (code == '"' || code == '\\') return std::string("\\") + char(code);
  if (code >= 33 && code <= 126) return std::string(1, char(code));
  return "#" + std::to_string(code);
}

// Letters that many faces draw alike, so that no shape classifier tells
// them apart out of context: the straight quotes and their closing curly
// forms, l I and the bar, O and zero. Answers the group's first letter.
int lookalikes(int code) {
  // Letters are compared by calling this on both sides, so l and O need no case: they fall through
  // and stand for their own groups. The opening curly quotes are not in any group.
  switch (code) {
    case 145: return '\'';
    case 149: return '"';
    case 'I': case '|': return 'l';
    case '0': return 'O';
    default: return code;
  }
}

int evaluate(Corpus& corpus, const std::string& learned, const std::string& source, bool quick, bool tune) {
  // A null answer means the file was accepted; otherwise it is the reason for the refusal. This
  // must come before any classifying, which reads these references.
  const char* tag = textlref_setupfile(learned.c_str());
  if (tag != nullptr) {
    std::fprintf(stderr, "tm-letterdata: %s is refused (%s)\n", learned.c_str(), tag);
    return 1;
  }
  candlist_setrawtorelmap(9);
  std::vector<LetterSample> samples;
  Tally tally[2], placed[2];
  std::map<std::pair<int, int>, int> confusion, placedconfusion;
  std::map<std::pair<int, int>, Tally> placedbysize;  // (held out, cap height)
  std::map<std::pair<int, int>, Tally> placedbydeg;   // (held out, 3 x blur + morph + 1)
  Tally lookalike[2];  // top-1 with the levels, look-alikes counted right
  candlistrec list;
  // --tune reads fresh letters at the validation sizes and degradations, so
  // that the trainer's choices are never made on the held-out letters.
  if (tune)
    makesamples(corpus, kValidation, quick, 11, 1, true, &samples);
  else
    makesamples(corpus, kEvaluation, quick, 7, quick ? 1 : 2, true, &samples);
  for (const LetterSample& s : samples) {
    const int held = corpus.fonts[size_t(s.font)].heldout;
    // Cleared for every letter so that no candidate of the previous one remains if the classifier
    // finds none.
    std::memset(&list, 0, sizeof list);
    tclassif_shape(s.image.data(), s.w, s.h, &list);
    const int code = corpus.classes[size_t(s.cls)].code;
    Tally& t = tally[held];
    ++t.n;
    if (list.count > 0 && list.letter[0] == code) ++t.top1;
    for (int j = 0; j < std::min(3, list.count); ++j)
      if (list.letter[j] == code) ++t.top3;
    // With the line's levels known, as the text levels weigh the readings.
    {
      const int weights[5] = {1000, 1000, 1000, 1000, 1000};
      std::vector<std::pair<int, int>> ranked;
      for (int j = 0; j < list.count; ++j)
        ranked.push_back(
            {list.rawdist[j] + textlref_posndist(ascii_to_class(list.letter[j]), s.measures[1], weights), list.letter[j]});
      // Sorts by total distance alone. Being stable, it leaves candidates at equal distance in the
      // order the shape classifier gave them.
      std::stable_sort(ranked.begin(), ranked.end(),
                       [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
      if (ranked.empty() || ranked[0].second != code) ++placedconfusion[{code, ranked.empty() ? 0 : ranked[0].second}];
      if (!ranked.empty()) {
        // Letters without any candidate are not counted in this figure's total, while the placed
        // tallies below do count them.
        ++lookalike[held].n;
        if (lookalikes(ranked[0].second) == lookalikes(code)) ++lookalike[held].top1;
      }
      // The same result goes into the overall tally and the two breakdowns. Pointers into a
      // std::map stay valid when entries are added. The degradation key for blur 2 and one pixel
      // less is 6 - 1 + 1 = 6, taken apart when printing as 6 / 3 = 2 and 6 % 3 - 1 = -1.
      for (Tally* p :
           {&placed[held], &placedbysize[{held, s.capheight}], &placedbydeg[{held, 3 * s.blur + s.morph + 1}]}) {
        ++p->n;
        if (!ranked.empty() && ranked[0].second == code) ++p->top1;
        for (size_t j = 0; j < std::min<size_t>(3, ranked.size()); ++j)
          if (ranked[j].second == code) ++p->top3;
      }
    }
    if (!(list.count > 0 && list.letter[0] == code)) ++confusion[{code, list.count > 0 ? list.letter[0] : 0}];
  }
  // The confusion tables: the commonest misreadings first.
  for (int table = 0; table < 2; ++table) {
    std::vector<std::pair<int, std::pair<int, int>>> conf;
    // Counts are negated so that an ascending sort puts the largest first, with ties in order of
    // the codes. Printing turns the sign back.
    for (const auto& c : table ? placedconfusion : confusion) conf.push_back({-c.second, c.first});
    std::sort(conf.begin(), conf.end());
    std::fprintf(stderr, "confusions %s (true -> read: letters), of %ld letters\n",
                 table ? "with the levels" : "by shape", tally[0].n + tally[1].n);
    for (size_t i = 0; i < conf.size() && i < 30; ++i)
      std::fprintf(stderr, "  %s -> %s: %d\n", printable(conf[i].second.first).c_str(),
                   conf[i].second.second ? printable(conf[i].second.second).c_str() : "(none)", -conf[i].first);
  }

  std::fprintf(stderr, "with the levels, by cap height (top-1, top-3 %%):\n");
  for (const auto& b : placedbysize)
    std::fprintf(stderr, "  %s %2d px: %s %s\n", b.first.first ? "held-out" : "trained ", b.first.second,
                 pct(b.second.top1, b.second.n).c_str(), pct(b.second.top3, b.second.n).c_str());

  std::fprintf(stderr, "with the levels, by degradation (blur 0-2, one pixel less/none/more: top-1, top-3 %%):\n");
  for (const auto& b : placedbydeg)
    std::fprintf(stderr, "  %s blur %d %+d px: %s %s (%ld)\n", b.first.first ? "held-out" : "trained ", b.first.second / 3,
                 b.first.second % 3 - 1, pct(b.second.top1, b.second.n).c_str(), pct(b.second.top3, b.second.n).c_str(),
                 b.second.n);

  // Style: words of four or more letters, every letter a style indicator.
  long words[2] = {0, 0}, styled[2] = {0, 0};
  std::string langdata;
  {
    std::ifstream in(source + "/resources/Varden/Langs/English/langdata.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    langdata = ss.str();
  }
  // If the language file can't be read the text is empty and nothing is found. The style test is
  // then skipped, and its figures come out as zero words and 0.00.
  const size_t si = langdata.find("styleindicator ");
  std::vector<std::string> wordlist;
  {
    std::ifstream in("/usr/share/dict/american-english");
    std::string w;
    int seen = 0;
    while (std::getline(in, w)) {
      if (w.size() < 4 || w.size() > 9) continue;
      bool letters = true;
      for (char ch : w) letters = letters && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'));
      // Takes every 397th word of suitable length made of plain letters, which spreads the choice
      // over the alphabetical list. The count goes up for suitable words only.
      if (letters && ++seen % 397 == 0) wordlist.push_back(w);
    }
    if (wordlist.size() > (quick ? 16u : 120u)) wordlist.resize(quick ? 16 : 120);
  }
  if (si != std::string::npos && !wordlist.empty()) {
    const size_t eol = langdata.find('\n', si);
    // Replaces the line in memory and loads the result from a temporary directory, so the language
    // file in the source tree isn't touched.
    langdata.replace(si, eol - si, "styleindicator abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // mkdtemp writes the final name into this array, so it can't be a string constant.
    char dir[] = "/tmp/tm-letterdata-XXXXXX";
    if (mkdtemp(dir) != nullptr) {
      const std::string lp = std::string(dir) + "/langdata.txt";
      writefile(lp, std::vector<unsigned char>(langdata.begin(), langdata.end()));
      const std::string sp = source + "/resources/Varden/Langs/English/sylngram.bin";
      // As with the references, null means success.
      if (spell_loadlanguage(lp.c_str(), sp.c_str()) == nullptr) {
        std::map<int, int> classof;
        for (size_t c = 0; c < corpus.classes.size(); ++c) classof[corpus.classes[c].code] = int(c);
        candlist_sethooks(wordletterimage, nullptr, nullptr);
        for (size_t f = 0; f < corpus.fonts.size(); ++f) {
          const Font& font = corpus.fonts[f];
          if (tune && font.heldout) continue;
          // In a full run the size goes round the list with the font's index, so each font is read
          // at one size and the sizes are shared out among the fonts.
          const int cap = quick ? (tune ? kQuickValidSizes[0] : kQuickEvalSizes[0])
                                : (tune ? kValidSizes[f % 5] : kEvalSizes[f % 6]);
          if (!setcapheight(font.face, cap)) continue;
          Rng rng((tune ? 199 : 99) + f);
          for (const std::string& w : wordlist) {
            std::vector<int> line;
            for (char ch : w) line.push_back(classof[ch]);
            std::vector<LetterSample> letters;
            renderline(font, int(f), cap, line, corpus.classes, drawdegradation(rng, cap, !tune), rng, true, &letters);
            // A lost letter would put the rest out of step with the word's boundaries, so the
            // whole word is left out and not counted.
            if (letters.size() != w.size()) continue;
            candlist_init();
            // Set again for each word, after candlist_init and before the first insert.
            candlist_setrawtorelmap(9);
            std::vector<int16_t> bounds(letters.size() + 1);
            // The path has one boundary more than it has letters: letter i lies between boundaries
            // i and i + 1.
            for (size_t i = 0; i <= letters.size(); ++i) bounds[i] = int16_t(i);
            segpath path{int(letters.size()), bounds.data(), 0};
            g_wordletters = &letters;
            std::vector<tclassifwordletter> wl;
            for (size_t i = 0; i < letters.size(); ++i) {
              candlist_insert(&path, int(i));
              // The true code goes in, not the one the classifier read, so the style figure
              // doesn't suffer from misread letters.
              wl.push_back({int(i), int(i) + 1, corpus.classes[size_t(letters[i].cls)].code});
            }
            int16_t costs[12];
            tclassif_wordstylecosts(wl.data(), int(wl.size()), costs);
            int best = 0;
            for (int k = 1; k < 12; ++k)
              if (costs[k] < costs[best]) best = k;
            // On equal costs the lowest style has won. Halving drops the bold bit: sans regular
            // (4) and sans bold (5) both give 2, so a wrong weight still counts as right.
            ++words[font.heldout];
            if (best / 2 == font.style() / 2) ++styled[font.heldout];
            candlist_tidyup();
          }
        }
        spell_tidyup();
      }
      // The file goes first, because rmdir removes only an empty directory.
      std::remove(lp.c_str());
      rmdir(dir);
    }
  }
  textlref_tidyup();
  // The one line written to standard output, so a script can read it directly. Index 0 holds the
  // training fonts and index 1 the held-out families.
  std::printf(
      "{\"ok\":true,\"letters\":%ld,\"top1\":%s,\"top3\":%s,\"heldout_letters\":%ld,\"heldout_top1\":%s,"
      "\"heldout_top3\":%s,\"placed_top1\":%s,\"placed_top3\":%s,\"heldout_placed_top1\":%s,\"heldout_placed_top3\":%s,\"lookalike_top1\":%s,\"heldout_lookalike_top1\":%s,\"words\":%ld,\"style\":%s,\"heldout_words\":%ld,\"heldout_style\":%s}\n",
      tally[0].n, pct(tally[0].top1, tally[0].n).c_str(), pct(tally[0].top3, tally[0].n).c_str(), tally[1].n,
      pct(tally[1].top1, tally[1].n).c_str(), pct(tally[1].top3, tally[1].n).c_str(),
      pct(placed[0].top1, placed[0].n).c_str(), pct(placed[0].top3, placed[0].n).c_str(),
      pct(placed[1].top1, placed[1].n).c_str(), pct(placed[1].top3, placed[1].n).c_str(),
      pct(lookalike[0].top1, lookalike[0].n).c_str(), pct(lookalike[1].top1, lookalike[1].n).c_str(), words[0],
      pct(styled[0], words[0]).c_str(), words[1], pct(styled[1], words[1]).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, evalfile, source = ".";
  bool quick = false, tune = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--evaluate" && i + 1 < argc)
      evalfile = argv[++i];
    else if (a == "--source" && i + 1 < argc)
      source = argv[++i];
    else if (a == "--quick")
      quick = true;
    else if (a == "--tune")
      tune = true;
    else {
      std::fprintf(stderr, "usage: tm-letterdata (--out DIR | --evaluate FILE [--source DIR] [--tune]) [--quick]\n");
      return 2;
    }
  }
  // Exactly one of the two modes must be chosen: the test is true both when neither is given and
  // when both are.
  if (out.empty() == evalfile.empty()) {
    std::fprintf(stderr, "usage: tm-letterdata (--out DIR | --evaluate FILE [--source DIR] [--tune]) [--quick]\n");
    return 2;
  }
  // Done before any letter is made, since both training and evaluation use the edge features.
  edgefeat_init();
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) return 1;
  Corpus corpus;
  corpus.classes = makeclasses();
  int status = 0;
  if (!openfonts(lib, quick, &corpus)) {
    status = 1;
  } else if (!evalfile.empty()) {
    status = evaluate(corpus, evalfile, source, quick, tune);
  } else {
    std::vector<LetterSample> samples, validation;
    makesamples(corpus, kTraining, quick, 1, quick ? 1 : 3, false, &samples);
    // A different seed and different sizes from the training letters, so the cutoffs also see
    // letters the references weren't built from.
    makesamples(corpus, kValidation, quick, 3, 1, false, &validation);
    const std::vector<unsigned char> bytes = train(corpus, samples, validation, quick);
    const std::string dir = out + "/resources/Varden/Learned";
    std::error_code ec;
    // The error code is not looked at; if the directory couldn't be made, writefile fails and the
    // message below appears.
    std::filesystem::create_directories(dir, ec);
    if (bytes.empty() || !writefile(dir + "/Text", bytes)) {
      std::fprintf(stderr, "tm-letterdata: cannot write %s/Text\n", dir.c_str());
      status = 1;
    }
  }
  // Runs after failures too, and closes the faces before the library they belong to.
  for (Font& f : corpus.fonts) FT_Done_Face(f.face);
  FT_Done_FreeType(lib);
  return status;
}
