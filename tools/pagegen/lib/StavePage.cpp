/*
 * Draws pages of stave lines column by column, noting the row of each line as it goes, and
 * compares staves found on a page with those rows. MakeStavePage lays the staves out upright,
 * turns their ends about the page centre, draws the lines, then the symbols, joins the two layers
 * and adds noise last. LineCentre alone works out where a line lies, so stave lines, ledger lines
 * and barlines agree. One Random runs through all these steps, so an added, dropped or reordered
 * draw changes what follows it. The rest writes the truth as JSON, reads it back and scores found
 * staves against it.
 */
#include "pagegen/lib/StavePage.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "pagegen/lib/Erasure.h"
#include "pagegen/lib/Json.h"

namespace pagegen {

// The state only steps by a fixed odd constant; the mixing works on a copy. The n-th number
// therefore depends on the seed and n alone.
uint64_t Random::next() {
  uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The largest
// result is 1 - 2^-53, so log(1 - u) in AddNoise stays finite.
double Random::uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
// For n of 1 or less no number is drawn, so the stream does not advance.
int Random::below(int n) { return n <= 1 ? 0 : int(next() % uint64_t(n)); }

// Returns the message of the first range that fails. A systems value of 0 passes, since
// MakeStavePage then gives each stave a system of its own.
std::string CheckStaveOptions(const StaveOptions& o) {
  if (o.staves < 1 || o.staves > 100) return "--staves must be 1 to 100";
  if (o.systems < 0 || o.systems > o.staves) return "--systems must be 1 to the number of staves";
  if (o.dpi < 150 || o.dpi > 600) return "--dpi must be 150 to 600";
  if (o.spacing < 7 || o.spacing > 45) return "--spacing must be 7 to 45 px";
  // The quarter-spacing limit bites on small staves: a spacing of 7 allows 1 px (7 / 4 = 1.75),
  // while 20 allows the full 5.
  if (o.thickness < 1 || o.thickness > 5 || o.thickness > o.spacing / 4) return "--thickness must be 1 px to spacing / 4, at most 5";
  if (std::fabs(o.skewDegrees) > 3) return "--skew must be within 3 degrees";
  if (o.bow < 0 || o.bow > o.spacing / 2) return "--bow must be 0 to half the spacing";
  if (o.dropout < 0 || o.dropout > 0.5) return "--dropout must be 0 to 0.5";
  if (o.noise < 0 || o.noise > 0.1) return "--noise must be 0 to 0.1";
  // MakeStavePage turns the first character into a count by subtracting '0', so anything but one
  // digit from 1 to 6 has to be stopped here.
  if (o.lines != "mixed" && (o.lines.size() != 1 || o.lines[0] < '1' || o.lines[0] > '6'))
    return "--lines must be 1 to 6 or mixed";
  return "";
}

namespace {

// Bars a stave of a page with symbols has: barlines at its start, at its
// end and evenly between.
constexpr int kBarsPerStave = 4;

// The page turn: its centre and the cosine, sine and tangent of the skew, worked out once per
// page.
struct Layout {
  double cx, cy, cosa, sina, tana;
};

// One stave after layout. Its top is still an upright row, while xs and xe are already turned;
// LineCentre combines the two.
struct StaveGeometry {
  int n;
  double top;  // upright row of line 0
  double spacing;
  int xs, xe;  // turned columns, xe excluded
  double bow;
  int system;
};

// Row of line k at column x. A fractional k gives spaces and a negative one places above the
// stave. At a fixed column turned lines lie 1 / cos further apart, hence the division. The bow
// follows a parabola: with xs 100 and xe 301, column 200 gives u = 0 and the full bow, columns 100
// and 300 give u = -1 and 1 and none.
double LineCentre(const Layout& L, const StaveGeometry& g, double k, double x) {
  double upright = g.top + k * g.spacing;
  double u = g.xe > g.xs + 1 ? 2 * (x - g.xs) / double(g.xe - 1 - g.xs) - 1 : 0;
  return L.cy + (x - L.cx) * L.tana + (upright - L.cy) / L.cosa + g.bow * (1 - u * u);
}

// Finds the first row afresh for each column, so the band follows skew and bow. With a centre of
// 50.5 and t of 3 it starts at row 49 and covers 49 to 51, whose middle is again 50.5.
void HorizontalBand(Bitmap& b, const Layout& L, const StaveGeometry& g, double k, int x0, int x1, int t) {
  for (int x = x0; x < x1; ++x) {
    int top = int(std::floor(LineCentre(L, g, k, x) - t / 2.0 + 0.5));
    for (int r = top; r < top + t; ++r) b.set(r, x);
  }
}

// A pixel is inked when its centre, half a pixel in from its corner, lies inside the ellipse.
void Ellipse(Bitmap& b, double row, double col, double a, double h) {
  for (int r = int(std::floor(row - h)); r <= int(std::ceil(row + h)); ++r)
    for (int c = int(std::floor(col - a)); c <= int(std::ceil(col + a)); ++c) {
      double dx = (c + 0.5 - col) / a, dy = (r + 0.5 - row) / h;
      if (dx * dx + dy * dy <= 1) b.set(r, c);
    }
}

// A near-vertical stroke from row r0 to r1 that leans with the page turn.
void Stroke(Bitmap& b, const Layout& L, double x, double r0, double r1, int width) {
  // Columns move left going down when the skew is positive, which keeps the stroke square to the
  // turned lines. r0 must be the upper row, as nothing is drawn when r1 lies above it.
  for (int r = int(std::floor(r0)); r < int(std::ceil(r1)); ++r) {
    int c = int(std::floor(x - (r - r0) * L.tana + 0.5));
    for (int i = 0; i < width; ++i) b.set(r, c + i);
  }
}

// The row given is the beam's top edge, and h rows hang from it. The test on x1 avoids dividing by
// zero for a beam without length.
void Beam(Bitmap& b, double x0, double r0, double x1, double r1, int h) {
  for (int c = int(std::floor(x0)); c <= int(std::ceil(x1)); ++c) {
    double r = x1 > x0 ? r0 + (r1 - r0) * (c - x0) / (x1 - x0) : r0;
    for (int i = 0; i < h; ++i) b.set(int(std::floor(r)) + i, c);
  }
}

// Inks only the symbol layer. Staves of one system must stand next to each other in the list,
// because a system is found as a run of equal numbers.
void DrawSymbols(StavePage& p, const Layout& L, const std::vector<StaveGeometry>& staves, const StaveOptions& o,
                 Random& rnd) {
  Bitmap& b = p.symbols;
  const double S = o.spacing;
  const int T = o.thickness;
  const int stemw = std::max(2, int(std::lround(0.12 * S)));
  const int barw = std::max(2, int(std::lround(0.15 * S)));
  const int bars = kBarsPerStave;
  // Barlines through each system.
  for (size_t i = 0; i < staves.size();) {
    size_t j = i;
    while (j + 1 < staves.size() && staves[j + 1].system == staves[i].system) ++j;
    const StaveGeometry& f = staves[i];
    const StaveGeometry& l = staves[j];
    // One stroke more than there are bars. Taking barw off the width keeps the last one inside the
    // stave: with xs 100, xe 903 and barw 3 the strokes start at 100, 300, 500, 700 and 900.
    for (int bar = 0; bar <= bars; ++bar) {
      double x = f.xs + (f.xe - f.xs - barw) * double(bar) / bars;
      double r0 = LineCentre(L, f, 0, x) - T / 2.0;
      double r1 = LineCentre(L, l, l.n - 1, x) + T / 2.0;
      Stroke(b, L, x, r0, r1, barw);
    }
    i = j + 1;
  }
  // Notes.
  for (const StaveGeometry& g : staves) {
    // Positions count half spacings down from the top line, so a five-line stave ends at 8.
    const int last = 2 * (g.n - 1);
    const double barlen = double(g.xe - g.xs) / bars;
    for (int bar = 0; bar < bars; ++bar) {
      const int notes = 6;
      double prevx = -1, prevtop = 0;
      bool prevup = false;
      for (int k = 0; k < notes; ++k) {
        double x = g.xs + bar * barlen + barlen * (k + 0.7) / (notes + 0.4) + rnd.below(int(S / 2) + 1);
        // Reaches five half spacings beyond the stave either way: -5 to 13 on five lines. Even
        // positions are lines, odd ones spaces.
        int q = -5 + rnd.below(last + 11);
        double row = LineCentre(L, g, q / 2.0, x);
        Ellipse(b, row, x, 0.65 * S, 0.5 * S);
        // Ledger lines belong to five-line staves; percussion and tablature
        // staves of other line counts have none.
        if (g.n == 5) {
          // Steps over the even positions outside the stave as far as the head. A head at -5 gets
          // lines at -2 and -4, one at -1 gets none.
          for (int lq = -2; lq >= q; lq -= 2) HorizontalBand(b, L, g, lq / 2.0, int(x - 1.1 * S), int(x + 1.1 * S), T);
          for (int lq = last + 2; lq <= q; lq += 2)
            HorizontalBand(b, L, g, lq / 2.0, int(x - 1.1 * S), int(x + 1.1 * S), T);
        }
        // Positions grow downward, so heads on the middle line or below it take an up stem.
        bool up = q >= last / 2;
        double sx = up ? x + 0.65 * S - stemw : x - 0.65 * S;
        double tip = up ? row - 3.5 * S : row + 3.5 * S;
        Stroke(b, L, sx, std::min(row, tip), std::max(row, tip), stemw);
        // Every other pair of up-stem notes shares a beam.
        if (k % 2 == 1 && up && prevup && prevx >= 0) Beam(b, prevx, prevtop, sx + stemw, tip, int(0.45 * S));
        prevx = sx;
        prevtop = tip;
        prevup = up;
      }
    }
  }
}

// Draws the distance to the next flipped pixel instead of one number per pixel. With p = 0.1 and u
// = 0.5, log 0.5 / log 0.9 is 6.58, so six pixels are skipped and the seventh flips. Starting at
// -1 lets pixel 0 flip too, and as the position only rises no pixel flips twice. A p of 0 has to
// leave early, since its logarithm is zero.
void AddNoise(Bitmap& b, double p, Random& rnd) {
  if (p <= 0) return;
  const int64_t total = int64_t(b.width) * b.height;
  const double logq = std::log(1 - p);
  int64_t at = -1;
  for (;;) {
    double u = rnd.uniform();
    at += 1 + int64_t(std::floor(std::log(1 - u) / logq));
    if (at >= total) break;
    b.flip(int(at / b.width), int(at % b.width));
  }
}

}  // namespace

// Jitter keeps its default, so some columns of the 3-px lines come out 2 or 4 px thick.
StaveOptions BenchScorePageOptions() {
  StaveOptions o;
  o.seed = 2024;
  o.staves = 12;
  o.systems = 6;
  o.spacing = 22;
  o.thickness = 3;
  o.symbols = true;
  return o;
}

// Checks no ranges itself; it reads the first character of o.lines unless that is "mixed". The
// layout's random draws come first, then the lines', the symbols' and the noise's.
StavePage MakeStavePage(const StaveOptions& o) {
  StavePage p;
  p.dpi = o.dpi;
  const int W = o.width > 0 ? o.width : int(std::lround(8.27 * o.dpi));
  const int H = o.height > 0 ? o.height : int(std::lround(11.69 * o.dpi));
  p.page = p.lines = p.symbols = Bitmap(W, H);
  Random rnd(o.seed * 0x2545F4914F6CDD1Dull + 7);

  const int N = o.staves;
  const int K = o.systems > 0 ? std::min(o.systems, N) : N;
  const double S = o.spacing;
  // Line counts: one for all, or in each system a five-line stave first and
  // others of any count.
  std::vector<int> counts(size_t(N), o.lines == "mixed" ? 5 : o.lines[0] - '0');
  std::vector<int> system(static_cast<size_t>(N), 0);
  {
    int s = 0;
    for (int k = 0; k < K; ++k) {
      // The first N % K systems take one stave more: 7 staves in 3 systems become 3, 2 and 2.
      int in = N / K + (k < N % K ? 1 : 0);
      for (int i = 0; i < in; ++i, ++s) {
        system[size_t(s)] = k;
        if (o.lines == "mixed" && i > 0) {
          static const int kOthers[] = {1, 2, 3, 4, 6};
          counts[size_t(s)] = kOthers[rnd.below(5)];
        }
      }
    }
  }
  double heights = 0;
  for (int n : counts) heights += (n - 1) * S;
  const double avail = 0.86 * H;
  // Gap units down the page: one inside a system, 1.6 between systems, and a half each above the
  // first stave and below the last. Twelve staves in six systems give 6 + 8 + 1 = 15. If the
  // staves alone fill the height, the gap becomes 0.
  const double gaps = (N - K) + 1.6 * (K - 1) + 1;
  const double g = std::max(0.0, (avail - heights) / gaps);

  Layout L;
  const double a = o.skewDegrees * M_PI / 180;
  L.cx = W / 2.0;
  L.cy = H / 2.0;
  L.cosa = std::cos(a);
  L.sina = std::sin(a);
  L.tana = std::tan(a);
  const double X0 = 0.09 * W, X1 = 0.91 * W;

  std::vector<StaveGeometry> staves;
  double y = 0.07 * H + g / 2;
  for (int i = 0; i < N; ++i) {
    if (i > 0) y += (system[size_t(i)] == system[size_t(i) - 1] ? 1.0 : 1.6) * g;
    StaveGeometry sg;
    sg.n = counts[size_t(i)];
    sg.top = y;
    sg.spacing = S;
    sg.system = system[size_t(i)];
    // The ends are turned at the stave's middle row and shared by all its lines, so every line of
    // a stave has the same columns.
    double ym = y + (sg.n - 1) * S / 2;
    sg.xs = int(std::lround(L.cx + (X0 - L.cx) * L.cosa - (ym - L.cy) * L.sina));
    sg.xe = int(std::lround(L.cx + (X1 - L.cx) * L.cosa - (ym - L.cy) * L.sina));
    sg.xs = std::max(0, sg.xs);
    sg.xe = std::min(W, sg.xe);
    sg.bow = o.bow;
    staves.push_back(sg);
    // Leaves y on the stave's last line, from which the next gap is measured.
    y += (sg.n - 1) * S;
  }

  for (const StaveGeometry& sg : staves) {
    TruthStave t;
    t.lines = sg.n;
    t.left = sg.xs;
    t.right = sg.xe;
    t.spacing = S;
    t.thickness = o.thickness;
    t.system = sg.system;
    for (int k = 0; k < sg.n; ++k) {
      std::vector<double> rows;
      int thick = o.thickness, gap = 0;
      for (int x = sg.xs; x < sg.xe; ++x) {
        // A changed thickness lasts until the next change. Of five outcomes one thins, one
        // thickens and three return to the nominal value; it stays at 1 px or more.
        if (o.jitter && rnd.chance(0.03)) {
          int d = rnd.below(5);
          thick = std::max(1, o.thickness + (d == 0 ? -1 : d == 1 ? 1 : 0));
        }
        int top = int(std::floor(LineCentre(L, sg, k, x) - thick / 2.0 + 0.5));
        // Stored before deciding whether the column is drawn, so gaps and dots still have a row
        // and the index stays column - left.
        rows.push_back(top + thick / 2.0);
        bool draw = true;
        if (o.dotted && (x - sg.xs) % 6 >= 3) draw = false;
        if (gap > 0) {
          --gap;
          // A gap is 1 to 5 columns long, 3 on average, hence the third. As none starts inside
          // another, the missing share falls a little short: 0.3 gives about 3 columns in 12.
          draw = false;
        } else if (o.dropout > 0 && rnd.chance(o.dropout / 3)) {
          gap = rnd.below(5);
          draw = false;
        }
        if (draw)
          for (int r = top; r < top + thick; ++r) p.lines.set(r, x);
      }
      t.rows.push_back(std::move(rows));
    }
    p.truth.push_back(std::move(t));
  }
  // The symbols draw from the stream after the lines, so switching them on leaves the lines as
  // they were but moves the noise.
  if (o.symbols) DrawSymbols(p, L, staves, o, rnd);
  p.page = p.lines;
  p.page.unite(p.symbols);
  AddNoise(p.page, o.noise, rnd);
  return p;
}

// Writes every column of every line. The rows are whole or half pixels, being a whole row plus
// half a whole thickness.
std::string TruthJson(const StavePage& p, const StaveOptions& o) {
  std::ostringstream out;
  out << "{\"width\":" << p.page.width << ",\"height\":" << p.page.height << ",\"dpi\":" << p.dpi
      << ",\"seed\":" << o.seed << ",\"symbol_components\":" << CountComponents8(p.symbols) << ",\"staves\":[";
  for (size_t i = 0; i < p.truth.size(); ++i) {
    const TruthStave& t = p.truth[i];
    out << (i ? "," : "") << "\n{\"lines\":" << t.lines << ",\"left\":" << t.left << ",\"right\":" << t.right
        << ",\"spacing\":" << JsonNumber(t.spacing) << ",\"thickness\":" << t.thickness << ",\"system\":" << t.system;
    if (o.symbols) out << ",\"bars\":" << kBarsPerStave;
    out << ",\"rows\":[";
    for (size_t k = 0; k < t.rows.size(); ++k) {
      out << (k ? "," : "") << "[";
      for (size_t c = 0; c < t.rows[k].size(); ++c) out << (c ? "," : "") << JsonNumber(t.rows[k][c], 1);
      out << "]";
    }
    out << "]}";
  }
  out << "]}\n";
  return out.str();
}

std::string TruthStavesJson(const StavePage& p, const std::vector<int>& braceToNext) {
  std::ostringstream j;
  j << "{\"width\":" << p.page.width << ",\"height\":" << p.page.height << ",\"dpi\":" << p.dpi << ",\"staves\":[";
  for (size_t s = 0; s < p.truth.size(); ++s) {
    const TruthStave& t = p.truth[s];
    // An index into the rows, which count from the stave's left end, not a page column.
    const size_t mid = size_t(t.right - t.left) / 2;
    const bool brace = s < braceToNext.size() && braceToNext[s] == 1;
    j << (s ? "," : "") << "{\"lines\":" << t.lines << ",\"left\":" << t.left << ",\"right\":" << t.right
      << ",\"spacing\":" << JsonNumber(t.spacing) << ",\"system\":" << t.system << ",\"brace\":" << (brace ? 1 : 0)
      << ",\"bracket\":0,\"rows\":[";
    for (int k = 0; k < t.lines; ++k) j << (k ? "," : "") << JsonNumber(t.rows[size_t(k)][mid], 1);
    j << "]}";
  }
  j << "]";
  return j.str();
}

namespace {
std::vector<std::vector<double>> Rows(const JsonValue& v) {
  std::vector<std::vector<double>> rows;
  for (const JsonValue& line : v.items) {
    rows.emplace_back();
    for (const JsonValue& x : line.items) rows.back().push_back(x.number);
  }
  return rows;
}
}  // namespace

// The caller's vector is emptied only once the file has parsed and holds a staves array; a failure
// before that leaves it as it was.
bool ReadTruth(const std::string& path, std::vector<TruthStave>* staves, std::string* error) {
  JsonValue v;
  if (!ReadJsonFile(path, &v, error)) return false;
  if (v["staves"].kind != JsonValue::kArray) {
    *error = path + ": no staves";
    return false;
  }
  staves->clear();
  for (const JsonValue& s : v["staves"].items) {
    TruthStave t;
    t.lines = int(s.num("lines"));
    t.left = int(s.num("left"));
    t.right = int(s.num("right"));
    t.spacing = s.num("spacing");
    t.thickness = int(s.num("thickness"));
    t.system = int(s.num("system"));
    t.rows = Rows(s["rows"]);
    staves->push_back(std::move(t));
  }
  return true;
}

// Replaces what the vector held, and leaves it alone when the file cannot be read.
bool ReadFound(const std::string& path, std::vector<FoundStave>* staves, std::string* error) {
  JsonValue v;
  if (!ReadJsonFile(path, &v, error)) return false;
  staves->clear();
  for (const JsonValue& s : v["staves"].items) {
    FoundStave f;
    f.lines = int(s.num("lines"));
    f.left = int(s.num("left"));
    f.right = int(s.num("right"));
    f.spacing = s.num("spacing");
    for (const JsonValue& c : s["columns"].items) f.columns.push_back(int(c.number));
    f.rows = Rows(s["rows"]);
    staves->push_back(std::move(f));
  }
  return true;
}

// Takes found staves in their order, and each claims the nearest free truth stave, so no truth
// stave is matched twice. Only matched staves with the right line count enter the distance and end
// errors.
StaveComparison CompareStaves(const std::vector<TruthStave>& truth, const std::vector<FoundStave>& found) {
  StaveComparison r;
  r.countTrue = int(truth.size());
  r.countFound = int(found.size());
  std::vector<bool> taken(truth.size(), false);
  double sq = 0;
  long n = 0;
  for (const FoundStave& f : found) {
    if (f.columns.empty() || f.rows.empty()) continue;
    // The truth stave whose middle is nearest at the found stave's middle sample.
    size_t mid = f.columns.size() / 2;
    int col = f.columns[mid];
    double fm = (f.rows.front()[mid] + f.rows.back()[mid]) / 2;
    int best = -1;
    double bestd = 1e300;
    for (size_t i = 0; i < truth.size(); ++i) {
      const TruthStave& t = truth[i];
      if (taken[i] || col < t.left || col >= t.right) continue;
      double tm = (t.rows.front()[size_t(col - t.left)] + t.rows.back()[size_t(col - t.left)]) / 2;
      double d = std::fabs(tm - fm);
      if (d < bestd) {
        bestd = d;
        best = int(i);
      }
    }
    // Two spacings is the furthest a match may lie: 40 px at a spacing of 20.
    if (best < 0 || bestd > truth[size_t(best)].spacing * 2) continue;
    const TruthStave& t = truth[size_t(best)];
    taken[size_t(best)] = true;
    ++r.matched;
    // With different line counts there is no telling which lines belong together, so the stave
    // counts as matched but is measured no further.
    if (t.lines != f.lines) {
      ++r.linesWrong;
      continue;
    }
    // Takes the worse end over all staves. Ends off by 3 and 10 px at a spacing of 20 give 0.5.
    r.endErrorSpacings =
        std::max(r.endErrorSpacings, std::max(std::abs(f.left - t.left), std::abs(f.right - t.right)) / t.spacing);
    for (size_t i = 0; i < f.columns.size(); ++i) {
      int c = f.columns[i];
      if (c < t.left || c >= t.right) continue;
      for (int k = 0; k < t.lines && k < int(f.rows.size()); ++k) {
        if (i >= f.rows[size_t(k)].size()) continue;
        double d = f.rows[size_t(k)][i] - t.rows[size_t(k)][size_t(c - t.left)];
        sq += d * d;
        ++n;
      }
    }
  }
  // Also 0 when nothing was compared, so it has to be read together with the matched count.
  r.rmsPx = n > 0 ? std::sqrt(sq / n) : 0;
  return r;
}

std::string StaveComparison::Json() const {
  std::ostringstream out;
  out << "{\"count_true\":" << countTrue << ",\"count_found\":" << countFound << ",\"matched\":" << matched
      << ",\"lines_wrong\":" << linesWrong << ",\"rms_px\":" << JsonNumber(rmsPx, 4)
      << ",\"end_error_spacings\":" << JsonNumber(endErrorSpacings, 4) << "}";
  return out.str();
}

}  // namespace pagegen
