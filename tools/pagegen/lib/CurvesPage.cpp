#include "pagegen/lib/CurvesPage.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

#include "pagegen/lib/Json.h"

namespace pagegen {

namespace {

// Ink drawn for one object, and its box.
struct Pen {
  Bitmap* b;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  void set(int r, int c) {
    if (!b->inside(r, c)) return;
    b->set(r, c);
    left = std::min(left, c), right = std::max(right, c + 1);
    top = std::min(top, r), bottom = std::max(bottom, r + 1);
  }
  // A disc of diameter d centred on (r, c): the pixels whose centres lie
  // inside it, and at least the pixel holding the centre.
  void disc(double r, double c, double d) {
    const double rad = d / 2;
    set(int(std::floor(r)), int(std::floor(c)));
    for (int y = int(std::floor(r - rad)); y <= int(std::ceil(r + rad)); ++y)
      for (int x = int(std::floor(c - rad)); x <= int(std::ceil(c + rad)); ++x) {
        const double dy = y + 0.5 - r, dx = x + 0.5 - c;
        if (dy * dy + dx * dx <= rad * rad) set(y, x);
      }
  }
  void line(double r0, double c0, double r1, double c1, double d) {
    const int n = int(std::ceil(std::max(std::fabs(r1 - r0), std::fabs(c1 - c0)) * 2)) + 1;
    for (int i = 0; i <= n; ++i) disc(r0 + (r1 - r0) * i / n, c0 + (c1 - c0) * i / n, d);
  }
};

struct Stave {
  const TruthStave* t;
  double row(int k, int x) const {
    x = std::max(t->left, std::min(t->right - 1, x));
    return t->rows[size_t(k)][size_t(x - t->left)];
  }
  // Pitch position p (half spacings down from the middle line).
  double pitch(int p, int x) const { return row(2, x) + p * t->spacing / 2; }
  // A row within a third of a spacing of a line moved on to the middle of
  // the space beyond it (dir -1 up, +1 down): engravers keep the ends and
  // the apex of a curve off the lines.
  double offline(double r, int x, int dir) const {
    const double S = t->spacing;
    for (int k = 0; k < t->lines; ++k) {
      const double l = row(k, x);
      if (std::fabs(r - l) < S / 3) return l + dir * S / 2;
    }
    return r;
  }
};

// The height of a slur (limit 2, ratio 0.25) or tie (limit 1, ratio 1/3)
// of chord length len, as engravers shape them, in spacings.
double CurveHeight(double len, bool tie) {
  const double limit = tie ? 1.0 : 2.0, ratio = tie ? 1.0 / 3 : 0.25;
  return limit * 2 / M_PI * std::atan(M_PI * ratio * len / (2 * limit));
}

// Columns over which the centre of a curve (as Drawer::Curve draws it)
// runs within `near` rows of a line of the staves, at the longest stretch.
int AlongLine(const std::vector<const Stave*>& staves, double r0, double c0, double r1, double c1, double sag,
              double near) {
  const double len = std::hypot(r1 - r0, c1 - c0);
  const double nr = -(c1 - c0) / len, nc = (r1 - r0) / len;
  const double pr = (r0 + r1) / 2 + 2 * sag * nr, pc = (c0 + c1) / 2 + 2 * sag * nc;
  int run = 0, longest = 0, last = -(1 << 30);
  const int n = int(len * 3) + 2;
  for (int i = 0; i <= n; ++i) {
    const double t = double(i) / n;
    const double r = (1 - t) * (1 - t) * r0 + 2 * t * (1 - t) * pr + t * t * r1;
    const int c = int((1 - t) * (1 - t) * c0 + 2 * t * (1 - t) * pc + t * t * c1);
    if (c == last) continue;
    last = c;
    bool on = false;
    for (const Stave* st : staves)
      for (int k = 0; k < st->t->lines && !on; ++k)
        on = c >= st->t->left && c < st->t->right && std::fabs(r - st->row(k, c)) < near;
    run = on ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

class Drawer {
 public:
  Drawer(CurvesPage* out, Bitmap* ink, double S, int thick) : m_out(out), m_ink(ink), m_s(S), m_thick(thick) {}

  // A filled head at column x (its left), pitch p; its stem up or down.
  void Note(const Stave& st, int x, int p, int stem) {
    Pen pen{m_ink};
    const double r = st.pitch(p, x), a = 0.65 * m_s, b = 0.45 * m_s, cx = x + a;
    for (int y = int(r - b) - 1; y <= int(r + b) + 1; ++y)
      for (int c = x; c <= int(x + 2 * a) + 1; ++c) {
        const double u = (c + 0.5 - cx) / a, v = (y + 0.5 - r) / b;
        const double up = 0.35 * u, vv = v - up;  // tilted a little
        if (u * u + vv * vv <= 1) pen.set(y, c);
      }
    if (stem == 0) return;
    const int sc = stem > 0 ? int(x + 2 * a) - m_thick : x;
    const double end = stem > 0 ? r - 3.3 * m_s : r + 3.3 * m_s;
    for (int c = sc; c < sc + std::max(1, m_thick); ++c)
      for (int y = int(std::min(r, end)); y <= int(std::max(r, end)); ++y) pen.set(y, c);
  }

  // A slur or tie from (r0, c0) to (r1, c1) bulging by `sag` rows (upward
  // when positive) at its middle.
  // As Curve, the curve made higher, a little at a time, while it would run
  // along a stave line for most of a spacing: engravers keep curves off
  // the lines.
  void ClearCurve(const std::vector<const Stave*>& staves, double r0, double c0, double r1, double c1, double sag,
                  bool tie) {
    const double near = (m_thick + 0.13 * m_s) / 2 + m_thick / 2.0 + 1;
    for (int k = 0; k < 4 && AlongLine(staves, r0, c0, r1, c1, sag, near) > 0.6 * m_s; ++k)
      sag += (sag >= 0 ? 1 : -1) * 0.12 * m_s;
    Curve(r0, c0, r1, c1, sag, tie);
  }

  void Curve(double r0, double c0, double r1, double c1, double sag, bool tie, bool keep = true) {
    Pen pen{m_ink};
    const double len = std::hypot(r1 - r0, c1 - c0);
    // A quadratic curve whose middle lies sag away from the chord's middle.
    const double nr = -(c1 - c0) / len, nc = (r1 - r0) / len;  // normal, upward for c1 > c0
    const double pr = (r0 + r1) / 2 + 2 * sag * nr, pc = (c0 + c1) / 2 + 2 * sag * nc;
    // As engraved: a stave line thick at the ends, an eighth of a spacing
    // more in the middle.
    const double thin = std::max(1.0, double(m_thick)), thick = thin + std::max(1.0, 0.13 * m_s);
    const int n = int(len * 3) + 2;
    double lastRow = r0, lastCol = -1;
    for (int i = 0; i <= n; ++i) {
      const double t = double(i) / n, w = thin + (thick - thin) * 4 * t * (1 - t);
      const double r = (1 - t) * (1 - t) * r0 + 2 * t * (1 - t) * pr + t * t * r1;
      const double c = (1 - t) * (1 - t) * c0 + 2 * t * (1 - t) * pc + t * t * c1;
      pen.disc(r, c, w);
      if (c < m_ink->width && c > lastCol) lastRow = r, lastCol = c;
    }
    if (!keep || pen.right < 0) return;
    TruthSlur s;
    s.leftCol = pen.left;
    s.rightCol = pen.right - 1;
    s.leftRow = int(std::lround(r0));
    // A curve cut by the page's edge ends on the row it has there.
    s.rightRow = int(std::lround(lastRow));
    s.above = sag > 0;
    s.tie = tie;
    m_out->slurs.push_back(s);
  }

  void Hairpin(double apex, int x0, int x1, double open, bool cres) {
    Pen pen{m_ink};
    const double d = std::max(1.0, double(m_thick));
    if (cres) {
      pen.line(apex, x0, apex - open / 2, x1, d);
      pen.line(apex, x0, apex + open / 2, x1, d);
    } else {
      pen.line(apex - open / 2, x0, apex, x1, d);
      pen.line(apex + open / 2, x0, apex, x1, d);
    }
    m_out->hairpins.push_back({pen.left, pen.top, pen.right, pen.bottom, cres});
  }

  // A bracket line on row `row` over [x0, x1) with hooks of `hook` rows
  // towards the notes (down when `down`), broken around its number or with
  // the number beyond the line.
  void Tuplet(double row, int x0, int x1, double hook, bool down, bool broken) {
    const int t = std::max(1, m_thick);
    const int mid = (x0 + x1) / 2, gap = int(std::lround(0.9 * m_s));
    auto piece = [&](int a, int b, bool lh, bool rh) {
      Pen pen{m_ink};
      const int top = int(std::lround(row)) - t / 2;
      for (int c = a; c < b; ++c)
        for (int r = top; r < top + t; ++r) pen.set(r, c);
      for (int c = 0; c < t; ++c)
        for (int k = 0; k < int(std::lround(hook)); ++k) {
          const int r = down ? top + t + k : top - 1 - k;
          if (lh) pen.set(r, a + c);
          if (rh) pen.set(r, b - 1 - c);
        }
      TruthTuplet tb;
      tb.leftCol = pen.left;
      tb.rightCol = pen.right;
      // The line's edge away from the hooks, as the bracket line is fitted.
      tb.leftRow = tb.rightRow = down ? top : top + t - 1;
      tb.up = !down;
      tb.leftHook = lh;
      tb.rightHook = rh;
      m_out->tuplets.push_back(tb);
    };
    if (broken) {
      piece(x0, mid - gap, true, false);
      piece(mid + gap, x1, false, true);
      Number(row - 0.55 * m_s, mid - int(0.35 * m_s));
    } else {
      piece(x0, x1, true, true);
      Number(down ? row - 1.7 * m_s : row + 0.6 * m_s, mid - int(0.35 * m_s));
    }
  }

 private:
  // A "3"-like figure a spacing high from `top` at column `left`.
  void Number(double top, int left) {
    Pen pen{m_ink};
    const double w = 0.7 * m_s, h = 1.1 * m_s, d = std::max(1.5, 0.18 * m_s);
    pen.line(top, left, top, left + w, d);
    pen.line(top, left + w, top + h / 2, left + w / 3, d);
    pen.line(top + h / 2, left + w / 3, top + h * 0.75, left + w, d);
    pen.line(top + h * 0.75, left + w, top + h, left, d);
  }

  CurvesPage* m_out;
  Bitmap* m_ink;
  double m_s;
  int m_thick;
};

}  // namespace

CurvesPage MakeCurvesPage(StaveOptions o) {
  o.symbols = false;
  o.systems = std::max(1, o.staves / 2);
  CurvesPage out;
  out.page = MakeStavePage(o);
  Bitmap ink(out.page.page.width, out.page.page.height);
  Random rnd((o.seed + 1) * 0xD1B54A32D192ED03ull ^ 0x5851F42D4C957F2Dull);
  const double S = o.spacing;
  Drawer d(&out, &ink, S, o.thickness);
  const auto& staves = out.page.truth;
  // Columns of each stave that a slur from the stave above ends in: the
  // stave's own objects keep out of them.
  std::vector<std::vector<std::pair<int, int>>> taken(staves.size());
  for (size_t i = 0; i < staves.size(); ++i) {
    const Stave st{&staves[i]};
    const bool upper = i + 1 < staves.size() && staves[i + 1].system == staves[i].system;
    int x = st.t->left + int(2 * S);
    int kind = int(rnd.below(5));
    // The end of a taken stretch that [x, x + width) runs into, or 0.
    auto clash = [&](int width) {
      for (const auto& t : taken[i])
        if (x < t.second && x + width > t.first) return t.second;
      return 0;
    };
    while (true) {
      const int room = st.t->right - int(2 * S) - x;
      kind = (kind + 1 + rnd.below(2)) % 5;
      if (kind == 0) {  // a slur over two to four notes
        const int n = 2 + rnd.below(3), step = int(S * (1.6 + rnd.uniform() * 1.4));
        const int width = step * (n - 1) + int(1.3 * S);
        if (width > room) break;
        if (const int past = clash(width)) {
          x = past;
          continue;
        }
        const bool above = rnd.chance(0.5);
        const int p0 = rnd.below(9) - 4, p1 = std::max(-6, std::min(6, p0 + rnd.below(7) - 3));
        for (int k = 0; k < n; ++k) d.Note(st, x + k * step, p0 + (p1 - p0) * k / (n - 1), above ? -1 : 1);
        const double off = above ? -0.9 * S : 0.9 * S;
        const int c0 = x + int(0.65 * S), c1 = x + (n - 1) * step + int(0.65 * S);
        const int dir = above ? -1 : 1;
        const double r0 = st.offline(st.pitch(p0, c0) + off, c0, dir), r1 = st.offline(st.pitch(p1, c1) + off, c1, dir);
        const double sag = -dir * S * CurveHeight(std::hypot(r1 - r0, c1 - c0) / S, false) * (0.85 + 0.3 * rnd.uniform());
        d.ClearCurve({&st}, r0, c0, r1, c1, sag, false);
        x += width + int(1.5 * S);
      } else if (kind == 1) {  // a tie
        const int gap = int(S * (2.6 + rnd.uniform() * 1.8));
        const int width = gap + int(1.3 * S);
        if (width > room) break;
        if (const int past = clash(width)) {
          x = past;
          continue;
        }
        const int p = rnd.below(11) - 5;
        const bool above = rnd.chance(0.5);
        d.Note(st, x, p, above ? -1 : 1);
        d.Note(st, x + gap, p, above ? -1 : 1);
        const double c0 = x + 1.2 * S, c1 = x + gap + 0.1 * S;
        const double sag = (above ? 1 : -1) * S * CurveHeight((c1 - c0) / S, true) * (0.85 + 0.3 * rnd.uniform());
        // Its middle in a space of the stave, clear of the lines.
        double peak = st.pitch(p, x) + (above ? -0.7 : 0.7) * S - sag;
        const double rel = (peak - st.row(0, x)) / S;
        if (rel > -0.5 && rel < 4.5) peak = st.row(0, x) + (std::floor(rel) + 0.5) * S;
        d.ClearCurve({&st}, peak + sag, c0, peak + sag, c1, sag, true);
        x += width + int(1.5 * S);
      } else if (kind == 2) {  // a hairpin under the stave
        const int len = int(S * (5 + rnd.uniform() * 9));
        if (len > room) break;
        if (const int past = clash(len)) {
          x = past;
          continue;
        }
        const double open = S * (1.2 + rnd.uniform() * 1.3);
        d.Hairpin(st.pitch(upper ? 10 : 11, x) + open / 2, x, x + len, open, rnd.chance(0.5));
        x += len + int(1.5 * S);
      } else if (kind == 3) {  // a tuplet bracket over or under three notes
        const int step = int(S * (1.8 + rnd.uniform() * 0.8));
        const int width = 2 * step + int(1.3 * S);
        if (width > room) break;
        if (const int past = clash(width)) {
          x = past;
          continue;
        }
        // Over the upper stave of a system, under the lower: the gaps
        // between staves keep room for the hairpins.
        const bool over = upper;
        const int p = over ? -rnd.below(4) : rnd.below(4);
        for (int k = 0; k < 3; ++k) d.Note(st, x + k * step, p, over ? -1 : 1);
        // Beyond the stems' ends, the hooks towards the notes.
        const double row = over ? st.pitch(std::min(p, -4), x) - 3.3 * S - 0.9 * S
                                : st.pitch(std::max(p, 4), x) + 3.3 * S + 0.9 * S;
        d.Tuplet(row, x, x + width, S * (0.85 + 0.3 * rnd.uniform()), over, rnd.chance(0.5));
        x += width + int(1.5 * S);
      } else {  // a slur to the lower stave, or a tie running to the page's edge
        if (upper && room > 17 * S) {
          const Stave lo{&staves[i + 1]};
          const int len = int(S * (12 + rnd.uniform() * 4));
          d.Note(st, x, 3, 1);
          d.Note(lo, x + len, -3, -1);
          const double r0 = st.pitch(3, x) + 1.0 * S, r1 = lo.pitch(-3, x + len) - 1.0 * S;
          d.ClearCurve({&st, &lo}, r0, x + 0.6 * S, r1, x + len + 0.6 * S, S * CurveHeight(len / S, false), false);
          taken[i + 1].push_back({x + len / 2, x + len + int(3 * S)});
          x += len + int(3 * S);
        } else if (room < 17 * S) {
          if (const int past = clash(out.page.page.width - x)) {
            x = past;
            continue;
          }
          const int p = rnd.below(7) - 3;
          d.Note(st, x, p, 1);
          const double row = st.pitch(p, x) + 0.7 * S;
          d.ClearCurve({&st}, row, x + 1.2 * S, row, out.page.page.width + 2 * S, -S * CurveHeight(3, true), true);
          break;
        }
      }
    }
  }
  // Slurs cut by the page's edge end at its last column.
  for (TruthSlur& s : out.slurs) s.rightCol = std::min(s.rightCol, out.page.page.width - 1);
  out.page.page.unite(ink);
  out.page.symbols = ink;
  return out;
}

std::string CurvesTruthJson(const CurvesPage& p, const StaveOptions& o) {
  // The stave page's truth with the curves added before its closing brace.
  std::string s = TruthJson(p.page, o);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  if (!s.empty() && s.back() == '}') s.pop_back();
  std::ostringstream j;
  j << s << ",\n\"slurs\":[";
  for (size_t i = 0; i < p.slurs.size(); ++i) {
    const TruthSlur& t = p.slurs[i];
    j << (i ? "," : "") << "\n{\"left\":[" << t.leftRow << "," << t.leftCol << "],\"right\":[" << t.rightRow << ","
      << t.rightCol << "],\"above\":" << (t.above ? "true" : "false") << ",\"tie\":" << (t.tie ? "true" : "false")
      << "}";
  }
  j << "],\n\"hairpins\":[";
  for (size_t i = 0; i < p.hairpins.size(); ++i) {
    const TruthHairpin& h = p.hairpins[i];
    j << (i ? "," : "") << "\n{\"box\":[" << h.left << "," << h.top << "," << h.right << "," << h.bottom
      << "],\"cres\":" << (h.cres ? "true" : "false") << "}";
  }
  j << "],\n\"tuplets\":[";
  for (size_t i = 0; i < p.tuplets.size(); ++i) {
    const TruthTuplet& t = p.tuplets[i];
    j << (i ? "," : "") << "\n{\"left\":[" << t.leftRow << "," << t.leftCol << "],\"right\":[" << t.rightRow << ","
      << t.rightCol << "],\"up\":" << (t.up ? "true" : "false") << ",\"lefthook\":" << (t.leftHook ? "true" : "false")
      << ",\"righthook\":" << (t.rightHook ? "true" : "false") << "}";
  }
  j << "]}\n";
  return j.str();
}

}  // namespace pagegen
