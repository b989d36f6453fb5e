/*
 * Draws a clean stave page, lays random pen strokes over its staves in a second layer, and
 * degrades both layers by the same thickening and shear before uniting them. The stave truth is
 * then recomputed with the same shear formula, so that it describes the degraded lines and not the
 * clean ones. The options are not checked while drawing, so CheckHandwrittenOptions belongs before
 * MakeHandwrittenPage.
 */
#include "pagegen/lib/HandwrittenPage.h"

#include <algorithm>
#include <cmath>

namespace pagegen {

std::string CheckHandwrittenOptions(const HandwrittenOptions& o) {
  if (o.staves < 1 || o.staves > 12) return "--staves takes 1 to 12";
  if (o.spacing < 8 || o.spacing > 60) return "--spacing takes 8 to 60";
  if (o.thickness < 1 || o.thickness > 6) return "--thickness takes 1 to 6";
  if (o.pen < 1 || o.pen > 8) return "--pen takes 1 to 8";
  if (o.strokes < 0 || o.strokes > 200) return "--strokes takes 0 to 200";
  if (o.thicken < 0 || o.thicken > 4) return "--thicken takes 0 to 4";
  // Written as a negated test so that a NaN shear is refused too.
  if (!(std::fabs(o.shear) <= 0.5)) return "--shear takes -0.5 to 0.5";
  if (o.dpi < 100 || o.dpi > 600) return "--dpi takes 100 to 600";
  return "";
}

Bitmap DegradeLayer(const Bitmap& in, int thicken, double shear) {
  Bitmap out(in.width, in.height);
  const double mid = in.height / 2.0;
  for (int r = 0; r < in.height; ++r) {
    // Rows above the middle move one way and rows below it the other. With shear 0.1 and 1000
    // rows, row 0 moves 50 columns left and row 900 moves 40 right. Thickened copies keep the
    // shift of the row they came from.
    const int shift = int(std::lround(shear * (r - mid)));
    for (int c = 0; c < in.width; ++c)
      if (in.get(r, c))
        for (int k = 0; k <= thicken; ++k) out.set(r + k, c + shift);
  }
  return out;
}

namespace {

void Stroke(Bitmap* b, double x0, double y0, double x1, double y1, int pen) {
  const double len = std::hypot(x1 - x0, y1 - y0);
  // Half-pixel steps leave no gaps along the stroke; at least one step keeps the division by steps
  // valid for a stroke of no length.
  const int steps = std::max(1, int(len * 2));
  const double r = pen / 2.0;
  for (int i = 0; i <= steps; ++i) {
    const double x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
    for (int dy = -pen; dy <= pen; ++dy)
      for (int dx = -pen; dx <= pen; ++dx) {
        const double px = std::floor(x) + dx + 0.5, py = std::floor(y) + dy + 0.5;
        // Inks the pixels whose centres lie within half a pen width of the point.
        if ((px - x) * (px - x) + (py - y) * (py - y) <= r * r) b->set(int(py), int(px));
      }
  }
}

}  // namespace

StavePage MakeHandwrittenPage(const HandwrittenOptions& o) {
  StaveOptions so;
  so.seed = o.seed;
  so.staves = o.staves;
  so.spacing = o.spacing;
  so.thickness = o.thickness;
  so.dotted = o.dotted;
  so.jitter = false;
  so.dpi = o.dpi;
  StavePage base = MakeStavePage(so);
  Random rnd(o.seed * 7919 + 17);

  // Pen strokes centred on the stave's lines and spaces, at 15 to 165
  // degrees from level, one to three spacings long.
  Bitmap strokes(base.page.width, base.page.height);
  for (const TruthStave& t : base.truth) {
    const int w = t.right - t.left;
    for (int k = 0; k < o.strokes; ++k) {
      // Keeps the stroke's centre a spacing away from both ends of the stave; the max keeps the
      // bound positive on a very narrow one.
      const int c = int(o.spacing) + rnd.below(std::max(1, w - 2 * int(o.spacing)));
      const int line = rnd.below(t.lines);
      const double y = t.rows[size_t(line)][size_t(c)] + (rnd.uniform() - 0.5) * o.spacing;
      const double a = (15 + rnd.uniform() * 150) * M_PI / 180;
      const double half = o.spacing * (0.5 + rnd.uniform());
      const double x = t.left + c;
      Stroke(&strokes, x - std::cos(a) * half, y + std::sin(a) * half, x + std::cos(a) * half,
             y - std::sin(a) * half, o.pen);
    }
  }

  StavePage p;
  p.dpi = o.dpi;
  p.lines = DegradeLayer(base.lines, o.thicken, o.shear);
  p.symbols = DegradeLayer(strokes, o.thicken, o.shear);
  p.page = p.lines;
  p.page.unite(p.symbols);
  // Has to be the middle row that DegradeLayer uses, or the truth drifts off the ink.
  const double mid = base.page.height / 2.0;
  for (const TruthStave& t : base.truth) {
    TruthStave n = t;
    n.thickness = t.thickness + o.thicken;
    std::vector<int> shifts;
    // One shift stands for a whole line, taken from the row at its first column.
    for (int k = 0; k < t.lines; ++k) shifts.push_back(int(std::lround(o.shear * (t.rows[size_t(k)][0] - mid))));
    // The line moved furthest right sets the common left end, the one moved least the right end.
    // Shifts of -3, 0 and 2 turn columns 100 to 900 into 102 to 897.
    const int lo = *std::max_element(shifts.begin(), shifts.end());
    const int hi = *std::min_element(shifts.begin(), shifts.end());
    n.left = std::max(0, t.left + lo);
    n.right = std::min(p.page.width, t.right + hi);
    for (int k = 0; k < t.lines; ++k) {
      std::vector<double> rows;
      for (int x = n.left; x < n.right; ++x) {
        // Goes back from a sheared column to the clean line's column.
        const int c = std::clamp(x - shifts[size_t(k)] - t.left, 0, int(t.rows[size_t(k)].size()) - 1);
        // Thickening only adds rows below, so the centre sinks by half of them.
        rows.push_back(t.rows[size_t(k)][size_t(c)] + o.thicken / 2.0);
      }
      n.rows[size_t(k)] = std::move(rows);
    }
    p.truth.push_back(std::move(n));
  }
  return p;
}

}  // namespace pagegen
