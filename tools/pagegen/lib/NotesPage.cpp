/*
 * Builds a page of staves grouped into systems, with barlines, braces and single notes or seconds,
 * and writes the truth about them as JSON. MakeNotesPage handles one system at a time: it fixes
 * the barline columns first, since the notes have to keep clear of them, then inks bars and brace,
 * then fills each stave from left to right. Everything inked goes into the symbols layer, which is
 * united with the stave lines at the end. Random numbers are drawn in the order of the drawing, so
 * a change to one step alters the rest of the page for the same seed.
 */
#include "pagegen/lib/NotesPage.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "pagegen/lib/Json.h"

namespace pagegen {

std::string CheckNotesOptions(const NotesPageOptions& o) {
  if (o.dpi < 150 || o.dpi > 600) return "--dpi must be 150 to 600";
  if (o.staves < 1 || o.staves > 24) return "--staves must be 1 to 24";
  // Zero stands for the default and is let through, as for thickness and width.
  if (o.spacing != 0 && (o.spacing < 10 || o.spacing > 45)) return "--spacing must be 10 to 45 px";
  if (o.thickness < 0 || o.thickness > 5) return "--thickness must be 1 to 5 px";
  if (o.width != 0 && (o.width < 400 || o.width > 8000)) return "--width must be 400 to 8000 px";
  static const int kSizes[] = {11, 13, 14, 16, 18, 20, 23, 26};
  if (std::find(std::begin(kSizes), std::end(kSizes), o.opticalSize) == std::end(kSizes))
    return "--optical must be one of Emmentaler's sizes (11, 13, 14, 16, 18, 20, 23, 26)";
  return "";
}

namespace {

// Drawing state shared by the steps of one page. T is the stave lines' thickness, used again for
// ledger lines.
struct Drawer {
  GlyphSource& glyphs;
  NotesPage* out;
  Random rnd;
  double S;
  int T;
  std::string font;

  const TruthStave& stave(int s) const { return out->page.truth[size_t(s)]; }
  // The row of pitch position p (half spacings below the middle line).
  double Row(int s, int p, int x) const {
    const TruthStave& t = stave(s);
    // Clamping lets callers ask for a column beyond the stave's ends; they get the row at the
    // nearest end.
    x = std::max(t.left, std::min(t.right - 1, x));
    const double mid = (t.rows[0][size_t(x - t.left)] + t.rows[size_t(t.lines - 1)][size_t(x - t.left)]) / 2;
    return mid + p * t.spacing / 2;
  }

  // Inks glyph g (thresholded at half) with its origin's row at `row` and
  // its ink starting at column `col`; the ink box, or false with nothing.
  bool Paste(const GreyImage& g, double row, double col, TruthBox* box) {
    int b[4];
    if (!InkGlyph(g, row, col, &out->page.symbols, b)) return false;
    *box = {b[0], b[1], b[2], b[3]};
    return true;
  }

  bool Glyph(const std::string& name, double scale, GreyImage* g, std::string* error) {
    // The size is four spacings times scale, so small notes shrink with their accidentals and
    // dots.
    return glyphs.Draw(font, name, 4 * S * scale, 0, g, error);
  }

  void Fill(int r0, int c0, int r1, int c1) { out->page.symbols.fill(r0, c0, r1, c1); }

  // A horizontal band T rows thick centred on `row`; answers its centre row.
  int Band(double row, int c0, int c1) {
    // With T = 3 and row 100 the band covers 99 to 101 and the answer is 100. With T = 2 it covers
    // 99 and 100 and the answer is 99, the upper of the two middle rows.
    const int top = int(std::floor(row - T / 2.0 + 0.5));
    Fill(top, c0, top + T, c1);
    return top + (T - 1) / 2;
  }
};

// Indexed by head type. Type 3 has no glyph and is not chosen below; type 4 is the filled head of
// type 0 drawn small.
const char* const kHeadGlyph[5] = {"noteheads.s2", "noteheads.s1", "noteheads.s0", "", "noteheads.s2"};
const char* const kAccidentals[3] = {"accidentals.sharp", "accidentals.flat", "accidentals.natural"};

}  // namespace

// Fails with a message for bad options or a glyph that cannot be drawn. *out is cleared once the
// options pass, and a later failure can leave it half filled.
bool MakeNotesPage(GlyphSource& glyphs, const NotesPageOptions& o, NotesPage* out, std::string* error) {
  *error = CheckNotesOptions(o);
  if (!error->empty()) return false;
  const double S = o.spacing > 0 ? o.spacing : std::max(10.0, std::round(20.0 * o.dpi / 300));
  StaveOptions so;
  so.seed = o.seed;
  so.staves = o.staves;
  so.systems = (o.staves + 1) / 2;
  so.spacing = S;
  so.thickness = o.thickness > 0 ? o.thickness : std::max(1, int(std::lround(0.08 * S)));
  so.dpi = o.dpi;
  so.jitter = false;
  so.width = o.width > 0 ? o.width : int(std::lround(48 * S));
  // Room for four ledger lines and a head beyond them on both sides of
  // every gap.
  const int K = so.systems, N = so.staves;
  // Gaps inside systems count 1, those between systems 1.6, and one more is shared by the page's
  // ends. Eight staves in four systems give 4 + 4.8 + 1 = 9.8 gaps of 12 spacings each.
  const double gaps = (N - K) + 1.6 * (K - 1) + 1;
  so.height = int(std::lround((N * 4 * S + gaps * 12 * S) / 0.86));
  *error = CheckStaveOptions(so);
  if (!error->empty()) return false;
  *out = NotesPage();
  out->page = MakeStavePage(so);
  const auto& truth = out->page.truth;
  // One flag for each stave, set further down where a brace joins it to the next.
  out->braceToNext.assign(truth.size(), 0);
  Drawer D{glyphs, out, Random(o.seed * 0xA24BAED4963EE407ull + 3), S, so.thickness,
           "emmentaler-" + std::to_string(o.opticalSize) + ".otf"};
  const int bw = std::max(2, int(std::lround(0.16 * S)));
  const int sw = std::max(1, int(std::lround(0.12 * S)));

  // Staves s to e form one system: neighbours with the same system number.
  for (size_t s = 0; s < truth.size();) {
    size_t e = s;
    while (e + 1 < truth.size() && truth[e + 1].system == truth[s].system) ++e;
    // Barline columns shared by the system's staves; a braced system also
    // opens with one.
    std::vector<int> bars;
    if (e > s) bars.push_back(truth[s].left);
    // Bars stand 9 to 15 spacings apart and stop three spacings before the right end. They are
    // collected in ascending order.
    for (double x = truth[s].left + (9 + 5 * D.rnd.uniform()) * S; x < truth[s].right - 3 * S;
         x += (9 + 6 * D.rnd.uniform()) * S)
      bars.push_back(int(std::lround(x)));
    for (int x : bars) {
      // Rounded as in Band, from the centres of the top and bottom lines, so that the bar ends
      // flush with the outer edges of those lines.
      const int top = int(std::floor(D.Row(int(s), -4, x) - so.thickness / 2.0 + 0.5));
      const int bottom = int(std::floor(D.Row(int(e), 4, x) - so.thickness / 2.0 + 0.5)) + so.thickness;
      D.Fill(top, x, bottom, x + bw);
      // The ink is one bar through the whole system, but the truth has an entry for each stave;
      // below says that the bar runs on to the next one.
      for (size_t k = s; k <= e; ++k) {
        TruthBarline b;
        b.stave = int(k), b.left = x, b.right = x + bw;
        b.top = int(std::floor(D.Row(int(k), -4, x) - so.thickness / 2.0 + 0.5));
        b.bottom = int(std::floor(D.Row(int(k), 4, x) - so.thickness / 2.0 + 0.5)) + so.thickness;
        b.below = k < e;
        out->barlines.push_back(b);
      }
    }
    if (e > s) {
      GreyImage g;
      const double top = D.Row(int(s), -4, truth[s].left), bottom = D.Row(int(e), 4, truth[s].left);
      const std::string name = "brace" + std::to_string(150 + D.rnd.below(300));
      if (!glyphs.Draw("emmentaler-brace.otf", name, 100, 0, &g, error)) return false;
      // Draws the brace again at the size that fits. If size 100 gave 250 rows and the system
      // needs 500, the size becomes 200. The max avoids dividing by zero for an empty image.
      if (!glyphs.Draw("emmentaler-brace.otf", name, 100 * (bottom - top) / std::max(1, g.height), 0, &g, error))
        return false;
      // With the origin at half height, Paste centres the brace on the system.
      g.originy = g.height / 2.0;
      TruthBox box;
      D.Paste(g, (top + bottom) / 2, truth[s].left - 0.4 * S - g.width, &box);
      // The last stave of the system keeps 0, as nothing below it is joined.
      for (size_t k = s; k < e; ++k) out->braceToNext[k] = 1;
    }

    // Notes along each stave, clear of the clef area and the barlines.
    for (size_t k = s; k <= e; ++k) {
      const int si = int(k);
      double x = truth[k].left + 2.5 * S;
      while (x < truth[k].right - 5 * S) {
        // A note reserves five spacings from x. If that stretch comes within 0.8 of a spacing of a
        // bar, x jumps at least one spacing past the bar, so the same bar cannot clash again and
        // the loop moves on. After a jump the stave's end is tested anew.
        bool clash = false;
        for (int b : bars)
          if (x + 5 * S > b - 0.8 * S && x < b + bw + 0.8 * S) {
            x = b + bw + (1.0 + D.rnd.uniform()) * S;
            clash = true;
          }
        if (clash) continue;
        const double u = D.rnd.uniform();
        // Shares of the types: 35 % type 0, 25 % type 1, 20 % type 2 and 20 % type 4.
        const int type = u < 0.35 ? 0 : u < 0.6 ? 1 : u < 0.8 ? 2 : 4;
        const double scale = type == 4 ? 0.6 + 0.1 * D.rnd.uniform() : 1;
        // Positions -13 to 13, which reach past the fourth ledger line on either side.
        const int p = D.rnd.below(27) - 13;
        const double row = D.Row(si, p, int(x));
        // Positive positions lie below the middle line and take an up stem, negative ones a down
        // stem; on the middle line it is a coin toss. The direction is also used for stemless
        // heads, to place a second.
        const bool up = p > 0 || (p == 0 && D.rnd.chance(0.5));
        const bool stem = type != 2;
        const bool second = type != 4 && D.rnd.chance(0.25);
        TruthBox box;
        if (D.rnd.chance(0.25)) {
          GreyImage a;
          if (!D.Glyph(kAccidentals[D.rnd.below(3)], scale, &a, error)) return false;
          // Moves x past the accidental, so the head follows it with a small gap.
          if (D.Paste(a, row, x, &box)) x = box.right + (0.25 + 0.2 * D.rnd.uniform()) * S;
        }
        GreyImage g;
        if (!D.Glyph(kHeadGlyph[type], scale, &g, error)) return false;
        int inkw = 0;
        for (int c = 0; c < g.width; ++c)
          for (int r = 0; r < g.height; ++r)
            if (g.pixels[size_t(r) * g.width + c] >= 128) inkw = c + 1;
        // A second below a down stem goes left of it: make room first.
        if (second && !up && type != 2) x += inkw - sw;
        std::vector<TruthHead> chord;
        auto centre = [](const TruthBox& b) { return (b.top + b.bottom - 1) / 2; };
        if (!D.Paste(g, row, x, &box)) break;
        chord.push_back({si, p, box.left, box.right, box.top, box.bottom, centre(box), type});
        const int hl = box.left, hr = box.right;
        // A second: a head a step away on the other side of the stem.
        if (second) {
          // The second head lies one step towards the middle line, so it needs no ledger line
          // beyond those of the first. From the middle line itself it steps to 1 or -1.
          const int q = up ? p - 1 : p + 1;
          const double r2 = D.Row(si, q, int(x));
          // Stemmed heads overlap by the stem's width so that both touch it. With a head from 100
          // to 126 and a stem of 2, the second starts at 124 for an up stem, and at 76, ending
          // near 102, for a down stem. Without a stem it starts right at 126.
          const double c2 = type == 2 ? hr : up ? hr - sw : hl - (hr - hl) + sw;
          TruthBox b2;
          if (D.Paste(g, r2, c2, &b2)) chord.push_back({si, q, b2.left, b2.right, b2.top, b2.bottom, centre(b2), type});
        }
        if (stem) {
          const double len = 3.3 * S * scale;
          TruthBox st;
          // The stem lies inside the head's edge columns, right for up and left for down, and
          // starts at the first head's row.
          if (up)
            st = {hr - sw, int(std::lround(row - len)), hr, int(std::lround(row))};
          else
            st = {hl, int(std::lround(row)), hl + sw, int(std::lround(row + len))};
          D.Fill(st.top, st.left, st.bottom, st.right);
          out->stems.push_back(st);
        }
        // Ledger lines through and between the heads and the stave.
        int lo = hl, hi = hr, far = 0;
        // Gathers the columns the heads cover and the furthest position from the middle line.
        for (const TruthHead& h : chord) lo = std::min(lo, h.left), hi = std::max(hi, h.right), far = std::max(far, std::abs(h.p));
        const int side = p < 0 ? -1 : 1;
        const int over = int(std::lround(0.3 * (hr - hl)));
        // The outer stave lines are at 4 and -4, so ledger lines start at 6 and go on every second
        // position. A head at -9 gets lines at -6 and -8, one at 5 gets none.
        for (int q = 6; q <= far; q += 2) {
          TruthLedger l;
          l.stave = si, l.p = side * q, l.left = lo - over, l.right = hi + over;
          l.row = D.Band(D.Row(si, l.p, (lo + hi) / 2), l.left, l.right);
          out->ledger.push_back(l);
        }
        int right = hi;
        if (D.rnd.chance(0.25)) {
          GreyImage d;
          if (!D.Glyph("dots.dot", scale, &d, error)) return false;
          // A head on a line has an even position; its dot moves up into the space above. Position
          // 4 puts the dot at 3, while 3 stays at 3.
          const int dp = p % 2 == 0 ? p - 1 : p;
          TruthBox db;
          // The dot has no entry in the truth; it only pushes the next note further right.
          if (D.Paste(d, D.Row(si, dp, right), right + 0.35 * S, &db)) right = db.right;
        }
        for (const TruthHead& h : chord) out->heads.push_back(h);
        x = right + (1.3 + 1.2 * D.rnd.uniform()) * S;
      }
    }
    s = e + 1;
  }
  // Lines and symbols also remain as separate layers beside the united page.
  out->page.page = out->page.lines;
  out->page.page.unite(out->page.symbols);
  return true;
}

std::string NotesTruthJson(const NotesPage& p) {
  std::ostringstream j;
  // Passes the brace flags along with the staves. The object begun by this text is closed by the
  // last line written below.
  j << TruthStavesJson(p.page, p.braceToNext) << ",\n\"heads\":[";
  for (size_t i = 0; i < p.heads.size(); ++i) {
    const TruthHead& h = p.heads[i];
    j << (i ? "," : "") << "{\"stave\":" << h.stave << ",\"p\":" << h.p << ",\"left\":" << h.left << ",\"right\":" << h.right
      << ",\"top\":" << h.top << ",\"bottom\":" << h.bottom << ",\"row\":" << h.row << ",\"type\":" << h.type << "}";
  }
  j << "],\n\"ledger\":[";
  for (size_t i = 0; i < p.ledger.size(); ++i) {
    const TruthLedger& l = p.ledger[i];
    j << (i ? "," : "") << "{\"stave\":" << l.stave << ",\"p\":" << l.p << ",\"left\":" << l.left << ",\"right\":" << l.right
      << ",\"row\":" << l.row << "}";
  }
  j << "],\n\"barlines\":[";
  for (size_t i = 0; i < p.barlines.size(); ++i) {
    const TruthBarline& b = p.barlines[i];
    j << (i ? "," : "") << "{\"stave\":" << b.stave << ",\"left\":" << b.left << ",\"right\":" << b.right
      << ",\"top\":" << b.top << ",\"bottom\":" << b.bottom << ",\"below\":" << (b.below ? "true" : "false") << "}";
  }
  j << "],\n\"stems\":[";
  for (size_t i = 0; i < p.stems.size(); ++i) {
    const TruthBox& b = p.stems[i];
    j << (i ? "," : "") << "{\"left\":" << b.left << ",\"right\":" << b.right << ",\"top\":" << b.top
      << ",\"bottom\":" << b.bottom << "}";
  }
  j << "]}\n";
  return j.str();
}

}  // namespace pagegen
