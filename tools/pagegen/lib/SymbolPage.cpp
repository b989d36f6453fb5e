/*
 * Makes pages of engraved symbols with their boxes known, from a table of symbol classes.
 * ReadSymbolClasses checks the table, DrawSymbol turns a class into a grey image, and
 * MakeSymbolPage sets such images along the staves of a page from MakeStavePage. There
 * Placer::Paste turns grey into ink and reports the box of what was really inked, which is what
 * the truth records. Symbols gather on a layer of their own, joined to the lines at the end,
 * before the noise. MakeSymbolSheet and WriteGreyPng show the classes side by side as an image.
 */
#include "pagegen/lib/SymbolPage.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "pagegen/lib/Json.h"

namespace pagegen {

namespace {

// Empty fields inside the text are kept, but nothing follows a final separator: "a,,b" gives three
// parts, "a,b," two and an empty string none.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  return out;
}

// The whole string must be used up by the number. Values too large for a long are pinned to its
// limits by strtol and fail the range test. On failure *out is left alone.
bool WholeNumber(const std::string& s, int* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || v < -100000 || v > 100000) return false;
  *out = int(v);
  return true;
}

// Binary ink of a grey image at a threshold (0-1 of full black).
std::vector<unsigned char> Ink(const GreyImage& g, double threshold) {
  std::vector<unsigned char> ink(g.pixels.size(), 0);
  // A threshold of 0.5 becomes 128. The extra test for more than 0 keeps blank paper white at a
  // threshold of 0.
  const int t = int(std::ceil(threshold * 255));
  for (size_t i = 0; i < ink.size(); ++i) ink[i] = g.pixels[i] >= t && g.pixels[i] > 0;
  return ink;
}

// Weights of 4, 2 and 1 add up to 16. A lone pixel of 255 becomes 63, with 31 beside it and 15 at
// the corners. Sums are read from the unblurred image, so the result does not depend on the order
// of the pixels.
void Blur(GreyImage* g) {
  GreyImage b = *g;
  for (int r = 0; r < g->height; ++r)
    for (int c = 0; c < g->width; ++c) {
      int sum = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) sum += g->at(r + dr, c + dc) * (dr == 0 && dc == 0 ? 4 : (dr == 0 || dc == 0) ? 2 : 1);
      b.pixels[size_t(r) * g->width + c] = (unsigned char)(sum / 16);
    }
  *g = b;
}

// Grows (+1) or thins (-1) binary ink by one pixel across: growing blackens
// the pixels right of and below the ink, thinning whitens the ink pixels
// with white to their left or above, so a stroke of any direction changes
// by a pixel, not two.
void Morph(std::vector<unsigned char>* ink, int w, int h, int d) {
  // Reads the old ink and writes a copy; in place, one grown pixel would grow the next. Outside
  // the canvas counts as white. A 5-px stroke becomes 6 or 4 px wide.
  if (d == 0) return;
  std::vector<unsigned char> out(*ink);
  auto at = [&](int r, int c) { return r >= 0 && r < h && c >= 0 && c < w ? (*ink)[size_t(r) * w + c] : 0; };
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      if (d > 0 && (at(r - 1, c) || at(r, c - 1))) out[size_t(r) * w + c] = 1;
      if (d < 0 && at(r, c) && (!at(r - 1, c) || !at(r, c - 1))) out[size_t(r) * w + c] = 0;
    }
  *ink = out;
}

// A canvas with room around a glyph (so growing stays inside).
GreyImage Pad(const GreyImage& g, int m) {
  GreyImage p;
  p.width = g.width + 2 * m;
  p.height = g.height + 2 * m;
  // The origin moves with the margin, so it marks the same point of the glyph. The pen advance is
  // not carried over.
  p.originx = g.originx + m;
  p.originy = g.originy + m;
  p.pixels.assign(size_t(p.width) * p.height, 0);
  for (int r = 0; r < g.height; ++r)
    for (int c = 0; c < g.width; ++c) p.pixels[size_t(r + m) * p.width + c + m] = g.pixels[size_t(r) * g.width + c];
  return p;
}

// Blackens the pixels whose centre lies within half the width of the segment. Holding t to 0-1
// gives rounded ends, and a segment without length becomes a dot. Points are given row first.
void GreyLine(GreyImage* g, double r0, double c0, double r1, double c1, double width) {
  const double len = std::hypot(r1 - r0, c1 - c0);
  for (int r = 0; r < g->height; ++r)
    for (int c = 0; c < g->width; ++c) {
      double t = len > 0 ? ((r + 0.5 - r0) * (r1 - r0) + (c + 0.5 - c0) * (c1 - c0)) / (len * len) : 0;
      t = std::max(0.0, std::min(1.0, t));
      double d = std::hypot(r + 0.5 - (r0 + t * (r1 - r0)), c + 0.5 - (c0 + t * (c1 - c0)));
      if (d <= width / 2) g->pixels[size_t(r) * g->width + c] = 255;
    }
}

// At least 1 by 1 pixel, so a blank is not taken for the empty image that AppendAfter tests for.
GreyImage Blank(int w, int h, double ox, double oy) {
  GreyImage g;
  g.width = std::max(1, w);
  g.height = std::max(1, h);
  g.originx = ox;
  g.originy = oy;
  g.pixels.assign(size_t(g.width) * g.height, 0);
  return g;
}

// Appends b so that its ink starts a gap right of a's ink.
void AppendAfter(GreyImage* a, const GreyImage& b, double gap) {
  if (a->width == 0) {
    *a = b;
    return;
  }
  // The offset runs from a's origin to b's. With a 30 wide, its origin at 2, b's origin at 1 and a
  // gap of 2 it is 28 + 2 + 1 = 31, which puts b's left edge at column 32 of a.
  Append(a, b, (a->width - a->originx) + gap + b.originx);
}

// A digit of a time signature's upper or lower half.
bool TimeDigit(int code) { return code >= 402 && code <= 416; }

// The design size picks the font file: 20 gives emmentaler-20.otf.
std::string EmmentalerFile(int size) { return "emmentaler-" + std::to_string(size) + ".otf"; }

// The head type is tested first because a class read from an "nh:" field sets no code.
bool IsClef(const SymbolClass& c) { return c.headtype < 0 && c.code >= 80 && c.code <= 82; }
bool ChangeClef(const SymbolClass& c) {
  return !c.parts.empty() && c.parts[0].find("_change") != std::string::npos;
}

// A stave opens with a clef when the page draws clefs.
const SymbolClass* OpeningClef(const std::vector<const SymbolClass*>& classes, const SymbolClass* pick, Random& rnd) {
  // Without a full-size clef among the classes the pick stands and no random number is drawn.
  std::vector<const SymbolClass*> clefs;
  for (const SymbolClass* k : classes)
    if (IsClef(*k) && !ChangeClef(*k)) clefs.push_back(k);
  return clefs.empty() ? pick : clefs[size_t(rnd.below(int(clefs.size())))];
}

// The clef a score would set for a picked one: the full-size glyph of its
// code as a stave's first symbol, the change glyph from twelve spaces on;
// in between, another class that is no clef (the pick itself when there
// is none).
const SymbolClass* ScoreClef(const std::vector<const SymbolClass*>& classes, const SymbolClass& c, bool first,
                             bool beyond, Random& rnd) {
  // The comparison with !first asks for a full-size glyph at the start and a change glyph further
  // on; first wins when both hold. The earliest fitting class is taken, or the pick itself when
  // none fits.
  if (first || beyond) {
    for (const SymbolClass* k : classes)
      if (IsClef(*k) && k->code == c.code && ChangeClef(*k) == !first) return k;
    return &c;
  }
  std::vector<const SymbolClass*> others;
  for (const SymbolClass* k : classes)
    if (!IsClef(*k)) others.push_back(k);
  return others.empty() ? &c : others[size_t(rnd.below(int(others.size())))];
}

}  // namespace

// The path is fixed when the program is built, from the source directory.
std::string DefaultClassTable() { return std::string(TM_SOURCE_DIR) + "/tools/learned/music-classes.tsv"; }

// One class per line in eight fields: type, name, set, font, source, anchor, places and scale. The
// first bad line ends the reading, and *out then holds the classes before it.
bool ReadSymbolClasses(const std::string& path, std::vector<SymbolClass>* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the class table " + path;
    return false;
  }
  out->clear();
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Skipped lines count too, so a message gives the line as an editor shows it.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = Split(line, '\t');
    auto bad = [&](const std::string& why) {
      *error = path + " line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (f.size() != 8) return bad("needs 8 fields separated by tabs");
    SymbolClass c;
    // The field is either "nh:" with a head type of 0 to 127 or a plain code of 32 to 1999. "nh:4"
    // sets headtype 4 and leaves the code alone.
    if (f[0].rfind("nh:", 0) == 0) {
      if (!WholeNumber(f[0].substr(3), &c.headtype) || c.headtype < 0 || c.headtype > 127) return bad("bad head type");
    } else if (!WholeNumber(f[0], &c.code) || c.code < 32 || c.code >= 2000) {
      return bad("bad type code " + f[0]);
    }
    c.name = f[1];
    if (c.name.empty() || c.name.size() > 31) return bad("a name is 1 to 31 characters");
    if (f[2] != "both" && f[2] != "old") return bad("the set is both or old");
    c.oldOnly = f[2] == "old";
    c.font = f[3];
    // Splits at the first colon only, so the part after it may hold colons itself.
    size_t colon = f[4].find(':');
    if (colon == std::string::npos) return bad("the source is KIND:WHAT");
    c.kind = f[4].substr(0, colon);
    std::string what = f[4].substr(colon + 1);
    // Checked before the source, anchor, places and scale, which such a line may therefore leave
    // meaningless; all eight fields must still be there.
    if (c.kind == "none") {
      continue;  // a class nothing draws, kept in the table with its reason
    } else if (c.kind == "glyph" || c.kind == "text" || c.kind == "ending") {
      // Kept whole, so a comma in a text is drawn as a character; only seq and set treat it as a
      // separator.
      c.parts = {what};
    } else if (c.kind == "seq" || c.kind == "set") {
      c.parts = Split(what, ',');
    } else {
      return bad("unknown source kind " + c.kind);
    }
    if (c.parts.empty() || c.parts[0].empty()) return bad("an empty source");
    if (f[5] != "origin" && f[5] != "centre") return bad("the anchor is origin or centre");
    c.centre = f[5] == "centre";
    // Places are half spacings up from the middle line: 4 is the top line, -4 the bottom one.
    for (const std::string& p : Split(f[6], ',')) {
      int v = 0;
      if (!WholeNumber(p, &v) || v < -14 || v > 14) return bad("bad stave place " + p);
      c.places.push_back(v);
    }
    if (c.places.empty()) return bad("no stave place");
    char* end = nullptr;
    c.scale = std::strtod(f[7].c_str(), &end);
    if (*end != '\0' || c.scale < 0.3 || c.scale > 2) return bad("bad scale");
    out->push_back(c);
  }
  // A table of comments or undrawn classes alone is an error, so success means at least one class.
  if (out->empty()) {
    *error = path + " holds no class";
    return false;
  }
  return true;
}

// Draws one class at a given spacing. Glyphs and texts take the turn and the class's scale; an
// ending takes neither. *out is reset first, and on failure may hold the part drawn so far.
bool DrawSymbol(GlyphSource& glyphs, const SymbolClass& c, double spacing, int opticalSize, double degrees,
                GreyImage* out, std::string* error) {
  // An em spans four stave spaces, so a spacing of 20 at scale 1 gives 80 px.
  const double em = 4 * spacing * c.scale;
  const std::string font = c.font == "emmentaler" ? EmmentalerFile(opticalSize) : c.font;
  *out = GreyImage();
  if (c.kind == "glyph" || c.kind == "seq") {
    for (const std::string& name : c.parts) {
      GreyImage g;
      if (!glyphs.Draw(font, name, em, degrees, &g, error)) return false;
      AppendAfter(out, g, 0.1 * spacing);
    }
    return true;
  }
  if (c.kind == "set") {
    // Set as an engraver sets a text: each glyph at the pen where the one
    // before leaves it (dynamics letters overlap so).
    double pen = 0;
    for (const std::string& name : c.parts) {
      GreyImage g;
      if (!glyphs.Draw(font, name, em, degrees, &g, error)) return false;
      if (out->width == 0) {
        *out = g;
      } else {
        Append(out, g, pen);
      }
      // Pen positions count from the first glyph's origin, so the first glyph's advance has to be
      // added as well.
      pen += g.advance;
    }
    return true;
  }
  if (c.kind == "text") {
    for (unsigned char ch : c.parts[0]) {
      GreyImage g;
      if (!glyphs.DrawChar(font, ch, 2.2 * spacing * c.scale, degrees, &g, error)) return false;
      AppendAfter(out, g, 0.05 * spacing);
    }
    return true;
  }
  if (c.kind == "ending") {
    // A hook (down stroke and top line) with the number and a full stop
    // under the line.
    const double S = spacing, t = std::max(1.0, 0.12 * S);
    // The blank's origin is where the number's baseline starts, so adding the digits at offset 0
    // puts them under the line. At a spacing of 20 the hook is about 72 by 52 px and the digits
    // start 9 px in and 38 px down.
    GreyImage hook = Blank(int(3.6 * S), int(2.6 * S), 0.45 * S, 1.9 * S);
    GreyLine(&hook, t / 2, t / 2, 2.5 * S, t / 2, t);
    GreyLine(&hook, t / 2, t / 2, t / 2, 3.6 * S, t);
    std::string text = c.parts[0] + ".";
    GreyImage digits;
    for (unsigned char ch : text) {
      GreyImage g;
      if (!glyphs.DrawChar(font, ch, 1.9 * S, 0, &g, error)) return false;
      AppendAfter(&digits, g, 0.05 * S);
    }
    Append(&hook, digits, 0);
    *out = hook;
    return true;
  }
  *error = "class " + c.name + " cannot be drawn";
  return false;
}

namespace {

// What the drawing steps of one page share: the glyph source, options and target, which it does
// not own, and the random stream. Threshold and morph are set once, so all symbols of a page look
// printed and scanned alike. It is filled by position, so the fields' order must match the braces
// in MakeSymbolPage.
struct Placer {
  GlyphSource& glyphs;
  const SymbolPageOptions& o;
  SymbolPage* out;
  Random rnd;
  double S;
  int optical;
  double threshold;
  int morph;

  // The row of a stave place at a column of stave s.
  double PlaceRow(int s, int place, int x) const {
    const TruthStave& t = out->page.truth[size_t(s)];
    // Columns beyond the stave take the row at its nearest end, which keeps the index inside the
    // rows.
    x = std::max(t.left, std::min(t.right - 1, x));
    double mid = (t.rows[0][size_t(x - t.left)] + t.rows[size_t(t.lines - 1)][size_t(x - t.left)]) / 2;
    // Places count upward and rows downward, hence the minus. With the middle at row 300 and a
    // spacing of 20, place 4 lies at 260 and place -6 at 360.
    return mid - place * t.spacing / 2;
  }

  // Pastes grey g with its anchor point (row, col) at the page point; the
  // ink box in page pixels (empty when nothing was inked).
  bool Paste(const GreyImage& g0, bool degrade, double row, double col, bool centre, int* box) {
    // The margin comes before blurring and growing, which both spread ink beyond the glyph's own
    // edges.
    GreyImage g = Pad(g0, 3);
    if (degrade && rnd.chance(0.3)) Blur(&g);
    std::vector<unsigned char> ink = Ink(g, threshold);
    if (degrade) Morph(&ink, g.width, g.height, morph);
    // Starts inside out, so any inked pixel sets all four limits and r stays -1 when there is
    // none. The box is then not written, and the caller must go by the result.
    int l = g.width, t = g.height, r = -1, b = -1;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x)
        if (ink[size_t(y) * g.width + x]) {
          l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        }
    if (r < 0) return false;
    // Anchor: the origin's row, or the ink's middle; the ink starts at col.
    const double ay = centre ? (t + b + 1) / 2.0 : g.originy;
    // Taking off l puts the first inked column, not the image's edge, at col. With col 100 and ink
    // in columns 3 to 12, left is 97 and the box runs from 100 to 110.
    const int top = int(std::lround(row - ay)), left = int(std::lround(col)) - l;
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x)
        if (ink[size_t(y) * g.width + x]) out->page.symbols.set(top + y, left + x);
    box[0] = left + l, box[1] = top + t, box[2] = left + r + 1, box[3] = top + b + 1;
    return true;
  }

  void Fill(double r0, double c0, double r1, double c1) {
    out->page.symbols.fill(int(std::lround(r0)), int(std::lround(c0)), int(std::lround(r1)), int(std::lround(c1)));
  }
};

// The brace glyph an engraver would set over a system `spaces` staff
// spaces tall. Emmentaler's braces 0-575 grow from 10 pt by a tenth of
// their width each, the width rising from 2 to 20 pt with the height;
// LilyPond picks the one as tall as the system (5 pt a space at its
// design size), so its braces widen slowly with the height (0.8 spaces
// over a piano staff). Seven braces in ten pick that glyph a little
// taller or shorter (other engravers' proportions); the rest are as wide
// as a MuseScore brace (1.2-1.9 spaces, whatever the height): the glyph
// whose width to height comes nearest.
std::string BraceGlyph(double spaces, Random& rnd) {
  const bool byHeight = rnd.chance(0.7);
  // A height in points or a width-to-height ratio, depending on the choice above. For 13 spaces
  // that is 58.5 to 71.5 pt, or a ratio of about 0.092 to 0.146.
  const double want = byHeight ? 5 * spaces * (0.9 + 0.2 * rnd.uniform()) : (1.2 + 0.7 * rnd.uniform()) / spaces;
  double y = 10, step = 0.5, best = 1e9;
  int pick = 0;
  // Rebuilds each glyph's height by adding up the steps, since a step depends on the width before
  // it. Glyph 0 comes out at 10.5 pt. Between equally near glyphs the smaller number stays.
  for (int n = 0; n <= 575; ++n) {
    y += step;
    const double x = 2 + 18 * y / 575;
    step = x / 10;
    const double d = byHeight ? std::fabs(y - want) : std::fabs(x / y - want);
    if (d < best) best = d, pick = n;
  }
  return "brace" + std::to_string(pick);
}

// MakeSymbolPage draws an index below 10, so the number of words and that limit must change
// together.
const char* const kWords[] = {"dolce", "cresc.", "rit.", "a tempo", "legato", "poco", "dim.", "espr.", "Allegro", "sempre"};

}  // namespace

// Makes the bare stave page, joins its systems, sets symbols along each stave and merges the
// layers. The layout, the stave page and the symbols each have a random stream of their own from
// the same seed. o.opticalSizes must hold at least one size. A glyph that cannot be drawn ends the
// work with the page half done.
bool MakeSymbolPage(GlyphSource& glyphs, const SymbolPageOptions& o, SymbolPage* out, std::string* error) {
  if (o.classes.empty() && o.negatives <= 0 && !o.braces) {
    *error = "no class to draw";
    return false;
  }
  StaveOptions so = o.staves;
  so.symbols = false;
  so.lines = "5";
  // The noise is held back because the page is put together again from lines and symbols at the
  // end, which would drop any noise added now.
  const double noise = so.noise;
  so.noise = 0;
  Random pageRnd(so.seed * 0x9E3779B97F4A7C15ull + 11);
  if (o.braces) {
    // Groups of 2 to 4 staves. The stave count is cut to whole groups, but at least one is kept:
    // 10 staves in fours become 8, while 3 become 4.
    const int group = 2 + pageRnd.below(3);
    so.systems = std::max(1, so.staves / group);
    so.staves = so.systems * group;
    // Staves of a braced group lie as engravers set them, from a tight
    // piano staff (3 spaces between them) to a roomy one (9): the page's
    // height is chosen so that the stave layout (0.86 of the height for
    // staves, systems 1.6 gaps apart) gives that gap.
    if (so.height == 0) {
      const double gap = (3 + 6 * pageRnd.uniform()) * so.spacing;
      // This and the next line turn MakeStavePage's gap formula round. Four staves in two systems
      // have 4.6 gaps; at a spacing of 20 and a gap of 100 the height is (460 + 320) / 0.86, or
      // 907 px. A change to the formula there has to be made here too.
      const double slots = (so.staves - so.systems) + 1.6 * (so.systems - 1) + 1;
      so.height = int(std::lround((gap * slots + so.staves * 4 * so.spacing) / 0.86));
    }
  }
  // With no size given the page grows with the spacing instead of being A4: 960 px wide at a
  // spacing of 20, and 900 at 16, where 48 spacings would be only 768.
  if (so.width == 0) so.width = std::max(900, int(std::lround(48 * so.spacing)));
  if (so.height == 0) so.height = int(std::lround(so.staves * so.spacing * 15));
  *out = SymbolPage();
  out->page = MakeStavePage(so);
  out->braceToNext.assign(out->page.truth.size(), 0);
  Placer P{glyphs, o, out, Random(so.seed * 0xD1B54A32D192ED03ull + 5), so.spacing, 20, 0.5, 0};
  P.optical = o.opticalSizes[size_t(P.rnd.below(int(o.opticalSizes.size())))];
  P.threshold = o.thresholdLow + (o.thresholdHigh - o.thresholdLow) * P.rnd.uniform();
  P.morph = o.degrade ? P.rnd.below(3) - 1 : 0;
  // Thinning removes a one-pixel stroke altogether, so it is left out on small staves.
  if (P.morph < 0 && so.spacing < 16) P.morph = 0;
  const double S = so.spacing;
  const int lineWidth = std::max(1, so.thickness);

  // Systems: a barline joins each group at its left; braces or brackets.
  const auto& truth = out->page.truth;
  for (size_t s = 0; s < truth.size();) {
    size_t e = s;
    while (e + 1 < truth.size() && truth[e + 1].system == truth[s].system) ++e;
    const int x = truth[s].left;
    const double top = truth[s].rows[0][0], bottom = truth[e].rows[size_t(truth[e].lines - 1)][0];
    if (e > s) {
      P.Fill(top - lineWidth / 2.0, x, bottom + lineWidth / 2.0, x + std::max(2, int(0.12 * S)));
      // Without braces no number is drawn, and 9 leads to none of the branches below.
      const int kind = o.braces ? P.rnd.below(10) : 9;  // 0-5 brace, 6-7 bracket, 8-9 nothing
      auto rowOf = [&](size_t k, bool last) { return truth[k].rows[last ? size_t(truth[k].lines - 1) : 0][0]; };
      auto brace = [&](size_t a, size_t b) {
        const double t0 = rowOf(a, false), t1 = rowOf(b, true);
        GreyImage g;
        const std::string name = BraceGlyph((t1 - t0) / S, P.rnd);
        // Drawn twice: once at 100 px to learn its height, then at the size that makes it as tall
        // as the staves. If the first is 250 px tall and the staves span 260, the second is drawn
        // at 104.
        if (!glyphs.Draw("emmentaler-brace.otf", name, 100, 0, &g, error)) return false;
        const double em = 100 * (t1 - t0) / std::max(1, g.height);
        if (!glyphs.Draw("emmentaler-brace.otf", name, em, 0, &g, error)) return false;
        const double right = x - (0.35 + 0.25 * P.rnd.uniform()) * S;
        int box[4];
        if (P.Paste(g, false, (t0 + t1) / 2, right - g.width, true, box)) {
          TruthSymbol t;
          t.code = 800, t.what = "brace", t.stave = int(a);
          t.left = box[0], t.top = box[1], t.right = box[2], t.bottom = box[3];
          out->symbols.push_back(t);
        }
        // Each stave but the last is marked as joined to the one below it: 1 for a brace here, 2
        // for a bracket.
        for (size_t k = a; k < b; ++k) out->braceToNext[k] = 1;
        return true;
      };
      // A thick bar with a tip at either end, reaching 0.3 spacings past the outer lines. It is
      // marked in braceToNext but gets no entry among the symbols.
      auto bracket = [&](size_t a, size_t b) {
        const double t0 = rowOf(a, false), t1 = rowOf(b, true);
        const double w = 0.45 * S, right = x - 0.45 * S;
        P.Fill(t0 - 0.3 * S, right - w, t1 + 0.3 * S, right);
        for (int end = 0; end < 2; ++end) {
          GreyImage g;
          if (!glyphs.Draw(EmmentalerFile(P.optical), end ? "brackettips.down" : "brackettips.up", 4 * S, 0, &g, error))
            return false;
          int box[4];
          P.Paste(g, false, end ? t1 + 0.3 * S : t0 - 0.3 * S, right - w, false, box);
        }
        for (size_t k = a; k < b; ++k) out->braceToNext[k] = 2;
        return true;
      };
      if (kind <= 5 && e - s >= 2 && P.rnd.chance(0.5)) {
        // A piano under voices: the brace over the last two staves, a
        // bracket over the choir's staves above it (none over one voice);
        // the strip between the two groups is no brace.
        if (!brace(e - 1, e)) return false;
        // Needs four staves: with staves 0 to 3 the brace joins 2 and 3, the bracket 0 and 1, and
        // the entry of stave 1 stays 0. With three staves only the brace is drawn.
        if (e - 2 > s && !bracket(s, e - 2)) return false;
      } else if (kind <= 5) {
        if (!brace(s, e)) return false;
      } else if (kind <= 7) {
        if (!bracket(s, e)) return false;
      }
    }
    s = e + 1;
  }

  // Symbols along every stave.
  for (size_t s = 0; s < truth.size() && !(o.classes.empty() && o.negatives <= 0); ++s) {
    const TruthStave& t = truth[s];
    double x = t.left + (1.0 + P.rnd.uniform()) * S;
    // No symbol starts in the last five spacings, which leaves room for wide ones.
    while (x < t.right - 5 * S) {
      TruthSymbol ts;
      std::vector<TruthSymbol> extra;  // drawn with it: a head's accidental and dot, a time signature's other half
      ts.stave = int(s);
      int box[4] = {0, 0, 0, 0};
      bool drawn = false;
      // When there are no classes everything is a negative, whatever its share.
      const bool negative = o.negatives > 0 && (o.classes.empty() || P.rnd.chance(o.negatives));
      const double degrees = o.degrade ? (P.rnd.uniform() * 4 - 2) : 0;
      const double scale = o.degrade ? 0.93 + 0.14 * P.rnd.uniform() : 1;
      if (negative) {
        // Marks that belong to no class: words, stems, beams, slurs and heads with stems. The
        // truth lists them with code 0.
        const int kind = P.rnd.below(5);
        ts.code = 0;
        if (kind == 0) {
          ts.what = "letters";
          GreyImage word;
          for (unsigned char ch : std::string(kWords[P.rnd.below(10)])) {
            GreyImage g;
            if (ch == ' ') {
              g = Blank(int(0.6 * S), 1, 0, 0);
            } else if (!glyphs.DrawChar("texgyretermes-italic.otf", ch, 2.4 * S * scale, degrees, &g, error)) {
              return false;
            }
            AppendAfter(&word, g, 0.05 * S);
          }
          // Five spacings from the middle line, so three outside the stave's outer lines.
          ts.place = P.rnd.chance(0.5) ? -10 : 10;
          drawn = P.Paste(word, o.degrade, P.PlaceRow(int(s), ts.place, int(x)), x, true, box);
        } else {
          GreyImage g;
          if (kind == 1) {
            ts.what = "stem";
            const double len = (2.5 + P.rnd.uniform()) * S;
            g = Blank(int(0.3 * S) + 2, int(len) + 2, 0, len / 2);
            GreyLine(&g, 1, 0.15 * S + 1, len, 0.15 * S + 1, std::max(1.5, 0.12 * S));
            ts.place = P.rnd.below(9) - 4;
          } else if (kind == 2) {
            ts.what = "beam";
            const double len = (1.5 + 2 * P.rnd.uniform()) * S, slope = 0.3 * P.rnd.uniform() - 0.15;
            g = Blank(int(len) + 2, int(S * (0.5 + std::fabs(slope) * len / S)) + 2, 0, S / 2);
            for (int c = 0; c < g.width; ++c) {
              // The higher end stays at row 1 whichever way the beam slopes; a negative slope
              // starts low on the left and climbs.
              double r0 = 1 + (slope > 0 ? slope * c : -slope * (g.width - c));
              for (int r = int(r0); r < int(r0 + 0.45 * S) && r < g.height; ++r) g.pixels[size_t(r) * g.width + c] = 255;
            }
            ts.place = P.rnd.below(13) - 6;
          } else if (kind == 3) {
            ts.what = "slur";
            const double len = (1.5 + 2.5 * P.rnd.uniform()) * S, hgt = (0.4 + 0.6 * P.rnd.uniform()) * S;
            const double th = std::max(1.5, (0.1 + 0.1 * P.rnd.uniform()) * S);
            g = Blank(int(len) + 4, int(hgt + th) + 4, 0, (hgt + th) / 2);
            // Sixty short segments along half a sine wave. The ends lie hgt lower than the middle,
            // so the slur arches upward both above and below the stave.
            for (int k = 0; k < 60; ++k) {
              double u0 = k / 60.0, u1 = (k + 1) / 60.0;
              GreyLine(&g, 2 + hgt * (1 - std::sin(M_PI * u0)), 2 + len * u0, 2 + hgt * (1 - std::sin(M_PI * u1)),
                       2 + len * u1, th);
            }
            ts.place = P.rnd.chance(0.5) ? 8 : -8;
          } else {
            ts.what = "headstem";
            if (!glyphs.Draw(EmmentalerFile(P.optical), "noteheads.s2", 4 * S * scale, degrees, &g, error)) return false;
            // The stem's origin is at its foot, so it rises from the head's origin, overlapping
            // the head's right edge by 0.15 spacings. Joined before pasting, the two share one
            // box.
            GreyImage stem = Blank(int(0.2 * S) + 2, int(3.5 * S), 0, 3.3 * S);
            GreyLine(&stem, 0, 0.1 * S, 3.3 * S, 0.1 * S, std::max(1.5, 0.12 * S));
            Append(&g, stem, g.width - g.originx - 0.15 * S);
            ts.place = P.rnd.below(9) - 4;
          }
          drawn = P.Paste(g, o.degrade, P.PlaceRow(int(s), ts.place, int(x)), x, true, box);
        }
      } else {
        const SymbolClass* pick = o.classes[size_t(P.rnd.below(int(o.classes.size())))];
        const bool opening = out->symbols.empty() || out->symbols.back().stave != int(s);
        if (o.scoreClefs && opening) pick = OpeningClef(o.classes, pick, P.rnd);
        // Also run on an opening clef, for which it keeps to full-size glyphs. From twelve
        // spacings in, it asks for the change glyph.
        if (o.scoreClefs && IsClef(*pick)) pick = ScoreClef(o.classes, *pick, opening, x - t.left >= 12 * S, P.rnd);
        const SymbolClass& c = *pick;
        ts.code = c.code;
        ts.headtype = c.headtype;
        ts.what = c.name;
        ts.place = c.places[size_t(P.rnd.below(int(c.places.size())))];
        // A copy, because a grace head gets its own scale of 0.6 to 0.7 and the class in o.classes
        // must stay as it is.
        SymbolClass drawnClass = c;
        if (c.headtype == 4) drawnClass.scale = 0.6 + 0.1 * P.rnd.uniform();
        GreyImage g;
        if (!DrawSymbol(glyphs, drawnClass, S * scale, P.optical, degrees, &g, error)) return false;
        if (c.headtype >= 0) {
          // An accidental before the head, now and then.
          if (P.rnd.chance(0.2)) {
            static const char* const kAcc[] = {"accidentals.sharp", "accidentals.flat", "accidentals.natural"};
            static const int kAccCode[] = {90, 91, 92};
            static const char* const kAccName[] = {"sharp", "flat", "natural"};
            const int k = P.rnd.below(3);
            GreyImage a;
            if (!glyphs.Draw(EmmentalerFile(P.optical), kAcc[k], 4 * S * drawnClass.scale, 0, &a, error)) return false;
            int abox[4];
            // The accidental is inked whatever o.companions says; the option only decides whether
            // the truth lists it.
            if (P.Paste(a, o.degrade, P.PlaceRow(int(s), ts.place, int(x)), x, false, abox) && o.companions) {
              TruthSymbol acc;
              acc.code = kAccCode[k], acc.what = kAccName[k], acc.stave = ts.stave, acc.place = ts.place;
              acc.left = abox[0], acc.top = abox[1], acc.right = abox[2], acc.bottom = abox[3];
              extra.push_back(acc);
            }
            // Moves on past the accidental before the head's row and column are taken, so the head
            // lands to its right.
            x = abox[2] + (0.2 + 0.2 * P.rnd.uniform()) * S;
          }
        }
        // Worked out after x has settled, because on a turned or bowed stave the row changes with
        // the column.
        const double row = P.PlaceRow(int(s), ts.place, int(x));
        drawn = P.Paste(g, o.degrade, row, x, c.centre, box);
        // Places 2 and -2 are the middles of the stave's upper and lower halves.
        if (drawn && o.companions && c.headtype < 0 && TimeDigit(c.code) && std::abs(ts.place) == 2) {
          // Engravers never set a time-signature digit alone: the other
          // half of the signature goes over or under it, centred on it
          // (picked by its own stream, so the rest of the page stays).
          Random pick(so.seed * 0x9E3779B97F4A7C15ull + uint64_t(s) * 7919 + uint64_t(x));
          std::vector<const SymbolClass*> halves;
          // Only digits whose class allows the opposite place can be the other half; if there is
          // none, the digit stays alone.
          for (const SymbolClass* k : o.classes)
            if (k->headtype < 0 && TimeDigit(k->code) &&
                std::find(k->places.begin(), k->places.end(), -ts.place) != k->places.end())
              halves.push_back(k);
          if (!halves.empty()) {
            const SymbolClass& h = *halves[size_t(pick.below(int(halves.size())))];
            GreyImage hg;
            if (!DrawSymbol(glyphs, h, S * scale, P.optical, degrees, &hg, error)) return false;
            TruthSymbol other;
            other.code = h.code, other.what = h.name, other.stave = ts.stave, other.place = -ts.place;
            int hbox[4];
            // Centres the second digit on the first one's ink: a box from 100 to 120 and a width
            // of 14 give column 103.
            const double hcol = (box[0] + box[2]) / 2.0 - hg.width / 2.0;
            if (P.Paste(hg, o.degrade, P.PlaceRow(int(s), other.place, int(x)), hcol, h.centre, hbox)) {
              other.left = hbox[0], other.top = hbox[1], other.right = hbox[2], other.bottom = hbox[3];
              extra.push_back(other);
            }
          }
        }
        if (drawn && c.headtype >= 0) {
          ts.centreRow = int(std::lround(row));
          const int hl = box[0], hr = box[2];
          const double hw = hr - hl, sw = std::max(1.0, std::round(0.12 * S));
          // Ledger lines through and between a head and the stave.
          auto ledgers = [&](int place) {
            // The outer stave lines are places 4 and -4, so the first ledger line is 6 away. Place
            // 7 gets one line at 6, place -8 gets two at -6 and -8, and heads nearer the stave get
            // none.
            for (int p = 6; p <= std::abs(place); p += 2) {
              double r = P.PlaceRow(int(s), place > 0 ? p : -p, hl);
              P.Fill(r - lineWidth / 2.0, hl - 0.3 * hw, r + lineWidth / 2.0 + 0.5, hr + 0.3 * hw);
            }
          };
          ledgers(ts.place);
          // A slashed grace head.
          if (c.headtype == 4 && P.rnd.chance(0.5)) {
            // Runs from lower left to upper right, 1.6 heads wide and starting 0.3 before the
            // head, so it sticks out equally on both sides.
            GreyImage slash = Blank(int(hw * 1.6) + 2, int(S * 1.6) + 2, 0, 0);
            GreyLine(&slash, slash.height - 1, 1, 1, slash.width - 1, sw);
            int sbox[4];
            P.Paste(slash, false, row, hl - 0.3 * hw, true, sbox);
          }
          // Now and then a chord of thirds: heads two places apart above and
          // below this one (inside the stave's ledger reach, their ledger
          // lines drawn), on one stem with it.
          auto chord = [&](double* top, double* bottom) {
            // Up to two heads each way, and at least one in all. One above and two below put heads
            // 2 places up and 2 and 4 down; those beyond place 8 are left out. The stem needs the
            // outermost rows, so they are handed back. The added heads are inked but not listed.
            int above = P.rnd.below(3), below = P.rnd.below(3);
            if (above + below == 0) above = 1;
            for (int k = -below; k <= above; ++k) {
              const int place = ts.place + 2 * k;
              if (k == 0 || std::abs(place) > 8) continue;
              const double r = P.PlaceRow(int(s), place, int(x));
              int cbox[4];
              P.Paste(g, o.degrade, r, x, c.centre, cbox);
              ledgers(place);
              *top = std::min(*top, r);
              *bottom = std::max(*bottom, r);
            }
          };
          // Head type 2 is the semibreve, which takes no stem.
          if (c.headtype != 2 && P.rnd.chance(0.8)) {
            const bool up = P.rnd.chance(0.5);
            // Measured from the chord's outermost head on the stem's side, so a chord's stem also
            // spans the heads in between. Grace heads get shorter stems through the scale.
            const double len = 3.3 * S * drawnClass.scale;
            double top = row, bottom = row;
            if (c.headtype != 4 && P.rnd.chance(0.3)) chord(&top, &bottom);
            if (up)
              P.Fill(top - len, hr - sw, bottom - 0.1 * S, hr);
            else
              P.Fill(top + 0.1 * S, hl, bottom + len, hl + sw);
          } else if (c.headtype == 2 && o.semibreveChords && P.rnd.chance(0.25)) {
            // Semibreves stack in chords too, stemless.
            double top = row, bottom = row;
            chord(&top, &bottom);
          }
          // A second: a head a step away on the other side.
          if (P.rnd.chance(0.15)) {
            int sbox[4];
            const int step = P.rnd.chance(0.5) ? 1 : -1;
            // Starting one column inside the first head's right edge makes the two touch.
            P.Paste(g, o.degrade, P.PlaceRow(int(s), ts.place + step, hr), hr - 1, c.centre, sbox);
          }
          // A dot after the head.
          if (P.rnd.chance(0.2)) {
            GreyImage d;
            if (!glyphs.Draw(EmmentalerFile(P.optical), "dots.dot", 4 * S * drawnClass.scale, 0, &d, error)) return false;
            int dbox[4];
            // A dot beside a head on a line moves up into the space: place 4 gives 5 and -4 gives
            // -3, while 3 stays.
            const int dp = (ts.place % 2 == 0) ? ts.place + 1 : ts.place;
            if (P.Paste(d, o.degrade, P.PlaceRow(int(s), dp, hr), hr + 0.4 * S, false, dbox) && o.companions) {
              // The dot is a symbol of its own.
              TruthSymbol dot;
              dot.code = 150, dot.what = "dot", dot.stave = ts.stave, dot.place = dp;
              dot.left = dbox[0], dot.top = dbox[1], dot.right = dbox[2], dot.bottom = dbox[3];
              extra.push_back(dot);
            }
          }
        }
      }
      if (drawn) {
        ts.left = box[0], ts.top = box[1], ts.right = box[2], ts.bottom = box[3];
        out->symbols.push_back(ts);
        // The head goes into the list first and its companions after it. x is pushed past the
        // furthest of them, so the next symbol starts clear of a listed dot.
        for (const TruthSymbol& e : extra) {
          out->symbols.push_back(e);
          x = std::max(x, double(e.right));
        }
        x = std::max(x, double(box[2])) + (0.8 + 1.4 * P.rnd.uniform()) * S;
      } else {
        // Nothing was inked, so there is no box to step past; a fixed step keeps the loop moving.
        x += S;
      }
    }
  }
  out->page.page = out->page.lines;
  out->page.page.unite(out->page.symbols);
  if (noise > 0) {
    Bitmap& b = out->page.page;
    // A fixed number of flips at freely drawn pixels: a share of 0.01 on 1000 by 1000 makes 10000.
    // A pixel drawn twice turns back.
    const int64_t n = int64_t(noise * double(b.width) * double(b.height));
    for (int64_t i = 0; i < n; ++i) b.flip(P.rnd.below(b.height), P.rnd.below(b.width));
  }
  return true;
}

// Gives staves without their rows and symbols with their boxes, right and bottom excluded.
// braceToNext needs an entry for each stave, as it is indexed without a check.
std::string SymbolTruthJson(const SymbolPage& p) {
  std::ostringstream j;
  j << "{\"staves\":[";
  for (size_t s = 0; s < p.page.truth.size(); ++s) {
    const TruthStave& t = p.page.truth[s];
    j << (s ? "," : "") << "{\"lines\":" << t.lines << ",\"left\":" << t.left << ",\"right\":" << t.right
      << ",\"spacing\":" << JsonNumber(t.spacing) << ",\"system\":" << t.system << ",\"brace\":" << (p.braceToNext[s] == 1 ? 1 : 0)
      << ",\"bracket\":" << (p.braceToNext[s] == 2 ? 1 : 0) << "}";
  }
  j << "],\"symbols\":[";
  for (size_t i = 0; i < p.symbols.size(); ++i) {
    const TruthSymbol& s = p.symbols[i];
    j << (i ? "," : "") << "{\"code\":" << s.code;
    // Written only for noteheads, so a reader can tell them from other symbols by the key.
    if (s.headtype >= 0) j << ",\"head\":" << s.headtype;
    j << ",\"what\":" << JsonQuote(s.what) << ",\"stave\":" << s.stave << ",\"box\":[" << s.left << "," << s.top << ","
      << s.right << "," << s.bottom << "]}";
  }
  j << "]}\n";
  return j.str();
}

// Draws each class at three spacings side by side in a grid of cells 300 by 180 px, framed so that
// the image's edges can be seen. Whatever runs past the sheet's right or lower edge is cut off.
bool MakeSymbolSheet(GlyphSource& glyphs, const std::vector<SymbolClass>& classes, GreyImage* out, std::string* error) {
  const double sizes[3] = {12, 20, 32};
  const int cellw = 200, cellh = 180, columns = 4;
  // Rounds up, so nine classes in four columns take three rows.
  const int rows = int(classes.size() + columns - 1) / columns;
  *out = Blank(columns * 3 * cellw / 2, rows * cellh, 0, 0);
  for (size_t i = 0; i < classes.size(); ++i) {
    const int x0 = int(i % columns) * 3 * cellw / 2, y0 = int(i / columns) * cellh;
    int x = x0 + 8;
    for (double S : sizes) {
      GreyImage g;
      SymbolClass c = classes[i];
      // For this code the sheet draws one fixed brace glyph at scale 1 in place of the class's own
      // parts.
      if (c.code == 800) {
        c.parts = {"brace200"};
        c.scale = 1;
      }
      if (!DrawSymbol(glyphs, c, S, 20, 0, &g, error)) return false;
      const int top = y0 + 10;
      for (int r = 0; r < g.height && top + r < out->height; ++r)
        for (int cc = 0; cc < g.width && x + cc < out->width; ++cc)
          out->pixels[size_t(top + r) * out->width + x + cc] =
              std::max(out->pixels[size_t(top + r) * out->width + x + cc], g.pixels[size_t(r) * g.width + cc]);
      // The box, in mid grey.
      for (int cc = x - 1; cc <= x + g.width && cc < out->width; ++cc) {
        for (int r : {top - 1, top + g.height})
          if (r >= 0 && r < out->height && cc >= 0) out->pixels[size_t(r) * out->width + cc] = std::max<unsigned char>(out->pixels[size_t(r) * out->width + cc], 110);
      }
      for (int r = top - 1; r <= top + g.height && r < out->height; ++r)
        for (int cc : {x - 1, x + g.width})
          if (r >= 0 && cc >= 0 && cc < out->width) out->pixels[size_t(r) * out->width + cc] = std::max<unsigned char>(out->pixels[size_t(r) * out->width + cc], 110);
      // A very wide glyph moves the next one on by no more than 212 px.
      x += std::min(g.width, cellw) + 12;
    }
  }
  return true;
}

namespace {
// Highest byte first, as PNG stores its numbers.
void Put32(std::string* s, uint32_t v) {
  for (int k = 3; k >= 0; --k) s->push_back(char((v >> (8 * k)) & 255));
}
void Chunk(std::string* png, const char* type, const std::string& data) {
  // The length counts the data alone, while the checksum below also covers the four letters of the
  // type.
  Put32(png, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  png->append(body);
  Put32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}
}  // namespace

// Writes an 8-bit grey PNG with zlib alone. The image is packed in memory first, so a failed
// compression leaves no file behind.
bool WriteGreyPng(const GreyImage& image, const std::string& path, std::string* error) {
  std::string raw;
  for (int r = 0; r < image.height; ++r) {
    // PNG puts a filter byte before every row; 0 means the row is stored as it is.
    raw.push_back(0);
    // Images here hold ink as 255, but in a grey PNG 255 is white, so the values are turned round.
    for (int c = 0; c < image.width; ++c) raw.push_back(char(255 - image.pixels[size_t(r) * image.width + c]));
  }
  // The worst-case size for the buffer. compress2 puts the real size in its place, and the string
  // has to be cut to it before it is written.
  uLongf size = compressBound(uLong(raw.size()));
  std::string z(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&z[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9) != Z_OK) {
    *error = "cannot compress the image";
    return false;
  }
  z.resize(size);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  Put32(&ihdr, uint32_t(image.width));
  Put32(&ihdr, uint32_t(image.height));
  // The length is given because the literal holds zero bytes, at which a plain C string would end.
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  Chunk(&png, "IHDR", ihdr);
  Chunk(&png, "IDAT", z);
  Chunk(&png, "IEND", "");
  std::ofstream f(path, std::ios::binary);
  f << png;
  // Closed before the test, so that an error while the last bytes are written out is noticed too.
  f.close();
  if (!f) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace pagegen
