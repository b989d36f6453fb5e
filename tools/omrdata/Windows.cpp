/*
 * Renders a symbol on a stave into a 1-bit canvas and cuts it down to the windows that recognition
 * code is trained and tested on. Compose does the drawing: glyph, beam or stem first, then stave
 * lines, then line removal or ledger lines, then noise. MakeBox and MakeStave crop from a canvas
 * that keeps its lines, while MakeSearch, and Make through it, crop from one whose lines were
 * removed. Distortions come last, on the cropped window. Randomness in a render comes from the
 * case's seed, so a case from TrainingCases or HeldOutCases can be drawn again identically.
 */
#include <algorithm>
#include <cmath>

#include "OmrData.h"
#include "document/ScanIndex.h"
#include "pagegen/lib/StavePage.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"
#include "recognition/Distortions.h"

namespace omrdata {

namespace {

// One bit per pixel, lowest bit leftmost in each byte. Rows are padded to whole 32-bit words, so a
// width of 33 takes 8 bytes; RemoveLines relies on this when it passes the row length in words.
struct Canvas {
  int w, h, rowBytes;
  std::vector<uint8_t> bits;
  Canvas(int width, int height) : w(width), h(height), rowBytes((width + 31) / 32 * 4), bits(size_t(rowBytes) * height) {}
  // Pixels beyond the edges read as blank, which lets Noise look at neighbours of border pixels
  // and lets Crop take windows that overhang the canvas.
  bool ink(int x, int y) const {
    return x >= 0 && y >= 0 && x < w && y < h && ((bits[size_t(y) * rowBytes + size_t(x >> 3)] >> (x & 7)) & 1);
  }
  void set(int x, int y, bool on = true) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t& b = bits[size_t(y) * rowBytes + size_t(x >> 3)];
    b = on ? uint8_t(b | (1u << (x & 7))) : uint8_t(b & ~(1u << (x & 7)));
  }
};

// Erases the stave lines with the reader's own line removal, the canvas
// lent to the page record for the while.
void RemoveLines(Canvas* c, int left, int right, int top, int space, int lines, int thickness) {
  stave st{};
  st.xst = int16_t(left);
  st.xen = int16_t(right);
  st.y1 = st.ymid = st.yend = int16_t(top);
  st.y2 = int16_t(top + (lines - 1) * space);
  st.nlines = int16_t(lines);
  // Five lines give kind 0, four or more than five give 1, and fewer than four give 2.
  st.kind = lines == 5 ? 0 : lines >= 4 ? 1 : 2;
  st.thick = int16_t(thickness);
  st.xmid = int16_t((left + right) / 2);
  st.splitxen = st.splitxst = -1;
  // The remover works through the global page record and current scan index, so this cannot run
  // alongside other code that uses them.
  const int savedScan = currScan;
  SetPageBits(&readScan, PageBits{c->bits.data(), c->rowBytes, c->w, c->h});
  readScan.dpi = space * 15;
  for (auto& f : readScan.hasLineTable) f = 0;
  for (auto& f : readScan.irregular) f = 0;
  currScan = 0;
  // The remover takes separate input and output buffers, so it reads this copy while the canvas
  // receives the result.
  const std::vector<uint8_t> source = c->bits;
  unsigned rows = 0;
  RemoveStaveLines(reinterpret_cast<const char*>(source.data()), reinterpret_cast<char*>(c->bits.data()),
                   unsigned(c->rowBytes / 4 - 1), nullptr, &st, 1, 0, &rows);
  // Takes the canvas's memory back out of the global record, which would otherwise keep a pointer
  // to it after the canvas is gone.
  SetPageBits(&readScan, PageBits{});
  for (auto& f : readScan.hasLineTable) f = 0;
  currScan = savedScan;
}

// Flips pixels at the ink's edges (and a few anywhere) at a seeded rate.
void Noise(Canvas* c, double rate, pagegen::Random& rng) {
  if (rate <= 0) return;
  // Decisions are made on an untouched copy; testing the canvas itself would let one flip create
  // new edges for the pixels visited next.
  const Canvas before = *c;
  for (int y = 0; y < c->h; ++y)
    for (int x = 0; x < c->w; ++x) {
      const bool v = before.ink(x, y);
      const bool edge = before.ink(x - 1, y) != v || before.ink(x + 1, y) != v || before.ink(x, y - 1) != v ||
                        before.ink(x, y + 1) != v;
      // Edge pixels flip either way at the full rate, ink inside a shape at a twentieth of it.
      // Blank pixels away from ink never flip and draw no random number.
      if (edge ? rng.chance(rate) : (v && rng.chance(rate / 20))) c->set(x, y, !v);
    }
}

}  // namespace

bool WindowMaker::Draw(const SymbolSpec& s, int space, pagegen::GreyImage* out, std::string* error) {
  // The spacing is part of the key because the drawn size is four spaces times the symbol's scale.
  const auto key = std::make_pair(s.glyph + "@" + std::to_string(s.scale), space);
  auto it = m_cache.find(key);
  if (it != m_cache.end()) {
    *out = it->second;
    return true;
  }
  const std::string font = s.font.empty() ? m_font : s.font;
  if (s.character ? !m_glyphs.DrawChar(font, s.character, 4.0 * space * s.scale, 0, out, error)
                  : !m_glyphs.Draw(font, s.glyph, 4.0 * space * s.scale, 0, out, error))
    return false;
  m_cache[key] = *out;
  return true;
}

// Measures the inked columns at a fixed grey threshold of 128, unlike Compose, whose threshold
// varies with the seed. A glyph without ink succeeds with width 0.
bool WindowMaker::GlyphWidth(const SymbolSpec& s, int space, int* width, std::string* error) {
  pagegen::GreyImage g;
  if (!Draw(s, space, &g, error)) return false;
  int l = g.width, r = -1;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.at(y, x) >= 128) l = std::min(l, x), r = std::max(r, x);
  *width = r >= l ? r - l + 1 : 0;
  return true;
}

struct WindowMaker::Composed {
  Canvas c{1, 1};
  int top = 0;                       // row of the top line
  int inkLeft = 0, inkRight = 0, inkTop = 0, inkBottom = 0;  // on the canvas, inclusive
  double originRow = 0;
};

bool WindowMaker::Compose(const SymbolSpec& s, int place, const RenderCase& rc, bool keepLines, Composed* out,
                          std::string* error) {
  const int g = rc.space;
  // One generator serves the threshold, the beam's slope and the noise in that order; adding or
  // moving a draw changes the images that existing seeds give.
  pagegen::Random rng(rc.seed * 0x9E3779B97F4A7C15ull + 12345);
  const int threshold = 96 + rng.below(65);
  // The glyph's ink, from the font or drawn.
  int gw = 0, gh = 0;
  std::vector<uint8_t> glyph;
  double originRow = 0;
  if (s.beam && s.stem == "vertical") {  // a bare stem
    gw = std::max(1, g / 8);
    gh = 3 * g;
    glyph.assign(size_t(gw) * gh, 1);
    originRow = gh / 2.0;
  } else if (s.beam) {
    gw = 3 * g;
    gh = g;
    glyph.assign(size_t(gw) * gh, 0);
    // The beam is half a space thick and tilts by up to a quarter pixel per column either way,
    // pivoting on its middle.
    const double slope = (rng.uniform() - 0.5) * 0.5, t = 0.5 * g;
    for (int x = 0; x < gw; ++x)
      for (int y = 0; y < gh; ++y) {
        const double mid = gh / 2.0 + slope * (x - gw / 2.0);
        if (std::fabs(y + 0.5 - mid) <= t / 2) glyph[size_t(y) * gw + x] = 1;
      }
    originRow = gh / 2.0;
  } else {
    pagegen::GreyImage img;
    if (!Draw(s, g, &img, error)) return false;
    gw = img.width;
    gh = img.height;
    glyph.assign(size_t(gw) * gh, 0);
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) glyph[size_t(y) * gw + x] = img.at(y, x) >= threshold;
    originRow = img.originy;
  }
  // Extents are taken from the glyph alone, before stem, lines and noise, so boxes cut later from
  // these figures fit the head or sign and not its stem.
  int inkTop = gh, inkBottom = -1, inkLeft = gw, inkRight = -1;
  for (int y = 0; y < gh; ++y)
    for (int x = 0; x < gw; ++x)
      if (glyph[size_t(y) * gw + x])
        inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y), inkLeft = std::min(inkLeft, x),
        inkRight = std::max(inkRight, x);
  if (inkBottom < 0) {
    *error = s.name + ": the glyph " + s.glyph + " draws no ink";
    return false;
  }
  // The canvas: a stave with room round it.
  const int margin = 4 * g;
  const int width = (inkRight - inkLeft + 1) + 2 * margin;
  const int height = 24 * g;
  const int top = 10 * g;  // row of the top line (position 4)
  out->c = Canvas(width, height);
  Canvas& c = out->c;
  // Positions count half spaces downwards, with 4 on the top line. At 16 px spacing the top line
  // is row 160, position 5 is row 168, and the bottom line of five, position 12, is row 224.
  auto rowOf = [&](double pos) { return top + (pos - 4) * g / 2.0; };
  double anchorRow = 0;
  if (s.anchor == "origin") anchorRow = originRow;
  else if (s.anchor == "top") anchorRow = inkTop;
  else if (s.anchor == "bottom") anchorRow = inkBottom + 1;
  else anchorRow = (inkTop + inkBottom + 1) / 2.0;
  // Shifts the glyph so that its anchor lands on the place's row. With spacing 16, place 8 is row
  // 192; ink in rows 0 to 15 anchored by its centre (8) gives an offset of 184.
  const int oy = int(std::lround(rowOf(place) - anchorRow));
  const int ox = margin - inkLeft;
  for (int y = 0; y < gh; ++y)
    for (int x = 0; x < gw; ++x)
      if (glyph[size_t(y) * gw + x]) c.set(ox + x, oy + y);
  if (!s.stem.empty() && !s.beam) {  // a stem on the head's right going up, or its left going down
    const int sw = std::max(1, g / 8);
    const bool up = s.stem == "up";
    const int sx = up ? ox + inkRight - sw + 1 : ox + inkLeft;
    const int y0 = up ? oy + int(originRow) - int(3.5 * g) : oy + int(originRow);
    for (int y = y0; y < y0 + int(3.5 * g); ++y)
      for (int x = sx; x < sx + sw; ++x) c.set(x, y);
  }
  for (int k = 0; k < rc.lines; ++k) {
    // An even thickness puts the extra row below the centre: 2 px covers the centre and the next
    // row, 3 px one row on each side.
    const int centre = top + k * g;
    for (int y = centre - (rc.thickness - 1) / 2; y < centre - (rc.thickness - 1) / 2 + rc.thickness; ++y)
      for (int x = 2; x < width - 2; ++x) c.set(x, y);
  }
  // Ledger lines through and towards a head beyond the stave.
  const int lw = inkRight - inkLeft + 1 + g / 2, lx = ox + inkLeft - g / 4;
  // Ledger lines are drawn only when the stave stays, since RemoveLines is told of the stave's own
  // lines alone. Place 0 gets lines at 2 and 0, place 1 only the one at 2.
  for (int p = 2; p >= place && keepLines; p -= 2)
    for (int y = int(std::lround(rowOf(p))) - (rc.thickness - 1) / 2, n = 0; n < rc.thickness; ++n, ++y)
      for (int x = lx; x < lx + lw; ++x) c.set(x, y);
  // The first position below the stave that takes a ledger line is two past the bottom line: 14
  // for five lines.
  for (int p = 2 * rc.lines + 4; p <= place && keepLines; p += 2)
    for (int y = int(std::lround(rowOf(p))) - (rc.thickness - 1) / 2, n = 0; n < rc.thickness; ++n, ++y)
      for (int x = lx; x < lx + lw; ++x) c.set(x, y);
  // Removal must precede the noise, so that it works on clean lines and the noise also roughens
  // whatever edges it leaves.
  if (!keepLines) RemoveLines(&c, 2, width - 2, top, g, rc.lines, rc.thickness);
  Noise(&c, rc.noise, rng);
  out->top = top;
  out->inkLeft = ox + inkLeft;
  out->inkRight = ox + inkRight;
  out->inkTop = oy + inkTop;
  out->inkBottom = oy + inkBottom;
  out->originRow = oy + originRow;
  return true;
}

namespace {

// Copies bit by bit because the window has its own row length and may start at a column that is
// not a multiple of 8.
void Crop(const Canvas& c, int wx, int wy, int ww, int wh, Window* out) {
  out->w = ww;
  out->h = wh;
  out->bits.assign(size_t(out->RowBytes()) * size_t(wh), 0);
  for (int y = 0; y < wh; ++y)
    for (int x = 0; x < ww; ++x)
      if (c.ink(wx + x, wy + y)) out->bits[size_t(y) * out->RowBytes() + size_t(x >> 3)] |= uint8_t(1u << (x & 7));
}

}  // namespace

bool WindowMaker::MakeBox(const SymbolSpec& s, int place, const RenderCase& rc, BoxKind box, int boxW, int boxH,
                          Window* out, std::string* error) {
  Composed k;
  if (!Compose(s, place, rc, true, &k, error)) return false;
  int x = k.inkLeft, y = k.inkTop, w = k.inkRight - k.inkLeft + 1, h = k.inkBottom - k.inkTop + 1;
  // The right-end box ends on the last ink column and is centred on the ink's height. The centre
  // box follows the place's row vertically instead: at spacing 16 and place 8, a height of 32
  // covers rows 176 to 207.
  if (box == BoxKind::kRightEnd) {
    x = k.inkRight + 1 - boxW;
    y = (k.inkTop + k.inkBottom + 1 - boxH) / 2;
  } else if (box == BoxKind::kCentre) {
    x = (k.inkLeft + k.inkRight + 1 - boxW) / 2;
    y = int(std::lround(k.top + (place - 4) * rc.space / 2.0)) - boxH / 2;
  } else if (box == BoxKind::kBottom) {
    y = k.inkBottom + 1 - boxH;
  }
  if (box != BoxKind::kInk) w = boxW, h = boxH;
  // A bottom box takes only its height from the caller; its width stays that of the ink.
  if (box == BoxKind::kBottom) w = k.inkRight - k.inkLeft + 1;
  if (w > 255 || h > 255 || w < 1 || h < 1) {
    *error = s.name + ": a box of " + std::to_string(w) + " x " + std::to_string(h) + " px is outside 1-255 px";
    return false;
  }
  Crop(k.c, x + rc.dx, y + rc.dy, w, h, out);
  Distort(out, rc.distortions);
  return true;
}

// The window is the whole canvas, so the returned ink column and top row hold in it unchanged. The
// case's dx and dy are not applied.
bool WindowMaker::MakeStave(const SymbolSpec& s, int place, const RenderCase& rc, Window* out, int* inkLeft, int* top,
                            std::string* error) {
  Composed k;
  if (!Compose(s, place, rc, true, &k, error)) return false;
  Crop(k.c, 0, 0, k.c.w, k.c.h, out);
  Distort(out, rc.distortions);
  *inkLeft = k.inkLeft;
  *top = k.top;
  return true;
}

bool WindowMaker::Make(const SymbolSpec& s, int part, int place, const RenderCase& rc, Window* out,
                       std::string* error) {
  std::vector<Window> one;
  // Without the search, both the reach and the growth are 0, so exactly one window comes back.
  if (!MakeSearch(s, part, place, rc, false, &one, error)) return false;
  *out = one[0];
  return true;
}

bool WindowMaker::MakeSearch(const SymbolSpec& s, int part, int place, const RenderCase& rc, bool search,
                             std::vector<Window>* outs, std::string* error) {
  Composed k;
  if (!Compose(s, place, rc, false, &k, error)) return false;
  const int g = rc.space;
  const Canvas& c = k.c;
  const int top = k.top;
  auto rowOf = [&](double pos) { return top + (pos - 4) * g / 2.0; };
  const int inkLeft = k.inkLeft, inkRight = k.inkRight;
  // The finder's window.
  int wx, wy, ww, wh;
  const int gx0 = inkLeft - 2, gx1 = inkRight + 2;
  // A symbol that is not small gets a window about two spaces square whose top is at the part's
  // band, or at the symbol's place when the band is negative. A small one gets a window one space
  // high, centred on the place.
  if (!s.small) {
    ww = int(2.0 * g + 0.5);
    wh = int(2.0 * g);
    const int band = s.parts[size_t(part)].band;
    wy = int(std::lround(rowOf(band < 0 ? place : band)));
  } else {
    wh = g;
    ww = s.code >= 128 ? std::min(g, inkRight - inkLeft + 1) : g;
    wy = int(std::lround(rowOf(place) - g / 2.0));
  }
  if (ww > 255 || wh > 255) {
    *error = s.name + ": a window of " + std::to_string(ww) + " x " + std::to_string(wh) + " px is above 255 px";
    return false;
  }
  // The left edge is the first column with ink inside the window's own rows, so parts of one
  // symbol can start at different columns. The scan sees the canvas after removal and noise, and a
  // stray pixel can move the edge.
  wx = -1;
  for (int x = gx0; x <= gx1 && wx < 0; ++x)
    for (int y = wy; y < wy + wh; ++y)
      if (c.ink(x, y)) {
        wx = x;
        break;
      }
  if (wx < 0) {
    *error = s.name + " part " + std::to_string(part) + ": no ink in its window";
    return false;
  }
  // The finder's search round the window: rows within the stave's shift,
  // and a window that much wider and taller.
  const int ss = std::max(1, (int(16 * g / 50) + 1) / 2 * 2 / 2);
  const int reach = search ? ss : 0, grow = search ? ss : 0;
  outs->clear();
  for (int dy = -reach; dy <= reach; ++dy)
    for (int ew = 0; ew <= grow; ew += std::max(1, grow))
      for (int eh = 0; eh <= (s.small ? 0 : grow); eh += std::max(1, grow)) {
        Window w;
        // The offsets are added after the left edge was found, so they really displace the ink
        // within the window.
        Crop(c, wx + rc.dx, wy + rc.dy + dy, s.small ? ww : ww + ew, wh + eh, &w);
        Distort(&w, rc.distortions);
        outs->push_back(w);
      }
  return true;
}

void Distort(Window* w, unsigned distortions) {
  typedef bool (*Fn)(SymbolBlock&, SymbolBlock&, int, int, int);
  // Bit i of the mask selects entry i, and set bits run in this order. HeldOutCases relies on
  // thickening and thinning being bits 0 and 1.
  static const Fn kFns[9] = {ThickenImage, ThinImage,       ShearRight,   ShearUp,   ShearDown,
                             DisplaceRightUp, DisplaceRightDown, CompressHorz, ExpandHorz};
  SymbolBlock work(w->bits.size(), 0);
  for (int i = 0; i < 9; ++i)
    if (distortions & (1u << i)) kFns[i](w->bits, work, w->RowBytes(), w->w, w->h);
}

std::vector<RenderCase> TrainingCases(const std::vector<int>& spaces, uint64_t seed) {
  std::vector<RenderCase> out;
  for (int g : spaces) {
    std::vector<int> thick{1};
    // Spacings under 12 get only 1 px lines, as a sixth would repeat that case. Spacing 16 gets 1
    // and 2 px, hence 20 cases.
    if (g / 6 > 1) thick.push_back(g / 6);
    for (int t : thick)
      for (int d = -1; d < 9; ++d) {
        RenderCase c;
        c.space = g;
        c.thickness = t;
        c.distortions = d < 0 ? 0 : 1u << d;
        c.noise = d < 0 ? 0 : 0.03;
        c.seed = seed + out.size();
        out.push_back(c);
      }
  }
  return out;
}

std::vector<RenderCase> HeldOutCases(const std::vector<int>& spaces, uint64_t seed) {
  std::vector<RenderCase> out;
  pagegen::Random rng(seed);
  for (int g : spaces)
    for (int k = 0; k < 6; ++k) {
      RenderCase c;
      c.space = g;
      c.thickness = 1 + rng.below(std::max(1, g / 5));
      // One of the nine (or none); every third case a pair, which training
      // never saw (thinning and thickening undo each other: not both).
      const int a = rng.below(10), b = k % 3 == 2 ? rng.below(9) : 9;  // 9: none
      // For k of 2 and 5 a second bit may join. If both draws are below 2 the second is dropped,
      // so 0 and 1 leave thickening alone; equal draws merge into one bit.
      c.distortions = (a < 9 ? 1u << a : 0) | (b < 9 && !(a < 2 && b < 2) ? 1u << b : 0);
      c.noise = 0.05;
      c.dx = rng.below(3) - 1;
      c.dy = rng.below(3) - 1;
      c.seed = seed * 7919 + out.size();
      out.push_back(c);
    }
  return out;
}

}  // namespace omrdata
