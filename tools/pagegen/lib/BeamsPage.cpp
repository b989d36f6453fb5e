// Beamed groups drawn over a page of staves; see BeamsPage.h.
#include "pagegen/lib/BeamsPage.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "pagegen/lib/Json.h"

namespace pagegen {

// Returns an empty string when the options pass. A spacing is about dpi / 15 pixels, so a given
// size must hold 40 spacings across and 20 per stave down: at 300 dpi with 6 staves, 800 by 2400.
// Zero skips this test.
std::string CheckBeamsOptions(const BeamsOptions& o) {
  if (o.dpi < 100 || o.dpi > 1200) return "--dpi must be 100 to 1200";
  if (o.staves < 1 || o.staves > 16) return "--staves must be 1 to 16";
  if (o.noise < 0 || o.noise > 0.1) return "--noise must be 0 to 0.1";
  if (o.width < 0 || o.height < 0 || o.width > 20000 || o.height > 20000) return "--width and --height must be 0 to 20000";
  if ((o.width > 0 && o.width < 40 * o.dpi / 15) || (o.height > 0 && o.height < 20 * o.staves * o.dpi / 15))
    return "the page is too small for its staves";
  return "";
}

namespace {

// Draws into a layer of its own and records the truth in p in the same steps. Beams and heads name
// stems by their index in p.stems, so that list may only grow at its end.
struct Drawer {
  BeamsPage& p;
  Bitmap layer;
  Random rnd;
  double S;
  int stemw, beamt, linet;

  // Columns beyond the stave take the row at its nearest end, which keeps the lookup in range for
  // heads and ledger lines.
  double LineRow(const TruthStave& t, int k, double x) const {
    int c = std::clamp(int(std::lround(x)), t.left, t.right - 1) - t.left;
    return t.rows[size_t(k)][size_t(c)];
  }
  // Row of pitch position q (half spacings from the middle line, downward).
  double PosRow(const TruthStave& t, int q, double x) const { return LineRow(t, 2, x) + q * S / 2; }

  void Ellipse(double row, double col, double a, double h) {
    for (int r = int(std::floor(row - h)); r <= int(std::ceil(row + h)); ++r)
      for (int c = int(std::floor(col - a)); c <= int(std::ceil(col + a)); ++c) {
        double dx = (c + 0.5 - col) / a, dy = (r + 0.5 - row) / h;
        if (dx * dx + dy * dy <= 1) layer.set(r, c);
      }
  }

  // A band from column c0 to c1 (excluded) whose top edge runs from row
  // top0 at c0 with the slope.
  void Band(int c0, int c1, double top0, double slope) {
    // The top is rounded for each column and the thickness counted straight down, so every column
    // has beamt pixels whatever the slope.
    for (int c = c0; c < c1; ++c) {
      int top = int(std::lround(top0 + slope * (c - c0)));
      for (int r = top; r < top + beamt; ++r) layer.set(r, c);
    }
  }

  void AddBeam(int c0, int c1, double top0, double slope, bool half, const std::vector<int>& stems) {
    Band(c0, c1, top0, slope);
    double t = beamt;
    // Rounds the top edge as Band does, so the truth follows the drawn pixels: top 100 and
    // thickness 9 give 104.5. The right end is measured at c1, one column past the ink.
    auto centre = [&](int c) { return std::lround(top0 + slope * (c - c0)) + t / 2; };
    p.beams.push_back({double(centre(c0)), double(c0), double(centre(c1)), double(c1), t, half});
    p.beamStems.push_back(stems);
  }

  // Needs n of at least 2, as the slope limit divides by the group's length. One stem direction
  // holds for the whole group; b0 and the beam offsets are measured at x0 and carried along the
  // slope from there.
  void Group(int s, const TruthStave& t, double x0, int n, double dx) {
    bool up = rnd.chance(0.5);
    int nb = 1 + rnd.below(4);
    double slope = (rnd.uniform() * 2 - 1) * 0.5;
    double len = dx * (n - 1);
    // Limits the rise over the group to 2.5 spacings: with S 20 and length 400, a slope of 0.5
    // would rise 200 rows and becomes 0.125.
    if (std::fabs(slope) * len > 2.5 * S) slope = (slope < 0 ? -2.5 : 2.5) * S / len;
    // Heads: positions, a second head on some stems.
    std::vector<std::vector<int>> pos(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      int q = -8 + rnd.below(17);
      pos[size_t(k)].push_back(q);
      // The second head lies two or three positions nearer the beam, so the stem, drawn to the
      // farthest head, passes it.
      if (rnd.chance(0.25)) pos[size_t(k)].push_back(up ? q - 2 - rnd.below(2) : q + 2 + rnd.below(2));
    }
    std::vector<double> sx(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) sx[size_t(k)] = x0 + k * dx;
    // The beam's outer edge: far enough from every head for a stem of at
    // least 2.5 spacings below the innermost beam.
    double minlen = (nb - 1) * 0.75 * S + beamt + 2.5 * S;
    double b0 = up ? 1e9 : -1e9;
    for (int k = 0; k < n; ++k)
      for (int q : pos[size_t(k)]) {
        // Each head's row is moved back along the slope to x0, so one value of b0 can satisfy all
        // stems. With S 20, two beams and beamt 10, minlen is 15 + 10 + 50 = 75.
        double r = PosRow(t, q, sx[size_t(k)]) - slope * (sx[size_t(k)] - x0);
        b0 = up ? std::min(b0, r - minlen) : std::max(b0, r + minlen);
      }
    int first = int(p.stems.size());
    for (int k = 0; k < n; ++k) {
      int c = int(std::lround(sx[size_t(k)]));
      double tip = b0 + slope * (c - x0);
      double far = up ? -1e9 : 1e9;  // the head farthest from the beam
      for (int q : pos[size_t(k)]) {
        double r = PosRow(t, q, c);
        far = up ? std::max(far, r) : std::min(far, r);
      }
      // tip is the top edge of the outer beam. A stem pointing down must therefore go beamt
      // further to reach that beam's lower edge.
      int top = int(std::lround(up ? tip : far)), bottom = int(std::lround(up ? far : tip + beamt));
      layer.fill(top, c, bottom, c + stemw);
      p.stems.push_back({c, c + stemw, top, bottom, up});
      for (int q : pos[size_t(k)]) {
        double r = PosRow(t, q, c);
        // Sets the head flush with the stem's outer side: right edges meet for stems up, left
        // edges for stems down.
        double hc = up ? c + stemw - 0.65 * S : c + 0.65 * S;
        Ellipse(r, hc, 0.65 * S, 0.5 * S);
        int l = int(std::floor(hc - 0.65 * S)), rt = int(std::ceil(hc + 0.65 * S));
        p.heads.push_back({s, q, l, rt, int(std::floor(r - 0.5 * S)), int(std::ceil(r + 0.5 * S)), int(std::lround(r)),
                           int(p.stems.size()) - 1});
        // Ledger lines stand at even positions from 6 outwards as far as the head, so q -9 gets -6
        // and -8, and heads within the stave get none.
        for (int lq = -6; lq >= q; lq -= 2) LedgerLine(t, lq, hc);
        for (int lq = 6; lq <= q; lq += 2) LedgerLine(t, lq, hc);
      }
    }
    // Beams: the first at the stems' tips, the others stacked towards the heads.
    int c0 = int(std::lround(sx[0])), c1 = int(std::lround(sx[size_t(n - 1)])) + stemw;
    std::vector<int> all;
    for (int k = 0; k < n; ++k) all.push_back(first + k);
    for (int j = 0; j < nb; ++j) {
      // Further beams step towards the heads, down the page for stems up and up it for stems down.
      double off = up ? j * 0.75 * S : -(j * 0.75 * S);
      double edge = up ? b0 + off : b0 + off;  // top edge of beam j at x0
      AddBeam(c0, c1, edge + slope * (c0 - x0), slope, false, all);
    }
    // A hook under the last full beam on one stem.
    if (nb < 4 && rnd.chance(0.35)) {
      int k = rnd.below(n);
      int hl = int(std::lround(1.1 * S));
      int sc = int(std::lround(sx[size_t(k)]));
      // The first stem's hook points right and the others point left, which keeps it within the
      // group. It lies one step beyond the last full beam, so groups of four beams get none.
      int h0 = k == 0 ? sc : sc + stemw - hl, h1 = k == 0 ? sc + hl : sc + stemw;
      double off = up ? nb * 0.75 * S : -(nb * 0.75 * S);
      AddBeam(h0, h1, b0 + off + slope * (h0 - x0), slope, true, {first + k});
    }
  }

  void LedgerLine(const TruthStave& t, int q, double hc) {
    int c0 = int(std::lround(hc - 1.1 * S)), c1 = int(std::lround(hc + 1.1 * S));
    for (int c = c0; c < c1; ++c) {
      // The row is taken anew for each column, so a ledger line follows the tilt of a skewed
      // stave.
      int top = int(std::lround(PosRow(t, q, c) - linet / 2.0));
      for (int r = top; r < top + linet; ++r) layer.set(r, c);
    }
  }
};

}  // namespace

BeamsPage MakeBeamsPage(const BeamsOptions& o) {
  BeamsPage p;
  StaveOptions so;
  so.seed = o.seed;
  so.staves = o.staves;
  so.dpi = o.dpi;
  so.spacing = std::round(o.dpi / 15.0);
  so.thickness = std::max(1, int(std::lround(so.spacing / 10)));
  so.skewDegrees = o.skewDegrees;
  so.width = o.width;
  so.height = o.height;
  so.jitter = false;
  p.staveOptions = so;
  p.staves = MakeStavePage(so);
  // The drawer holds a reference to p, so the staves must be made first. Its layer matches the
  // page in size, which the later unite needs.
  Drawer d{p, Bitmap(p.staves.page.width, p.staves.page.height), Random(o.seed * 7919 + 3), so.spacing,
           std::max(2, int(std::lround(0.12 * so.spacing))), int(std::lround(0.48 * so.spacing)), so.thickness};
  const double S = so.spacing;
  for (size_t s = 0; s < p.staves.truth.size(); ++s) {
    const TruthStave& t = p.staves.truth[s];
    double x = t.left + 3 * S;
    for (;;) {
      int n = 2 + d.rnd.below(7);
      double dx = S * (2.4 + d.rnd.uniform() * 1.2);
      // Ends the stave at the first group that does not fit, keeping three spacings free at the
      // right.
      if (x + dx * (n - 1) + 3 * S > t.right) break;
      d.Group(int(s), t, x, n, dx);
      x += dx * (n - 1) + S * (2.5 + d.rnd.uniform() * 2);
    }
  }
  p.staves.page.unite(d.layer);
  if (o.noise > 0) {
    Random r(o.seed + 99);
    // Flips a fixed number of random pixels, 10000 for a noise of 0.01 on a page of 1000 by 1000.
    // A pixel hit twice returns to its old value.
    for (int i = 0; i < int(o.noise * p.staves.page.width * p.staves.page.height); ++i)
      p.staves.page.flip(r.below(p.staves.page.height), r.below(p.staves.page.width));
  }
  return p;
}

std::string BeamsTruthJson(const BeamsPage& p) {
  // The closing brace is stripped so that the new arrays join the same object; the last line
  // written puts it back.
  std::string staves = TruthJson(p.staves, p.staveOptions);
  while (!staves.empty() && (staves.back() == '\n' || staves.back() == '}')) staves.pop_back();
  std::ostringstream out;
  out << staves << ",\"beams\":[";
  for (size_t i = 0; i < p.beams.size(); ++i) {
    const TruthBeam& b = p.beams[i];
    out << (i ? "," : "") << "\n{\"left\":[" << JsonNumber(b.leftRow, 1) << "," << JsonNumber(b.leftCol, 1)
        << "],\"right\":[" << JsonNumber(b.rightRow, 1) << "," << JsonNumber(b.rightCol, 1)
        << "],\"thickness\":" << JsonNumber(b.thickness, 1) << ",\"half\":" << (b.half ? "true" : "false")
        << ",\"stems\":[";
    // beamStems runs parallel to beams, as AddBeam adds to both at once.
    for (size_t k = 0; k < p.beamStems[i].size(); ++k) out << (k ? "," : "") << p.beamStems[i][k];
    out << "]}";
  }
  out << "],\"stems\":[";
  for (size_t i = 0; i < p.stems.size(); ++i) {
    const TruthStem& s = p.stems[i];
    out << (i ? "," : "") << "\n{\"left\":" << s.left << ",\"right\":" << s.right << ",\"top\":" << s.top
        << ",\"bottom\":" << s.bottom << ",\"up\":" << (s.up ? "true" : "false") << "}";
  }
  out << "],\"heads\":[";
  for (size_t i = 0; i < p.heads.size(); ++i) {
    const TruthHead& h = p.heads[i];
    out << (i ? "," : "") << "\n{\"stave\":" << h.stave << ",\"p\":" << h.p << ",\"left\":" << h.left
        << ",\"right\":" << h.right << ",\"top\":" << h.top << ",\"bottom\":" << h.bottom << ",\"row\":" << h.row
        << ",\"type\":0,\"stem\":" << h.stem << "}";
  }
  out << "]}\n";
  return out.str();
}

}  // namespace pagegen
