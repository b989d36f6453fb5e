/*
 * Makes a synthetic music page with known lettering, and writes its truth as JSON. MakeTextPage
 * has the stave page drawn, adds simple notes and barlines, then places titles, names, lyrics and
 * words around the staves through a Writer, which refuses a text that would come too near the
 * music, another text or the page edge. The choices come from one random stream, so adding,
 * dropping or moving a draw changes what follows it for the same seed. Text goes to a bitmap of
 * its own, which is joined with lines and symbols at the end and from which ComponentBoxes
 * measures the connected pieces of ink. TextPageTruthJson then lists staves, texts and pieces.
 */
#include "pagegen/lib/TextPage.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "pagegen/lib/FontFaces.h"

#include FT_OUTLINE_H

namespace pagegen {
namespace {

// The path is a bare file name to which FontPath adds the folder; the name is what the truth
// records for a text.
struct Font {
  const char* name;
  const char* path;
};

const char kUrw[] = "/usr/share/fonts/opentype/urw-base35/";
const char kGyre[] = "/usr/share/texmf/fonts/opentype/public/tex-gyre/";

// Upright faces for titles, names and lyrics; italic ones for the words
// between staves.
const Font kUpright[] = {
    {"Nimbus Roman", "NimbusRoman-Regular.otf"},   {"Nimbus Roman Bold", "NimbusRoman-Bold.otf"},
    {"C059", "C059-Roman.otf"},                    {"P052", "P052-Roman.otf"},
    {"Nimbus Sans", "NimbusSans-Regular.otf"},     {"TeX Gyre Termes", "texgyretermes-regular.otf"},
    {"TeX Gyre Pagella", "texgyrepagella-regular.otf"}, {"TeX Gyre Schola", "texgyreschola-regular.otf"},
    {"TeX Gyre Heros", "texgyreheros-regular.otf"},
};
const Font kItalic[] = {
    {"Nimbus Roman Italic", "NimbusRoman-Italic.otf"}, {"P052 Italic", "P052-Italic.otf"},
    {"C059 Italic", "C059-Italic.otf"},                {"TeX Gyre Termes Italic", "texgyretermes-italic.otf"},
};

// The folder follows from the first letter of the file name: a small t means the TeX Gyre folder,
// anything else the URW one. A face added to the tables must fit this rule, or it will be looked
// for in the wrong place.
std::string FontPath(const Font& f) {
  return std::string(f.path[0] == 't' ? kGyre : kUrw) + f.path;
}

const char* const kTitles[] = {"Sonata in G Major", "The Holly and the Ivy", "Three Songs", "Prelude and Fugue",
                               "Ave Verum Corpus", "Minuet", "Evening Hymn", "Suite No. 2", "Nocturne",
                               "Songs of the Sea", "Sinfonia", "Psalm 23", "A Song of Praise", "Variations"};
const char* const kSubtitles[] = {"for voice and piano", "First Movement", "Op. 12 No. 3", "arranged for strings",
                                  "from the Second Book", "Trio"};
const char* const kComposers[] = {"J. S. Bach", "W. A. Mozart", "Henry Purcell", "Clara Schumann",
                                  "Franz Schubert", "Fanny Hensel", "Thomas Tallis", "G. F. Handel",
                                  "Edward Elgar", "Johannes Brahms"};
const char* const kLyricists[] = {"Words by Christina Rossetti", "Text: Psalm 23", "Words by John Keats",
                                  "Traditional", "Words by Robert Burns"};
const char* const kTempi[] = {"Allegro moderato", "Andante", "Adagio", "Moderato", "Allegretto", "Largo"};
const char* const kInstruments[] = {"Flute", "Oboe", "Clarinet", "Horn", "Violin", "Viola", "Cello",
                                    "Voice", "Soprano", "Alto", "Tenor", "Bass", "Piano", "Organ"};
// Runs parallel to kInstruments: one index is used for either list, so both need the same length
// and order.
const char* const kShort[] = {"Fl.", "Ob.", "Cl.", "Hn.", "Vln.", "Vla.", "Vc.",
                              "V.", "S.", "A.", "T.", "B.", "Pno.", "Org."};
const char* const kLyrics[] = {
    "Ky - ri - e e - lei - son", "Glo - ri - a in ex - cel - sis De - o", "A - ve Ma - ri - a",
    "Si - lent night, ho - ly night", "all is calm, all is bright", "Joy to the world, the Lord is come",
    "O come, all ye faith - ful", "A - maz - ing grace, how sweet the sound", "In the bleak mid - win - ter",
    "Drink to me on - ly with thine eyes", "Now is the month of May - ing", "The wa - ter is wide",
    "Green - sleeves was all my joy", "Lau - da - te Do - mi - num", "Where the bee sucks, there suck I"};
const char* const kWords[] = {"cresc.", "dolce", "rit.", "a tempo", "dim.", "poco a poco", "espressivo",
                              "legato", "sempre", "rall.", "cantabile", "tranquillo", "sotto voce", "simile"};

template <size_t N>
const char* Pick(const char* const (&list)[N], Random& rnd) {
  return list[rnd.below(int(N))];
}

// Moves the pen by the kerning between the previous glyph and c, and loads
// c's glyph; false when the face has none for c.
bool NextGlyph(FT_Face face, unsigned char c, FT_UInt* prev, long* pen) {
  // The texts are looked up byte by byte, so the tables should stay plain ASCII.
  const FT_UInt gi = FT_Get_Char_Index(face, c);
  // Kerning needs a glyph on both sides. A missing glyph leaves prev at 0, so the letter after it
  // is set without kerning.
  if (*prev && gi && FT_HAS_KERNING(face)) {
    FT_Vector k;
    if (FT_Get_Kerning(face, *prev, gi, FT_KERNING_UNFITTED, &k) == 0) *pen += k.x;
  }
  *prev = gi;
  return gi != 0 && FT_Load_Glyph(face, gi, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
}

// Draws `text` with its left pen position at x (or ending at x when
// `rightAligned`, centred on x when `centred`) on the baseline; the ink box
// of what it drew (empty when nothing). With draw false only measures.
InkBox Render(FT_Face face, const std::string& text, double x, int baseline, int align, Bitmap* layer, bool draw) {
  // The first pass adds up advances and kerning to find the width, which right-aligned and centred
  // text need before drawing can start. Pen and width are in 64ths of a pixel, so fractions are
  // not lost from letter to letter.
  long pen = 0, width = 0;
  FT_UInt prev = 0;
  for (unsigned char c : text) {
    if (!NextGlyph(face, c, &prev, &pen)) continue;
    pen += face->glyph->advance.x;
  }
  width = pen;
  // Align 0 starts at x, 1 ends there and 2 is centred. With x = 100 and a width of 1280, which is
  // 20 pixels, the start is 100, 80 or 90.
  const double start = align == 0 ? x : align == 1 ? x - width / 64.0 : x - width / 128.0;
  // Starts inside out, so that the first inked pixel sets all four sides.
  InkBox box{1 << 30, 1 << 30, -1, -1};
  pen = long(std::lround(start * 64));
  prev = 0;
  for (unsigned char c : text) {
    if (!NextGlyph(face, c, &prev, &pen)) continue;
    // The glyph at its sub-pixel place, so that equal letters differ a little.
    FT_Outline_Translate(&face->glyph->outline, pen & 63, 0);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& b = face->glyph->bitmap;
      // The outline already holds the pen's fraction, so just the whole pixels are added here. A
      // pen at 656 is 10.25 pixels: 16 went into the outline and 10 comes from the shift.
      const int x0 = int(pen >> 6) + face->glyph->bitmap_left, y0 = baseline - face->glyph->bitmap_top;
      for (int r = 0; r < int(b.rows); ++r)
        for (int c2 = 0; c2 < int(b.width); ++c2) {
          // Pixels under half coverage count as paper, both for the box and for the layer, so the
          // box fits the ink really set.
          if (b.buffer[r * b.pitch + c2] < 128) continue;
          box.left = std::min(box.left, x0 + c2);
          box.right = std::max(box.right, x0 + c2 + 1);
          box.top = std::min(box.top, y0 + r);
          box.bottom = std::max(box.bottom, y0 + r + 1);
          if (draw) layer->set(y0 + r, x0 + c2);
        }
    }
    pen += face->glyph->advance.x;
  }
  if (box.right < 0) box = InkBox{};
  return box;
}

// A gap on one side is enough. Right and bottom are excluded, so with a gap of 8 a box ending at
// 50 is apart from one starting at 58, but not from one starting at 57.
bool Apart(const InkBox& a, const InkBox& b, int gap) {
  return a.right + gap <= b.left || b.right + gap <= a.left || a.bottom + gap <= b.top || b.bottom + gap <= a.top;
}

// The pixel box of a stave including the thickness of its outer lines, with the system it belongs
// to and its line spacing.
struct StaveBand {
  int left, right, top, bottom, system;
  double spacing;
};

// Holds the boxes that text must keep clear of; the texts already placed are read from the page
// itself. Earlier calls therefore win the room, and the order of the Place calls decides what is
// dropped on a crowded page.
class Writer {
 public:
  Writer(TextPage* page, std::vector<InkBox> keepOut, int gap)
      : m_page(page), m_keepOut(std::move(keepOut)), m_gap(gap) {}

  // Places the text unless it would touch the music, another text or the
  // page's edge; whether it was placed.
  bool Place(const std::string& kind, const Font& font, int capheight, const std::string& text, double x,
             int baseline, int align, std::string* error) {
    // A font that won't open and a lack of room both return false. The first also sets the error
    // and m_failed, which stays set, so the caller can go on placing and ask failed() once at the
    // end.
    FT_Face face = SharedFace(FontPath(font).c_str());
    if (face == nullptr || !SetCapHeight(face, std::max(4, capheight))) {
      *error = "cannot open the font " + FontPath(font) + " (scripts/install-deps installs it)";
      m_failed = true;
      return false;
    }
    // Measured without drawing first, so that a refused text leaves no ink behind. The second
    // Render gets the same arguments, so the box recorded is that of the ink drawn.
    const InkBox box = Render(face, text, x, baseline, align, nullptr, false);
    const Bitmap& page = m_page->text;
    if (box.right <= box.left || box.left < 8 || box.top < 8 || box.right > page.width - 8 ||
        box.bottom > page.height - 8)
      return false;
    for (const InkBox& k : m_keepOut)
      if (!Apart(box, k, m_gap)) return false;
    for (const PlacedText& t : m_page->texts)
      if (!Apart(box, t.box, m_gap)) return false;
    Render(face, text, x, baseline, align, &m_page->text, true);
    m_page->texts.push_back(PlacedText{kind, text, font.name, box});
    return true;
  }
  bool failed() const { return m_failed; }

 private:
  TextPage* m_page;
  std::vector<InkBox> m_keepOut;
  int m_gap;
  bool m_failed = false;
};

// A pixel is set when its centre lies within the ellipse, hence the half added to row and column.
void DrawEllipse(Bitmap& b, double cx, double cy, double rx, double ry) {
  for (int r = int(std::floor(cy - ry)); r <= int(std::ceil(cy + ry)); ++r)
    for (int c = int(std::floor(cx - rx)); c <= int(std::ceil(cx + rx)); ++c) {
      const double dx = (c + 0.5 - cx) / rx, dy = (r + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1) b.set(r, c);
    }
}

// Noteheads, stems and barlines, none beyond the stave's outer lines.
void DrawMusic(Bitmap& music, const std::vector<StaveBand>& bands, int thick, Random& rnd) {
  for (size_t s = 0; s < bands.size(); ++s) {
    const StaveBand& b = bands[s];
    const double S = b.spacing, top = b.top + thick / 2.0, bottom = b.bottom - thick / 2.0;
    const int bars = 4;
    // Four spaces are left empty at the start of the stave, and the rest is shared evenly by the
    // bars.
    const double barw = (b.right - b.left - 4 * S) / bars;
    for (int k = 0; k < bars; ++k) {
      const double x0 = b.left + 4 * S + k * barw;
      const int x = int(std::lround(x0 + barw)) - thick - 1;
      music.fill(b.top, x, b.bottom, x + thick);
      const int heads = 2 + rnd.below(3);
      for (int h = 0; h < heads; ++h) {
        // From -3 to 3, positive being lower. At 3 the head's centre is 1.5 spaces from the middle
        // and its edge 1.95, still within the 2 spaces to the outer line of a five-line stave.
        const int p = rnd.below(7) - 3;  // half spaces from the middle line
        const double cx = x0 + (h + 0.5) * barw / heads, cy = (top + bottom) / 2 + p * S / 2;
        const double rx = 0.62 * S, ry = 0.45 * S;
        DrawEllipse(music, cx, cy, rx, ry);
        // Heads on or below the middle line get a stem up at their right edge, higher ones a stem
        // down at their left. Stems are 3 spaces long but cut at the outer lines: from the middle
        // line one would overshoot by a space. This keeps the music inside the stave box that the
        // texts avoid.
        if (p >= 0) {
          const int sx = int(std::lround(cx + rx)) - thick;
          music.fill(int(std::lround(std::max(top, cy - 3 * S))), sx, int(cy), sx + thick);
        } else {
          const int sx = int(std::lround(cx - rx));
          music.fill(int(cy), sx, int(std::lround(std::min(bottom, cy + 3 * S))), sx + thick);
        }
      }
    }
    // The system's opening barline joins its staves.
    if (s + 1 < bands.size() && bands[s + 1].system == b.system)
      music.fill(b.top, b.left, bands[s + 1].top + 1, b.left + thick + 1);
  }
}

}  // namespace

// Finds pieces of ink joined by side or corner. Each row is cut into runs, runs touching one in
// the row above are united in a union-find forest, and the boxes of each tree are merged at the
// end. Boxes come back from top to bottom, then left to right; a blank bitmap gives an empty list.
std::vector<InkBox> ComponentBoxes(const Bitmap& b) {
  struct Run {
    int first, end, id;
  };
  std::vector<int> parent;
  std::vector<InkBox> box;
  // Finds the root while halving the path, which keeps later lookups short.
  auto find = [&](int i) {
    while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
  };
  std::vector<Run> prev, cur;
  for (int r = 0; r < b.height; ++r) {
    cur.clear();
    for (int c = 0; c < b.width;) {
      if (!b.get(r, c)) {
        ++c;
        continue;
      }
      const int s = c;
      while (c < b.width && b.get(r, c)) ++c;
      const int id = int(parent.size());
      parent.push_back(id);
      box.push_back(InkBox{s, r, c, r + 1});
      cur.push_back({s, c, id});
    }
    // Runs of neighbouring rows touch when they overlap or meet at a corner.
    size_t j = 0;
    // Both run lists are ordered by column, so j moves forward once per row. It stops at the first
    // run that can still touch, since a long run above may meet several below. The end is
    // excluded: a run of columns 5 to 7 ends at 8 and meets a run starting at 8 at the corner.
    for (const Run& run : cur) {
      while (j < prev.size() && prev[j].end < run.first) ++j;
      for (size_t k = j; k < prev.size() && prev[k].first <= run.end; ++k) {
        // The smaller id becomes the root, so a parent is never greater than its child and no
        // cycle can form.
        const int a = find(run.id), o = find(prev[k].id);
        if (a != o) parent[size_t(std::max(a, o))] = std::min(a, o);
      }
    }
    prev.swap(cur);
  }
  std::vector<InkBox> merged(parent.size());
  std::vector<bool> used(parent.size(), false);
  for (size_t i = 0; i < parent.size(); ++i) {
    const size_t root = size_t(find(int(i)));
    InkBox& m = merged[root];
    if (!used[root]) {
      m = box[i];
      used[root] = true;
      continue;
    }
    m.left = std::min(m.left, box[i].left);
    m.top = std::min(m.top, box[i].top);
    m.right = std::max(m.right, box[i].right);
    m.bottom = std::max(m.bottom, box[i].bottom);
  }
  std::vector<InkBox> out;
  for (size_t i = 0; i < parent.size(); ++i)
    if (find(int(i)) == int(i)) out.push_back(merged[i]);
  std::sort(out.begin(), out.end(), [](const InkBox& a, const InkBox& c) {
    return a.top != c.top ? a.top < c.top : a.left < c.left;
  });
  return out;
}

bool MakeTextPage(const TextPageOptions& o, TextPage* out, std::string* error) {
  Random rnd(o.seed * 0x9E3779B97F4A7C15ull + 0x7E47);
  const int dpi = o.dpi;
  StaveOptions so;
  so.seed = o.seed;
  so.dpi = dpi;
  // Drawn only when the caller gives no number, so fixing the staves also shifts the later draws
  // for the same seed.
  so.staves = o.staves > 0 ? o.staves : 2 + rnd.below(7);
  const int perSystem = 1 + rnd.below(3);
  // Rounded up so that no stave is left over: 7 staves at 3 to a system make 3 systems.
  so.systems = o.systems > 0 ? o.systems : std::max(1, (so.staves + perSystem - 1) / perSystem);
  // At 300 dpi the spacing lies between 18 and 22 pixels, and the thickness below is 2.
  so.spacing = dpi / 15.0 * (0.9 + 0.2 * rnd.uniform());
  so.thickness = std::max(1, int(std::lround(dpi / 150.0)));
  // Checked before the output is reset, so refused options leave it as it was.
  const std::string why = CheckStaveOptions(so);
  if (!why.empty()) {
    *error = why;
    return false;
  }
  *out = TextPage{};
  out->staves = MakeStavePage(so);
  StavePage& sp = out->staves;
  const int W = sp.page.width, H = sp.page.height;
  out->text = Bitmap(W, H);

  std::vector<StaveBand> bands;
  std::vector<InkBox> keepOut;
  for (const TruthStave& t : sp.truth) {
    // Takes the highest point of the first line and the lowest of the last, then rounds outward by
    // half the thickness, so the band covers lines that are not level.
    double top = 1e9, bottom = -1e9;
    for (double v : t.rows.front()) top = std::min(top, v);
    for (double v : t.rows.back()) bottom = std::max(bottom, v);
    StaveBand b{t.left, t.right, int(std::floor(top - t.thickness / 2.0)), int(std::ceil(bottom + t.thickness / 2.0)),
                t.system, t.spacing};
    bands.push_back(b);
    keepOut.push_back(InkBox{b.left, b.top, b.right, b.bottom});
  }
  DrawMusic(sp.symbols, bands, so.thickness, rnd);
  // The opening barline also runs through the space between staves, which the stave boxes don't
  // cover, so it gets a narrow box of its own.
  for (size_t s = 0; s + 1 < bands.size(); ++s)
    if (bands[s + 1].system == bands[s].system)
      keepOut.push_back(InkBox{bands[s].left, bands[s].top, bands[s].left + so.thickness + 1, bands[s + 1].bottom});

  const double S = so.spacing;
  // Takes its own copy of the boxes, so the list must be complete by now. Texts keep half a stave
  // space from the music and from each other.
  Writer w(out, keepOut, int(std::lround(S / 2)));
  auto upright = [&] { return kUpright[rnd.below(int(sizeof kUpright / sizeof kUpright[0]))]; };
  auto italic = [&] { return kItalic[rnd.below(int(sizeof kItalic / sizeof kItalic[0]))]; };
  // The limits are capital heights in inches: 0.11 to 0.16 gives 33 to 48 pixels at 300 dpi.
  auto cap = [&](double lo, double hi) { return int(std::lround(dpi * (lo + (hi - lo) * rnd.uniform()))); };
  const StaveBand& first = bands.front();

  // Above the first stave: the title (and a subtitle), then the composer at
  // the right and the lyricist or the tempo at the left.
  {
    const int tcap = cap(0.11, 0.16);
    // Adding the capital height to the baseline puts the tops of the capitals 0.28 inch below the
    // page edge, whatever the size.
    const int tbase = int(dpi * 0.28) + tcap;
    w.Place("title", upright(), tcap, Pick(kTitles, rnd), W / 2.0, tbase, 2, error);
    // Half a capital height is left for descenders. The mark moves down again only if the subtitle
    // was really placed.
    int below = tbase + tcap / 2;
    if (rnd.chance(0.6)) {
      const int scap = cap(0.045, 0.06);
      if (w.Place("subtitle", upright(), scap, Pick(kSubtitles, rnd), W / 2.0, below + scap * 2, 2, error))
        below += scap * 2 + scap / 2;
    }
    const int ccap = cap(0.045, 0.06);
    // Normally just above the first stave, but pushed down when the title lines reach that far. If
    // that brings it too near the stave, Place drops the text.
    const int cbase = std::max(below + ccap * 2, first.top - int(2 * S) - ccap / 2);
    w.Place("composer", upright(), ccap, Pick(kComposers, rnd), first.right, cbase, 1, error);
    if (rnd.chance(0.5))
      w.Place("lyricist", upright(), ccap, Pick(kLyricists, rnd), first.left + S, cbase, 0, error);
    else
      w.Place("words", italic(), ccap, Pick(kTempi, rnd), first.left + S, cbase, 0, error);
  }
  // Left of each system: the names, in full on the first system, shortened
  // on some of the others.
  const bool shortNames = rnd.chance(0.6);
  const int ncap = cap(0.045, 0.06);
  const Font nameFont = upright();
  for (size_t s = 0; s < bands.size(); ++s) {
    const StaveBand& b = bands[s];
    if (b.system > 0 && !shortNames) continue;
    // Drawn anew for each stave, so a short name need not match the instrument named in the first
    // system.
    const int which = rnd.below(int(sizeof kInstruments / sizeof kInstruments[0]));
    const std::string name = b.system == 0 ? kInstruments[which] : kShort[which];
    // The text ends a twelfth of an inch left of the stave, and half the capital height below the
    // middle centres the capitals on it.
    w.Place("instrument", nameFont, ncap, name, b.left - dpi / 12.0, (b.top + b.bottom) / 2 + ncap / 2, 1, error);
  }
  // Under the staves: lyrics; above the next stave: a word of expression.
  const Font lyricFont = upright();
  const int lcap = cap(0.045, 0.058);
  for (size_t s = 0; s < bands.size(); ++s) {
    const StaveBand& b = bands[s];
    // For the last stave the limit is 0.6 inch above the page's end, which leaves room for the
    // page number.
    const int next = s + 1 < bands.size() ? bands[s + 1].top : H - int(dpi * 0.6);
    if (rnd.chance(0.7)) {
      const int base = b.bottom + int(1.6 * S) + lcap + lcap / 8;
      // Half a capital height for descenders and one space must remain before the next stave. With
      // S = 20 and lcap = 15 the baseline is 48 rows below the stave, so the gap must be more than
      // 75.
      if (base + lcap / 2 + int(S) < next)
        w.Place("lyric", lyricFont, lcap, Pick(kLyrics, rnd), b.left + 4 * S + rnd.below(int(4 * S)), base, 0, error);
    }
    if (s + 1 < bands.size() && rnd.chance(0.6)) {
      const int ecap = cap(0.04, 0.055);
      const int base = next - int(1.5 * S) - ecap / 3;
      const double x = b.left + 4 * S + rnd.uniform() * (b.right - b.left) * 0.6;
      // The lyric of this stave was placed first, so a word that would come too near it is
      // dropped.
      w.Place("words", italic(), ecap, Pick(kWords, rnd), x, base, 0, error);
    }
  }
  // Below the last stave: the page number and a notice.
  {
    const int pcap = cap(0.04, 0.05);
    const int base = H - int(dpi * 0.35);
    w.Place("page", upright(), pcap, std::to_string(1 + rnd.below(40)), W / 2.0, base, 2, error);
    if (rnd.chance(0.6))
      w.Place("notice", upright(), cap(0.03, 0.04), "Copyright 2026 Tallowmere Press", first.left, base, 0, error);
  }
  // Stops before the layers are joined; the output is then partly filled and the error names the
  // font.
  if (w.failed()) return false;
  // Built again from the layers, because the notes and barlines were added to the symbols after
  // the stave page was made.
  sp.page = sp.lines;
  sp.page.unite(sp.symbols);
  sp.page.unite(out->text);
  // Taken from the text layer alone, so letters are not joined to staves or notes.
  out->components = ComponentBoxes(out->text);
  return true;
}

std::string TextPageTruthJson(const TextPage& p) {
  std::ostringstream j;
  // The stave part must leave its JSON object open, since the texts and components are added to it
  // and the closing brace comes at the end.
  j << TruthStavesJson(p.staves) << ",\"texts\":[";
  for (size_t i = 0; i < p.texts.size(); ++i) {
    const PlacedText& t = p.texts[i];
    // Strings go in unescaped, so the kinds, texts and font names above must hold no quote or
    // backslash.
    j << (i ? "," : "") << "\n{\"kind\":\"" << t.kind << "\",\"text\":\"" << t.text << "\",\"font\":\"" << t.font
      << "\",\"box\":[" << t.box.left << "," << t.box.top << "," << t.box.right << "," << t.box.bottom << "]}";
  }
  j << "],\n\"components\":[";
  for (size_t i = 0; i < p.components.size(); ++i) {
    const InkBox& b = p.components[i];
    j << (i ? "," : "") << "[" << b.left << "," << b.top << "," << b.right << "," << b.bottom << "]";
  }
  j << "]}\n";
  return j.str();
}

}  // namespace pagegen
