/*
 * Makes one-bit glyph images together with the character each should be read as. Render takes a
 * grey shape from a font through FreeType or draws it from geometry, cuts it to black and white,
 * may add edge noise or an erased line, and finds the ink box. Sample lists the specs to render.
 * The random draws in Render come from one generator seeded from the spec, so adding or moving a
 * draw changes what follows it.
 */
#include "GlyphRender.h"

#include "pagegen/lib/FontFaces.h"
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glyphrender {
namespace {

// This is the SplitMix64 generator. It uses only 64-bit integer arithmetic, so a seed gives the
// same sequence with every compiler, which the standard library's distributions do not promise.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must be above 0, since 0 would divide by zero.
  int below(int n) { return int(next() % uint64_t(n)); }
  double uniform() { return double(next() >> 11) / double(1ull << 53); }
};

// Grey levels (0..1) of the shape on a canvas with a margin.
struct Grey {
  int w = 0, h = 0;
  std::vector<float> v;
  float at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : v[size_t(y) * w + x]; }
};

// Blank pixels on each side of the shape, which leave room for edge noise to grow outward.
const int kMargin = 6;

bool CharGrey(const Spec& spec, Rng& rng, Grey* g, std::string* error) {
  const Face& f = Faces()[size_t(spec.face) % Faces().size()];
  FT_Face face = pagegen::SharedFace(f.path);
  if (!face) {
    *error = std::string("cannot open the font ") + f.path;
    return false;
  }
  if (!pagegen::SetCapHeight(face, spec.capheight)) {
    *error = std::string("cannot size the font ") + f.path;
    return false;
  }
  const FT_UInt gi = FT_Get_Char_Index(face, static_cast<unsigned char>(spec.character));
  // FreeType counts 64 units to the pixel, so each shift is less than one pixel. The braces fix
  // the order of the two draws, x before y.
  FT_Vector shift{FT_Pos(rng.below(64)), FT_Pos(rng.below(64))};  // sub-pixel placement
  // Matrix entries are 16.16 fixed point with 65536 as 1.0, so a width of 80 gives 52428 and
  // narrows the glyph without changing its height.
  FT_Matrix stretch{FT_Fixed(spec.width) * 65536 / 100, 0, 0, 0x10000};
  FT_Set_Transform(face, spec.width == 100 ? nullptr : &stretch, &shift);
  // Index 0 is the font's missing-glyph box and is refused. Hinting would pull the outline to the
  // pixel grid, and an embedded bitmap could not be stretched, so both are off.
  const bool ok = gi != 0 && FT_Load_Glyph(face, gi, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
                  FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
  // The face is shared, so the transform is cleared before the failure return; otherwise the next
  // user of the face would inherit it.
  FT_Set_Transform(face, nullptr, nullptr);
  if (!ok) {
    *error = std::string("cannot render '") + spec.character + "' in " + f.name;
    return false;
  }
  const FT_Bitmap& b = face->glyph->bitmap;
  g->w = int(b.width) + 2 * kMargin;
  g->h = int(b.rows) + 2 * kMargin;
  g->v.assign(size_t(g->w) * g->h, 0.0f);
  // Bitmap rows lie `pitch` bytes apart, which can be more than the width.
  for (int r = 0; r < int(b.rows); ++r)
    for (int c = 0; c < int(b.width); ++c)
      g->v[size_t(r + kMargin) * g->w + c + kMargin] = b.buffer[r * b.pitch + c] / 255.0f;
  return true;
}

// An ellipse (filled, or a ring) tilted as noteheads are, or an upright bar.
void DrawnGrey(const Spec& spec, Rng& rng, Grey* g) {
  const double cap = spec.capheight;
  double a, b, tilt = 0, ring = 0;  // half axes
  if (spec.shape == kHead || spec.shape == kHollowHead) {
    // For a cap height of 20 the half height is 7 to 9 pixels, and the half width is 1.25 to 1.45
    // times that.
    b = cap * (0.35 + 0.1 * rng.uniform());
    a = b * (1.25 + 0.2 * rng.uniform());
    // In radians, about 20 degrees. As y grows downward, the negative angle raises the right end.
    tilt = -0.35;
    if (spec.shape == kHollowHead) ring = std::max(1.0, b * 0.35);
  } else {
    // The floor of 0.6 keeps thin bars visible: a stem at cap height 10 would have a half width of
    // 0.5.
    a = std::max(0.6, cap * (spec.shape == kStem ? 0.05 : 0.09));
    b = cap * (spec.shape == kStem ? 1.6 : 1.2);
  }
  // Half the longest extent, so the shape fits at any tilt; the extra pixel covers the random
  // shift of the centre.
  const int half = int(std::ceil(std::max(a, b))) + 1;
  g->w = g->h = 2 * half + 2 * kMargin;
  g->v.assign(size_t(g->w) * g->h, 0.0f);
  const double c = g->w / 2.0 + rng.uniform() - 0.5;
  for (int y = 0; y < g->h; ++y)
    for (int x = 0; x < g->w; ++x) {
      // Counts how many of 16 sample points in the pixel fall inside the shape, which gives soft
      // edges like those of a rendered font.
      int in = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const double px = x + (sx + 0.5) / 4 - c, py = y + (sy + 0.5) / 4 - c;
          if (spec.shape == kStem || spec.shape == kBarPiece) {
            in += std::fabs(px) <= a && std::fabs(py) <= b;
            continue;
          }
          const double u = px * std::cos(tilt) + py * std::sin(tilt), v = -px * std::sin(tilt) + py * std::cos(tilt);
          const double outer = (u / a) * (u / a) + (v / b) * (v / b);
          // The hole is cut deeper along the length than across it, and the floor of 0.5 keeps the
          // divisions below away from zero.
          const double ia = std::max(0.5, a - ring * 1.6), ib = std::max(0.5, b - ring);
          const double inner = (u / ia) * (u / ia) + (v / ib) * (v / ib);
          in += outer <= 1 && (ring == 0 || inner > 1);
        }
      g->v[size_t(y) * g->w + x] = in / 16.0f;
    }
}

}  // namespace

const char kCharacters[] = "0123456789Ix";
const char kConfuserLetters[] = "aeoszSODZhnuvk";

// The order matters: faces stand in regular and bold pairs, which Sample relies on when it takes
// even indexes, and the index is part of the seed in Render. The last field, where given, limits a
// face to those characters.
const std::vector<Face>& Faces() {
  static const std::vector<Face> faces = {
      {"Nimbus Sans", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", false},
      {"Nimbus Sans Bold", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf", false},
      {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", true},
      {"DejaVu Sans Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", true},
      {"TeX Gyre Heros", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf", true},
      {"TeX Gyre Heros Bold", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-bold.otf", true},
      // Narrower shapes of the same design, and a 1 with a foot.
      {"Nimbus Sans Narrow", "/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Regular.otf", false},
      {"Nimbus Sans Narrow Bold", "/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Bold.otf", false},
      {"Nimbus Mono PS", "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf", false, "1"},
      {"Nimbus Mono PS Bold", "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Bold.otf", false, "1"},
  };
  return faces;
}

bool Render(const Spec& spec, Glyph* out, std::string* error) {
  Rng rng(spec.seed * 1000003ull + uint64_t(spec.shape) * 131 + uint64_t(uint8_t(spec.character)) * 7 +
          uint64_t(spec.face) * 17 + uint64_t(spec.capheight) * 3 + (spec.noise ? 1 : 0) + (spec.line ? 2 : 0) +
          (spec.width == 100 ? 0 : uint64_t(spec.width) * 7919));
  Grey g;
  if (spec.shape == kChar) {
    if (!CharGrey(spec, rng, &g, error)) return false;
  } else {
    DrawnGrey(spec, rng, &g);
  }
  // A cut between 0.4 and 0.6 makes strokes slightly heavier or lighter from glyph to glyph.
  const float threshold = float(0.4 + 0.2 * rng.uniform());
  pagegen::Bitmap im(g.w, g.h);
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x)
      if (g.at(x, y) > threshold) im.set(y, x);

  if (spec.noise) {  // each edge pixel turns with a small chance
    // Edges are judged on an untouched copy, so a turned pixel does not create new edges for the
    // pixels after it.
    pagegen::Bitmap was = im;
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) {
        const int v = was.get(y, x);
        const bool edge = was.get(y - 1, x) != v || was.get(y + 1, x) != v || was.get(y, x - 1) != v ||
                          was.get(y, x + 1) != v;
        if (edge && rng.uniform() < 0.12) im.flip(y, x);
      }
  }
  if (spec.line) {  // a line through the glyph's middle, then erased but where strokes cross it
    int top = g.h, bottom = -1;
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x)
        if (im.get(y, x)) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    if (bottom >= top) {
      const int t = std::max(1, spec.capheight / 10);
      const int span = bottom - top + 1;
      // For an ink height of 20 and a thickness of 2 the line starts 4 to 13 rows below the top.
      // The inner max keeps the range at 1 or more for very small glyphs.
      const int y0 = top + span / 5 + rng.below(std::max(1, span * 3 / 5 - t));
      for (int x = 0; x < g.w; ++x) {
        // A column with ink both just above and just below the line is taken as a crossing stroke
        // and filled; the others are cleared.
        const bool keep = im.get(y0 - 1, x) && im.get(y0 + t, x);
        for (int y = y0; y < y0 + t; ++y) im.set(y, x, keep ? 1 : 0);
      }
    }
  }
  // The box starts inside out, so an image without ink fails the check below. Right and bottom are
  // one past the last ink pixel.
  int l = g.w, t = g.h, r = -1, b = -1;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x)
      if (im.get(y, x)) {
        l = std::min(l, x);
        r = std::max(r, x + 1);
        t = std::min(t, y);
        b = std::max(b, y + 1);
      }
  if (r <= l || b <= t) {
    *error = "the glyph came out empty";
    return false;
  }
  out->image = im;
  out->left = l;
  out->top = t;
  out->right = r;
  out->bottom = b;
  // Confuser letters and drawn shapes get an empty truth, which marks them as glyphs that should
  // not be read as a character.
  out->truth = spec.shape == kChar && std::string(kCharacters).find(spec.character) != std::string::npos
                   ? std::string(1, spec.character)
                   : std::string();
  return true;
}

// Lists each chosen face at each cap height in three variants: plain, noisy and lined. capStep
// must be above 0, or the loop over cap heights would not end.
std::vector<Spec> Sample(bool heldout, int minCap, int maxCap, int capStep, uint64_t seed,
                         const std::vector<int>& widths) {
  std::vector<Spec> out;
  const std::string chars = std::string(kCharacters) + kConfuserLetters;
  for (size_t f = 0; f < Faces().size(); ++f) {
    if (Faces()[f].heldout != heldout) continue;
    for (int cap = minCap; cap <= maxCap; cap += capStep)
      for (int variant = 0; variant < 3; ++variant) {
        Spec s;
        s.face = int(f);
        s.capheight = cap;
        s.noise = variant == 1;
        s.line = variant == 2;
        s.seed = seed;
        for (int width : widths)
          for (char c : chars) {
            if (Faces()[f].only && !std::strchr(Faces()[f].only, c)) continue;
            s.shape = kChar;
            s.character = c;
            s.width = width;
            out.push_back(s);
          }
        // The drawn shapes ignore the width, but Render mixes it into the seed, so it goes back to
        // 100 after the loop over widths.
        s.width = 100;
        if (f % 2 == 0)  // the drawn shapes once a face pair
          for (int shape = kHead; shape <= kBarPiece; ++shape) {
            s.shape = shape;
            s.character = 0;
            out.push_back(s);
          }
      }
  }
  return out;
}

}  // namespace glyphrender
