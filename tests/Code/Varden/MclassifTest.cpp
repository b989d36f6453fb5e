// The fixed-size symbol classifier: thresholds and costs, the match walk,
// flag tails, time signatures, hot spots, the brace test, and a small
// reference set made from drawn shapes tried on renders it never saw.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "Code/Varden/Config.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Mclassif.h"
#include "Code/Varden/Musfeat.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Onebpp.h"
#include "learned/DrawnShapes.h"
#include "VardenFixture.h"
#include "learned/LearnedWriter.h"

namespace {

using shapes::Image;

class Mclassif : public VardenTest {
 protected:
  // A page with one five-line stave per spacing in `spacings`, 150 rows
  // apart from row 100, columns 10 to 590.
  void Page(std::vector<int> spacings, int height = 0) {
    const int h = height > 0 ? height : 100 + 150 * int(spacings.size()) + 100;
    PageBits bits(600, h);
    bits.set(1, 1);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), 600, h, 0), nullptr);
    for (size_t i = 0; i < spacings.size(); ++i) {
      stavelinemodel* m = newstavelinemodel();
      initlinemodelhiresposns(m);
      m->noflines = 5;
      m->left = 10;
      m->right = 590;
      m->spacing = spacings[i] * 1024;
      for (int k = 0; k < 5; ++k)
        for (int c = 10; c < 590; ++c) m->rposns[k][c] = (100 + 150 * int(i) + k * spacings[i]) * 1024;
      keepnewstavelinemodel();
    }
    findscal_setdominant(spacings[0] * 1024);
    edgefeat_init();
    findscal_setmaximum(spacings[0] * 1024);
  }

  static void Load(const std::vector<learned::FssReference>& refs) {
    const std::vector<uint8_t> b = learned::EncodeFss(refs);
    ASSERT_EQ(muslref_loadfss(b.data(), b.size()), nullptr);
  }

  // A reference of `code` whose distance from the features f is exactly d
  // (1098 <= d <= 4758): the means are f and the spread classes add the
  // rest, the eight-fold size terms first.
  static learned::FssReference At(const unsigned char* f, int d, int code) {
    learned::FssReference r;
    r.type = code;
    r.name = "ref";
    r.minwidth = r.minheight = 0;
    r.maxwidth = r.maxheight = 100000;
    std::memcpy(r.mean, f, 94);
    int left = d - (90 * 9 + 8 * 4 * 9);
    EXPECT_GE(left, 0);
    // What a spread class adds at difference 0, rising with the class: the
    // largest class whose addition still fits.
    int extra[256];
    for (int s = 0; s < 256; ++s) extra[s] = vardiststab[s][0] - 9;
    auto fit = [&](int room) { return int(std::upper_bound(extra, extra + 256, room) - extra) - 1; };
    for (int k : {90, 91, 92, 93}) {
      const int s = fit(left / 8);
      r.spread[k] = static_cast<uint8_t>(s);
      left -= 8 * extra[s];
    }
    for (int k = 0; k < 90; ++k) {
      const int s = fit(left);
      r.spread[k] = static_cast<uint8_t>(s);
      left -= extra[s];
    }
    EXPECT_EQ(left, 0) << "distance " << d << " out of reach";
    return r;
  }

  static std::vector<unsigned char> Features(const Image& im, int spacing) {
    std::vector<unsigned char> f(94);
    musfeat_features(f.data(), im.px.data(), im.w, im.h, spacing * 1024);
    return f;
  }
};

TEST_F(Mclassif, ThresholdsAndCosts) {
  struct {
    int code, half, reject;
  } rows[] = {{40, 3700, 3950}, {42, 3700, 3950}, {43, 3700, 3700}, {61, 3700, 4200}, {74, 3700, 4200},
              {80, 3700, 4200}, {140, 3200, 3700}, {90, 3700, 4700}, {91, 3700, 4700}, {404, 3700, 4700},
              {412, 3700, 4700}, {416, 3700, 4700}, {410, 3700, 3700}, {92, 3700, 4000}, {96, 3700, 4000},
              {150, 3200, 3500}, {101, 3200, 3500}, {122, 3700, 4000}, {300, 3700, 3700}};
  for (auto r : rows) {
    EXPECT_EQ(mclassif_point5thresh(r.code), r.half) << r.code;
    EXPECT_EQ(mclassif_absoluterejectthresh(r.code), r.reject) << r.code;
  }
  struct {
    int distance, code, cost;
  } costs[] = {{0, 90, 0}, {1500, 90, 0}, {3700, 90, 1024}, {2600, 90, 512}, {3200, 150, 1024}, {4700, 90, 1489}};
  for (auto c : costs) EXPECT_EQ(mclassif_compcostfromclassifierdist(c.distance, c.code), c.cost) << c.distance;
}

TEST_F(Mclassif, RejectDistancesAreExclusiveAndCodesComeOnce) {
  Page({20});
  shapes::Image im(20, 56);
  im.rect(2, 0, 6, 56);
  im.rect(12, 0, 16, 56);
  im.rect(0, 20, 20, 26);
  const std::vector<unsigned char> f = Features(im, 20);
  Load({At(f.data(), 4700, 90), At(f.data(), 4700, 92), At(f.data(), 4000, 92), At(f.data(), 3999, 92), At(f.data(), 1500, 150),
        At(f.data(), 2000, 150), At(f.data(), 3699, 300)});
  const symbolclist got = mclassif_classifyobject(im.px.data(), im.w, im.h, 0);
  ASSERT_EQ(got.count, 3);
  EXPECT_EQ(got.c[0].code, 150);  // 1500 costs 0; the second 150 is not offered again
  EXPECT_EQ(got.c[0].cost, 0);
  EXPECT_EQ(got.c[1].code, 300);
  EXPECT_EQ(got.c[1].cost, 1024);
  EXPECT_EQ(got.c[2].code, 92);  // 3999 is under 4000; 4000 and 4700 are not, nor the sharp at 4700
  EXPECT_EQ(got.c[2].cost, mclassif_compcostfromclassifierdist(3999, 92));
}

TEST_F(Mclassif, SizeBoundsChooseTheReferences) {
  Page({20});
  shapes::Image im(10, 30);
  im.rect(0, 0, 10, 30);
  const std::vector<unsigned char> f = Features(im, 20);
  learned::FssReference wide = At(f.data(), 2000, 90), fits = At(f.data(), 2500, 91);
  wide.minwidth = 51;  // 10 px is 50 % of the spacing
  fits.minwidth = fits.maxwidth = 50;
  fits.minheight = fits.maxheight = 150;
  Load({wide, fits});
  const symbolclist got = mclassif_classifyobject(im.px.data(), im.w, im.h, 0);
  ASSERT_EQ(got.count, 1);
  EXPECT_EQ(got.c[0].code, 91);
}

TEST_F(Mclassif, FlagTailsAreRecounted) {
  Page({20});
  struct {
    int tails;
    bool down;
  } rows[] = {{1, true}, {2, true}, {3, true}, {4, true}, {2, false}, {3, false}};
  for (auto r : rows) {
    const Image im = shapes::Flag(r.tails, 20, 15, r.down);
    EXPECT_EQ(mclassif_countflagtails(im.px.data(), im.w, im.h, 0, r.down), r.tails)
        << r.tails << (r.down ? " down" : " up");
  }
  // A gap wider than the range (130 % of the spacing with old-style symbols
  // configured, else 110 %) ends the count after the first tail.
  const Image apart = shapes::Flag(3, 20, config_recogoldesymbols() ? 30 : 25, true);
  EXPECT_EQ(mclassif_countflagtails(apart.px.data(), apart.w, apart.h, 0, 1), 1);
  // A blank image has no peak strong enough.
  std::vector<unsigned char> blank(22 * 60, 0);
  EXPECT_EQ(mclassif_countflagtails(blank.data(), 22, 60, 0, 1), 0);
  // A profile longer than its 632 bins is counted as far as it fits.
  std::vector<unsigned char> big(499 * 499, 0);
  for (int y = 0; y < 499; ++y) big[size_t(y) * 499 + (y * 7) % 499] = 1;
  EXPECT_GE(mclassif_countflagtails(big.data(), 499, 499, 0, 0), 0);
}

TEST_F(Mclassif, FlagStepMovesCodesAndDistances) {
  Page({20});
  int d, ref, code;
  // Matched as 62 at 3000 while three tails show: it stays 62, distance
  // unchanged (the count does not rename a reference).
  const Image three = shapes::Flag(3, 20, 15, true);
  const std::vector<unsigned char> f3 = Features(three, 20);
  Load({At(f3.data(), 3000, 62)});
  symbolclist got = mclassif_classifyobject(three.px.data(), three.w, three.h, 0);
  ASSERT_EQ(got.count, 1);
  EXPECT_EQ(got.c[0].code, 62);
  EXPECT_EQ(got.c[0].cost, mclassif_compcostfromclassifierdist(3000, 62));
  ASSERT_EQ(mclassif_nofmatches(), 1);
  mclassif_match(0, &d, &ref, &code);
  EXPECT_EQ(d, 3000);
  EXPECT_EQ(code, 62);

  // Three tails, the first one's root gone with an erased stave line across
  // the flag's top: the count sees two. The references, which say three,
  // still decide; the two-tail reference only comes 300 nearer.
  const int gone = 9;
  Image cut(three.w, three.h - gone);
  std::copy(three.px.begin() + gone * three.w, three.px.end(), cut.px.begin());
  ASSERT_EQ(mclassif_countflagtails(cut.px.data(), cut.w, cut.h, 0, 1), 2);
  const std::vector<unsigned char> fc = Features(cut, 20);
  Load({At(fc.data(), 2000, 63), At(fc.data(), 3500, 62)});
  got = mclassif_classifyobject(cut.px.data(), cut.w, cut.h, 0);
  ASSERT_EQ(got.count, 2);
  EXPECT_EQ(got.c[0].code, 63);
  EXPECT_EQ(got.c[0].cost, mclassif_compcostfromclassifierdist(2000, 63));
  EXPECT_EQ(got.c[1].code, 62);
  EXPECT_EQ(got.c[1].cost, mclassif_compcostfromclassifierdist(3200, 62));

  // Two tails agree with 62: 300 nearer. A match up to 299 past the reject
  // distance (4200) still becomes a candidate that way; at 300 past it ends
  // exactly on the reject distance and is not one.
  const Image two = shapes::Flag(2, 20, 15, true);
  const std::vector<unsigned char> f2 = Features(two, 20);
  struct {
    int raw, final;
  } rows[] = {{3000, 2700}, {4499, 4199}, {4500, -1}};
  for (auto r : rows) {
    Load({At(f2.data(), r.raw, 62)});
    got = mclassif_classifyobject(two.px.data(), two.w, two.h, 0);
    if (r.final < 0) {
      EXPECT_EQ(got.count, 0) << r.raw;
      continue;
    }
    ASSERT_EQ(got.count, 1) << r.raw;
    EXPECT_EQ(got.c[0].code, 62);
    EXPECT_EQ(got.c[0].cost, mclassif_compcostfromclassifierdist(r.final, 62)) << r.raw;
  }

  // No peak strong enough: it stays 62 with 300 added, and an up flag at
  // 4000 goes past its reject distance.
  shapes::Image none(22, 40);
  none.set(3, 3);
  none.set(10, 30);
  const std::vector<unsigned char> f0 = Features(none, 20);
  Load({At(f0.data(), 3000, 62), At(f0.data(), 4000, 71)});
  got = mclassif_classifyobject(none.px.data(), none.w, none.h, 0);
  ASSERT_EQ(got.count, 1);
  EXPECT_EQ(got.c[0].code, 62);
  EXPECT_EQ(got.c[0].cost, mclassif_compcostfromclassifierdist(3300, 62));
}

// The one-pass choice against the plain walk: every match computed in
// full, flag step, sort by distance then reference, first five codes.
TEST_F(Mclassif, ChoiceEqualsTheSortedWalk) {
  Page({20});
  std::mt19937 rng(8);
  const Image two = shapes::Flag(2, 20, 15, true);
  const std::vector<unsigned char> f = Features(two, 20);
  const int codes[] = {62, 63, 72, 90, 91, 92, 150, 101, 40, 300, 404, 80};
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<learned::FssReference> refs;
    for (int i = 0; i < 30; ++i) refs.push_back(At(f.data(), 1098 + int(rng() % 3600), codes[rng() % 12]));
    Load(refs);
    const symbolclist got = mclassif_classifyobject(two.px.data(), two.w, two.h, 0);
    const int up = mclassif_countflagtails(two.px.data(), two.w, two.h, 0, 0);
    const int down = mclassif_countflagtails(two.px.data(), two.w, two.h, 0, 1);
    struct M {
      int d, r, code;
    };
    std::vector<M> all;
    for (int r = 0; r < int(refs.size()); ++r) {
      int d = muslref_mainrefdist(f.data(), r), code = refs[r].type;
      if (d - 300 > mclassif_absoluterejectthresh(code)) continue;
      if (code > 60 && code < 75) {
        const bool isdown = code < 70;
        const int n = isdown ? down : up;
        if (n == 0) d += 300;
        if (n == code % 10) d -= 300;
        d = std::max(d, 0);
      }
      all.push_back({d, r, code});
    }
    std::sort(all.begin(), all.end(), [](const M& a, const M& b) { return a.d != b.d ? a.d < b.d : a.r < b.r; });
    std::vector<std::pair<int, int>> want;
    for (const M& m : all) {
      if (want.size() == 5 || m.d >= mclassif_absoluterejectthresh(m.code)) continue;
      bool seen = false;
      for (auto& w : want) seen = seen || w.first == m.code;
      if (!seen) want.push_back({m.code, mclassif_compcostfromclassifierdist(m.d, m.code)});
    }
    ASSERT_EQ(got.count, int(want.size())) << trial;
    for (int k = 0; k < got.count; ++k) {
      EXPECT_EQ(got.c[k].code, want[k].first) << trial << " " << k;
      EXPECT_EQ(got.c[k].cost, want[k].second) << trial << " " << k;
    }
  }
}

TEST_F(Mclassif, TimeSignatureReadAsTwoHalves) {
  Page({20});  // lines at rows 100, 120, 140, 160, 180
  const int left = 200, top = 100, right = 230, bottom = 180;
  Image box(right - left, bottom - top);
  Image four(24, 36), eight(24, 36);
  four.line(16, 0, 16, 36, 3);
  four.line(16, 0, 2, 26, 2);
  four.line(2, 26, 24, 26, 2);
  eight.ring(12, 9, 10, 9, 4);
  eight.ring(12, 27, 12, 9, 4);
  auto place = [&](const Image& g, int y0) {
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x)
        if (g.at(x, y)) box.set(x + 3, y + y0);
  };
  place(four, 2);
  place(eight, 42);
  // The halves as the classifier cuts them: rows [0, 40) and [40, 80), the
  // columns holding ink.
  auto half = [&](int first) {
    int l = box.w, r = -1;
    for (int y = first; y < first + 40; ++y)
      for (int x = 0; x < box.w; ++x)
        if (box.at(x, y)) l = std::min(l, x), r = std::max(r, x);
    Image h(r - l + 1, 40);
    for (int y = 0; y < 40; ++y)
      for (int x = l; x <= r; ++x)
        if (box.at(x, y + first)) h.set(x - l, y);
    return h;
  };
  const std::vector<unsigned char> fu = Features(half(0), 20), fl = Features(half(40), 20);
  Load({At(fu.data(), 2000, 404), At(fl.data(), 2500, 408)});
  int hot = 0;
  symbolclist got = mclassif_image(box.px.data(), left, top, right, bottom, &hot);
  ASSERT_EQ(got.count, 1);
  EXPECT_EQ(got.c[0].code, 1043);
  const int c1 = mclassif_compcostfromclassifierdist(2000, 404), c2 = mclassif_compcostfromclassifierdist(2500, 408);
  EXPECT_EQ(got.c[0].cost, (c1 + c2) / 3);
  EXPECT_EQ(hot, (top + bottom) / 2);

  // The upper half reading best as 8 (not a top number): the whole box is
  // classified instead.
  const std::vector<unsigned char> fw = Features(box, 20);
  Load({At(fu.data(), 2000, 408), At(fl.data(), 2500, 408), At(fw.data(), 3000, 130)});
  got = mclassif_image(box.px.data(), left, top, right, bottom, &hot);
  ASSERT_EQ(got.count, 1);
  EXPECT_EQ(got.c[0].code, 130);

  // An upper half without ink: no time signature, nothing read beyond the image.
  Image lower(box.w, box.h);
  for (int y = 40; y < 80; ++y)
    for (int x = 0; x < box.w; ++x)
      if (box.at(x, y)) lower.set(x, y);
  Load({At(fl.data(), 2500, 408)});
  got = mclassif_image(lower.px.data(), left, top, right, bottom, &hot);
  for (int i = 0; i < got.count; ++i) EXPECT_LT(got.c[i].code, 1000);
}

TEST_F(Mclassif, AccidentalHotSpots) {
  Page({20});
  // A sharp: the hot spot is the ink's centroid row.
  Image sharp(20, 56);
  sharp.rect(0, 10, 20, 20);  // more ink high up
  sharp.rect(8, 0, 12, 56);
  const std::vector<unsigned char> fs = Features(sharp, 20);
  Load({At(fs.data(), 2000, 90)});
  int hot = 0;
  mclassif_image(sharp.px.data(), 300, 300, 320, 356, &hot);
  long moment = 0, ink = 0;
  for (int y = 0; y < sharp.h; ++y)
    for (int x = 0; x < sharp.w; ++x)
      if (sharp.at(x, y)) moment += y, ++ink;
  EXPECT_EQ(hot, 300 + int(std::lround(double(moment) / ink)));

  // A flat: the weighted rows of the bowl in the lowest 150 % of the spacing.
  Image flat(16, 48);
  flat.rect(0, 0, 3, 48);
  flat.rect(3, 36, 16, 48);
  const std::vector<unsigned char> ff = Features(flat, 20);
  Load({At(ff.data(), 2000, 91)});
  mclassif_image(flat.px.data(), 300, 300, 316, 348, &hot);
  // Rows 18..47 are used; the bowl's rows 36..47 count min(ink right of c / 3, 3).
  long wsum = 0, msum = 0;
  for (int r = 18, c = 30; r < 48; ++r, --c) {
    int n = 0;
    for (int x = c / 3; x < 16; ++x) n += flat.at(x, r);
    n = std::min(n, (16 + 3) / 6);
    wsum += n;
    msum += long(n) * r;
  }
  EXPECT_EQ(hot, 300 + int(std::lround(double(msum) / wsum)));

  // 96 decides nothing: the middle of the box.
  Load({At(ff.data(), 2000, 96)});
  mclassif_image(flat.px.data(), 300, 300, 316, 348, &hot);
  EXPECT_EQ(hot, 324);
}

TEST_F(Mclassif, StaveBrace) {
  Page({20});
  Image brace(30, 1000);
  for (int y = 0; y < 1000; ++y) brace.rect(10 + 8 * std::sin(y / 160.0), y, 18 + 8 * std::sin(y / 160.0), y + 1);
  Image thin(30, 250);
  for (int y = 0; y < 250; ++y)
    for (int x = 0; x < 30; ++x)
      if (brace.at(x, 4 * y)) thin.set(x, y);
  const std::vector<unsigned char> f = Features(thin, 20);
  Load({At(f.data(), 3700, 800)});
  EXPECT_TRUE(mclassif_isstavebrace(brace.px.data(), 30, 1000));
  Image taller(30, 1004);
  EXPECT_FALSE(mclassif_isstavebrace(taller.px.data(), 30, 1004));  // 251 rows after thinning
  EXPECT_FALSE(mclassif_isstavebrace(brace.px.data(), 1, 1000));
  Load({At(f.data(), 3701, 800)});
  EXPECT_FALSE(mclassif_isstavebrace(brace.px.data(), 30, 1000));
  // The brace is never a candidate of an ordinary classification.
  Load({At(f.data(), 1500, 800)});
  EXPECT_EQ(mclassif_classifyobject(thin.px.data(), 30, 250, 0).count, 0);
}

// References made from renders at some spacings, tried on renders of other
// seeds and spacings. The figure is every held-out render read as its own
// class.
TEST_F(Mclassif, DrawnShapesClassifyAsTheirOwnCodes) {
  const std::vector<int> spacings = {12, 14, 16, 18, 20, 22, 24, 13, 15, 17, 19, 21, 23};
  Page(spacings);
  std::vector<learned::FssReference> refs;
  std::mt19937 train(1);
  for (int code : shapes::Codes()) {
    std::vector<learned::FeatureSample> samples;
    double minw = 1e9, maxw = 0, minh = 1e9, maxh = 0;
    for (int rep = 0; rep < 6; ++rep)
      for (int i = 0; i < 7; ++i) {  // the even spacings only
        const int S = spacings[i];
        const Image im = shapes::Draw(code, S, train);
        learned::FeatureSample f;
        musfeat_features(f.data(), im.px.data(), im.w, im.h, S * 1024);
        samples.push_back(f);
        minw = std::min(minw, 100.0 * im.w / S), maxw = std::max(maxw, 100.0 * im.w / S);
        minh = std::min(minh, 100.0 * im.h / S), maxh = std::max(maxh, 100.0 * im.h / S);
      }
    learned::FssReference r;
    r.type = code;
    r.name = std::to_string(code);
    learned::MakeReference(samples, 2.0, 94, r.mean, r.spread);
    r.minwidth = int(minw * 0.85), r.maxwidth = int(maxw * 1.15) + 1;
    r.minheight = int(minh * 0.85), r.maxheight = int(maxh * 1.15) + 1;
    refs.push_back(r);
  }
  Load(refs);
  std::mt19937 test(99);
  int right = 0, total = 0;
  std::map<int, int> wrong;
  for (int code : shapes::Codes())
    for (size_t i = 7; i < spacings.size(); ++i)
      for (int rep = 0; rep < 2; ++rep) {
        const Image im = shapes::Draw(code, spacings[i], test);
        const symbolclist got = mclassif_classifyobject(im.px.data(), im.w, im.h, int(i));
        ++total;
        if (got.count > 0 && got.c[0].code == code && got.c[0].cost < 1024)
          ++right;
        else
          ++wrong[code];
      }
  for (auto [code, n] : wrong) ADD_FAILURE() << code << ": " << n << " misread";
  EXPECT_EQ(right, total);
  RecordProperty("heldout_right", right);
  RecordProperty("heldout_total", total);
}

}  // namespace
