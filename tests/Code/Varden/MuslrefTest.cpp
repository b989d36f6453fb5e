// Learned music references: files made by the writer load field for field,
// bad files are refused whole, and the queries, distances and helpers.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Musfeat.h"
#include "Code/Varden/Muslref.h"
#include "VardenFixture.h"
#include "learned/LearnedWriter.h"
#include "support/core/TempFolder.h"

namespace {

// The seed makes the references differ, so a field read from the wrong record shows. Features are
// cut to a byte: seed 1 gives spread 1 + 3 * 85 = 256 at k = 85, stored as 0. The negative
// refclass and minheight check that signs survive.
learned::FssReference Fss(int type, const char* name, int seed) {
  learned::FssReference r;
  r.refclass = -seed;
  r.unused = 0x12345678;
  r.name = name;
  r.type = type;
  for (int k = 0; k < MUSFEAT_NFEATURES; ++k) {
    r.mean[k] = static_cast<uint8_t>(seed * 7 + k);
    r.spread[k] = static_cast<uint8_t>(seed + 3 * k);
  }
  r.minwidth = 10 + seed;
  r.maxwidth = 200 + seed;
  r.minheight = -5;
  r.maxheight = 300;
  return r;
}

learned::NheadReference Nh(int type, int category, int seed) {
  learned::NheadReference r;
  r.headtype = type;
  r.category = category;
  r.spare[1] = seed;
  for (int k = 0; k < 90; ++k) {
    r.mean[k] = static_cast<uint8_t>(seed + k);
    r.spread[k] = static_cast<uint8_t>(2 * k);
  }
  return r;
}

class Muslref : public VardenTest {};

TEST_F(Muslref, WrittenFilesLoadWithEveryField) {
  std::vector<learned::FssReference> fss = {Fss(90, "sharp", 1), Fss(0x7F0051, "semibreve-long-name", 2),
                                            Fss(800, "brace", 3)};
  std::vector<learned::NheadReference> nh = {Nh(0, 0, 4), Nh(0x1FE, 3, 5)};  // low byte 0xFE reads -2
  testsupport::TempFolder dir;
  ASSERT_TRUE(learned::WriteLearnedFile(dir.Path("fssSTD"), learned::EncodeFss(fss)));
  ASSERT_TRUE(learned::WriteLearnedFile(dir.Path("nhSTD"), learned::EncodeNh(nh)));
  ASSERT_EQ(muslref_loadfssfile(dir.Path("fssSTD").c_str()), nullptr);
  ASSERT_EQ(muslref_loadnhfile(dir.Path("nhSTD").c_str()), nullptr);

  ASSERT_EQ(muslref_nofmain(), 3);
  for (int i = 0; i < 3; ++i) {
    const fssrefpatt* r = muslref_fssref(i);
    EXPECT_EQ(r->refclass, fss[i].refclass);
    EXPECT_EQ(r->unused, fss[i].unused);
    EXPECT_EQ(std::string(r->name, strnlen(r->name, FSSREF_NAMESIZE)), fss[i].name);
    EXPECT_EQ(muslref_fsscodeofmref(i), fss[i].type & 0xFFFF);
    EXPECT_EQ(muslref_classofmref(i), fss[i].refclass);
    // A word packs two neighbouring features, each as mean and spread: word k holds features 2k
    // and 2k + 1.
    for (int k = 0; k < FSSREF_NWORDS; ++k)
      EXPECT_EQ(r->features[k], edgefeat_refword(fss[i].mean[2 * k], fss[i].spread[2 * k], fss[i].mean[2 * k + 1],
                                                 fss[i].spread[2 * k + 1]));
    EXPECT_EQ(r->minwidth, fss[i].minwidth);
    EXPECT_EQ(r->maxwidth, fss[i].maxwidth);
    EXPECT_EQ(r->minheight, fss[i].minheight);
    EXPECT_EQ(r->maxheight, fss[i].maxheight);
  }
  EXPECT_EQ(muslref_fsscodeofmref(1), 0x51);  // only the low 16 bits count
  ASSERT_EQ(muslref_nofnhrefs(), 2);
  EXPECT_EQ(muslref_nhtypeofnhref(0), 0);
  EXPECT_EQ(muslref_nhtypeofnhref(1), -2);
  EXPECT_EQ(muslref_categoryofnhref(1), 3);
  EXPECT_EQ(muslref_nhref(1)->spare[1], 5);
  EXPECT_EQ(muslref_nhref(1)->features[44], edgefeat_refword(5 + 88, 176, 5 + 89, 178));

  // The short name of a code with a reference is the name's first 8 bytes.
  EXPECT_STREQ(muslref_shortnamefromfsstype(0x51), "semibrev");
  EXPECT_STREQ(muslref_shortnamefromfsstype(90), "sharp");
}

TEST_F(Muslref, LoadsFromTheDataFolderAsConfigured) {
  testsupport::TempFolder dir;
  std::filesystem::create_directories(dir.Path("Learned"));
  getfpath_init(dir.Path().c_str());
  EXPECT_STREQ(muslref_init(), "Xrdomrdat");  // nothing there yet
  ASSERT_TRUE(learned::WriteLearnedFile(dir.Path("Learned/fssOLD"), learned::EncodeFss({Fss(91, "flat", 1)})));
  // The two files are needed together, so the sharp and flat references of a good fssOLD are
  // dropped when nhOLD cannot be read.
  EXPECT_STREQ(muslref_init(), "Xrdomrdat");  // the notehead file is missing
  EXPECT_EQ(muslref_nofmain(), 0);            // and nothing is kept
  ASSERT_TRUE(learned::WriteLearnedFile(dir.Path("Learned/nhOLD"), learned::EncodeNh({Nh(1, 0, 1)})));
  EXPECT_EQ(muslref_init(), nullptr);
  EXPECT_EQ(muslref_nofmain(), 1);
  EXPECT_EQ(muslref_nofnhrefs(), 1);
  getfpath_tidyup();
}

TEST_F(Muslref, BadFilesAreRefusedWhole) {
  const std::vector<uint8_t> good = learned::EncodeFss({Fss(90, "a", 1), Fss(91, "b", 2)});
  // Overwrites the count in the first four bytes, least significant byte first, and leaves the
  // records alone; -1 becomes four bytes of 0xFF.
  auto withcount = [](std::vector<uint8_t> b, int32_t n) {
    for (int k = 0; k < 4; ++k) b[k] = static_cast<uint8_t>(uint32_t(n) >> (8 * k));
    return b;
  };
  std::vector<learned::FssReference> many(801, Fss(90, "x", 1));
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {"empty", {}},
      {"short header", {1, 0}},
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"longer than its count", [&] { auto b = good; b.push_back(0); return b; }()},
      {"count too small", withcount(good, 1)},
      {"negative count", withcount(good, -1)},
      {"801 references", learned::EncodeFss(many)},
  };
  for (const auto& r : rows) {
    // A good file is loaded before each bad one, so a count of 0 afterwards shows that a refusal
    // also drops what was there.
    ASSERT_EQ(muslref_loadfss(good.data(), good.size()), nullptr);
    EXPECT_STREQ(muslref_loadfss(r.bytes.data(), r.bytes.size()), "Xrdomrdat") << r.what;
    EXPECT_EQ(muslref_nofmain(), 0) << r.what;
  }
  many.pop_back();
  // 800 references are the most accepted. The size is a 4-byte count and 248 bytes for each
  // reference.
  EXPECT_EQ(muslref_loadfss(learned::EncodeFss(many).data(), 4 + 800 * 248), nullptr);
  EXPECT_EQ(muslref_nofmain(), 800);
  const std::vector<uint8_t> none = learned::EncodeFss({});
  EXPECT_EQ(muslref_loadfss(none.data(), none.size()), nullptr);
  EXPECT_EQ(muslref_nofmain(), 0);

  const std::vector<uint8_t> nh = learned::EncodeNh({Nh(0, 0, 1)});
  EXPECT_STREQ(muslref_loadnh(nh.data(), nh.size() - 4), "Xrdomrdat");
  EXPECT_STREQ(muslref_loadnh(withcount(nh, 2).data(), nh.size()), "Xrdomrdat");
  EXPECT_EQ(muslref_loadnh(nh.data(), nh.size()), nullptr);
  // A file that cannot be opened also clears the notehead reference loaded on the line before.
  EXPECT_STREQ(muslref_loadnhfile("/nonexistent/nhSTD"), "Xrdomrdat");
  EXPECT_EQ(muslref_nofnhrefs(), 0);
}

TEST_F(Muslref, SizeBoundsAreInclusive) {
  learned::FssReference r = Fss(90, "s", 0);
  r.minwidth = 50;  // half a spacing
  r.maxwidth = 100;
  r.minheight = 100;
  r.maxheight = 250;
  const std::vector<uint8_t> b = learned::EncodeFss({r});
  ASSERT_EQ(muslref_loadfss(b.data(), b.size()), nullptr);
  // The spacing is in 1024ths of a pixel, here 20 pixels, and the bounds are in hundredths of it.
  // Widths 50 to 100 are thus 10 to 20 pixels and heights 100 to 250 are 20 to 50; the failing
  // rows lie one pixel outside.
  const int spacing = 20 * 1024;
  struct {
    int w, h, in;
  } rows[] = {{10, 20, 1}, {20, 50, 1}, {9, 20, 0}, {21, 20, 0}, {15, 19, 0}, {15, 51, 0}};
  for (auto c : rows) EXPECT_EQ(muslref_withinsizebounds(c.w, c.h, spacing, 0), c.in) << c.w << " x " << c.h;
}

TEST_F(Muslref, DistanceWeighsTheSizeFeaturesEightTimes) {
  learned::FssReference r = Fss(90, "s", 0);
  const std::vector<uint8_t> b = learned::EncodeFss({r});
  ASSERT_EQ(muslref_loadfss(b.data(), b.size()), nullptr);
  unsigned char f[94];
  for (int k = 0; k < 94; ++k) f[k] = static_cast<unsigned char>(k * 5);
  const uint32_t* w = muslref_fssref(0)->features;
  // Features 0 to 89 take words 0 to 44 at weight 1; the last four take words 45 and 46 at weight
  // 8.
  const int want = edgefeat_refdist(f, w, 90) + 8 * edgefeat_refdist(f + 90, w + 45, 4);
  EXPECT_EQ(muslref_mainrefdist(f, 0), want);
  EXPECT_EQ(muslref_mainrefdistupto(f, 0, want), want);
  // Once the limit is passed, a caller can rely only on a value above it, not on the full
  // distance. A limit equal to the distance still gives it whole.
  EXPECT_GT(muslref_mainrefdistupto(f, 0, 10), 10);
}

TEST_F(Muslref, TimeSignatureDigitsAndShortNames) {
  // The type is 1000 + 10 * top + the power of two of the bottom, from symbols coded 400 + number:
  // 4 over 8 gives 1000 + 40 + 3 = 1043, and 12 over 8 gives 1123.
  EXPECT_EQ(muslref_timesigtypefromtopbot(404, 408), 1043);
  EXPECT_EQ(muslref_timesigtypefromtopbot(412, 408), 1123);
  EXPECT_EQ(muslref_timesigtypefromtopbot(403, 404), 1032);
  EXPECT_EQ(muslref_timesigtypefromtopbot(402, 416), 1024);
  EXPECT_TRUE(FailsCheck([] { muslref_timesigtypefromtopbot(408, 404); }));
  EXPECT_TRUE(FailsCheck([] { muslref_timesigtypefromtopbot(404, 403); }));
  for (int c : {402, 403, 407, 409, 412}) EXPECT_TRUE(muslref_symbolistoptimesig(c)) << c;
  for (int c : {408, 416, 401, 410}) EXPECT_FALSE(muslref_symbolistoptimesig(c)) << c;
  for (int c : {402, 404, 408, 416}) EXPECT_TRUE(muslref_symbolisbottimesig(c)) << c;
  for (int c : {403, 412}) EXPECT_FALSE(muslref_symbolisbottimesig(c)) << c;
  struct {
    int code;
    const char* name;
  } names[] = {{1034, "3/16"}, {503, "ksig3#"}, {512, "ksig2b"}, {600, "??"}, {1043, "4/8"}, {1999, "99/512"}};
  for (auto n : names) EXPECT_STREQ(muslref_shortnamefromfsstype(n.code), n.name);
}

TEST(Musfeat, SizeFeaturesAndAspect) {
  const int spacing = 20 * 1024;
  EXPECT_EQ(musfeat_sizefeature(0, spacing), 0);
  // The feature is 64 * ln(1 + 4 * size / spacing), rounded down: a size equal to the spacing
  // gives 64 ln 5 and half of it 64 ln 3. Size 499 at a spacing of 1 would give 486, so it is cut
  // to 255.
  EXPECT_EQ(musfeat_sizefeature(20, spacing), 103);  // floor(64 ln 5)
  EXPECT_EQ(musfeat_sizefeature(10, spacing), int(64 * std::log(3.0)));
  EXPECT_EQ(musfeat_sizefeature(499, 1024), 255);  // clipped
  EXPECT_EQ(musfeat_aspect(1, 400), 0);
  // The angle of width against height, in hundredths of a degree, is scaled to a byte by (angle *
  // 29 + 512) >> 10: 8986 gives 254, and height 0 is the full 9000, giving 255.
  EXPECT_EQ(musfeat_aspect(400, 1), 254);  // 8986 hundredths of a degree
  EXPECT_EQ(musfeat_aspect(5, 0), 255);
  EXPECT_EQ(musfeat_aspect(10, 10), (4500 * 29 + 512) >> 10);
  std::vector<unsigned char> img(12 * 30, 1);
  unsigned char f[94];
  musfeat_features(f, img.data(), 12, 30, spacing);
  // Features 91 and 92 are the width and the height, in that order.
  EXPECT_EQ(f[91], musfeat_sizefeature(12, spacing));
  EXPECT_EQ(f[92], musfeat_sizefeature(30, spacing));
  EXPECT_EQ(f[93], 0);
}

}  // namespace
