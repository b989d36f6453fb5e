// The line reader: cuts and fragments, the text levels, the span tables and
// their best paths, word readings and the retry, and reading whole lines
// (the shipped learned text references and English language data).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Varden/Candlist.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Findcuts.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lineim.h"
#include "Code/Varden/Ocrmisc.h"
#include "Code/Varden/Ocrtext.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Posnscal.h"
#include "Code/Varden/Segpaths.h"
#include "Code/Varden/Segspell.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Userdict.h"
#include "SpellFixture.h"
#include "VardenFixture.h"

namespace {

// Tests drive the line stages one at a time on boxes drawn into a bit page, and then whole lines
// through ocrtext. LineTest itself loads no language data: Cut hands the bits to the engine and
// returns the summary, while the fragments stay in engine state and are fetched by index.
// ReaderTest builds on it by loading the resources, and ReadingTest uses the spelling fixture
// instead. Because the engine state is shared between calls, each test has to finish with the
// tidy-ups in TearDown.
class LineTest : public VardenTest {
 protected:
  void TearDown() override {
    // Runs even for tests that never called ocrtext_init, and a second time after ReaderTest's own
    // TearDown, so it has to accept both.
    ocrtext_tidyup();
    VardenTest::TearDown();
  }
  // Cuts a hand-drawn line into fragments.
  fraglineinfo Cut(const PageBits& p) {
    // Both the line image and the ocrmisc tables must be in place before findcuts_findfrags; the
    // order of these two does not matter, and other tests here swap them.
    readline_makelineim(p.bits.data(), p.words, p.w, p.h);
    ocrmisc_init();
    return findcuts_findfrags(FINDCUTS_MAXFRAGS);
  }
  // Right and bottom are exclusive: Box(p, 5, 4, 17, 26) inks 12 columns by 22 rows, 264 pixels.
  static void Box(PageBits& p, int left, int top, int right, int bottom) {
    for (int r = top; r < bottom; ++r) p.hline(r, left, right);
  }
};

// ---------------------------------------------------------------- ocrmisc

TEST_F(LineTest, GaussianTableBumpsAndSmoothing) {
  ocrmisc_init();
  EXPECT_EQ(ocrmisc_normaltab(0), 255);
  EXPECT_EQ(ocrmisc_normaltab(256), 155);  // exp(-1/2) x 255
  int h[21] = {};
  // Centre 10 and width 2 leave five widths on either side within the 21 bins, so hardly any of
  // the bump is cut off and the sum can be held to within 5 %.
  addbump(h, 10, 2, 1000, 21);
  int sum = 0;
  for (int v : h) sum += v;
  EXPECT_NEAR(sum, 1000 * 1024, 1000 * 1024 / 20);  // the mass is weight x 1,024
  EXPECT_EQ(h[8], h[12]);
  EXPECT_GT(h[10], h[9]);
  int u[4] = {};
  // The weight is spread evenly in the same 1,024ths: 8 x 1,024 / 4 bins = 2,048 in each.
  adduniform(u, 8, 4);
  EXPECT_EQ(u[3], 2048);
  const int src[5] = {0, 0, 256, 0, 0};
  int dst[5];
  smooth1dim19point(src, dst, 5, 4096);  // taps one bin apart
  EXPECT_EQ(dst[2], 26);
  EXPECT_EQ(dst[1], 25);
  EXPECT_EQ(dst[0], 23);
  // A width of zero fails the check, and so does a weight of 1,024 on the next line, although
  // 1,000 was accepted above.
  EXPECT_TRUE(FailsCheck([] { int x[3] = {}; addbump(x, 1, 0, 10, 3); }));
  EXPECT_TRUE(FailsCheck([] { int x[3] = {}; addbump(x, 1, 1, 1024, 3); }));
}

// ---------------------------------------------------------------- findcuts

TEST_F(LineTest, SeparateLettersAreOneGroupEachWithAGapBefore) {
  PageBits p(120, 30);
  // Blocks are 12 columns wide at a pitch of 22, so 10 blank columns lie between neighbours and
  // the last block ends at column 105 of 120.
  for (int k = 0; k < 5; ++k) Box(p, 5 + 22 * k, 4, 17 + 22 * k, 26);  // five evenly spaced blocks
  const fraglineinfo info = Cut(p);
  ASSERT_EQ(info.noffrags, 5);
  EXPECT_EQ(info.textscale, 44);  // twice the column extent
  EXPECT_EQ(info.black, 5 * 12 * 22);
  for (int k = 0; k < 5; ++k) {
    const fragrec* f = findcuts_frag(k);
    EXPECT_EQ(f->left, 5 + 22 * k);
    // Zero means the fragment is not joined to the one before it; blank columns separate all of
    // these.
    EXPECT_EQ(f->cutcosttoprev, 0);
    if (k > 0) {
      EXPECT_GT(f->gapbefore, 0) << k;
    }
  }
  // The first column of every letter after the first is a cut.
  std::vector<int> cols;
  // Other cuts may be present too, so the expected columns are searched for instead of comparing
  // the whole list.
  for (int i = 0; i < findcuts_nofcuts(); ++i) cols.push_back(findcuts_cutcolumn(i));
  for (int k = 1; k < 5; ++k) EXPECT_NE(std::find(cols.begin(), cols.end(), 5 + 22 * k), cols.end()) << k;
}

TEST_F(LineTest, TouchingLettersAreCutWhereTheyThin) {
  PageBits p(80, 30);
  Box(p, 5, 4, 25, 26);
  Box(p, 25, 14, 27, 16);  // a thin bridge
  Box(p, 27, 4, 47, 26);
  const fraglineinfo info = Cut(p);
  // Only a minimum is asked for, since the exact number of cuts around the bridge is not what
  // matters here.
  ASSERT_GE(info.noffrags, 2);
  // Some fragment starts at or right of the bridge and is joined to the
  // one before it.
  bool joined = false;
  // Starts at 1 because fragment 0 has no predecessor. A positive cost marks a cut made through
  // ink, unlike the zero between separate letters.
  for (int i = 1; i < info.noffrags; ++i) joined |= findcuts_frag(i)->cutcosttoprev > 0;
  EXPECT_TRUE(joined);
}

TEST_F(LineTest, ADotJoinedOnceIsMergedIntoItsLetter) {
  PageBits p(60, 40);
  Box(p, 10, 8, 14, 36);  // a stem
  Box(p, 14, 8, 17, 9);   // a small blob touching the stem's top right by one row
  const fraglineinfo info = Cut(p);
  ASSERT_EQ(info.noffrags, 1);
  // The right edge is exclusive, so 17 shows that the blob's columns 14 to 16 went into the stem's
  // fragment and were not dropped.
  EXPECT_EQ(findcuts_frag(0)->right, 17);
}

TEST_F(LineTest, CutSequencesKeepTheirCheapestCuts) {
  struct Case {
    std::vector<int> costs, keep;
  };
  // The flags run parallel to the costs, 1 for a cut that stays. Neighbouring cuts may both stay,
  // as the two 3s in 5, 3, 3, 4 do, yet the middle one of three equal cuts goes. A lone cut stays
  // whatever it costs.
  const Case cases[] = {
      {{5, 3, 3, 4}, {0, 1, 1, 0}},
      {{3, 3, 3}, {1, 0, 1}},
      {{7}, {1}},
      {{2, 9, 1}, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<int> keep(c.costs.size());
    findcuts_weedsequence(c.costs.data(), int(c.costs.size()), keep.data());
    EXPECT_EQ(keep, c.keep);
  }
}

TEST_F(LineTest, AnEmptyLineHasNoFragments) {
  PageBits p(40, 10);
  const fraglineinfo info = Cut(p);
  EXPECT_EQ(info.noffrags, 0);
  // With no ink there is no column extent to double, yet the scale comes out as 4 and not zero.
  EXPECT_EQ(info.textscale, 4);
}

TEST_F(LineTest, TheFragmentLimitHolds) {
  // 1,800 separate dots: the fill stops at the limit.
  PageBits p(3 * 1800, 3);
  // Each dot is one pixel with two blank columns before the next, so no two dots touch.
  for (int k = 0; k < 1800; ++k) p.set(1, 3 * k + 1);
  const fraglineinfo info = Cut(p);
  EXPECT_LE(info.noffrags, FINDCUTS_MAXFRAGS);
  EXPECT_GT(info.noffrags, 0);
}

// ---------------------------------------------------------------- segpaths

struct Table {
  int n, L;
  std::vector<spanrec> spans;
  // Spans are stored by length, then by start: row r holds the spans of r + 1 units. Slots whose
  // span would run past the last unit are never filled in.
  Table(int units, int longest) : n(units), L(longest), spans(size_t(units) * longest) {
    for (int r = 0; r < L; ++r)
      for (int s = 0; s + r < n; ++s) {
        spanrec& sp = spans[size_t(r) * n + s];
        sp.firstfrag = s;
        sp.endfrag = s + r + 1;
        sp.joincost = 1000;  // every span dear unless the case says otherwise
      }
  }
  // The length counts from 1, so at(1, 2) is the span of units 1 and 2. The caller must keep s +
  // len within n.
  spanrec& at(int s, int len) { return spans[size_t(len - 1) * n + s]; }
};

TEST_F(LineTest, OneUnitGivesOnePathOfItsStepCost) {
  Table t(1, 14);
  // This replaces the whole record, including the dear join cost of 1,000; the last three fields
  // are the costs, 7 + 5 + 3 = 15.
  t.at(0, 1) = {0, 0, 0, 0, 0, 1, 7, 5, 3};
  pathset set{};
  segpaths_setupset(&set, 300, 1);
  segpaths_find(&set, t.spans.data(), 1, 14, 1, 300);
  ASSERT_EQ(set.nofpaths, 1);
  EXPECT_EQ(set.paths[0].nofspans, 1);
  EXPECT_EQ(set.paths[0].cost, 15);
  // A path has one boundary more than it has spans: span i runs from boundaries[i] up to but not
  // including boundaries[i + 1].
  EXPECT_EQ(set.paths[0].boundaries[0], 0);
  EXPECT_EQ(set.paths[0].boundaries[1], 1);
  segpaths_freeset(&set);
}

TEST_F(LineTest, TwoEquallyCheapPathsRankTheLongerLastSpanFirst) {
  // Units 0..2: {0,1}{2} and {0}{1,2} both cost 2, {0,1,2} costs 5.
  Table t(3, 3);
  t.at(0, 2).joincost = 1;
  t.at(2, 1).joincost = 1;
  t.at(0, 1).joincost = 1;
  t.at(1, 2).joincost = 1;
  // Three units can be split in four ways. The fourth, {0}{1}{2}, costs 1 + 1,000 + 1 = 1,002
  // because the span of unit 1 alone keeps its default, so it does not fit into the three path
  // slots.
  t.at(0, 3).joincost = 5;
  pathset set{};
  segpaths_setupset(&set, 10, 3);
  segpaths_find(&set, t.spans.data(), 3, 3, 3, 10);
  ASSERT_EQ(set.nofpaths, 3);
  EXPECT_EQ(set.paths[0].cost, 2);
  EXPECT_EQ(set.paths[1].cost, 2);
  EXPECT_EQ(set.paths[2].cost, 5);
  // The first found has its last span starting further left.
  EXPECT_EQ(set.paths[0].boundaries[1], 1);
  EXPECT_EQ(set.paths[1].boundaries[1], 2);
  segpaths_freeset(&set);
}

TEST_F(LineTest, FourHundredNarrowUnitsNeedTooManyLetters) {
  Table t(400, 14);
  for (int s = 0; s < 400; ++s) t.at(s, 1).joincost = 0;
  // The end mark bars every longer span, which leaves 400 single-unit spans as the only way
  // across. That is more than the 300 spans a path may have, so no path comes back even though
  // each step costs nothing.
  for (int r = 2; r <= 14; ++r)
    for (int s = 0; s + r <= 400; ++s) t.at(s, r).joincost = SEGPATHS_ENDMARK;
  pathset set{};
  segpaths_setupset(&set, 300, 1);
  segpaths_find(&set, t.spans.data(), 400, 14, 1, 300);
  EXPECT_EQ(set.nofpaths, 0);
  EXPECT_TRUE(FailsCheck([&] { segpaths_find(&set, t.spans.data(), 400, 1, 1, 300); }));  // L must exceed 1
  EXPECT_TRUE(FailsCheck([&] { segpaths_find(&set, t.spans.data(), 400, 14, 2, 300); }));  // one slot only
  segpaths_freeset(&set);
}

// ---------------------------------------------------------------- the line reader on data

class ReaderTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // The folder has to be set before the inits below, which load their data from it. A null
    // return means success; a failed ASSERT here skips the test body, but TearDown still runs.
    folder = std::string(TM_RESOURCES) + "/Varden";
    getfpath_init(folder.c_str());
    userdict_setusercopy(nullptr, nullptr);
    intmath_init();
    ASSERT_EQ(edgefeat_init(), nullptr);
    ASSERT_EQ(ocrtext_init("English"), nullptr);
  }
  void TearDown() override {
    ocrtext_tidyup();
    userdict_tidyup();
    getfpath_tidyup();
    LineTest::TearDown();
  }
  readlinerec Read(const PageBits& p, int mode = 0) { return ocrtext_readbits(p.bits.data(), p.words, p.w, p.h, mode); }
  std::string folder;
};

TEST_F(ReaderTest, MeanLetterDistanceCountsAPerfectMatchAsOne) {
  // The zero is only there to give the array an element; with a count of 0 it is not used.
  const int none[1] = {0};
  EXPECT_EQ(readline_meandistance(none, 0), 300);  // 100000 / 333
  const int zero[2] = {0, -5};
  // A harmonic mean with one extra letter of distance about 300 mixed in, which adds the 333.
  // Distances below 1 count as 1, so 0 and -5 add 100,000 each: 200,333 / 3 = 66,777, and the
  // result is 1.
  EXPECT_EQ(readline_meandistance(zero, 2), 100000 / ((333 + 200000) / 3));
  const int some[2] = {100, 400};
  // 100,000 / 100 = 1,000 and 100,000 / 400 = 250, so 1,583 / 3 = 527 and the mean is 189.
  EXPECT_EQ(readline_meandistance(some, 2), 100000 / ((333 + 1000 + 250) / 3));
}

TEST_F(ReaderTest, OddLinesGiveDefinedResults) {
  struct Case {
    const char* what;
    int w, h;
    void (*draw)(PageBits&);
  };
  const Case cases[] = {
      {"no ink", 200, 40, [](PageBits&) {}},
      {"one pixel high", 300, 1, [](PageBits& p) { p.hline(0, 10, 290); }},
      {"400 px high", 120, 400, [](PageBits& p) { Box(p, 20, 10, 40, 390); Box(p, 60, 10, 100, 30); }},
      {"5000 px wide", 5000, 30,
       [](PageBits& p) {
         // The last box starts at column 4,985 and ends at 4,997, still inside the page.
         for (int c = 10; c + 10 < 5000; c += 25) Box(p, c, 5, c + 12, 25);
       }},
      {"punctuation only", 200, 30,
       [](PageBits& p) {
         for (int c = 10; c < 190; c += 20) Box(p, c, 22, c + 4, 26);
       }},
      {"overlapping letters", 120, 40,
       [](PageBits& p) {
         Box(p, 10, 5, 40, 35);
         Box(p, 30, 15, 60, 38);
       }},
  };
  for (const Case& c : cases) {
    PageBits p(c.w, c.h);
    c.draw(p);
    readlinerec first{}, again{};
    std::vector<std::string> a, b;
    const char* tag = nullptr;
    // The texts are copied into strings inside the protected call, so the comparison does not
    // depend on what the second read does with the first one's words.
    ASSERT_EQ(environ_protect([&] { first = Read(p); for (int i = 0; i < first.nofwords; ++i) a.push_back(first.words[i].text); }, &tag), ENVIRON_DONE) << c.what;
    ASSERT_EQ(environ_protect([&] { again = Read(p); for (int i = 0; i < again.nofwords; ++i) b.push_back(again.words[i].text); }, &tag), ENVIRON_DONE) << c.what;
    EXPECT_EQ(a, b) << c.what;  // a line always reads the same
    EXPECT_LE(again.nofwords, 100) << c.what;
    for (int i = 0; i < again.nofwords; ++i) {
      EXPECT_LE(std::strlen(again.words[i].text), 31u) << c.what;
      EXPECT_LE(again.words[i].left, again.words[i].right) << c.what;
      // The right edge is exclusive and may therefore equal the line width.
      EXPECT_LE(again.words[i].right, c.w) << c.what;
    }
    if (std::string(c.what) == "no ink") {
      EXPECT_EQ(again.nofwords, 0);
    }
  }
}

TEST_F(ReaderTest, EmptyCandidateListsGiveTheDefaultScales) {
  // Letters wider than 100 columns get lists without candidates: the
  // capital height and en width fall back to T x 55 / 100 and T x 45 / 100.
  PageBits p(500, 40);
  // Each block is 120 columns wide and 30 rows high. The text scale is thus 60, which makes the
  // expected capital height 33 and en width 27.
  for (int k = 0; k < 3; ++k) Box(p, 10 + 160 * k, 5, 130 + 160 * k, 35);
  ocrmisc_init();
  readline_makelineim(p.bits.data(), p.words, p.w, p.h);
  candlist_init();
  candlist_setrawtorelmap(9);
  const fraglineinfo info = findcuts_findfrags(FINDCUTS_MAXFRAGS);
  ASSERT_EQ(info.noffrags, 3);
  pathset set{};
  segpaths_setupset(&set, 300, 1);
  // The stages build on each other: fragments first, then the shapes array with its three cost
  // functions, then the paths, and then candidates for every letter of the chosen path before
  // posnscal can weigh them.
  lettersg_setupshapesarray();
  lettersg_fillshapesarray(letterwidthcost, lettercutcost, lettergapcost);
  lettersg_findseg(&set);
  ASSERT_EQ(set.nofpaths, 1);
  ASSERT_EQ(set.paths[0].nofspans, 3);
  // An insert succeeds even when the letter is too wide to get candidates; the list simply stays
  // empty.
  for (int l = 0; l < 3; ++l) EXPECT_EQ(candlist_insert(&set.paths[0], l), 1);
  posnscal_weedout(&set.paths[0], info.textscale);
  EXPECT_EQ(posnscal_getaBht(), info.textscale * 55 / 100);
  EXPECT_EQ(posnscal_enwidth(), info.textscale * 45 / 100);
  EXPECT_EQ(posnscal_aBhtreliability(), 0);
  // A column right of every letter takes the last letter's baseline.
  EXPECT_EQ(posnscal_getabot(10000), posnscal_getabot(480));
  // The same three letters as one word without candidates: "~~~".
  spelledwordrec rec{};
  segspell_probbadseg(&set.paths[0], 0, 3, 100, &rec, 0);
  EXPECT_STREQ(rec.text, "~~~");
  // 5,120 for each of the three letters and 61,440 for the word, 76,800 together.
  EXPECT_EQ(rec.spellcost, 5120 * 3 + 61440);
  EXPECT_EQ(rec.badsegcost, 14336);  // above 300: the word is retried
  // Ends the line's scales; asking for the capital height after this fails the check.
  posnscal_linedone();
  EXPECT_TRUE(FailsCheck([] { posnscal_getaBht(); }));
  segpaths_freeset(&set);
}

TEST_F(ReaderTest, AWordOfMoreThan31LettersKeeps31Characters) {
  // 35 bars a column apart, read as one word of 35 letters.
  PageBits p(35 * 5 + 10, 24);
  for (int k = 0; k < 35; ++k) Box(p, 5 + 5 * k, 2, 9 + 5 * k, 22);
  ocrmisc_init();
  readline_makelineim(p.bits.data(), p.words, p.w, p.h);
  candlist_init();
  candlist_setrawtorelmap(9);
  ASSERT_EQ(findcuts_findfrags(FINDCUTS_MAXFRAGS).noffrags, 35);
  int16_t bounds[36];
  // The path is built by hand, one fragment to a letter, so that the word length does not depend
  // on the path search. Its 35 letters need 36 boundaries.
  for (int k = 0; k <= 35; ++k) bounds[k] = int16_t(k);
  const segpath path{35, bounds, 0};
  for (int l = 0; l < 35; ++l) ASSERT_EQ(candlist_insert(&path, l), 1);
  spelledwordrec rec{};
  segspell_probbadseg(&path, 0, 35, 100, &rec, 3);
  // The letter count keeps the true length; only the text is cut short.
  EXPECT_EQ(rec.letters, 35);
  EXPECT_EQ(std::strlen(rec.text), 31u);
}

TEST_F(LineTest, LettersOf100ColumnsOr80RowsAreNotDrawn) {
  struct Case {
    int w, h, drawn;
  };
  for (const Case c : {Case{99, 30, 1}, Case{100, 30, 0}, Case{30, 79, 1}, Case{30, 80, 0}}) {
    PageBits p(c.w + 20, c.h + 4);
    Box(p, 10, 2, 10 + c.w, 2 + c.h);
    // The path below covers fragment 0 alone, so the box must not have been cut.
    ASSERT_EQ(Cut(p).noffrags, 1);
    int16_t bounds[2] = {0, 1};
    const segpath path{1, bounds, 0};
    letterimagerec im;
    // Filled with a value that drawing does not produce: the box is solid ink, so a drawn image
    // starts with 1, and a 7 left in place shows that nothing was written.
    std::memset(im.image, 7, sizeof im.image);
    readline_makeletterimage(&path, 0, &im);
    EXPECT_EQ(im.right - im.left, c.w);  // the box is kept in any case
    EXPECT_EQ(im.bottom - im.top, c.h);
    EXPECT_EQ(im.image[0], c.drawn ? 1 : 7) << c.w << " x " << c.h;
  }
}

TEST_F(ReaderTest, AnImageRecordReadsAsItsBits) {
  // Text finding hands over a "textline" image record; it reads as the same
  // rows handed over bare.
  PageBits p(90, 24);
  // Three bars with 4 blank columns between them, and a fourth bar 35 columns further on.
  for (int k = 0; k < 3; ++k) Box(p, 5 + 8 * k, 2, 9 + 8 * k, 22);
  Box(p, 60, 2, 64, 22);
  std::vector<unsigned char> record(size_t(onebpp_memoryforimage(p.w, p.h)));
  onebpp_makeblankimage(record.data(), p.w, p.h, "textline");
  for (int r = 0; r < p.h; ++r)
    for (int c = 0; c < p.w; ++c)
      if ((p.bits[size_t(r) * p.words + c / 32] >> (c % 32)) & 1u) onebpp_gen_setpixel(record.data(), r, c, 1);
  std::vector<std::string> a, b;
  readlinerec line = ocrtext_readimage(record.data(), 3);
  for (int w = 0; w < line.nofwords; ++w) a.push_back(line.words[w].text);
  line = Read(p, 3);
  for (int w = 0; w < line.nofwords; ++w) b.push_back(line.words[w].text);
  // Without this, two empty readings would count as equal.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_GT(line.capheight, 0);
}

TEST_F(ReaderTest, OneCellKeepsTwoThirdsOfItsLogSums) {
  int64_t one[3] = {300, 600, 900};
  // The arguments after the table are the number of cells and the bins in each. Smoothing runs
  // across cells, never across bins: a value counts twice and each neighbouring cell once. A lone
  // cell is still divided by 3, so 300 becomes 2 x 300 / 3 = 200.
  posnscal_smoothcells(one, 1, 3);
  EXPECT_EQ(one[0], 200);
  EXPECT_EQ(one[2], 600);
  int64_t three[3] = {30, 60, 90};  // three cells of one bin
  posnscal_smoothcells(three, 3, 1);
  // An end cell has one neighbour and divides by 3, a middle cell has two and divides by 4: 30,
  // 60, 90 become 40, 60, 80.
  EXPECT_EQ(three[0], (2 * 30 + 60) / 3);
  EXPECT_EQ(three[1], (30 + 2 * 60 + 90) / 4);
  EXPECT_EQ(three[2], (2 * 90 + 60) / 3);
}

// ---------------------------------------------------------------- segspell

class ReadingTest : public SpellTest {};

TEST_F(ReadingTest, LikelyReadingsFollowTheStateMachine) {
  // Digits may stand inside words in this language.
  std::string lang = langdata;
  const size_t at = lang.find("wordmiddle ");
  ASSERT_NE(at, std::string::npos);
  // The key and its space are 11 characters, so the digits go in at the front of the list. The
  // edit is made on a copy, leaving langdata as it was.
  lang.insert(at + 11, "0123456789");
  ASSERT_EQ(Load("dolce\n", lang, sylngram), nullptr);
  struct Case {
    const char* text;
    int kept;
  };
  const Case cases[] = {
      // A reading whose last character leads to state 7 is kept; any
      // character after that rejects it.
      {"~", 1}, {"~a", 0}, {"A1", 1}, {"A1b", 0}, {"dolce", 1}, {"Allegro", 1}, {"aB", 1}, {"aBc", 0},
      {"12", 1}, {"12a", 1}, {"12ab", 1}, {"12abc", 0}, {"cresc.", 1}, {"a.b", 1}, {"a.bc", 0},
  };
  // Every rejected text is a kept one with a character added: 12, 12a and 12ab are kept, and 12abc
  // is one too many.
  for (const Case& c : cases) EXPECT_EQ(segspell_wordlookslikely(c.text), c.kept) << c.text;
}

TEST_F(ReadingTest, OnlyLyricsBringTheSpellingIntoTheBadSegmentationCost) {
  const int m = 4, A = 200;
  // The arguments are the mean distance, the letter count, the spelling cost of the whole word and
  // the mode, where 0 stands for lyrics.
  const int plain = segspell_badsegcost(A, m, 0, 0);
  EXPECT_EQ(segspell_badsegcost(A, m, 4 * 3000, 0), plain);  // 3000 a letter: no change
  EXPECT_GT(segspell_badsegcost(A, m, 4 * 6000, 0), plain);
  for (int mode : {1, 2, 3}) EXPECT_EQ(segspell_badsegcost(A, m, 4 * 6000, mode), plain) << mode;
  // The letter count stops mattering at 32, so 40 and 33 letters cost the same.
  EXPECT_EQ(segspell_badsegcost(A, 40, 0, 1), segspell_badsegcost(A, 33, 0, 1));  // 32 letters or more
  EXPECT_GT(segspell_badsegcost(20000, m, 0, 1), segspell_badsegcost(100, m, 0, 1));
}

}  // namespace
