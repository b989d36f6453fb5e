/*
 * Collects labelled feature samples from pages run through the engine, builds references from them
 * and measures how well loaded references do. Each page, generated or read from an image, is set
 * up and searched for staves inside Protected; heads are cut first, while the page is whole, and
 * symbols after the staves are erased. The samples gather in a Collected, which BuildFssClass and
 * BuildNhType cluster into references and Evaluate turns into Figures for the two reports. The
 * engine keeps its page between calls, so pages go through one at a time with TidyPage before and
 * after. Evaluate measures heads against the references loaded when it is called.
 */
#include "learned/Training.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Fssrecog.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Musfeat.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"
#include "pagegen/lib/Json.h"
#include "platform/File.h"
#include "platform/Sprite.h"

namespace learned {

namespace {

// The two heaps fail with different tags, so an error can tell which one ran out.
void NoHeap(void**, int) { environ_outofmemory("Xheapmem"); }
void NoSheap(void**, int) { environ_outofmemory("Xsheapmem"); }
void QuietCheck(const char*, int) {}

// Gives back what the engine's modules hold for one page. It runs before and after every page and
// is also registered as the tidy-up while a step is protected. The classifier is tidied separately
// by the callers.
void TidyPage() {
  concmpts_tidyup();
  merger_tidyup();
  mergerec_tidyup();
  findstav_tidyup();
  vertsegs_tidyup();
  onebpp_tidyup();
}

// Runs one step under the engine's protection and returns "" when it finished, else the engine's
// tag, or "Xfatal" if it gave none. A plain early return inside the step counts as finished, so
// callers need their own flag to tell that a page had no staves.
std::string Protected(const std::function<void()>& step) {
  heapmem_registerfailfunction(NoHeap);
  sheapmem_registerfailfunction(NoSheap);
  environ_setinsisthandler(QuietCheck);
  environ_registerruntidyup(TidyPage);
  const char* tag = nullptr;
  const int how = environ_protect(step, &tag);
  // The handlers are taken off on both outcomes, so they apply only while a step runs.
  environ_registerruntidyup(nullptr);
  environ_setinsisthandler(nullptr);
  if (how == ENVIRON_DONE) return "";
  return tag != nullptr ? tag : "Xfatal";
}

const char* FindStaves() {
  return findstav_findfiveandsixlinestaves();
}

// Rounds down for negative values too, where plain division rounds towards zero: -1 gives -1, not
// 0, and -1024 gives -1.
int FloorDiv1024(int64_t v) { return int(v >= 0 ? v / 1024 : -((-v + 1023) / 1024)); }

// The found stave whose top line lies nearest a true stave's, or -1.
int FoundStave(const pagegen::TruthStave& t) {
  // Compared at the middle column of the true stave; its rows are indexed from its own left edge.
  const int x = (t.left + t.right) / 2;
  const double row = t.rows[0][size_t(x - t.left)];
  int best = -1;
  // Starting at half a spacing makes this the limit: a stave that far off or farther is not taken,
  // and the result stays -1.
  double bestd = t.spacing / 2;
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    const double d = std::fabs(findstav_toplineposn(s, x) - row);
    if (d < bestd) bestd = d, best = s;
  }
  return best;
}

void Features(const std::vector<unsigned char>& img, int w, int h, int spacing, FeatureSample* f) {
  musfeat_features(f->data(), img.data(), w, h, spacing);
}

// Erases the staves of the engine's page, cuts it into shapes as the
// recogniser does and takes every true symbol's shapes (those lying in its
// box) as one painted sample.
void CutSymbols(const std::vector<pagegen::TruthSymbol>& symbols, bool classify, Collected* out) {
  // Erasing comes before the shapes are found, because stave lines would join the symbols on them
  // into one connected shape.
  findstav_erasestaves();
  concmpts_init();
  concmpts_findall(1000, 900, 1600);
  concmpts_mergetinyinside(shapeistoosmallforfss);
  concmpts_separatesharpksigs();
  std::vector<geometry_box> boxes(static_cast<size_t>(concmpts_nofshapes()));
  // The boxes are read once here and then tested against every true symbol.
  for (int i = 0; i < concmpts_nofshapes(); ++i) boxes[size_t(i)] = concmpts_getbbox(i);
  for (const pagegen::TruthSymbol& t : symbols) {
    // Heads are sampled by CutHead instead.
    if (t.headtype >= 0 || t.code == 800) continue;
    SymbolSample ss;
    ss.code = t.code;
    ss.what = t.what;
    ss.truthw = t.right - t.left, ss.truthh = t.bottom - t.top;
    const int s = findstav_neareststave((t.top + t.bottom) / 2, (t.left + t.right) / 2);
    ss.spacing = findstav_spacingforstave(s);
    // Spacings are in 1/1024 pixel, so the tolerance is 2 pixels plus a tenth of the spacing: 20
    // pixels, or 20480, gives 4.
    const int m = 2 + ss.spacing / 10240;
    // An inside-out box, so the first shape taken sets all four sides.
    geometry_box joint = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    std::vector<int> inside;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const geometry_box& b = boxes[i];
      // A shape must lie wholly inside the widened box. One that runs into a neighbouring symbol
      // is left out, which can leave the symbol without a cut.
      if (b.left < t.left - m || b.top < t.top - m || b.right > t.right + m || b.bottom > t.bottom + m) continue;
      inside.push_back(int(i));
      joint.left = std::min(joint.left, b.left);
      joint.top = std::min(joint.top, b.top);
      joint.right = std::max(joint.right, b.right);
      joint.bottom = std::max(joint.bottom, b.bottom);
    }
    // The test for no shapes has to come first, as subtracting the sides of the untouched box
    // would overflow.
    if (!inside.empty() && joint.right - joint.left <= EDGEFEAT_MAXSIZE && joint.bottom - joint.top <= EDGEFEAT_MAXSIZE) {
      const int w = joint.right - joint.left, h = joint.bottom - joint.top;
      std::vector<unsigned char> painted(size_t(w) * h, 0);
      for (int i : inside) {
        // Every shape is painted at its place in the joint box, so a symbol in several pieces
        // becomes one image with the gaps left at 0.
        const shaperecord r = concmpts_getshape(i);
        for (int y = 0; y < r.height; ++y)
          for (int x = 0; x < r.width; ++x)
            if (bitstrea_readpixel(&r, y, x)) painted[size_t(r.top - joint.top + y) * w + (r.left - joint.left + x)] = 1;
      }
      ss.cut = true;
      ss.w = w;
      ss.h = h;
      Features(painted, w, h, ss.spacing, &ss.f);
      if (classify) {
        int hot = 0;
        ss.result = mclassif_image(painted.data(), joint.left, joint.top, joint.right, joint.bottom, &hot);
      }
    }
    // Added even when nothing was cut: Evaluate counts such symbols as lost, while BuildFssClass
    // passes over them.
    out->symbols.push_back(ss);
  }
}

// Cuts a head from the page as it came, as the notehead finder cuts a
// candidate of the type centred on the row between the columns.
void CutHead(int type, int centreRow, int left, int right, int chord, Collected* out) {
  const int s = findstav_neareststave(centreRow, (left + right) / 2);
  const int S = findstav_spacingforstave(s);
  // e widens the cut on each side by a share of the head's width, and fr is half its height as a
  // share of the stave spacing.
  const double e = type == 4 ? 0.07 : 0.105, fr = type == 4 ? 0.41 : type == 2 ? 0.66 : 0.62;
  const int g = int(std::lround(fr * S));
  // The row is scaled to 1/1024 pixel before the half-height is applied. For type 0 at row 100 and
  // spacing 20480, g is 12698, so the cut runs from row 87 to row 112, 25 rows.
  const int r0 = FloorDiv1024(int64_t(centreRow) * 1024 - g), r1 = FloorDiv1024(int64_t(centreRow) * 1024 + g);
  const double l = (right - left) * e;
  // Columns 50 to 74 at e = 0.105 widen by 2.52 each way, to 47 and 77.
  const int c0 = int(std::lround(left - l)), c1 = int(std::lround(right + l));
  const int w = c1 - c0, h = r1 - r0;
  // Cuts that are empty or over 10000 pixels add no sample, so these heads are missing from the
  // later counts as well.
  if (w <= 0 || h <= 0 || w * h > 10000) return;
  std::vector<unsigned char> img(size_t(w) * h);
  onebpp_getarea8bpp(img.data(), r0, c0, h, w);
  HeadSample hs;
  hs.type = type;
  hs.spacing = S, hs.w = w, hs.h = h;
  hs.chord = chord, hs.left = left, hs.top = r0;
  edgefeat_borderlessfeatures(hs.f, img.data(), w, h);
  out->heads.push_back(hs);
}

}  // namespace

// A head's distance to its own type should lie below this. BuildNhType splits clusters to reach
// it, less a margin, and Evaluate counts how many heads do.
int HeadRejectDistance(int type) { return type == 0 ? 3000 : type == 1 ? 2900 : type == 2 ? 3000 : 2700; }
// The wider bound, at least as large as the reject distance for each type and equal to it for type
// 2. Impostors should lie above it.
int HeadLimitDistance(int type) { return type == 0 ? 3400 : type == 1 ? 3200 : 3000; }

// Codes that count as the same answer when scoring. True code and answer both go through here, so
// 101 given for 150 is right; a code not listed stands alone.
int CodeGroup(int code) {
  if (code == 101 || code == 140 || code == 150) return 150;
  if (code == 42) return 41;
  if (code == 170) return 120;
  if (code == 172) return 121;
  if (code == 171) return 122;
  return code;
}

// Returns false when the page cannot be made or the engine stops on it. A page whose staves are
// not found is still a success, counted in pagesWithoutStaves. Samples added before a stop stay in
// `out`.
bool CollectPage(pagegen::GlyphSource& glyphs, const pagegen::SymbolPageOptions& o, bool classify, Collected* out,
                 std::string* error) {
  pagegen::SymbolPage page;
  if (!pagegen::MakeSymbolPage(glyphs, o, &page, error)) return false;
  ++out->pages;
  const pagegen::Bitmap& bits = page.page.page;
  // Set inside the step and read after it, since an early return there is not an error.
  bool staves = false;
  TidyPage();
  const std::string unwound = Protected([&] {
    if (onebpp_tallowmerebmpsetup(bits.data(), bits.width, bits.height, 0) != nullptr) return;
    if (FindStaves() != nullptr || findstav_nofstaves() == 0) return;
    staves = true;
    const auto& truth = page.page.truth;
    std::vector<int> found(truth.size());
    // Matches true staves to found ones by position, as the engine may miss some or number them
    // differently; -1 marks a missed one.
    for (size_t s = 0; s < truth.size(); ++s) found[s] = FoundStave(truth[s]);

    // Noteheads, cut from the page as it came.
    for (const pagegen::TruthSymbol& t : page.symbols)
      if (t.headtype >= 0) CutHead(t.headtype, t.centreRow, t.left, t.right, 0, out);

    // Braces (and the strips left of unbraced staves).
    for (size_t s = 0; s + 1 < truth.size(); ++s) {
      // Only neighbouring staves of one system, both found, can be tested for a brace.
      if (truth[s].system != truth[s + 1].system || found[s] < 0 || found[s + 1] < 0) continue;
      BraceSample b;
      b.braced = page.braceToNext[s] == 1;
      b.bracket = page.braceToNext[s] == 2;
      geometry_box cut;
      // Without a usable cut the sample is still added, with cut false, so that its brace answer
      // can be counted.
      if (findstav_bracecut(found[s], found[s + 1], &cut)) {
        const int w = cut.right - cut.left, h = cut.bottom - cut.top;
        std::vector<unsigned char> img(size_t(w) * h);
        onebpp_getarea8bpp(img.data(), cut.top, cut.left, h, w);
        // Every fourth row, as the brace test thins it.
        const int ht = h / 4;
        // ht is limited to 250 after thinning, so a cut may be up to 1003 rows high.
        if (w >= 2 && w <= 250 && ht >= 2 && ht <= 250) {
          std::vector<unsigned char> thin(size_t(w) * ht);
          // Row r comes from row 4r; the last, 4(ht - 1), stays inside the cut because ht was
          // rounded down.
          for (int r = 0; r < ht; ++r) std::copy_n(&img[size_t(4 * r) * w], w, &thin[size_t(r) * w]);
          b.cut = true;
          b.w = w;
          b.h = ht;
          b.spacing = findscal_getspacing();
          Features(thin, w, ht, b.spacing, &b.f);
        }
      }
      // Asks the engine's own test about the pair, apart from the features kept above.
      if (classify) b.accepted = findstav_bracebetween(found[s], found[s + 1]);
      out->braces.push_back(b);
    }

    // The symbols, through line erasure and the shapes.
    CutSymbols(page.symbols, classify, out);
  });
  // Runs after a stop too, so that nothing of this page reaches the next one.
  TidyPage();
  mclassif_tidyup();
  if (!unwound.empty()) {
    *error = "the engine stopped on a page: " + unwound;
    return false;
  }
  if (!staves) ++out->pagesWithoutStaves;
  return true;
}

// Does for an image file and its JSON truth what CollectPage does for a generated page, except
// that symbols are always classified and no brace samples are taken. It also returns false when
// either file cannot be used.
bool CollectEngravedPage(const std::string& image, const std::string& truth, Collected* out, std::string* error) {
  pagegen::JsonValue doc;
  if (!pagegen::ReadJsonFile(truth, &doc, error)) return false;
  std::vector<pagegen::TruthSymbol> symbols;
  for (const pagegen::JsonValue& j : doc["symbols"].items) {
    const pagegen::JsonValue& b = j["box"];
    // Checked before the four numbers are indexed.
    if (b.items.size() != 4) {
      *error = truth + ": a symbol without a box of four numbers";
      return false;
    }
    pagegen::TruthSymbol t;
    t.code = int(j.num("code"));
    t.what = j["what"].text;
    t.left = int(b.items[0].number), t.top = int(b.items[1].number);
    t.right = int(b.items[2].number), t.bottom = int(b.items[3].number);
    symbols.push_back(t);
  }
  // The true heads the finder looks for (breves come from the symbols),
  // each marked when another head of its stave lies one or two steps away
  // over its columns: seconds and chords of thirds.
  struct TrueHead {
    int type, stave, p, left, right, row;
  };
  std::vector<TrueHead> heads;
  for (const pagegen::JsonValue& j : doc["heads"].items) {
    const int type = int(j.num("type"));
    if (type < 0 || type > 2) continue;
    heads.push_back({type, int(j.num("stave")), int(j.num("p")), int(j.num("left")), int(j.num("right")),
                     int(std::lround(j.num("row")))});
  }
  // Flags are read once the stems are found and taken away: the true stems
  // are erased first (whole rows of a stem's box), as the run will have.
  std::vector<geometry_box> stems;
  for (const pagegen::JsonValue& j : doc["stems"].items)
    stems.push_back({int(j.num("left")), int(j.num("top")), int(j.num("right")), int(j.num("bottom"))});
  // The page, as the program's page store holds a 1-bit page.
  char16_t path[400];
  std::error_code ec;
  int size = 0, words = 0, rows = 0, mode = -1, dpi = 0;
  // The path, the header and the 1-bit mode are all checked before memory is set aside from the
  // size found.
  if (!File_ProgramPath(std::filesystem::absolute(image, ec).string(), path, 400) ||
      Sprite_PreLoad(path, &size, &words, &rows, &mode, &dpi, false) != nullptr || size <= 0 ||
      mode != SPRITE_MODE_1BPP) {
    *error = "not a 1-bit page image: " + image;
    return false;
  }
  // The size read is 8 bytes short of what the area needs, so the block and areasize both add
  // them.
  std::vector<uint8_t> block(size_t(size) + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
  // Both fields are filled in before Sprite_Load, which is handed this area to load into.
  area->areasize = size + 8;
  area->firstoffset = 16;
  if (Sprite_Load(area, path) != nullptr) {
    *error = "cannot load the image file: " + image;
    return false;
  }
  const sprite_header* header = Sprite_Header(area);
  // The header stores words per row and rows each less one. A stored width of 77 with 5 pad bits
  // is 78 x 32 - 5 = 2491 pixels.
  const int width = (header->width + 1) * 32 - header->padbits, height = header->height + 1;
  ++out->pages;
  bool staves = false;
  TidyPage();
  const std::string unwound = Protected([&] {
    if (onebpp_tallowmerebmpsetup(Sprite_Image(area), width, height, 0) != nullptr) return;
    if (FindStaves() != nullptr || findstav_nofstaves() == 0) return;
    staves = true;
    // Heads are cut from the page as it came, stems and all.
    for (const TrueHead& h : heads) {
      // 0 for a head alone, 1 with a neighbour one step away, 2 with one two steps away. Once it
      // is 1 it stays 1, whatever the order of the heads. A head meets itself at distance 0 and so
      // does not count.
      int chord = 0;
      for (const TrueHead& o : heads)
        if (o.stave == h.stave && o.left < h.right && h.left < o.right && std::abs(o.p - h.p) >= 1 &&
            std::abs(o.p - h.p) <= 2)
          chord = std::abs(o.p - h.p) == 1 || chord == 1 ? 1 : 2;
      CutHead(h.type, h.row, h.left, h.right, chord, out);
    }
    // Must stay between the head cuts, which need the stems, and CutSymbols, which needs them
    // gone. The boxes are clipped to the page, and right and bottom are exclusive.
    for (const geometry_box& b : stems)
      for (int r = std::max(0, b.top); r < std::min(height, b.bottom); ++r)
        for (int c = std::max(0, b.left); c < std::min(width, b.right); ++c) onebpp_setpixel(r, c, 0);
    CutSymbols(symbols, true, out);
  });
  TidyPage();
  mclassif_tidyup();
  if (!unwound.empty()) {
    *error = "the engine stopped on " + image + ": " + unwound;
    return false;
  }
  if (!staves) ++out->pagesWithoutStaves;
  return true;
}

namespace {

template <int N>
int L1(const uint8_t* a, const uint8_t* b) {
  // The first 90 features count once and any beyond them eight times, the same weights FssDistance
  // uses, so clusters form by a like measure. With N = 90 the second loop does nothing.
  int d = 0;
  for (int k = 0; k < N && k < 90; ++k) d += std::abs(int(a[k]) - int(b[k]));
  for (int k = 90; k < N; ++k) d += 8 * std::abs(int(a[k]) - int(b[k]));
  return d;
}

// k medoids of the rows, deterministic: the first is the most central, each
// next the farthest from those chosen; then assign and re-centre a few
// times. The cluster of every row.
template <int N>
std::vector<int> KMedoids(const std::vector<const uint8_t*>& rows, int k) {
  // Needs at least one row. For single values 0, 1 and 10 with k = 2, the first medoid is 1, the
  // next is 10, and the clusters come out as 0, 0, 1.
  const int n = int(rows.size());
  // Holds every pair, so memory grows with the square of the samples: 3000 rows take 9 million
  // ints.
  std::vector<int> d(size_t(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) d[size_t(i) * n + j] = d[size_t(j) * n + i] = L1<N>(rows[size_t(i)], rows[size_t(j)]);
  auto D = [&](int i, int j) { return d[size_t(i) * n + j]; };
  std::vector<int> med;
  {
    long long best = LLONG_MAX;
    int bi = 0;
    for (int i = 0; i < n; ++i) {
      long long s = 0;
      for (int j = 0; j < n; ++j) s += D(i, j);
      // The strict comparison keeps the earliest row on a tie, which makes the result the same on
      // each run.
      if (s < best) best = s, bi = i;
    }
    med.push_back(bi);
  }
  while (int(med.size()) < k) {
    int far = -1, fi = 0;
    for (int i = 0; i < n; ++i) {
      int near = INT_MAX;
      for (int m : med) near = std::min(near, D(i, m));
      if (near > far) far = near, fi = i;
    }
    // Every row equals a medoid already chosen, so a further one would only be a duplicate. Fewer
    // than k clusters can result.
    if (far <= 0) break;
    med.push_back(fi);
  }
  std::vector<int> of(size_t(n), 0);
  // Usually ends early when no medoid moves; eight rounds bound the time if they keep moving.
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < n; ++i) {
      int best = INT_MAX;
      for (size_t c = 0; c < med.size(); ++c)
        if (D(i, med[c]) < best) best = D(i, med[c]), of[size_t(i)] = int(c);
    }
    bool moved = false;
    for (size_t c = 0; c < med.size(); ++c) {
      long long best = LLONG_MAX;
      // Starting from the old medoid keeps it in place if its cluster has become empty.
      int bi = med[c];
      for (int i = 0; i < n; ++i) {
        if (of[size_t(i)] != int(c)) continue;
        long long s = 0;
        for (int j = 0; j < n; ++j)
          if (of[size_t(j)] == int(c)) s += D(i, j);
        if (s < best) best = s, bi = i;
      }
      if (bi != med[c]) med[c] = bi, moved = true;
    }
    if (!moved) break;
  }
  return of;
}

// Builds in memory the words that putpairs writes as bytes: the first mean in the low byte, then
// its spread, then the second pair. The two must change together, or distances measured here would
// not be those of the written file.
void Pack(const uint8_t* mean, const uint8_t* spread, int nwords, uint32_t* words) {
  for (int k = 0; k < nwords; ++k)
    words[k] = uint32_t(mean[2 * k]) | uint32_t(spread[2 * k]) << 8 | uint32_t(mean[2 * k + 1]) << 16 |
               uint32_t(spread[2 * k + 1]) << 24;
}

// The main features count once and the four from index 90 eight times. Two features share a word,
// so feature 90 begins at word 45.
int FssDistance(const FeatureSample& f, const FssReference& r) {
  uint32_t words[FSSREF_NWORDS];
  Pack(r.mean, r.spread, FSSREF_NWORDS, words);
  return edgefeat_refdist(f.data(), words, EDGEFEAT_NMAIN) + 8 * edgefeat_refdist(f.data() + 90, words + 45, 4);
}

// Nearest-rank percentile of a list that must not be empty, as size - 1 would wrap. It takes a
// copy because it sorts. With five values, p = 99 gives index floor(0.99 x 4 + 0.5) = 4, the
// largest.
int Percentile(std::vector<int> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = size_t(std::floor(p / 100 * double(v.size() - 1) + 0.5));
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

// Makes the references for one pair of code and name: it clusters the samples into 1, 2, ...
// groups, makes one reference per group, and stops when these lie close enough to the samples. Too
// few samples give an empty list, not an error.
std::vector<FssReference> BuildFssClass(const std::vector<SymbolSample>& samples, int code, const std::string& name,
                                        const BuildOptions& b) {
  std::vector<const SymbolSample*> own;
  for (const SymbolSample& s : samples)
    if (s.cut && s.code == code && s.what == name) own.push_back(&s);
  std::vector<FssReference> refs;
  if (int(own.size()) < b.minSamples) return refs;
  std::vector<int> ws, hs;
  for (const SymbolSample* s : own) {
    // Size in percent of the spacing: 30 pixels at spacing 20480 give 150. The product is taken in
    // 64 bits so that it cannot overflow.
    ws.push_back(int(int64_t(s->w) * 102400 / s->spacing));
    hs.push_back(int(int64_t(s->h) * 102400 / s->spacing));
  }
  // The extreme half percent at each end is ignored, then a tenth is added as slack: 150 gives a
  // minimum of 135, and 165 a maximum of 182. All references of the class share these bounds.
  const int minw = int(std::floor(Percentile(ws, 0.5) * 0.9)), maxw = int(std::ceil(Percentile(ws, 99.5) * 1.1));
  const int minh = int(std::floor(Percentile(hs, 0.5) * 0.9)), maxh = int(std::ceil(Percentile(hs, 99.5) * 1.1));
  std::vector<const uint8_t*> rows;
  for (const SymbolSample* s : own) rows.push_back(s->f.data());
  // A class is split until nearly all its samples lie well inside the
  // half-probability distance, so that unseen ones still land below it.
  const int half = (code == 101 || code == 140 || code == 150 ? 3200 : 3700) - b.margin;
  for (int k = 1; k <= b.maxk; ++k) {
    // Each cluster needs six samples on average, so three clusters need 18; smaller ones would
    // give poor variances.
    if (k > 1 && int(own.size()) < 6 * k) break;
    std::vector<int> of = KMedoids<MUSFEAT_NFEATURES>(rows, k);
    std::vector<FssReference> trial;
    for (int c = 0; c < k; ++c) {
      std::vector<FeatureSample> members;
      for (size_t i = 0; i < own.size(); ++i)
        if (of[i] == c) members.push_back(own[i]->f);
      // KMedoids can return fewer than k clusters, and an empty one would make a reference of
      // zeros.
      if (members.empty()) continue;
      FssReference r;
      r.refclass = code;
      r.name = name;
      r.type = code;
      MakeReference(members, b.alpha, MUSFEAT_NFEATURES, r.mean, r.spread);
      r.minwidth = minw, r.maxwidth = maxw, r.minheight = minh, r.maxheight = maxh;
      trial.push_back(r);
    }
    int under = 0;
    // Counts the samples whose nearest trial reference is closer than the target.
    for (const SymbolSample* s : own) {
      int best = INT_MAX;
      for (const FssReference& r : trial) best = std::min(best, FssDistance(s->f, r));
      under += best < half;
    }
    // Stored before the test, so the last split tried is returned even when none reaches the
    // target.
    refs = trial;
    // 99.5 % must lie under it: of 400 samples two may miss, of 100 none.
    if (under >= int(std::ceil(0.995 * double(own.size())))) break;
  }
  return refs;
}

namespace {
// Heads have just the 90 main features, so there is no weighted tail as in FssDistance.
int NhDistance(const uint8_t* f, const NheadReference& r) {
  uint32_t words[NHREF_NWORDS];
  Pack(r.mean, r.spread, NHREF_NWORDS, words);
  return edgefeat_refdist(f, words, 90);
}

}  // namespace

// Follows BuildFssClass for heads of one type, but without size bounds, and with the type's reject
// distance less headMargin as the target.
std::vector<NheadReference> BuildNhType(const std::vector<HeadSample>& samples, int type, int category,
                                        const BuildOptions& b) {
  std::vector<const HeadSample*> own;
  for (const HeadSample& s : samples)
    if (s.type == type) own.push_back(&s);
  std::vector<NheadReference> refs;
  if (int(own.size()) < b.minSamples) return refs;
  std::vector<const uint8_t*> rows;
  for (const HeadSample* s : own) rows.push_back(s->f);
  // A split aims for room below the reject distance: pages not trained on
  // (other optical sizes, chords) lie a little farther out.
  const int reject = HeadRejectDistance(type) - b.headMargin;
  for (int k = 1; k <= b.maxkHeads; ++k) {
    if (k > 1 && int(own.size()) < 6 * k) break;
    std::vector<int> of = KMedoids<90>(rows, k);
    std::vector<NheadReference> trial;
    for (int c = 0; c < k; ++c) {
      std::vector<FeatureSample> members;
      for (size_t i = 0; i < own.size(); ++i)
        if (of[i] == c) {
          // MakeReference takes full feature rows, so the 90 head features are copied into one.
          // The zeros behind them are not read, as n is 90.
          FeatureSample f{};
          std::copy_n(own[i]->f, 90, f.begin());
          members.push_back(f);
        }
      if (members.empty()) continue;
      NheadReference r;
      r.headtype = type;
      r.category = category;
      MakeReference(members, b.alpha, 90, r.mean, r.spread);
      trial.push_back(r);
    }
    int under = 0;
    for (const HeadSample* s : own) {
      int best = INT_MAX;
      for (const NheadReference& r : trial) best = std::min(best, NhDistance(s->f, r));
      under += best < reject;
    }
    refs = trial;
    if (under >= int(std::ceil(0.995 * double(own.size())))) break;
  }
  return refs;
}

// Too many references are refused before anything is written, so an existing file stays as it was.
bool WriteFssFile(const std::string& path, const std::vector<FssReference>& refs, std::string* error) {
  if (refs.size() > size_t(MUSLREF_MAXFSS)) {
    *error = "too many symbol references for " + path + ": " + std::to_string(refs.size()) + " (at most " +
             std::to_string(int(MUSLREF_MAXFSS)) + ")";
    return false;
  }
  if (!WriteLearnedFile(path, EncodeFss(refs))) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool WriteNhFile(const std::string& path, const std::vector<NheadReference>& refs, std::string* error) {
  if (!WriteLearnedFile(path, EncodeNh(refs))) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Symbols and braces are scored from answers stored while collecting, so they must have been
// collected with classify on; heads are measured here. The argument is not const because each
// head's distance to its own type is written back into it.
Figures Evaluate(Collected& c) {
  Figures f;
  for (const SymbolSample& s : c.symbols) {
    // No cut and no candidate both count as rejected, which for a negative is the wanted result.
    const bool rejected = !s.cut || s.result.count == 0;
    // Code 0 marks negatives, which are counted by kind and left out of the class figures.
    if (s.code == 0) {
      ++f.negatives;
      f.negativesRejected += rejected;
      auto& k = f.negativeKinds[s.what];
      ++k.first;
      k.second += rejected;
      continue;
    }
    ClassFigures& cf = f.classes[s.code];
    ++cf.n;
    ++f.genuine;
    if (!s.cut) {
      ++cf.lost;
      // A lost symbol counts in n but gets no score, so it lowers the class's percentages. Key -1
      // keeps it apart from 0, a shape without candidates.
      ++cf.confusion[-1];
      continue;
    }
    const int g = CodeGroup(s.code);
    const int best = s.result.count > 0 ? s.result.c[0].code : 0;
    // Keeps the raw code while the score below goes by group, so an answer that counts as right
    // may still show up here under another code.
    ++cf.confusion[best];
    if (s.result.count > 0 && CodeGroup(best) == g) ++cf.top1, ++f.genuineTop1;
    // The first asks whether any candidate is of the right group, the second whether one of those
    // costs under 1024, so cheap implies among.
    bool among = false, cheap = false;
    for (int i = 0; i < s.result.count; ++i)
      if (CodeGroup(s.result.c[i].code) == g) {
        among = true;
        cheap = cheap || s.result.c[i].cost < 1024;
      }
    cf.among += among, cf.cheap += cheap;
    f.genuineAmong += among, f.genuineCheap += cheap;
  }
  // Noteheads against the loaded notehead references.
  std::vector<int> genuine[5], byChord[3];
  for (HeadSample& h : c.heads) {
    if (h.type < 0 || h.type > 4) continue;
    // Solid and grace heads are one shape at two sizes (their cuts scale
    // with the type), which the finder tells apart by width: each is judged
    // against the other types only.
    int best = INT_MAX, bestType = -1;
    // Stays at INT_MAX when no reference of the head's type is loaded, so the head then counts as
    // neither under the reject distance nor within the limit.
    int own = INT_MAX;
    int other[5] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    for (int i = 0; i < muslref_nofnhrefs(); ++i) {
      const int d = muslref_nheadrefdist(h.f, i), t = muslref_nhtypeofnhref(i);
      if (t < 0 || t > 4) continue;
      // Noted before the solid and grace skip, so it covers every type.
      other[t] = std::min(other[t], d);
      if ((t == 0 && h.type == 4) || (t == 4 && h.type == 0)) continue;
      if (d < best) best = d, bestType = t;
      if (t == h.type) own = std::min(own, d);
    }
    ++f.headN[h.type];
    f.headRight[h.type] += bestType == h.type;
    f.headUnderReject[h.type] += own < HeadRejectDistance(h.type);
    genuine[h.type].push_back(own);
    // Left on the sample for the caller to look at single heads.
    h.own = own;
    const int k = std::max(0, std::min(2, h.chord));
    ++f.chordN[k];
    f.chordUnderReject[k] += own < HeadRejectDistance(h.type);
    f.chordUnderLimit[k] += own <= HeadLimitDistance(h.type);
    byChord[k].push_back(own);
    // Cross-type impostors: solid cuts against open references and open
    // cuts against solid and semibreve ones.
    static const int kPairs[][2] = {{0, 1}, {1, 0}, {1, 2}};
    // The distance to the wrong type should exceed that type's limit. Heads are counted only when
    // references of the wrong type are loaded; otherwise there is nothing to measure against.
    for (const auto& p : kPairs)
      if (h.type == p[0] && other[p[1]] != INT_MAX) {
        ++f.impostors[p[1]];
        f.impostorsAbove[p[1]] += other[p[1]] > HeadLimitDistance(p[1]);
      }
  }
  // Percentile cannot take an empty list, so a type without heads shows 0.
  for (int t = 0; t < 5; ++t) f.headP99[t] = genuine[t].empty() ? 0 : Percentile(genuine[t], 99);
  for (int k = 0; k < 3; ++k) f.chordP99[k] = byChord[k].empty() ? 0 : Percentile(byChord[k], 99);
  for (const BraceSample& b : c.braces) {
    if (b.braced) {
      ++f.braces;
      f.bracesAccepted += b.accepted != 0;
    } else {
      ++f.strips;
      f.stripsRefused += b.accepted == 0;
      // Bracketed pairs are strips as well, so these figures are a part of the strips and not
      // added to them.
      if (b.bracket) ++f.bracketStrips, f.bracketRefused += b.accepted == 0;
    }
  }
  return f;
}

namespace {
// Percentage to one decimal. An empty group gives 100.0 instead of dividing by zero, so read it
// beside its count.
std::string Pct(int a, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", n > 0 ? 100.0 * a / n : 100.0);
  return buf;
}
}  // namespace

// A code without an entry in `names` is printed as "?".
std::string ReportText(const Figures& f, const std::map<int, std::string>& names) {
  std::ostringstream r;
  r << "Held-out symbols: " << f.genuine << ", best right " << Pct(f.genuineTop1, f.genuine) << " %, among the candidates "
    << Pct(f.genuineAmong, f.genuine) << " %, costing under 1024 " << Pct(f.genuineCheap, f.genuine) << " %\n";
  r << "Negatives: " << f.negatives << ", rejected " << Pct(f.negativesRejected, f.negatives) << " %\n";
  for (const auto& k : f.negativeKinds)
    r << "  " << k.first << ": " << k.second.first << ", rejected " << Pct(k.second.second, k.second.first) << " %\n";
  r << "\ncode\tname\tn\tbest %\tamong %\tcost<1024 %\tlost\tbest answers (code x count; -1 no shape, 0 none)\n";
  for (const auto& c : f.classes) {
    auto it = names.find(c.first);
    r << c.first << "\t" << (it == names.end() ? "?" : it->second) << "\t" << c.second.n << "\t"
      << Pct(c.second.top1, c.second.n) << "\t" << Pct(c.second.among, c.second.n) << "\t" << Pct(c.second.cheap, c.second.n)
      << "\t" << c.second.lost << "\t";
    for (const auto& x : c.second.confusion) r << " " << x.first << "x" << x.second;
    r << "\n";
  }
  // Indexed by head type. Type 3 has an empty name to keep grace at 4, and the loop passes over
  // it.
  static const char* const kHead[] = {"solid", "open", "semibreve", "", "grace"};
  r << "\nNoteheads\n";
  for (int t : {0, 1, 2, 4})
    r << "  " << kHead[t] << ": " << f.headN[t] << " cuts, nearest of the right type " << Pct(f.headRight[t], f.headN[t])
      << " %, under the reject distance " << Pct(f.headUnderReject[t], f.headN[t]) << " %, 99th percentile "
      << f.headP99[t] << " (reject " << HeadRejectDistance(t) << "); impostors against these references "
      << f.impostors[t] << ", above the limit " << Pct(f.impostorsAbove[t], f.impostors[t]) << " %\n";
  // Left out when no head was marked as part of a chord, as for generated pages, where CutHead is
  // given 0.
  if (f.chordN[1] + f.chordN[2] > 0) {
    static const char* const kChord[] = {"alone", "in seconds", "in chords of thirds"};
    for (int k = 0; k < 3; ++k)
      r << "  heads " << kChord[k] << ": " << f.chordN[k] << ", under the reject distance "
        << Pct(f.chordUnderReject[k], f.chordN[k]) << " %, within the limit " << Pct(f.chordUnderLimit[k], f.chordN[k])
        << " %, 99th percentile " << f.chordP99[k] << "\n";
  }
  r << "\nBraces: " << f.braces << " braced pairs, accepted " << Pct(f.bracesAccepted, f.braces) << " %; "
    << f.strips << " strips of unbraced staves, refused " << Pct(f.stripsRefused, f.strips) << " % (brackets "
    << f.bracketStrips << ", refused " << Pct(f.bracketRefused, f.bracketStrips) << " %)\n";
  return r.str();
}

// The main figures on one line. The only texts put in are fixed names, so nothing needs escaping.
std::string SummaryJson(const Figures& f) {
  int worst = -1;
  // Above any real rate, so the first class replaces it. Ties keep the lowest code, as the map
  // runs in order; with no classes `worst` stays -1.
  double worstRate = 2;
  for (const auto& c : f.classes) {
    double rate = c.second.n ? double(c.second.top1) / c.second.n : 1;
    if (rate < worstRate) worstRate = rate, worst = c.first;
  }
  std::ostringstream j;
  // The worst rate goes through Pct as thousandths: 0.987 becomes 987 of 1000 and prints as 98.7.
  j << "{\"symbols\":" << f.genuine << ",\"top1\":" << Pct(f.genuineTop1, f.genuine) << ",\"among\":"
    << Pct(f.genuineAmong, f.genuine) << ",\"cheap\":" << Pct(f.genuineCheap, f.genuine) << ",\"worst_class\":" << worst
    << ",\"worst_top1\":" << Pct(int(std::lround(worstRate * 1000)), 1000) << ",\"negatives\":" << f.negatives
    << ",\"negatives_rejected\":" << Pct(f.negativesRejected, f.negatives) << ",\"heads\":{";
  static const char* const kHead[] = {"solid", "open", "semibreve", "", "grace"};
  bool first = true;
  for (int t : {0, 1, 2, 4}) {
    j << (first ? "" : ",") << "\"" << kHead[t] << "\":{\"n\":" << f.headN[t] << ",\"right\":" << Pct(f.headRight[t], f.headN[t])
      << ",\"p99\":" << f.headP99[t] << ",\"impostors_above\":" << Pct(f.impostorsAbove[t], f.impostors[t]) << "}";
    first = false;
  }
  j << "},\"braces\":" << f.braces << ",\"braces_accepted\":" << Pct(f.bracesAccepted, f.braces) << ",\"strips\":" << f.strips
    << ",\"strips_refused\":" << Pct(f.stripsRefused, f.strips) << "}";
  return j.str();
}

}  // namespace learned
