/*
 * Draws barlines, fret digits and percussion notes over a generated stave page and records where
 * the bars and notes went. MakeBarlinePage checks the options, makes the staves, then goes system
 * by system: it picks shared bar columns, draws them through Drawer on each stave that has not
 * five lines, and fills the gaps between them. All marks go to the page's symbol layer, which is
 * united with the stave lines at the end, before noise is added. BarlineTruthJson then writes the
 * recorded boxes as text.
 */
#include "pagegen/lib/BarlinePage.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "pagegen/lib/Json.h"

namespace pagegen {
namespace {

const char kMusicFont[] = "emmentaler-20.otf";
const char* const kDigits[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};

// Kinds are named from left to right. kThinThick and kFinal are drawn alike and differ only in the
// code the truth gives them.
enum Kind { kSingle, kDouble, kThickThin, kThinThick, kFinal };

struct Drawer {
  GlyphSource& glyphs;
  BarlinePage* out;
  Random rnd;
  double S;
  int thin, thick, kern;

  Bitmap& Ink() { return out->page.symbols; }
  // The column is clamped to the stave, so a mark beyond its ends takes the row at the nearest
  // end. With left 100 and right 900, x 950 reads index 799.
  double Row(int s, int line, int x) const {
    const TruthStave& t = out->page.truth[size_t(s)];
    const int c = std::min(std::max(x - t.left, 0), t.right - t.left - 1);
    return t.rows[size_t(line)][size_t(c)];
  }
  // The width of a barline of kind k and its bars' column ranges.
  int Width(Kind k) const {
    // Must agree with what Bars draws, since the truth boxes and the gaps rest on it. With S 20,
    // thin is 3, kern 8 and thick 10, so a double bar is 14 wide and a thick-thin pair 21.
    switch (k) {
      case kSingle: return thin;
      case kDouble: return 2 * thin + kern;
      default: return thin + kern + thick;
    }
  }
  void Bars(Kind k, int x, int top, int bottom) {
    auto bar = [&](int x0, int w) { Ink().fill(top, x0, bottom, x0 + w); };
    switch (k) {
      case kSingle: bar(x, thin); break;
      case kDouble: bar(x, thin), bar(x + thin + kern, thin); break;
      case kThickThin: bar(x, thick), bar(x + thick + kern, thin); break;
      default: bar(x, thin), bar(x + thin + kern, thick); break;
    }
  }
  bool Paste(const std::string& name, double scale, double row, double col, int box[4], std::string* error) {
    GreyImage g;
    if (!glyphs.Draw(kMusicFont, name, 4 * S * scale, 0, &g, error)) return false;
    InkGlyph(g, row, col, &Ink(), box);
    return true;
  }
};

}  // namespace

// An empty string means the options pass. Spacing 0 is accepted because it asks for a spacing
// derived from the dpi.
std::string CheckBarlineOptions(const BarlinePageOptions& o) {
  if (o.dpi < 150 || o.dpi > 600) return "--dpi must be 150 to 600";
  if (o.staves < 1 || o.staves > 12) return "--staves must be 1 to 12";
  if (o.systems < 1 || o.systems > o.staves) return "--systems must be 1 to the number of staves";
  if (o.lines != "1" && o.lines != "4" && o.lines != "6" && o.lines != "mixed")
    return "--lines must be 1, 4, 6 or mixed";
  if (o.spacing < 0 || o.spacing > 60) return "--spacing must be 0 to 60";
  if (o.noise < 0 || o.noise > 0.01) return "--noise must be 0 to 0.01";
  return "";
}

// out is reset only after both option checks, so refused options leave it untouched; a glyph that
// cannot be drawn leaves it partly filled.
bool MakeBarlinePage(GlyphSource& glyphs, const BarlinePageOptions& o, BarlinePage* out, std::string* error) {
  *error = CheckBarlineOptions(o);
  if (!error->empty()) return false;
  const double S = o.spacing > 0 ? o.spacing : 20.0 * o.dpi / 300;
  StaveOptions so;
  so.seed = o.seed;
  so.staves = o.staves;
  so.systems = o.systems;
  so.spacing = S;
  so.thickness = std::max(1, int(std::lround(0.1 * S)));
  so.lines = o.lines;
  so.dpi = o.dpi;
  *error = CheckStaveOptions(so);
  if (!error->empty()) return false;
  *out = BarlinePage();
  out->page = MakeStavePage(so);
  const int thin = std::max(2, int(std::lround(0.16 * S)));
  // The stave page must exist before this, as Row reads its truth. Thick is at least two pixels
  // more than thin, so the two stay distinct at small spacings.
  Drawer D{glyphs, out, Random(o.seed * 0x9E3779B97F4A7C15ull + 11), S, thin,
           std::max(thin + 2, int(std::lround(0.5 * S))), std::max(2, int(std::lround(0.4 * S)))};
  const auto& truth = out->page.truth;
  const int T = so.thickness;

  // Takes one system per pass, staves s to e inclusive. This relies on the staves of a system
  // standing next to each other in truth.
  for (size_t s = 0; s < truth.size();) {
    size_t e = s;
    while (e + 1 < truth.size() && truth[e + 1].system == truth[s].system) ++e;
    const bool lastSystem = e + 1 == truth.size();
    const int xs = truth[s].left, xe = truth[s].right;
    // Barline columns of the system: four inside, one at the end.
    std::vector<std::pair<int, Kind>> columns;
    const int bars = 5;
    for (int k = 1; k < bars; ++k) {
      const int r = D.rnd.below(20);
      const Kind kind = r < 12 ? kSingle : r < 15 ? kDouble : r < 18 ? kThickThin : kThinThick;
      // Each inner bar sits near a fifth of the width, moved by at most 0.15 of a fifth when
      // uniform() lies in 0 to 1: over 1000 columns the first falls between 170 and 230.
      const int x = xs + int((xe - xs) * (k + 0.3 * (D.rnd.uniform() - 0.5)) / bars);
      columns.push_back({x, kind});
    }
    const Kind end = lastSystem ? kFinal : kSingle;
    // Placed by its width so that its right edge meets the end of the stave.
    columns.push_back({xe - D.Width(end), end});

    for (size_t i = s; i <= e; ++i) {
      const TruthStave& t = truth[i];
      if (t.lines == 5) continue;
      const bool oneLine = t.lines == 1;
      const bool joinDown = oneLine && i < e && truth[i + 1].lines == 1;
      for (const auto& c : columns) {
        const int x = c.first;
        int top, bottom;
        if (!oneLine) {
          // Half the line thickness is added at both ends, so the bar covers the outer lines
          // fully.
          top = int(std::floor(D.Row(int(i), 0, x) - T / 2.0));
          bottom = int(std::ceil(D.Row(int(i), t.lines - 1, x) + T / 2.0));
        } else {
          top = int(std::floor(D.Row(int(i), 0, x) - 2 * S));
          bottom = int(std::ceil(D.Row(int(i), 0, x) + 2 * S));
        }
        // Joined one-line staves: the bar runs on to the next stave's line.
        const int drawBottom = joinDown ? int(std::ceil(D.Row(int(i) + 1, 0, x) - 2 * S)) : bottom;
        // A joined bar is drawn down to where the next stave's own bar begins, leaving no gap. The
        // truth keeps the unjoined bottom, so each stave's bar has its own extent.
        D.Bars(c.second, x, top, std::max(bottom, drawBottom));
        TruthBar b;
        b.stave = int(i);
        b.left = x;
        b.right = x + D.Width(c.second);
        b.top = top;
        b.bottom = bottom;
        // The final pair gets 55 only on the page's last stave; on the other staves of that system
        // it counts as a plain thin-thick, 51.
        b.code = c.second == kSingle ? 48 : c.second == kDouble ? 54 : c.second == kThickThin ? 50
                 : c.second == kThinThick ? 51 : (i == truth.size() - 1 ? 55 : 51);
        out->bars.push_back(b);
      }
      // What the stave carries between its bars, clear of them.
      std::vector<int> edges = {xs};
      for (const auto& c : columns) edges.push_back(c.first), edges.push_back(c.first + D.Width(c.second));
      // Edges hold the stave's start, then each bar's left and right, so steps of two visit the
      // gaps and skip the bars. The last right edge has no partner and is left out.
      for (size_t k = 0; k + 1 < edges.size(); k += 2) {
        const int from = edges[k] + int(1.6 * S), to = edges[k + 1] - int(1.8 * S);
        for (double x = from; x < to;) {
          int box[4] = {0, 0, 0, 0};
          if (!oneLine) {
            // A chord of fret digits on some strings.
            for (int line = 0; line < t.lines; ++line) {
              if (!D.rnd.chance(0.4)) continue;
              const int digit = D.rnd.below(13);
              const double row = D.Row(int(i), line, int(x)) + 0.4 * S;
              if (!D.Paste(kDigits[digit % 10], 0.4, row, x, box, error)) return false;
              if (digit >= 10 && !D.Paste(kDigits[digit - 10], 0.4, row, x - 0.55 * S, box, error)) return false;
            }
            // The step comes after the loop over the strings, so digits of a chord share a column,
            // and a chord left empty by chance still moves x on.
            x += (1.8 + 1.5 * D.rnd.uniform()) * S;
          } else {
            // A notehead on the line (or a space off it) with its stem.
            const double row = D.Row(int(i), 0, int(x)) + S * (D.rnd.below(3) - 1) * 0.5;
            if (!D.Paste("noteheads.s2", 1, row, x, box, error)) return false;
            const int sw = std::max(1, int(std::lround(0.12 * S)));
            // The box is zeroed for each head, so one that put no ink on the page gets neither
            // stem nor truth entry.
            if (box[2] > box[0]) {
              const int tip = int(row - 3.5 * S);
              D.Ink().fill(tip, box[2] - sw, int(row), box[2]);
              out->notes.push_back({int(i), box[0], std::min(tip, box[1]), box[2], box[3]});
            }
            x += (2.0 + 1.5 * D.rnd.uniform()) * S;
          }
        }
      }
    }
    s = e + 1;
  }
  out->page.page = out->page.lines;
  out->page.page.unite(out->page.symbols);
  if (o.noise > 0) {
    // Noise has its own generator, so the marks stay the same for a seed whether noise is on or
    // off.
    Random n(o.seed * 0xD1B54A32D192ED03ull + 5);
    for (int r = 0; r < out->page.page.height; ++r)
      for (int c = 0; c < out->page.page.width; ++c)
        if (n.chance(o.noise)) out->page.page.flip(r, c);
  }
  return true;
}

std::string BarlineTruthJson(const BarlinePage& p) {
  std::ostringstream j;
  j << TruthStavesJson(p.page) << ",\n\"barlines\":[";
  for (size_t i = 0; i < p.bars.size(); ++i) {
    const TruthBar& b = p.bars[i];
    j << (i ? "," : "") << "{\"stave\":" << b.stave << ",\"left\":" << b.left << ",\"right\":" << b.right
      << ",\"top\":" << b.top << ",\"bottom\":" << b.bottom << ",\"below\":false,\"code\":" << b.code << "}";
  }
  j << "],\n\"notes\":[";
  for (size_t i = 0; i < p.notes.size(); ++i) {
    const TruthNote& n = p.notes[i];
    j << (i ? "," : "") << "{\"stave\":" << n.stave << ",\"box\":[" << n.left << "," << n.top << "," << n.right << ","
      << n.bottom << "]}";
  }
  j << "]}\n";
  return j.str();
}

}  // namespace pagegen
