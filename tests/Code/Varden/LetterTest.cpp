// Letter features, the learned text references, letter classification and
// the candidate table, on learned files written by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Code/Varden/Candlist.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Tclassif.h"
#include "Code/Varden/Textfeat.h"
#include "Code/Varden/Textlref.h"
#include "SpellFixture.h"
#include "VardenFixture.h"
#include "support/core/TempFolder.h"

namespace {

// Builds files of learned letter references byte by byte, loads them, and checks what the
// classifier and the candidate table make of one small drawn letter. A file has four levels: each
// very-fast record names a range of fast records, each fast record a range of main records, and
// each main record a class, and classification narrows down along that path. Multi-byte numbers
// are stored low byte first. Loaded references are shared engine state, so a second load is
// refused until textlref_tidyup has run. In the table tests a drawing hook stands in for the line
// reader and counts its calls, which shows when a pair of fragments is really classified.
void Put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// A learned text file built record by record.
struct Learned {
  // Raw records per level. A record's place in its vector is the index by which the level above
  // refers to it.
  std::vector<std::vector<unsigned char>> classes, mains, fasts, vfasts;
  std::string desc = "test references";
  bool descZero = true;

  // Five measures of 16 bytes start at offset 4, so measure 4 starts at 68 and its angle spread is
  // at 80. Offsets 88 and 96 hold the spreads of the two weight models. Distances are counted in
  // spreads, so none may stay 0.
  int AddClass(int ch) {
    std::vector<unsigned char> r(TCLASS_SIZE, 0);
    r[0] = uint8_t(ch);
    for (int k = 0; k < 5; ++k) {
      Put32(r, 4 + 16 * size_t(k) + 4, 100);   // ratio spread
      Put32(r, 4 + 16 * size_t(k) + 12, 100);  // angle spread
    }
    Put32(r, 88, 10);
    Put32(r, 96, 10);
    classes.push_back(r);
    return int(classes.size()) - 1;
  }
  // Words left out stay zero and surplus ones are dropped. The returned index is what the AddFast
  // range is built from.
  int AddMain(int cls, int ch, const std::vector<uint32_t>& words, int stylebits = 1, int mindist = 0) {
    std::vector<unsigned char> r(TMAINREF_SIZE, 0);
    Put32(r, 0, uint32_t(cls));
    r[8] = uint8_t(ch);
    Put32(r, 20, uint32_t(mindist));
    Put32(r, 24, uint32_t(stylebits));
    for (size_t k = 0; k < words.size() && k < TMAINREF_NWORDS; ++k) Put32(r, 48 + 4 * k, words[k]);
    mains.push_back(r);
    return int(mains.size()) - 1;
  }
  // Fast and very-fast records share one layout, so both are made here. The range is half open:
  // first 2, end 3 covers record 2 alone, and equal ends make it empty. Nothing is checked, which
  // lets a test build a bad range.
  int AddUpper(std::vector<std::vector<unsigned char>>& level, int size, int nwords, int first, int end,
               const std::vector<uint32_t>& words, int cutmean) {
    std::vector<unsigned char> r(size_t(size), 0);
    Put32(r, 0, uint32_t(first));
    Put32(r, 4, uint32_t(end));
    Put32(r, 8, uint32_t(cutmean));
    for (int k = 0; k < nwords && size_t(k) < words.size(); ++k) Put32(r, 20 + 4 * size_t(k), words[size_t(k)]);
    level.push_back(r);
    return int(level.size()) - 1;
  }
  // The default cutoff of 30,000 lies far above the distances used in these tests, so it refuses
  // nothing unless a test passes its own.
  int AddFast(int first, int end, const std::vector<uint32_t>& w, int cut = 30000) {
    return AddUpper(fasts, TFASTREF_SIZE, TFASTREF_NWORDS, first, end, w, cut);
  }
  int AddVfast(int first, int end, const std::vector<uint32_t>& w, int cut = 30000) {
    return AddUpper(vfasts, TVFASTREF_SIZE, TVFASTREF_NWORDS, first, end, w, cut);
  }
  std::vector<unsigned char> Bytes() const {
    std::vector<unsigned char> b(TEXTLREF_HEADERSIZE, 0);
    Put32(b, 4, uint32_t(classes.size()));
    Put32(b, 12, uint32_t(mains.size()));
    Put32(b, 16, uint32_t(fasts.size()));
    Put32(b, 20, uint32_t(vfasts.size()));
    // The copied length includes the closing zero. Without descZero the whole field is filled with
    // 'x', leaving no zero to end the string.
    if (descZero)
      std::memcpy(&b[24], desc.c_str(), desc.size() + 1);
    else
      std::memset(&b[24], 'x', TEXTLREF_DESCSIZE);
    // The header holds counts but no offsets, so the levels must follow in just this order to be
    // found.
    for (const auto* level : {&classes, &mains, &fasts, &vfasts})
      for (const auto& r : *level) b.insert(b.end(), r.begin(), r.end());
    return b;
  }
};

// Reference words with every mean at the feature and spread class 0.
std::vector<uint32_t> Exact(const unsigned char* f, int n) {
  std::vector<uint32_t> w;
  // One word packs two neighbouring features with their spread classes, so 96 features make 48
  // words.
  for (int k = 0; k < n / 2; ++k) w.push_back(edgefeat_refword(f[2 * k], 0, f[2 * k + 1], 0));
  return w;
}

// Reference words whose distance from f is exactly d, spread evenly.
std::vector<uint32_t> AtDistance(const unsigned char* f, int n, int d) {
  std::vector<int> mean(static_cast<size_t>(n)), spread(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The remainder goes to the first features. For d = 1410 and n = 12 the share is 117 with 6
    // over: six features ask for 118 and six for 117, and 708 + 702 = 1410.
    const int want = d / n + (i < d % n ? 1 : 0);
    bool found = false;
    // Looks through the table for an entry equal to the share, smallest spread class first, and
    // takes a difference only if the mean can lie above or below the feature within 0 to 255.
    for (int s = 0; s < 256 && !found; ++s)
      for (int diff = 0; diff < 256 && !found; ++diff)
        if (vardiststab[s][diff] == want && (f[i] + diff <= 255 || f[i] - diff >= 0)) {
          mean[size_t(i)] = f[i] + diff <= 255 ? f[i] + diff : f[i] - diff;
          spread[size_t(i)] = s;
          found = true;
        }
    EXPECT_TRUE(found) << want;
  }
  std::vector<uint32_t> w;
  for (int k = 0; k < n / 2; ++k)
    w.push_back(edgefeat_refword(mean[size_t(2 * k)], spread[size_t(2 * k)], mean[size_t(2 * k + 1)],
                                 spread[size_t(2 * k + 1)]));
  return w;
}

// A letter: a ring 12 wide and 16 high.
struct Letter {
  int w = 12, h = 16;
  std::vector<unsigned char> image;
  unsigned char main[TEXTFEAT_NMAIN], fast[TEXTFEAT_NFAST], vfast[TEXTFEAT_NVFAST];
  Letter() {
    image.assign(size_t(w * h), 0);
    // The border is 3 pixels thick, leaving a hole 6 wide and 10 high.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image[size_t(y * w + x)] = (y < 3 || y >= h - 3 || x < 3 || x >= w - 3);
    textfeat_features(main, fast, vfast, image.data(), w, h);
  }
};

class LetterTest : public VardenTest {
 protected:
  testsupport::TempFolder folder{"tm-letter"};
  Letter letter;

  // If the folder cannot be made, the fatal failure here keeps the test body from running.
  void SetUp() override {
    VardenTest::SetUp();
    edgefeat_init();
    ASSERT_TRUE(folder.Made());
    candlist_setrawtorelmap(9);
  }
  std::string Write(const std::vector<unsigned char>& bytes, const std::string& leaf = "Text") {
    const std::string path = folder.Path(leaf);
    // The stream is a temporary, so it is closed at the end of this statement and the file is
    // complete before its path is handed out. A second call with the same leaf overwrites the
    // first file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return path;
  }
  // A null answer means the file was loaded; otherwise the answer is an error code as text.
  const char* Load(const Learned& l) { return textlref_setupfile(Write(l.Bytes()).c_str()); }

  // One chain very fast -> fast -> main for each character, all exact.
  Learned Chains(const std::vector<int>& chars) {
    Learned l;
    // Every character gets the same words, so all of them are equally near to the letter and only
    // rules about the character itself can part them. With one record per level, index i means the
    // same character throughout.
    for (int ch : chars) {
      const int c = l.AddClass(ch);
      const int m = l.AddMain(c, ch, Exact(letter.main, 96));
      const int f = l.AddFast(m, m + 1, Exact(letter.fast, 40));
      l.AddVfast(f, f + 1, Exact(letter.vfast, 12));
    }
    return l;
  }
  candlistrec Classify() {
    candlistrec list{};
    tclassif_shape(letter.image.data(), letter.w, letter.h, &list);
    return list;
  }
  // Keeps the order of the list. Tests in which candidates tie sort the result before comparing,
  // as the order among equals is not fixed by them.
  static std::string Chars(const candlistrec& list) {
    std::string s;
    for (int i = 0; i < list.count; ++i) s += char(list.letter[i]);
    return s;
  }
};

// ---------------------------------------------------------------- features

TEST_F(LetterTest, FeaturesEndWithTheAspectAndMeasuresRoundAsStated) {
  // The last six main features, 90 to 95, all repeat the aspect, which gives it six times the say
  // of a single feature in the main distance.
  EXPECT_EQ(letter.main[90], textfeat_aspect(12, 16));
  for (int i = 90; i < 96; ++i) EXPECT_EQ(letter.main[i], letter.main[90]);
  unsigned char plain[EDGEFEAT_NMAIN];
  // The edge features are computed alone, without the two faster sets, to show that the text
  // features start with the same bytes.
  edgefeat_features(plain, nullptr, nullptr, letter.image.data(), letter.w, letter.h);
  EXPECT_EQ(0, std::memcmp(plain, letter.main, EDGEFEAT_NMAIN));

  // Angles are in 1/1024 radian. Adding 512 before dividing by 1024 rounds to the nearest whole; a
  // right angle, about 1608, gives 251.75 after that addition and so 251.
  EXPECT_EQ(textfeat_aspect(1, 80), (intatan2(1, 80) * 160 + 512) / 1024);
  EXPECT_EQ(textfeat_aspect(100, 0), 251);  // flat as can be
  EXPECT_EQ(textfeat_aspect(10, 10), 126);  // 804 x 160 / 1024 = 125.6
  // The ratio is (a - b) x 1024 / scale, with halves rounded away from zero: 1 x 1024 / 2048 = 0.5
  // becomes 1 and -0.5 becomes -1. 3 x 1024 / 7 = 438.9 becomes 439. A scale of 0 answers 0
  // instead of dividing.
  struct {
    int a, b, scale, ratio;
  } const rows[] = {{110, 100, 20, 512}, {100, 110, 20, -512}, {101, 100, 2048, 1}, {100, 101, 2048, -1},
                    {100, 100, 0, 0},    {103, 100, 7, 439}};
  for (const auto& r : rows) {
    EXPECT_EQ(textfeat_bot_abot(r.a, r.b, r.scale), r.ratio) << r.a << " " << r.b << " " << r.scale;
    EXPECT_EQ(textfeat_top_atop(r.a, r.b, r.scale), r.ratio);
    EXPECT_EQ(textfeat_top_Btop(r.a, r.b, r.scale), r.ratio);
  }
  // The second argument is divided by the first: 30 x 1024 / 20 = 1536, and below 20 x 1024 / 30 =
  // 682.7, rounded to 683. The angle forms take the same pair in the same order.
  EXPECT_EQ(textfeat_aBhtDIVht(20, 30), 1536);
  EXPECT_EQ(textfeat_enwdDIVwd(30, 20), 683);
  EXPECT_EQ(textfeat_atnbot_abot(110, 100, 10), intatan2(10, 10));
  EXPECT_EQ(textfeat_atnaBhtDIVht(20, 30), intatan2(30, 20));
  EXPECT_EQ(textfeat_atnenwdDIVwd(30, 20), intatan2(20, 30));
}

TEST_F(LetterTest, BoldnessIsTheRootOfTheInkOverTheHeight) {
  // A full square scores 128 at any size, as the 10 x 10 and the 1 x 1 cases show. A height of 0
  // answers 0, since the root is divided by the height.
  std::vector<unsigned char> full(100, 1);
  EXPECT_EQ(textfeat_boldf(full.data(), 10, 10), 128);  // sqrt(100 x 16384) / 10
  std::vector<unsigned char> one(1, 1);
  EXPECT_EQ(textfeat_boldf(one.data(), 1, 1), 128);
  EXPECT_EQ(textfeat_boldf(full.data(), 10, 0), 0);
  std::vector<unsigned char> empty(100, 0);
  EXPECT_EQ(textfeat_boldf(empty.data(), 10, 10), 0);
}

// ---------------------------------------------------------------- the file

TEST_F(LetterTest, AGoodFileLoadsAndAnswersItsRecords) {
  Learned l = Chains({'a', 'b'});
  // This makes the description readable but does not count as a load: the full setup right after
  // it succeeds, whereas a second full setup further down is refused.
  ASSERT_EQ(textlref_initfile(Write(l.Bytes()).c_str()), nullptr);
  EXPECT_STREQ(textlref_getdesc(), "test references");
  ASSERT_EQ(Load(l), nullptr);
  EXPECT_EQ(textlref_nofclasses(), 2);
  EXPECT_EQ(textlref_nofmain(), 2);
  EXPECT_EQ(textlref_noffast(), 2);
  EXPECT_EQ(textlref_nofvfast(), 2);
  EXPECT_EQ(textlref_asciiofmref(1), 'b');
  EXPECT_EQ(textlref_classofmref(1), 1);
  // A perfect match is not at distance 0: each feature at spread class 0 still costs 9. The floors
  // are therefore 864 for the main, 360 for the fast and 108 for the very-fast features.
  EXPECT_EQ(textlref_mainrefdist(letter.main, 0), 96 * 9);
  EXPECT_EQ(textlref_fastrefdist(letter.fast, 0), 40 * 9);
  EXPECT_EQ(textlref_vfastrefdist(letter.vfast, 0), 12 * 9);
  EXPECT_EQ(textlref_adjustmaindist(900, 0), 900);
  int first = -1, end = -1;
  // The end is one past the last, so 1 and 2 name the single main record 1.
  textlref_mainoffast(1, &first, &end);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(end, 2);
  EXPECT_EQ(textlref_setupfile(Write(l.Bytes()).c_str()), std::string("Xnewldocr"));
  char desc[TEXTLREF_DESCSIZE];
  ASSERT_EQ(textlref_descfromfile(folder.Path("Text").c_str(), desc), nullptr);
  EXPECT_STREQ(desc, "test references");
  textlref_tidyup();
  EXPECT_EQ(textlref_nofmain(), 0);
  EXPECT_EQ(Load(l), nullptr);  // again after the tidy-up
}

TEST_F(LetterTest, DamagedFilesAreRefusedAndNothingIsKept) {
  const Learned good = Chains({'a', 'b'});
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases;
  auto bytes = good.Bytes();
  // The size must agree exactly with the counts in the header, so one byte too many is refused
  // just like one too few.
  cases.push_back({"one byte more", bytes});
  cases.back().bytes.push_back(0);
  cases.push_back({"one byte less", std::vector<unsigned char>(bytes.begin(), bytes.end() - 1)});
  cases.push_back({"counts larger than the file", bytes});
  // Offset 12 holds the number of main records; the file claims 3 and carries 2.
  Put32(cases.back().bytes, 12, 3);
  cases.push_back({"a negative count", bytes});
  Put32(cases.back().bytes, 16, uint32_t(-1));
  {
    Learned l = good;
    // Writes the low byte of the range's end. Two main records exist, so the highest end allowed
    // is 2.
    l.fasts[0][4] = 3;  // end main 3 of 2
    cases.push_back({"a fast range past its level", l.Bytes()});
  }
  {
    Learned l = good;
    // Both numbers lie within 0 to 2, so this record is wrong in its order alone.
    Put32(l.fasts[1], 0, 2);  // first 2, end 2... then first after end
    Put32(l.fasts[1], 4, 1);
    cases.push_back({"a fast range ending before it starts", l.Bytes()});
  }
  {
    Learned l = good;
    Put32(l.vfasts[0], 0, uint32_t(-1));
    cases.push_back({"a very-fast range starting below 0", l.Bytes()});
  }
  {
    Learned l = good;
    Put32(l.vfasts[1], 4, 3);
    cases.push_back({"a very-fast range past its level", l.Bytes()});
  }
  {
    Learned l = good;
    Put32(l.mains[1], 0, uint32_t(-2));
    cases.push_back({"a negative class", l.Bytes()});
  }
  {
    Learned l = good;
    l.descZero = false;
    cases.push_back({"a description without its zero", l.Bytes()});
  }
  {
    Learned l;
    l.AddClass('a');
    // One record over the limit. The counts and the size agree here, so the limit itself must
    // refuse the file.
    for (int i = 0; i < TEXTLREF_MAXREFS + 1; ++i) l.AddMain(0, 'a', {});
    cases.push_back({"2,505 main references", l.Bytes()});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case goes in by file and by memory and must give the same code. The next load follows
    // without a tidy-up; had a refused file left anything loaded, the answer would be Xnewldocr
    // instead.
    EXPECT_EQ(textlref_setupfile(Write(c.bytes).c_str()), std::string("Xrdocrdat"));
    EXPECT_EQ(textlref_setupbytes(c.bytes.data(), c.bytes.size()), std::string("Xrdocrdat"));
    EXPECT_EQ(textlref_nofmain(), 0);
    EXPECT_EQ(textlref_nofclasses(), 0);
  }
  // A file that is absent or, for the two calls that read its start, shorter than the header
  // answers Xreaddat, which keeps it apart from one whose contents are wrong.
  EXPECT_EQ(textlref_setupfile(folder.Path("absent").c_str()), std::string("Xreaddat"));
  EXPECT_EQ(textlref_initfile(folder.Path("absent").c_str()), std::string("Xreaddat"));
  EXPECT_EQ(textlref_initfile(Write({1, 2, 3}, "short").c_str()), std::string("Xreaddat"));
  char desc[TEXTLREF_DESCSIZE];
  EXPECT_EQ(textlref_descfromfile(folder.Path("short").c_str(), desc), std::string("Xreaddat"));
  // The limit itself is taken.
  Learned full;
  full.AddClass('a');
  for (int i = 0; i < TEXTLREF_MAXREFS; ++i) full.AddMain(0, 'a', {});
  EXPECT_EQ(Load(full), nullptr);
  EXPECT_EQ(textlref_nofmain(), TEXTLREF_MAXREFS);
}

TEST_F(LetterTest, ClassesMapToCharactersBothWays) {
  Learned l;
  l.AddClass('a');
  l.AddClass('b');
  l.AddClass('a');  // a second class of 'a'
  ASSERT_EQ(Load(l), nullptr);
  EXPECT_EQ(class_to_ascii(1), 'b');
  // Classes past the last one map to code 0 rather than failing; a negative class trips the check.
  EXPECT_EQ(class_to_ascii(3), 0);
  EXPECT_EQ(class_to_ascii(400), 0);
  // Where several classes share a character the last one wins. The same rule explains 255 for code
  // 0: the classes past the last all carry 0, and 255 is the highest of them.
  EXPECT_EQ(ascii_to_class('a'), 2);  // the highest-numbered class
  EXPECT_EQ(ascii_to_class('b'), 1);
  EXPECT_EQ(ascii_to_class(0), 255);  // code 0 answers every class past the last
  // A character without a class also answers 0, which is a valid class here, so 0 alone does not
  // prove a match.
  EXPECT_EQ(ascii_to_class('z'), 0);
  // The code is reduced to its low byte first, so adding 256 changes nothing.
  EXPECT_EQ(ascii_to_class('b' + 256), 1);
  EXPECT_TRUE(FailsCheck([] { class_to_ascii(-1); }));
}

TEST_F(LetterTest, ReferencesLeadingOnlyToExcludedCharactersAreNeverUsed) {
  // '%' and '~' are outside the character map.
  Learned l;
  const int c = l.AddClass('a');
  const std::vector<uint32_t> w = Exact(letter.main, 96);
  l.AddMain(c, '%', w);  // 0
  l.AddMain(c, 'a', w);  // 1
  l.AddMain(c, '~', w);  // 2
  l.AddMain(c, 'b', w);  // 3, under no fast reference
  l.AddFast(0, 1, Exact(letter.fast, 40));  // only '%'
  // One allowed character is enough to keep a fast record in use, though '~' beside it stays out.
  l.AddFast(1, 3, Exact(letter.fast, 40));  // 'a' and '~'
  l.AddFast(0, 0, Exact(letter.fast, 40));  // empty
  l.AddVfast(0, 1, Exact(letter.vfast, 12));
  // Covers the fast record for 'a' and the empty one; the first of them keeps this record in use.
  l.AddVfast(1, 3, Exact(letter.vfast, 12));
  ASSERT_EQ(Load(l), nullptr);
  // An answer of 1 means the reference takes part and 0 that it is passed over. Main record 3
  // holds the allowed 'b' but answers 0, because no fast record leads to it.
  EXPECT_EQ(textlref_mainrefused(0), 0);
  EXPECT_EQ(textlref_mainrefused(1), 1);
  EXPECT_EQ(textlref_mainrefused(2), 0);
  EXPECT_EQ(textlref_mainrefused(3), 0);
  EXPECT_EQ(textlref_fastrefused(0), 0);
  EXPECT_EQ(textlref_fastrefused(1), 1);
  EXPECT_EQ(textlref_fastrefused(2), 0);
  EXPECT_EQ(textlref_vfastrefused(0), 0);
  EXPECT_EQ(textlref_vfastrefused(1), 1);
  EXPECT_EQ(Chars(Classify()), "a");
}

TEST_F(LetterTest, PositionAndWeightDistancesAndCutoffs) {
  Learned l;
  l.AddClass('a');
  // measure k: angle mean 100 k, angle spread 50; models A 40 +- 8, B 20 +- 4
  for (int k = 0; k < 5; ++k) {
    // Within a measure's 16 bytes the angle mean is at 8 and the angle spread at 12. The means are
    // 0, 100, 200, 300 and 400.
    Put32(l.classes[0], 4 + 16 * size_t(k) + 8, uint32_t(100 * k));
    Put32(l.classes[0], 4 + 16 * size_t(k) + 12, 50);
  }
  Put32(l.classes[0], 84, 40);
  Put32(l.classes[0], 88, 8);
  Put32(l.classes[0], 92, 20);
  Put32(l.classes[0], 96, 4);
  Put32(l.classes[0], 100, 0);
  l.AddMain(0, 'a', {});
  l.AddFast(0, 1, {}, 100);
  Put32(l.fasts[0], 12, 10);
  l.AddVfast(0, 1, {}, -100);
  Put32(l.vfasts[0], 12, 3);
  ASSERT_EQ(Load(l), nullptr);

  // Held against those means, value 1 is 50 too high, one spread; the last is far beyond; the
  // others sit on their means.
  const int values[5] = {0, 150, 200, 300, 100000};
  const int none[5] = {0, 0, 0, 0, 0};
  EXPECT_EQ(textlref_posndist(0, values, none), 0);
  // Each measure adds weight / 1024 x 40 x (z / 1024) squared. One spread at full weight gives 40.
  // The cap gives 36,000,000 x 40 / 1024 squared = 1373, and the last row adds half of 40 to that,
  // 1393.
  struct {
    int weights[5];
    int dist;
  } const rows[] = {
      {{1024, 0, 0, 0, 0}, 0},      // on the mean
      {{0, 1024, 0, 0, 0}, 40},     // one spread off: z = 1024
      {{0, 0, 1024, 0, 0}, 0},
      {{0, 0, 0, 0, 1024}, 1373},   // far off: z^2 capped at 36,000,000
      {{0, 512, 0, 0, 1024}, 1393},
  };
  for (const auto& r : rows) EXPECT_EQ(textlref_posndist(0, values, r.weights), r.dist);
  int a = -1, b = -1;
  // Boldness 48 is (48 - 40) / 8 = 1 spread from model A and (48 - 20) / 4 = 7 from model B. The
  // distance is z squared / 1024, so 7168 gives 50,176.
  textlref_weightdists(48, 0, &a, &b);  // z 1024 under A, 7168 under B
  EXPECT_EQ(a, 1024);
  EXPECT_EQ(b, 50176);
  // The cutoff is the mean plus a share of the spread stored at offset 12: 100 x 1024 + 10 x
  // 14,000 = 242,400, divided by 1024 and cut to 236. The very-fast case takes 3 x 14,000 and ends
  // at -58.98, cut to -58.
  EXPECT_EQ(textlref_fastrefcutoff(0), 236);   // (102,400 + 140,000) / 1024
  EXPECT_EQ(textlref_vfastrefcutoff(0), -58);  // (-102,400 + 42,000) / 1024, toward zero
  int first = -1, end = -1;
  textlref_fastofvfast(0, &first, &end);
  EXPECT_EQ(end, 1);
}

// ---------------------------------------------------------------- classifying

TEST_F(LetterTest, OversizedAndEmptyLettersGetNoCandidates) {
  ASSERT_EQ(Load(Chains({'a'})), nullptr);
  // Large enough for each size below, so the call never reads past the buffer whatever it decides.
  std::vector<unsigned char> big(101 * 81, 1);
  struct {
    // A count of -1 marks a size that is accepted: 100 x 80 is the largest, and there the number
    // of candidates is merely bounded.
    int w, h, count;
  } const rows[] = {{10, 81, 0}, {101, 10, 0}, {100, 80, -1}, {0, 10, 0}, {10, 0, 0}};
  for (const auto& r : rows) {
    candlistrec list{};
    // Set to a wrong value beforehand, so a count of 0 can come only from the call itself.
    list.count = 99;
    tclassif_shape(big.data(), r.w, r.h, &list);
    if (r.count >= 0)
      EXPECT_EQ(list.count, r.count) << r.w << " x " << r.h;
    else
      EXPECT_LE(list.count, CANDLIST_MAXCANDS);
  }
  candlistrec one{};
  const unsigned char ink = 1;
  tclassif_shape(&ink, 1, 1, &one);  // a 1 x 1 letter classifies without harm
  EXPECT_LE(one.count, 1);
}

TEST_F(LetterTest, TwoReferencesOfOneCharacterGiveOneCandidateWithBothStyles) {
  Learned l;
  const int c = l.AddClass('e');
  // The two records differ in nothing but the style bit, 1 and 32. The merged candidate must carry
  // 33.
  l.AddMain(c, 'e', Exact(letter.main, 96), 1 << 0);
  l.AddMain(c, 'e', Exact(letter.main, 96), 1 << 5);
  l.AddFast(0, 2, Exact(letter.fast, 40));
  l.AddVfast(0, 1, Exact(letter.vfast, 12));
  ASSERT_EQ(Load(l), nullptr);
  const candlistrec list = Classify();
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.letter[0], 'e');
  EXPECT_EQ(list.stylebits[0], 1 | 1 << 5);
  EXPECT_EQ(list.rawdist[0], 96 * 9);
  EXPECT_EQ(list.adjustment[0], 0);
  EXPECT_EQ(list.bold, textfeat_boldf(letter.image.data(), letter.w, letter.h));
}

TEST_F(LetterTest, ApostrophesAndDoubleQuotesPayFourHundred) {
  ASSERT_EQ(Load(Chains({'\'', 'a', '"'})), nullptr);
  const candlistrec list = Classify();
  std::string got = Chars(list);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], 'a');
  // The two quote marks tie, so their order is open and the tail is sorted; '"' sorts before the
  // apostrophe.
  std::sort(got.begin() + 1, got.end());
  EXPECT_EQ(got, "a\"'");
  EXPECT_EQ(list.rawdist[1], list.rawdist[0] + 400);
  EXPECT_EQ(list.rawdist[2], list.rawdist[0] + 400);
}

TEST_F(LetterTest, VeryFastSurvivorsGoOnUntilTheRankPenaltyPassesFiveHundred) {
  // What counts is the distance above the best plus 4 for each place in the ranking. From a best
  // of 1000, the fourth at 1410 comes to 410 + 12 = 422 and goes on, while at 1600 it comes to 612
  // and stops. The worst is listed first, so record order cannot pass for rank.
  struct {
    int d[4];
    const char* chars;
  } const rows[] = {
      {{1410, 1300, 1100, 1000}, "abcd"},  // 104, 308, 422: all four go on
      {{1600, 1300, 1100, 1000}, "bcd"},   // the fourth at 600 + 12
  };
  for (const auto& r : rows) {
    Learned l;
    for (int i = 0; i < 4; ++i) {
      const int ch = 'a' + i;
      const int c = l.AddClass(ch);
      const int m = l.AddMain(c, ch, Exact(letter.main, 96));
      const int f = l.AddFast(m, m + 1, Exact(letter.fast, 40));
      l.AddVfast(f, f + 1, AtDistance(letter.vfast, 12, r.d[i]));
    }
    ASSERT_EQ(Load(l), nullptr);
    // Confirms that the built references really lie at the planned distances before anything is
    // concluded from them.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(textlref_vfastrefdist(letter.vfast, i), r.d[i]);
    std::string got = Chars(Classify());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, r.chars);
    // The second row loads another file, which would be refused while this one is still held.
    textlref_tidyup();
  }
}

TEST_F(LetterTest, LevelsDropWhatTheirCutoffsAndMarginsRefuse) {
  Learned l;
  const char chars[] = "abcd";
  for (int i = 0; i < 4; ++i) {
    const int c = l.AddClass(chars[i]);
    l.AddMain(c, chars[i], Exact(letter.main, 96));
  }
  // The best fast distance is 360. The second record is 640 above it and falls to the margin of
  // 600; the third is as near as the best, but its cutoff of 300 is below 360; the fourth is 540
  // above and stays.
  l.AddFast(0, 1, Exact(letter.fast, 40));                    // 360
  l.AddFast(1, 2, AtDistance(letter.fast, 40, 1000));          // beyond 600 of the best
  l.AddFast(2, 3, Exact(letter.fast, 40), 300);               // over its cutoff
  l.AddFast(3, 4, AtDistance(letter.fast, 40, 900));           // kept: 540 above
  l.AddVfast(0, 4, Exact(letter.vfast, 12));
  ASSERT_EQ(Load(l), nullptr);
  std::string got = Chars(Classify());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, "ad");
}

TEST_F(LetterTest, RemovingACandidateMovesTheLaterOnesDown) {
  // The fields are parallel arrays, so all of them must shift together. Each gets its own series
  // of values, so a field left behind would show.
  candlistrec list{};
  list.count = 3;
  for (int i = 0; i < 3; ++i) {
    list.rawdist[i] = 100 + i;
    list.adjustment[i] = 10 + i;
    list.mindist[i] = 1 + i;
    list.letter[i] = uint8_t('a' + i);
    list.stylebits[i] = 1 << i;
  }
  tclassif_removecand(&list, 0);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.rawdist[0], 101);
  EXPECT_EQ(list.adjustment[1], 12);
  EXPECT_EQ(list.mindist[0], 2);
  EXPECT_EQ(list.letter[1], 'c');
  EXPECT_EQ(list.stylebits[0], 2);
  // Two candidates remain, so index 2 is one past the end and must trip the check.
  EXPECT_TRUE(FailsCheck([&] { tclassif_removecand(&list, 2); }));
}

// ---------------------------------------------------------------- the table

int g_drawn = 0;
// The hook is a plain function, so the tests steer it through these globals.
int g_boxw = 12, g_boxh = 16;
// Borrowed, not owned. It must be cleared before the Letter it points to goes away.
const Letter* g_letter = nullptr;

// The line reader's part: the box, and the image when it fits.
void DrawLetter(const segpath*, int, letterimagerec* out) {
  ++g_drawn;
  out->top = 5;
  out->left = 7;
  // The bottom and right are one past the last pixel: a box 16 high from row 5 ends at 21.
  out->bottom = 5 + g_boxh;
  out->right = 7 + g_boxw;
  // An oversized box is reported without touching the image, which has no room for it.
  if (g_boxw < LETTERIM_MAXW && g_boxh < LETTERIM_MAXH) {
    std::memset(out->image, 0, size_t(g_boxw * g_boxh));
    // The ring is copied only into a box of its own size; other sizes that fit stay blank.
    if (g_letter != nullptr && g_boxw == g_letter->w && g_boxh == g_letter->h)
      std::memcpy(out->image, g_letter->image.data(), g_letter->image.size());
  }
}

class CandlistTest : public LetterTest {
 protected:
  // Owns the numbers that path points to. Pair overwrites both, so a path it returned earlier
  // changes with the next call.
  std::vector<int16_t> bounds;
  segpath path{0, nullptr, 0};
  void SetUp() override {
    LetterTest::SetUp();
    g_drawn = 0;
    g_boxw = 12;
    g_boxh = 16;
    g_letter = &letter;
    candlist_sethooks(DrawLetter, nullptr, nullptr);
    candlist_init();
    candlist_setrawtorelmap(9);
  }
  // The hook and the letter pointer are taken away first, so nothing can reach this fixture's
  // letter once it is gone.
  void TearDown() override {
    candlist_sethooks(nullptr, nullptr, nullptr);
    g_letter = nullptr;
    LetterTest::TearDown();
  }
  // A path of one letter over fragments first .. end.
  const segpath* Pair(int first, int end) {
    bounds = {int16_t(first), int16_t(end)};
    path = segpath{1, bounds.data(), 0};
    return &path;
  }
};

TEST_F(CandlistTest, APairIsClassifiedOnce) {
  ASSERT_EQ(Load(Chains({'o'})), nullptr);
  // The answer is 1 for a newly classified pair, 0 for one already in the table and -1 when the
  // table is full.
  EXPECT_EQ(candlist_insert(Pair(3, 5), 0), 1);
  EXPECT_EQ(candlist_insert(Pair(3, 5), 0), 0);
  EXPECT_EQ(g_drawn, 1);
  EXPECT_EQ(candlist_nofcandlists(), 1);
  const candlistrec* list = candlist_fragsearch(3, 5);
  ASSERT_NE(list, nullptr);
  // The key is first x 103 + end, here 314.
  EXPECT_EQ(list->key, 3 * 103 + 5);
  EXPECT_EQ(list->count, 1);
  EXPECT_EQ(list->left, 7);
  EXPECT_EQ(list->bottom, 21);
  EXPECT_EQ(candlist_search(Pair(3, 5), 0), list);
  EXPECT_EQ(candlist_fragsearch(3, 6), nullptr);
  // The path holds one letter, so index 1 is past its end; a negative index is refused the same
  // way.
  EXPECT_TRUE(FailsCheck([&] { candlist_search(Pair(3, 5), 1); }));
  EXPECT_TRUE(FailsCheck([&] { candlist_insert(Pair(3, 5), -1); }));
}

TEST_F(CandlistTest, KeysSharingASlotAreBothFound) {
  ASSERT_EQ(Load(Chains({'o'})), nullptr);
  EXPECT_EQ(candlist_insert(Pair(0, 5), 0), 1);    // key 5
  // 9 x 103 + 102 = 1029, which is 1024 more than 5. Finding slot 5 taken it moves to 6, the slot
  // key 6 would want, so the third pair moves on as well. A search must therefore compare keys and
  // walk past strangers.
  EXPECT_EQ(candlist_insert(Pair(9, 102), 0), 1);  // key 1029, the same slot
  EXPECT_EQ(candlist_insert(Pair(0, 6), 0), 1);    // key 6, pushed on to the next free slot
  for (auto p : {std::pair<int, int>{0, 5}, {9, 102}, {0, 6}}) {
    const candlistrec* list = candlist_fragsearch(p.first, p.second);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->key, p.first * 103 + p.second);
  }
}

TEST_F(CandlistTest, TheEightHundredAndFirstListIsRefusedAndNothingIsLost) {
  ASSERT_EQ(Load(Chains({'o'})), nullptr);
  // The pair (i, i + 1) has key 104 x i + 1, so all keys differ and each insertion uses up a list.
  for (int i = 0; i < CANDLIST_MAXLISTS; ++i) ASSERT_EQ(candlist_insert(Pair(i, i + 1), 0), 1) << i;
  EXPECT_EQ(candlist_insert(Pair(900, 901), 0), -1);
  // This pair is already stored and would answer 0 in a table with room. A caller cannot read -1
  // as proof that the pair is absent.
  EXPECT_EQ(candlist_insert(Pair(0, 1), 0), -1);  // full: not even looked up
  EXPECT_EQ(candlist_nofcandlists(), CANDLIST_MAXLISTS);
  // The two refused calls did not reach the drawing hook.
  EXPECT_EQ(g_drawn, CANDLIST_MAXLISTS);
  EXPECT_EQ(candlist_fragsearch(900, 901), nullptr);
  for (int i = 0; i < CANDLIST_MAXLISTS; ++i) ASSERT_NE(candlist_fragsearch(i, i + 1), nullptr) << i;
}

TEST_F(CandlistTest, LettersTooLargeToDrawGetAnEmptyList) {
  ASSERT_EQ(Load(Chains({'o'})), nullptr);
  struct {
    int w, h;
  } const rows[] = {{120, 10}, {10, 80}, {100, 10}, {0, 0}};
  int first = 0;
  for (const auto& r : rows) {
    g_boxw = r.w;
    g_boxh = r.h;
    ASSERT_EQ(candlist_insert(Pair(first, first + 1), 0), 1);
    const candlistrec* list = candlist_fragsearch(first, first + 1);
    EXPECT_EQ(list->count, 0) << r.w << " x " << r.h;
    // An empty list still answers: the highest cost, 58,289, and the highest relative distance,
    // 3072 times the factor 9. A pair without any list is different and answers -1 from
    // candlist_costseg.
    EXPECT_EQ(candlist_costletter(Pair(first, first + 1), 0, 'o'), 58289);
    EXPECT_EQ(candlist_relcostfromresegp(Pair(first, first + 1), 0, 'o'), 9 * 3072);
    EXPECT_EQ(candlist_costseg(first, first + 1), 58289);
    ++first;
  }
  EXPECT_EQ(candlist_costseg(50, 51), -1);
}

TEST_F(CandlistTest, CostsAndRelativeDistances) {
  ASSERT_EQ(Load(Chains({'o'})), nullptr);
  ASSERT_EQ(candlist_insert(Pair(0, 1), 0), 1);
  candlistrec* list = candlist_fragsearch(0, 1);
  ASSERT_EQ(list->count, 1);
  // The relative distance is raw distance plus adjustment less the reference's smallest distance,
  // times the factor: 1000 + 200 - 700 = 500, times 9.
  list->rawdist[0] = 1000;
  list->adjustment[0] = 200;
  list->mindist[0] = 700;
  EXPECT_EQ(candlist_getrel(list, 0), 9 * 500);
  EXPECT_EQ(candlist_costletter(Pair(0, 1), 0, 'o'), 97);
  EXPECT_EQ(candlist_costseg(0, 1), 97);
  // 1000 + 5000 - 700 would be 5300; the cap holds it at 3072 before the factor is applied.
  list->adjustment[0] = 5000;  // capped at 3072
  EXPECT_EQ(candlist_relcostfromresegp(Pair(0, 1), 0, 'o'), 9 * 3072);
  list->adjustment[0] = 0;
  // 500 - 700 is negative and is raised to 0, which costs 10, the least in the table below.
  list->rawdist[0] = 500;  // nearer than the reference's smallest distance
  EXPECT_EQ(candlist_getrel(list, 0), 0);
  EXPECT_EQ(candlist_costletter(Pair(0, 1), 0, 'o'), 10);
  // Asking for a character that is not among the candidates, or for a pair never inserted, is a
  // caller's error here rather than a high cost.
  EXPECT_TRUE(FailsCheck([&] { candlist_costletter(Pair(0, 1), 0, 'x'); }));
  EXPECT_TRUE(FailsCheck([&] { candlist_relcostfromresegp(Pair(4, 5), 0, 'o'); }));

  // Probabilities are in 1/1024 and the cost is about -1024 times the natural logarithm: 512 is
  // one half, and 1024 x 0.693 = 710. From 72,000 on the cost stays at its ceiling.
  struct {
    int d, cost, prob;
  } const rows[] = {{0, 10, 1014},      {3000, 46, 979},     {3750, 71, 955},  {9000, 710, 512},
                    {24000, 7877, 0},   {72000, 58289, 0},   {96000, 58289, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(candlist_costfromdist(r.d), r.cost) << r.d;
    EXPECT_EQ(candlist_probfromdist(r.d), r.prob) << r.d;
  }
  EXPECT_TRUE(FailsCheck([] { candlist_costfromdist(-1); }));
  EXPECT_TRUE(FailsCheck([] { candlist_probfromdist(-1); }));
  // The factor is held between 6 and 25, so 5 acts as 6 and 30 as 25.
  struct {
    int m, rel;
  } const muls[] = {{5, 6}, {9, 9}, {30, 25}};
  for (const auto& r : muls) {
    candlist_setrawtorelmap(r.m);
    EXPECT_EQ(candlist_rawtorel(10), 10 * r.rel);
  }
  // The tidy-up also drops the factor to 0, so candlist_setrawtorelmap has to be called again
  // before relative distances mean anything.
  candlist_tidyup();
  EXPECT_EQ(candlist_rawtorel(10), 0);
  EXPECT_EQ(candlist_nofcandlists(), 0);
  EXPECT_EQ(candlist_fragsearch(0, 1), nullptr);
}

// ---------------------------------------------------------------- word styles

class WordStyleTest : public SpellTest {
 protected:
  testsupport::TempFolder refs{"tm-letter"};
};

TEST_F(WordStyleTest, StyleIndicatorsAddTheirCostsStyleByStyle) {
  edgefeat_init();
  // 'a' and 'b' tell the style; 'c' does not.
  std::string lang = langdata;
  // Rewrites the whole line up to its newline in a copy, so the shared language text stays as it
  // was.
  const size_t at = lang.find("styleindicator ");
  ASSERT_NE(at, std::string::npos);
  lang.replace(at, lang.find('\n', at) - at, "styleindicator ab");
  ASSERT_EQ(Load("", lang, sylngram), nullptr);

  Letter letter;
  Learned l;
  for (int ch : {'a', 'b', 'c'}) {
    const int c = l.AddClass(ch);
    // Model A 40 +- 8, model B 20 +- 4.
    Put32(l.classes[size_t(c)], 84, 40);
    Put32(l.classes[size_t(c)], 88, 8);
    Put32(l.classes[size_t(c)], 92, 20);
    Put32(l.classes[size_t(c)], 96, 4);
    // 'a' carries style 2, while 'b' and 'c' carry style 3. The smallest distance is set 64 below
    // the exact-match distance of 864, so the relative distance is not zero and can be seen in the
    // costs.
    const int m = l.AddMain(c, ch, Exact(letter.main, 96), ch == 'a' ? 1 << 2 : 1 << 3, 96 * 9 - 64);
    const int f = l.AddFast(m, m + 1, Exact(letter.fast, 40));
    l.AddVfast(f, f + 1, Exact(letter.vfast, 12));
  }
  const std::string path = refs.Path("Text");
  const auto bytes = l.Bytes();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  ASSERT_EQ(textlref_setupfile(path.c_str()), nullptr);

  g_letter = &letter;
  g_boxw = letter.w;
  g_boxh = letter.h;
  candlist_sethooks(DrawLetter, nullptr, nullptr);
  candlist_init();
  candlist_setrawtorelmap(9);
  // Four bounds make three letters: letter i runs from fragment i to i + 1.
  std::vector<int16_t> bounds = {0, 1, 2, 3};
  segpath path3{3, bounds.data(), 0};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(candlist_insert(&path3, i), 1);
  const candlistrec* list = candlist_fragsearch(0, 1);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 3);  // a, b and c alike
  const int bold = list->bold;
  int A = 0, B = 0;
  // All three classes were given the same two models, so the distances for 'a' serve for 'b' as
  // well.
  textlref_weightdists(bold, ascii_to_class('a'), &A, &B);
  const int rel = candlist_getrel(list, 0) / 32;  // 9 x 64 / 32 = 18

  // The word "abc": each letter read as itself; 'c' adds nothing.
  const tclassifwordletter word[] = {{0, 1, 'a'}, {1, 2, 'b'}, {2, 3, 'c'}, {7, 8, 'a'}};
  int16_t costs[12];
  tclassif_wordstylecosts(word, 4, costs);  // the last letter has no list
  for (int k = 0; k < 12; ++k) {
    // Odd styles use model A and even ones model B. The distance is capped at 16,000, so a letter
    // adds at most 166, and the sum is doubled because two letters, 'a' and 'b', tell the style.
    const int weight = 2 * (std::min(16000, k & 1 ? A : B) / 96);
    // A letter read in a style its reference carries costs its relative distance of 18, otherwise
    // 500. Style 2 is 18 + 500 and style 3 is 500 + 18, each plus the weight part; the other
    // styles pay 500 twice.
    const int expected = (k == 2 ? rel : 500) + (k == 3 ? rel : 500) + weight;
    EXPECT_EQ(costs[k], expected) << "style " << k;
  }
  // A long word stops at 32,767.
  std::vector<tclassifwordletter> longword(80, tclassifwordletter{0, 1, 'b'});
  // Eighty letters at 500 or more come to at least 40,000, which a 16-bit cost cannot hold, so the
  // sum must stop at the top instead of wrapping.
  tclassif_wordstylecosts(longword.data(), int(longword.size()), costs);
  EXPECT_EQ(costs[0], 32767);
  // The letter is local to this test, so the hook and the pointer to it are cleared before it goes
  // out of scope.
  candlist_sethooks(nullptr, nullptr, nullptr);
  g_letter = nullptr;
  candlist_tidyup();
  textlref_tidyup();
}

}  // namespace
