// The finders in the loop: drawn pages whose symbols are known exactly are
// read by the big-symbol finder (and the key-signature reader it calls) with
// a candidate template file, and what they found is matched with the truth
// as tools/eval/matchers/records_symbols.py matches the records of a read.
// The staves are the truth's (flat, exact) and their lines are removed with
// the reader's own line removal, so the figures are the finders' and the
// data's alone, not the stave finder's.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "OmrData.h"
#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "pagegen/lib/KeyClumpPage.h"
#include "pagegen/lib/SymbolPage.h"
#include "platform/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"
#include "recognition/BigSymbols.h"
#include "recognition/ShapeSampling.h"
#include "recognition/SymbolTemplates.h"

namespace omrdata {

namespace {

// The classes of the symbol pages (clefs, rests, time signatures), as the
// bench sweep draws them.
const int kPageClasses[] = {80, 81, 40, 41, 42, 43, 44, 45, 46, 402, 403, 404, 405, 406, 407, 408, 409, 490, 491};

// Index into PageFigures::kinds, or -1 for a code that is not counted there. The key records 16
// and 17 fall through to -1 and are judged separately at the end of ValidateOnPages.
int KindOf(int code) {
  if (code >= 1 && code <= 15) return 0;
  if (code >= 32 && code <= 43) return 1;
  if (code >= 64 && code <= 73) return 2;
  return -1;
}

// Rounds down to an even number, also below zero: 7.0 gives 6 and -3.0 gives -4. Integer division
// would cut towards zero and turn -3 into -2, which would move symbols above their reference place
// by one step too few.
int EvenFloor(double p) { return int(std::floor(p / 2.0)) * 2; }

// `own` holds the topPos values Pair accepts, and `owns` says how many of them count; with `owns`
// 1 the second is not looked at. `spacing` is kept because the allowed distance in Pair scales
// with it. The field order matters, as TrueSymbols fills the struct by position.
struct TrueSymbol {
  int code, stave, left, right;
  int own[2];
  int owns;
  double spacing;
};

// The truth's symbols as the finder would record them: code, stave and the
// topPos (or two, for the two-part symbols) the templates give each place.
std::vector<TrueSymbol> TrueSymbols(const std::vector<pagegen::TruthSymbol>& symbols,
                                    const std::vector<pagegen::TruthStave>& staves) {
  // Drawn rest codes run opposite to the finder's: 40 becomes 72 and 46 becomes 66, so the two add
  // up to 112.
  static const std::map<int, int> kRests = {{40, 72}, {41, 71}, {42, 70}, {43, 69}, {44, 68}, {45, 67}, {46, 66}};
  // By finder code: the topPos a symbol has in its reference place, and the stave position of its
  // centre there. A code missing here takes band 4 and centre 8.0. These figures have to agree
  // with the topPos the finder reports, or right finds are counted as false.
  static const std::map<int, std::pair<int, double>> kBandAt = {
      {68, {6, 8.0}}, {69, {6, 8.0}}, {67, {4, 9.0}}, {66, {4, 9.5}}, {70, {4, 7.5}},
      {71, {4, 6.5}}, {72, {4, 7.0}}, {43, {4, 8.0}}, {42, {4, 8.0}}};
  std::vector<TrueSymbol> out;
  for (const pagegen::TruthSymbol& s : symbols) {
    // A symbol without a stave in the truth has no position to measure from, so it is left out of
    // the counts altogether.
    if (s.stave < 0 || s.stave >= int(staves.size())) continue;
    const pagegen::TruthStave& st = staves[size_t(s.stave)];
    // The middle column stands for the whole line, which is enough because the staves are flat.
    const size_t mid = st.rows[0].size() / 2;
    const double top = st.rows[0][mid];
    auto pos = [&](double row) { return 4 + (row - top) * 2.0 / st.spacing; };
    const double centre = pos((s.top + s.bottom) / 2.0);
    // Mostly one piece a symbol. A drawn code that no branch below knows yields none and drops out
    // of the truth.
    std::vector<std::array<int, 3>> pieces;  // code, left, right
    const int c = s.code;
    if (c == 80) pieces.push_back({2, s.left, s.right});
    else if (c == 81) pieces.push_back({8, s.left, s.right});
    else if (c == 82) {
      // The one drawn code 82 splits into five finder codes by height: the centre is rounded to a
      // line, counted from the middle line with up as positive. A centre at 8 gives place 0 and
      // code 5, a centre at 6 gives place 2 and code 4, and one at 10 gives -2 and code 6. Beyond
      // two lines from the middle the symbol is dropped.
      const int place = int(std::lround((8 - centre) / 2.0)) * 2;
      const int code = place == 4 ? 3 : place == 2 ? 4 : place == 0 ? 5 : place == -2 ? 6 : place == -4 ? 7 : 0;
      if (code) pieces.push_back({code, s.left, s.right});
    } else if (kRests.count(c)) pieces.push_back({kRests.at(c), s.left, s.right});
    else if (c >= 400 && c <= 409) pieces.push_back({32 + c - 400, s.left, s.right});
    else if (c == 412 || c == 416) {
      // Two digits drawn as one symbol are recorded by the finder as two, so the box is halved:
      // 412 becomes 33 and 34, the same codes 401 and 402 would give. The right digit's left edge
      // is therefore only the middle of the box, and Pair's half space has to absorb the
      // difference.
      const int m = (s.left + s.right) / 2;
      pieces.push_back({33, s.left, m});
      pieces.push_back({c == 412 ? 34 : 38, m, s.right});
    } else if (c == 490 || c == 491) pieces.push_back({c == 490 ? 42 : 43, s.left, s.right});
    for (const auto& pc : pieces) {
      // Starts with one accepted topPos; the two-part codes raise this to two below.
      TrueSymbol t{pc[0], s.stave, pc[1], pc[2], {0, 0}, 1, st.spacing};
      // Codes 2 and 8 have a fixed topPos whatever their height, and a digit takes 4 or 8 by the
      // half of the stave its centre lies in. The rest follow their distance from the reference
      // place.
      if (pc[0] == 2) t.own[0] = 0;
      else if (pc[0] == 8) t.own[0] = 4;
      else if (pc[0] >= 32 && pc[0] <= 41) t.own[0] = centre < 8 ? 4 : 8;
      else {
        // Adding 1 before EvenFloor rounds the shift to the nearest even step, so a centre less
        // than one position off still counts as in place. For code 72 (band 4, centre 7.0) a
        // centre at 6.5 gives 4 + EvenFloor(0.5) = 4, and one at 9.0 gives 4 + EvenFloor(3.0) = 6.
        auto it = kBandAt.find(pc[0]);
        const int band = it == kBandAt.end() ? 4 : it->second.first;
        const double at = it == kBandAt.end() ? 8.0 : it->second.second;
        t.own[0] = band + EvenFloor(centre - at + 1);
      }
      // These two may be recorded by either part, the lower one 4 positions (two spaces) further
      // down; Pair takes either as right.
      if (pc[0] == 67 || pc[0] == 43) t.own[1] = t.own[0] + 4, t.owns = 2;
      out.push_back(t);
    }
  }
  return out;
}

using FoundSymbol = PageFind;

// The lent page: the truth's staves as the reader's records, the page
// record's image and tolerances set for the while, restored after.
class LentPage {
 public:
  // With `removeLines`, the image's stave lines are removed first.
  LentPage(pagegen::Bitmap* image, const std::vector<pagegen::TruthStave>& truth, int dpi, bool removeLines)
      : m_image(image) {
    // The reader works on globals, so the old resolution and scan index are kept for the
    // destructor. The two flag arrays are cleared first, so that nothing from an earlier page
    // applies to staves this one does not fill.
    m_dpi = readScan.dpi;
    m_scan = currScan;
    readScan.dpi = dpi;
    currScan = 0;
    for (auto& f : readScan.hasLineTable) f = 0;
    for (auto& f : readScan.irregular) f = 0;
    for (const pagegen::TruthStave& t : truth) {
      // Staves beyond the reader's limit are not lent and so never read. Those kept stay in the
      // truth's order, which is why an index here can be compared with a truth symbol's stave.
      if (int(staves.size()) >= kMaxPageStaves) break;
      stave s{};
      const size_t mid = t.rows[0].size() / 2;
      const double top = t.rows[0][mid];
      s.xst = int16_t(t.left);
      s.xen = int16_t(t.right);
      s.y1 = s.ymid = s.yend = int16_t(std::lround(top));
      s.y2 = int16_t(std::lround(t.rows.back()[mid]));
      s.nlines = int16_t(t.lines);
      s.thick = int16_t(t.thickness);
      s.xmid = int16_t((t.left + t.right) / 2);
      s.group = int16_t(staves.size());
      s.ingroup = 1;
      s.kind = uint16_t(t.lines == 5 ? 0 : t.lines == 4 || t.lines == 6 ? 1 : 2);
      // On a single line y1 and y2 are the same row and tell nothing of the spacing, so it is
      // given outright.
      s.gap1 = t.lines == 1 ? t.spacing : 0;
      s.splitxen = s.splitxst = -1;
      // Line rows from the truth (the spacing need not be whole pixels).
      const size_t n = staves.size();
      // Entries are offsets from the rounded y1, one value repeated along the stave since it is
      // flat. Lines the stave lacks are extended at its spacing: with the top at 100.4, y1 is 100,
      // and at a spacing of 20.5 a missing fourth line gets 161.9 - 100, rounded to 62.
      readScan.hasLineTable[n] = 1;
      for (int l = 0; l < kMaxStaveLines; ++l) {
        const double row = l < t.lines ? t.rows[size_t(l)][mid] : top + l * t.spacing;
        for (int k = 0; k < kLineTableSamples; ++k) readScan.lineTables[n][l][k] = int16_t(std::lround(row - s.y1));
      }
      staves.push_back(s);
    }
    // The page record now points into the image's own memory, so the image must outlive this
    // object and its bits must not be reallocated meanwhile.
    SetPageBits(&readScan, PageBits{image->data(), image->words * 4, image->width, image->height});
    // The lines go as the reader removes them, stave by stave.
    for (size_t n = 0; n < staves.size() && removeLines; ++n) {
      // A fresh copy for each stave: the removal reads the copy and writes into the image, so it
      // never reads rows it has already changed, and the next stave starts from the result so far.
      const std::vector<uint32_t> source = image->bits;
      unsigned rows = 0;
      RemoveStaveLines(reinterpret_cast<const char*>(source.data()), reinterpret_cast<char*>(image->bits.data()),
                       unsigned(image->words - 1), nullptr, staves.data(), int(staves.size()), unsigned(n), &rows);
    }
  }
  ~LentPage() {
    // Drops the pointer into the image before the image can go. The page bits and line tables are
    // left empty; the resolution and scan index get back their saved values.
    SetPageBits(&readScan, PageBits{});
    for (auto& f : readScan.hasLineTable) f = 0;
    readScan.dpi = m_dpi;
    currScan = m_scan;
  }
  LentPage(const LentPage&) = delete;
  LentPage& operator=(const LentPage&) = delete;

  // Stave n read on its own (a group of one): every record it left.
  std::vector<FoundSymbol> ReadStave(size_t n) {
    // New buffers and zero counts on each call, so one stave's records do not depend on which
    // staves were read before it. ValidateOnPages relies on this when it reads only some staves
    // again. Dubious records are returned too; the caller sorts them out.
    std::vector<FoundSymbol> out;
    std::vector<symbol> symbols(kSymbolCapacity);
    std::vector<note> notes(16);
    int count = 0, noteCount = 0;
    FindBigSymbols(reinterpret_cast<char*>(m_image->bits.data()), m_image->words - 1, m_image->height - 1,
                   staves.data(), int(staves.size()), int(n), symbols.data(), &count, 0, notes.data(), &noteCount,
                   int(n));
    for (int i = 0; i < count; ++i) {
      const symbol& s = symbols[size_t(i)];
      out.push_back({s.code, int(n), s.x1, s.topPos, s.value, s.dubiousness});
    }
    return out;
  }

  std::vector<stave> staves;

 private:
  // Borrowed, not owned.
  pagegen::Bitmap* m_image;
  int m_dpi, m_scan;
};

// Nearest first, one to one (as the matchers pair).
int Pair(const std::vector<TrueSymbol>& truth, const std::vector<FoundSymbol>& found, std::vector<int>* matchedTruth,
         std::vector<int>* matchedFound) {
  // A possible pair: the distance of the left edges, and the indices into truth and found.
  struct Cand {
    int d;
    size_t t, f;
  };
  std::vector<Cand> c;
  for (size_t t = 0; t < truth.size(); ++t)
    for (size_t f = 0; f < found.size(); ++f) {
      const TrueSymbol& a = truth[t];
      const FoundSymbol& b = found[f];
      // Code, stave and topPos must agree exactly; only the left edge has play, half a space
      // inclusive. At a spacing of 20, a find 10 pixels off still counts and one 11 off does not.
      if (a.code != b.code || a.stave != b.stave) continue;
      if (b.topPos != a.own[0] && !(a.owns == 2 && b.topPos == a.own[1])) continue;
      const int d = std::abs(b.x1 - a.left);
      if (d <= a.spacing / 2.0) c.push_back({d, t, f});
    }
  // Stable, so equal distances keep the truth's order and then the finds', and the figures repeat
  // from run to run.
  std::stable_sort(c.begin(), c.end(), [](const Cand& a, const Cand& b) { return a.d < b.d; });
  matchedTruth->assign(truth.size(), 0);
  matchedFound->assign(found.size(), 0);
  int n = 0;
  // Each symbol and each find is used once. With a truth edge at 100 and finds at 104 and 97, the
  // find at 97 is paired and the one at 104 stays unmatched, to be counted as false.
  for (const Cand& k : c) {
    if ((*matchedTruth)[k.t] || (*matchedFound)[k.f]) continue;
    (*matchedTruth)[k.t] = (*matchedFound)[k.f] = 1;
    ++n;
  }
  return n;
}

// Lends a template file's tables to the finders for the while.
class LentTemplates {
 public:
  // Saves the finders' globals first and parses second. If parsing fails the globals have not been
  // touched, and the destructor merely writes the same values back. Lends may be nested as long as
  // they end in reverse order.
  explicit LentTemplates(const std::vector<uint8_t>& file) {
    m_big = S8x16Area, m_nbig = numS8x16, m_small = S8x8Area, m_nsmall = numS8x8;
    std::memcpy(m_components, NumComponents, sizeof m_components);
    std::memcpy(m_double, DoubleWidth, sizeof m_double);
    m_nl = nleftSymbols, m_nr = nrightSymbols;
    m_li = leftSymbolIds, m_ld = leftSymbolDists, m_lb = leftSymbolBonuses;
    m_ri = rightSymbolIds, m_rd = rightSymbolDists, m_rb = rightSymbolBonuses;
    ok = ParseSymbolTemplates(file, &m_data, &error);
    if (!ok) return;
    TemplateSection& big = m_data.sections[TemplateSectionIndex(8, 16)];
    TemplateSection& sm = m_data.sections[TemplateSectionIndex(8, 8)];
    // From here the globals point into m_data, so they are valid only while this object lives. The
    // two 256-entry arrays are copied instead, being arrays and not pointers.
    S8x16Area = big.records.data();
    numS8x16 = big.count;
    S8x8Area = sm.records.data();
    numS8x8 = sm.count;
    std::memcpy(NumComponents, m_data.numComponents, sizeof m_components);
    std::memcpy(DoubleWidth, m_data.doubleWidth, sizeof m_double);
    nleftSymbols = int16_t(m_data.left.rows);
    nrightSymbols = int16_t(m_data.right.rows);
    leftSymbolIds = m_data.left.ids, leftSymbolDists = m_data.left.dists, leftSymbolBonuses = m_data.left.bonuses;
    rightSymbolIds = m_data.right.ids, rightSymbolDists = m_data.right.dists,
    rightSymbolBonuses = m_data.right.bonuses;
  }
  ~LentTemplates() {
    S8x16Area = m_big, numS8x16 = m_nbig, S8x8Area = m_small, numS8x8 = m_nsmall;
    std::memcpy(NumComponents, m_components, sizeof m_components);
    std::memcpy(DoubleWidth, m_double, sizeof m_double);
    nleftSymbols = m_nl, nrightSymbols = m_nr;
    leftSymbolIds = m_li, leftSymbolDists = m_ld, leftSymbolBonuses = m_lb;
    rightSymbolIds = m_ri, rightSymbolDists = m_rd, rightSymbolBonuses = m_rb;
  }
  // A copy would restore the globals a second time, possibly over a later lend.
  LentTemplates(const LentTemplates&) = delete;
  LentTemplates& operator=(const LentTemplates&) = delete;
  bool ok = false;
  std::string error;

 private:
  SymbolTemplateData m_data;
  uint8_t* m_big;
  int m_nbig;
  uint8_t* m_small;
  int m_nsmall;
  int16_t m_components[256];
  bool m_double[256];
  int16_t m_nl, m_nr;
  int16_t (*m_li)[kNeighbourEntries];
  int16_t (*m_ld)[kNeighbourEntries];
  int16_t (*m_lb)[kNeighbourEntries];
  int16_t (*m_ri)[kNeighbourEntries];
  int16_t (*m_rd)[kNeighbourEntries];
  int16_t (*m_rb)[kNeighbourEntries];
};

}  // namespace

// Pages are laid out by resolution, then by seed, and readings index them in that order. On
// failure the pages finished so far stay in the plan, so a caller must not use it after false.
bool PagePlan::Prepare(const std::vector<uint64_t>& seedList, const std::vector<int>& dpiList, std::string* error) {
  seeds = seedList;
  dpis = dpiList;
  pages.clear();
  std::vector<pagegen::SymbolClass> all;
  if (!pagegen::ReadSymbolClasses(pagegen::DefaultClassTable(), &all, error)) return false;
  classes.clear();
  // Keeps the order of kPageClasses and takes only table rows with a negative headtype.
  for (int code : kPageClasses)
    for (const pagegen::SymbolClass& k : all)
      if (k.headtype < 0 && k.code == code) classes.push_back(k);
  pagegen::GlyphSource glyphs;
  for (int dpi : dpis)
    for (uint64_t seed : seeds) {
      const double spacing = 20.0 * dpi / 300;
      // A page of clefs, time signatures and rests.
      pagegen::SymbolPageOptions o;
      o.companions = true;
      o.scoreClefs = scoreClefs;
      o.staves.staves = 6;
      o.staves.seed = seed;
      o.staves.spacing = std::round(spacing * 100) / 100;
      o.staves.thickness = std::max(1, int(std::lround(spacing / 10)));
      o.staves.dpi = dpi;
      // The options hold pointers into `classes`, which must not grow or be moved until the page
      // is made.
      for (const pagegen::SymbolClass& k : classes) o.classes.push_back(&k);
      auto page = std::make_shared<pagegen::SymbolPage>();
      if (!pagegen::MakeSymbolPage(glyphs, o, page.get(), error)) return false;
      Page pg;
      pg.dpi = dpi;
      pg.symbols = page;
      // A page of key signatures.
      pagegen::KeyClumpPageOptions k;
      k.seed = seed;
      k.dpi = dpi;
      auto keys = std::make_shared<pagegen::KeyClumpPage>();
      if (!pagegen::MakeKeyClumpPage(glyphs, k, keys.get(), error)) return false;
      pg.keys = keys;
      // The lines are removed once, as the reader removes them.
      pg.symbolsLineFree = page->page.page;
      { LentPage lent(&pg.symbolsLineFree, page->page.truth, dpi, true); }
      // Works on a copy, so the drawn page keeps its lines.
      pg.keysLineFree = keys->page.page;
      { LentPage lent(&pg.keysLineFree, keys->page.truth, dpi, true); }
      pages.push_back(pg);
    }
  return true;
}

bool ValidateOnPages(const PagePlan& plan, const std::vector<uint8_t>& file, PageFigures* out, std::string* error,
                     const PageReading* base, const std::set<int>* changed, PageReading* reading) {
  // Both early returns come before any figure is counted.
  if (!BuildSamplingTables()) return *error = "no memory for the sampling tables", false;
  *out = PageFigures();
  LentTemplates lent(file);
  if (!lent.ok) return *error = lent.error, false;
  // Put back after the last page, so a run leaves the setting as it found it.
  const int savedAccuracy = Accuracy;
  int page = 0;
  // Adds one page's finds to the figures, kind by kind. Since Pair demands equal codes, splitting
  // by kind loses no match.
  auto count = [&](int dpi, const std::vector<TrueSymbol>& truth, const std::vector<FoundSymbol>& found,
                   const std::vector<pagegen::TruthSymbol>& drawn) {
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<TrueSymbol> t;
      std::vector<FoundSymbol> f;
      for (const TrueSymbol& s : truth)
        if (KindOf(s.code) == kind) t.push_back(s);
      for (const FoundSymbol& s : found)
        if (KindOf(s.code) == kind) f.push_back(s);
      std::vector<int> mt, mf;
      const int m = Pair(t, f, &mt, &mf);
      out->kinds[kind].truth += int(t.size());
      out->kinds[kind].found += int(f.size());
      out->kinds[kind].matched += m;
      // Matches are added from the truth's side only; the finds' loop below adds just the found
      // count, so no match is counted twice.
      for (size_t i = 0; i < t.size(); ++i) {
        PageFigures::Counts& c = out->codes[t[i].code];
        ++c.truth;
        c.matched += mt[i];
      }
      for (size_t i = 0; i < f.size(); ++i) {
        PageFigures::Counts& c = out->codes[f[i].code];
        ++c.found;
        if (mf[i]) continue;
        PageFigures::False x;
        x.dpi = dpi, x.code = f[i].code, x.stave = f[i].stave, x.x1 = f[i].x1, x.topPos = f[i].topPos;
        x.page = page;
        // Meaningful only once nearCode is set; until then the first symbol on the stave is taken
        // whatever its distance. nearCode is a drawn code such as 80, while `code` is the
        // finder's.
        int nearest = 0;
        for (const pagegen::TruthSymbol& s : drawn)
          if (s.stave == f[i].stave && (x.nearCode < 0 || std::abs(s.left - f[i].x1) < nearest)) {
            nearest = std::abs(s.left - f[i].x1);
            x.nearCode = s.code, x.nearLeft = s.left, x.nearTop = s.place;
            x.nearWhat = s.what;
          }
        out->falses.push_back(x);
      }
    }
  };
  PageReading all(plan.pages.size() * 2);
  // A base with another number of pages is ignored and everything is read. Equal size does not
  // prove the same plan, so the caller must pass a reading of this one.
  const bool partial = base && changed && base->size() == all.size();
  // The live records of one page, each stave read again or taken from base.
  auto read = [&](size_t which, const pagegen::Bitmap& lineFree, const std::vector<pagegen::TruthStave>& truth,
                  int dpi) {
    // The finder is handed writable bits, so it gets a copy and the plan's page stays as prepared.
    pagegen::Bitmap image = lineFree;
    LentPage page(&image, truth, dpi, false);
    std::vector<FoundSymbol> live;
    all[which].resize(page.staves.size());
    // A stave is copied from base unless base holds a changed code on it. With `changed` = {2}, a
    // stave with records 2 and 33 is read again and one with only 8 is copied. Records of any
    // dubiousness are stored, but only those up to 5 count as finds; filtering before storing
    // would hide changed codes from a later partial run.
    for (size_t n = 0; n < page.staves.size(); ++n) {
      bool again = !partial || (*base)[which].size() != page.staves.size();
      if (!again)
        for (const FoundSymbol& f : (*base)[which][n]) again = again || changed->count(f.code) > 0;
      all[which][n] = again ? page.ReadStave(n) : (*base)[which][n];
      for (const FoundSymbol& f : all[which][n])
        if (f.dubiousness <= 5) live.push_back(f);
    }
    return live;
  };
  for (size_t p = 0; p < plan.pages.size(); ++p) {
    const PagePlan::Page& pg = plan.pages[p];
    page = int(2 * p);
    count(pg.dpi, TrueSymbols(pg.symbols->symbols, pg.symbols->page.truth),
          read(2 * p, pg.symbolsLineFree, pg.symbols->page.truth, pg.dpi), pg.symbols->symbols);
    {
      const std::vector<FoundSymbol> found = read(2 * p + 1, pg.keysLineFree, pg.keys->page.truth, pg.dpi);
      page = int(2 * p + 1);
      // The clefs count with the other kinds (and every rest found here is
      // a false one).
      std::vector<pagegen::TruthSymbol> clefs;
      // Dresses each key's clef as a drawn symbol, so that TrueSymbols and Pair treat it like
      // those of the symbol pages.
      for (const pagegen::KeyClumpKey& k : pg.keys->keys) {
        pagegen::TruthSymbol c;
        c.code = k.clef;
        c.stave = k.stave;
        c.left = k.clefbox.left, c.top = k.clefbox.top, c.right = k.clefbox.right, c.bottom = k.clefbox.bottom;
        clefs.push_back(c);
      }
      count(pg.dpi, TrueSymbols(clefs, pg.keys->page.truth), found, clefs);
      for (const pagegen::KeyClumpKey& k : pg.keys->keys) {
        if (k.stave < 0 || k.stave >= int(pg.keys->page.truth.size())) continue;
        const pagegen::TruthStave& st = pg.keys->page.truth[size_t(k.stave)];
        // Only the first third of the stave can hold the opening key: from 100 to 1000 the limit
        // is 400. Of the key records starting there with a value up to 7, the leftmost wins.
        const double end = st.left + (st.right - st.left) / 3.0;
        const FoundSymbol* best = nullptr;
        for (const FoundSymbol& f : found) {
          if (f.stave != k.stave || (f.code != 16 && f.code != 17) || f.x1 > end || f.value > 7) continue;
          if (!best || f.x1 < best->x1) best = &f;
        }
        // Signed as the truth is: code 17 counts up and code 16 down, so a 16 with value 3 reads
        // as -3. No record reads as 0, which is right for a stave without a key signature.
        const int read = !best ? 0 : best->code == 17 ? best->value : -best->value;
        const bool trebleBass = k.clef == 80 || k.clef == 81;
        ++out->keyStaves;
        out->keysRight += read == k.key;
        out->trebleBassStaves += trebleBass;
        out->trebleBassRight += trebleBass && read == k.key;
      }
    }
  }
  Accuracy = savedAccuracy;
  // Comes last because base is read until then; the caller's old contents go away with `all`.
  if (reading) reading->swap(all);
  return true;
}

std::string PageFigures::Json() const {
  static const char* kNames[3] = {"clefs", "times", "rests"};
  std::string j = "{";
  char buf[256];
  for (int k = 0; k < 3; ++k) {
    const Counts& c = kinds[k];
    // With nothing drawn or nothing found the share is 1.0, which avoids a division by zero; look
    // at the counts before trusting a perfect figure. The closing comma is always followed by the
    // keys object.
    std::snprintf(buf, sizeof buf, "\"%s\":{\"truth\":%d,\"found\":%d,\"matched\":%d,\"recall\":%.4f,\"precision\":%.4f},",
                  kNames[k], c.truth, c.found, c.matched, c.truth ? double(c.matched) / c.truth : 1.0,
                  c.found ? double(c.matched) / c.found : 1.0);
    j += buf;
  }
  std::snprintf(buf, sizeof buf, "\"keys\":{\"staves\":%d,\"right\":%d,\"rate\":%.4f,\"trebleBassRate\":%.4f}}",
                keyStaves, keysRight, keyStaves ? double(keysRight) / keyStaves : 1.0,
                trebleBassStaves ? double(trebleBassRight) / trebleBassStaves : 1.0);
  return j + buf;
}

std::string PageFigures::Table() const {
  std::string t = "code\ttruth\tfound\tmatched\trecall\tprecision\n";
  char buf[160];
  // A code has a row if it was drawn or found, so one that was only falsely found shows truth 0,
  // recall 1.000 and precision 0.000.
  for (const auto& kv : codes) {
    const Counts& c = kv.second;
    std::snprintf(buf, sizeof buf, "%d\t%d\t%d\t%d\t%.3f\t%.3f\n", kv.first, c.truth, c.found, c.matched,
                  c.truth ? double(c.matched) / c.truth : 1.0, c.found ? double(c.matched) / c.found : 1.0);
    t += buf;
  }
  // The keys row fits the same columns: staves under truth, right ones under matched, their share
  // under recall; found is blank and there is no precision.
  std::snprintf(buf, sizeof buf, "keys\t%d\t\t%d\t%.3f\n", keyStaves, keysRight,
                keyStaves ? double(keysRight) / keyStaves : 1.0);
  return t + buf;
}

}  // namespace omrdata
