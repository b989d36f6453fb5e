/*
 * Builds a page of staves with clefs, key signatures and two-voice clumps, and writes what was
 * drawn as JSON. MakeKeyClumpPage gets the staves from MakeStavePage, then walks each one from
 * left to right with a column x that moves past whatever was just inked. Glyphs and stems go into
 * the symbols layer while their boxes are recorded, and the layers are united at the end. All
 * random choices come from one generator seeded by the options, so adding, dropping or reordering
 * a draw changes everything after it.
 */
#include "pagegen/lib/KeyClumpPage.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "pagegen/lib/Json.h"

namespace pagegen {

std::string CheckKeyClumpOptions(const KeyClumpPageOptions& o) {
  if (o.dpi < 150 || o.dpi > 600) return "--dpi must be 150 to 600";
  if (o.staves < 1 || o.staves > 24) return "--staves must be 1 to 24";
  // Zero passes here, as it does for thickness and width, because it asks for the default computed
  // in MakeKeyClumpPage.
  if (o.spacing != 0 && (o.spacing < 10 || o.spacing > 45)) return "--spacing must be 10 to 45 px";
  if (o.thickness < 0 || o.thickness > 5) return "--thickness must be 1 to 5 px";
  // The negated form also refuses NaN.
  if (!(o.chords >= 0 && o.chords <= 1)) return "--chords must be 0 to 1";
  if (o.width != 0 && (o.width < 400 || o.width > 8000)) return "--width must be 400 to 8000 px";
  static const int kSizes[] = {11, 13, 14, 16, 18, 20, 23, 26};
  if (std::find(std::begin(kSizes), std::end(kSizes), o.opticalSize) == std::end(kSizes))
    return "--optical must be one of Emmentaler's sizes (11, 13, 14, 16, 18, 20, 23, 26)";
  return "";
}

// Positions count half spacings from the middle line, negative upwards. Two sharps in the bass
// clef give -4 + 2 and -1 + 2, so {-2, 1}; key 0 gives an empty list, and counts beyond 7 stop at
// 7.
std::vector<int> KeyPlaces(int clef, int key) {
  // The treble clef's places; the bass clef's lie two positions lower, the
  // alto clef's one.
  static const int kSharps[7] = {-4, -1, -5, -2, 1, -3, 0};
  static const int kFlats[7] = {0, -3, 1, -2, 2, -1, 3};
  const int shift = clef == 81 ? 2 : clef == 82 ? 1 : 0;
  std::vector<int> out;
  for (int k = 0; k < std::abs(key) && k < 7; ++k) out.push_back((key > 0 ? kSharps[k] : kFlats[k]) + shift);
  return out;
}

namespace {

// Bundles what the drawing steps share: the glyph source, the page being filled, the generator,
// the spacing S and the font's file name.
struct Drawer {
  GlyphSource& glyphs;
  KeyClumpPage* out;
  Random rnd;
  double S;
  std::string font;

  const TruthStave& stave(int s) const { return out->page.truth[size_t(s)]; }
  // Row of position p at column x, measured from halfway between the first and last lines. The
  // column is clamped to the stave, so x may lie outside it. With a spacing of 20, p = -4 is 40
  // rows above the middle, on the top line.
  double Row(int s, int p, int x) const {
    const TruthStave& t = stave(s);
    x = std::max(t.left, std::min(t.right - 1, x));
    const double mid = (t.rows[0][size_t(x - t.left)] + t.rows[size_t(t.lines - 1)][size_t(x - t.left)]) / 2;
    return mid + p * t.spacing / 2;
  }
  // Width from the first to the last column with ink, leaving out the glyph image's blank margins;
  // 0 for a blank image.
  static int InkWidth(const GreyImage& g) {
    int w = 0;
    for (int c = 0; c < g.width; ++c)
      for (int r = 0; r < g.height; ++r)
        if (g.pixels[size_t(r) * g.width + c] >= 128) w = c + 1;
    int l = g.width;
    for (int c = 0; c < g.width && l == g.width; ++c)
      for (int r = 0; r < g.height; ++r)
        if (g.pixels[size_t(r) * g.width + c] >= 128) {
          l = c;
          break;
        }
    return w > l ? w - l : 0;
  }
  // Inks g with its origin's row at `row` and its ink starting at `col`.
  bool Paste(const GreyImage& g, double row, double col, KeyClumpBox* box) {
    int b[4];
    if (!InkGlyph(g, row, col, &out->page.symbols, b)) return false;
    *box = {b[0], b[1], b[2], b[3]};
    return true;
  }
  bool Glyph(const std::string& name, GreyImage* g, std::string* error) {
    // The font size is four spacings, the height of a five-line stave.
    return glyphs.Draw(font, name, 4 * S, 0, g, error);
  }
};

// Both boxes must be real ones: a default box would stretch the result to the page's corner.
KeyClumpBox Unite(const KeyClumpBox& a, const KeyClumpBox& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

const char* const kHeads[2] = {"noteheads.s2", "noteheads.s1"};

}  // namespace

// Returns false once an option or a glyph fails. *out is reset only after the options pass, and
// may be partly filled after a later failure.
bool MakeKeyClumpPage(GlyphSource& glyphs, const KeyClumpPageOptions& o, KeyClumpPage* out, std::string* error) {
  *error = CheckKeyClumpOptions(o);
  if (!error->empty()) return false;
  // The default follows the resolution: 20 px at 300 dpi, 10 at 150, 40 at 600.
  const double S = o.spacing > 0 ? o.spacing : std::max(10.0, std::round(20.0 * o.dpi / 300));
  StaveOptions so;
  so.seed = o.seed;
  so.staves = o.staves;
  so.spacing = S;
  so.thickness = o.thickness > 0 ? o.thickness : std::max(1, int(std::lround(0.08 * S)));
  so.dpi = o.dpi;
  so.jitter = false;
  so.width = o.width > 0 ? o.width : int(std::lround(40 * S));
  // Room for the stems of the clumps, 6.3 spacings off the middle line.
  so.height = int(std::lround(o.staves * 17 * S / 0.86));
  *error = CheckStaveOptions(so);
  if (!error->empty()) return false;
  *out = KeyClumpPage();
  out->page = MakeStavePage(so);
  Drawer D{glyphs, out, Random(o.seed * 0xD1B54A32D192ED03ull + 11), S,
           "emmentaler-" + std::to_string(o.opticalSize) + ".otf"};
  const int sw = std::max(1, int(std::lround(0.12 * S)));
  static const int kClefs[3] = {80, 81, 82};
  static const char* const kClefGlyphs[3] = {"clefs.G", "clefs.F", "clefs.C"};
  // The position of each clef's origin: the G line at 2, the F line at -2 and the C on the middle
  // line.
  static const int kClefPlaces[3] = {2, -2, 0};
  for (size_t s = 0; s < out->page.truth.size(); ++s) {
    const int si = int(s);
    const TruthStave& t = out->page.truth[s];
    KeyClumpKey k;
    k.stave = si;
    const int c = D.rnd.below(3);
    k.clef = kClefs[c];
    k.key = D.rnd.below(15) - 7;
    double x = t.left + (0.3 + 0.3 * D.rnd.uniform()) * S;
    GreyImage g;
    if (!D.Glyph(kClefGlyphs[c], &g, error)) return false;
    if (!D.Paste(g, D.Row(si, kClefPlaces[c], int(x)), x, &k.clefbox)) return false;
    x = k.clefbox.right + (0.5 + 0.4 * D.rnd.uniform()) * S;
    // For key 0 the flat is fetched but not inked, because KeyPlaces returns nothing.
    if (!D.Glyph(k.key > 0 ? "accidentals.sharp" : "accidentals.flat", &g, error)) return false;
    // The first accidental's box starts the signature's box and later ones widen it.
    bool first = true;
    for (int p : KeyPlaces(k.clef, k.key)) {
      KeyClumpBox b;
      if (!D.Paste(g, D.Row(si, p, int(x)), x, &b)) return false;
      k.box = first ? b : Unite(k.box, b);
      first = false;
      x = b.right + (0.05 + 0.2 * D.rnd.uniform()) * S;
    }
    out->keys.push_back(k);
    x += (1.5 + D.rnd.uniform()) * S;

    // Leaves five spacings at the stave's end, so that a clump started here has room.
    while (x < t.right - 5 * S) {
      const int clump = out->clumps++;
      const int p = D.rnd.below(7) - 4;  // -4 .. 2
      const int q = p + D.rnd.below(2);
      // Both lists run from the highest head to the lowest, which the stems below rely on. The
      // upper voice's second head goes in front and the lower voice's at the back, so the two
      // heads where the voices meet stay neighbours.
      std::vector<int> upper = {p}, lower = {q};
      // The bound is tested before the draw, so p = -4 uses no random number here.
      if (p - 2 >= -5 && D.rnd.chance(o.chords)) upper.insert(upper.begin(), p - 2);
      if (q + 2 <= 5 && D.rnd.chance(o.chords)) lower.push_back(q + 2);
      GreyImage heads[2];
      const int types[2] = {D.rnd.chance(0.7) ? 0 : 1, D.rnd.chance(0.7) ? 0 : 1};
      for (int v = 0; v < 2; ++v)
        if (!D.Glyph(kHeads[types[v]], &heads[v], error)) return false;
      // The stem line's right column: the upper heads end there.
      const int hr = int(std::lround(x)) + Drawer::InkWidth(heads[0]);
      int right = hr;
      for (int v = 0; v < 2; ++v) {
        const std::vector<int>& ps = v == 0 ? upper : lower;
        for (int hp : ps) {
          // Upper heads end at hr and lower heads start one stem width before it, so both touch
          // the same stem columns.
          const double col = v == 0 ? hr - Drawer::InkWidth(heads[0]) : hr - sw;
          KeyClumpHead h;
          h.stave = si, h.p = hp, h.type = types[v], h.voice = v, h.clump = clump;
          if (!D.Paste(heads[v], D.Row(si, hp, hr), col, &h.box)) return false;
          // The bottom is excluded, hence the - 1: a box from 10 to 29 has its centre row at 19.
          h.row = (h.box.top + h.box.bottom - 1) / 2;
          right = std::max(right, h.box.right);
          out->heads.push_back(h);
        }
        KeyClumpStem st;
        st.voice = v, st.clump = clump;
        // Rows of the voice's highest and lowest heads. The stem runs through both and 3.3
        // spacings beyond, upwards for voice 0 and downwards for voice 1.
        const double top = D.Row(si, ps.front(), hr), bottom = D.Row(si, ps.back(), hr);
        if (v == 0)
          st.box = {hr - sw, int(std::lround(top - 3.3 * S)), hr, int(std::lround(bottom)) + 1};
        else
          st.box = {hr - sw, int(std::lround(top)), hr, int(std::lround(bottom + 3.3 * S))};
        // The fill takes rows before columns, unlike the order of the box's fields.
        out->page.symbols.fill(st.box.top, st.box.left, st.box.bottom, st.box.right);
        out->stems.push_back(st);
      }
      // Counts from the rightmost ink of the clump, so the next one starts 1.5 to 3 spacings clear
      // of it.
      x = right + (1.5 + 1.5 * D.rnd.uniform()) * S;
    }
  }
  out->page.page = out->page.lines;
  out->page.page.unite(out->page.symbols);
  return true;
}

std::string KeyClumpTruthJson(const KeyClumpPage& p) {
  std::ostringstream j;
  auto box = [&](const KeyClumpBox& b) {
    j << "[" << b.left << "," << b.top << "," << b.right << "," << b.bottom << "]";
  };
  // The stave text leaves its JSON object open; the last line written here closes it.
  j << TruthStavesJson(p.page) << ",\n\"keys\":[";
  for (size_t i = 0; i < p.keys.size(); ++i) {
    const KeyClumpKey& k = p.keys[i];
    j << (i ? "," : "") << "{\"stave\":" << k.stave << ",\"clef\":" << k.clef << ",\"key\":" << k.key << ",\"box\":";
    box(k.box);
    j << "}";
  }
  j << "],\n\"symbols\":[";
  bool any = false;
  for (const KeyClumpKey& k : p.keys) {
    j << (any ? "," : "") << "{\"code\":" << k.clef << ",\"what\":\"clef\",\"stave\":" << k.stave << ",\"box\":";
    box(k.clefbox);
    j << "}";
    any = true;
    // A stave without accidentals has no key symbol, though it is still listed under "keys" with
    // an empty box.
    if (k.key == 0) continue;
    // Three sharps give 503; two flats are key -2 and give 510 + 2 = 512.
    j << ",{\"code\":" << (k.key > 0 ? 500 + k.key : 510 - k.key) << ",\"what\":\"key\",\"stave\":" << k.stave
      << ",\"box\":";
    box(k.box);
    j << "}";
  }
  j << "],\n\"heads\":[";
  for (size_t i = 0; i < p.heads.size(); ++i) {
    const KeyClumpHead& h = p.heads[i];
    j << (i ? "," : "") << "{\"stave\":" << h.stave << ",\"p\":" << h.p << ",\"left\":" << h.box.left
      << ",\"right\":" << h.box.right << ",\"top\":" << h.box.top << ",\"bottom\":" << h.box.bottom
      << ",\"row\":" << h.row << ",\"type\":" << h.type << ",\"voice\":" << h.voice << ",\"clump\":" << h.clump << "}";
  }
  j << "],\n\"stems\":[";
  for (size_t i = 0; i < p.stems.size(); ++i) {
    const KeyClumpStem& s = p.stems[i];
    j << (i ? "," : "") << "{\"left\":" << s.box.left << ",\"right\":" << s.box.right << ",\"top\":" << s.box.top
      << ",\"bottom\":" << s.box.bottom << ",\"voice\":" << s.voice << ",\"clump\":" << s.clump << "}";
  }
  j << "]}\n";
  return j.str();
}

}  // namespace pagegen
