// The symbol subcommands: features of a box, learned-info on files from the
// writer and on bad ones, and classify on a generated stave page with drawn
// symbols and references made from other renders of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "Code/Varden/Config.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Musfeat.h"
#include "learned/DrawnShapes.h"
#include "learned/LearnedWriter.h"
#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/StavePage.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Draws bitmaps and writes learned files into a temporary folder, runs the tool on them as a
// separate program, and picks numbers out of its JSON answer with regular expressions. Expected
// features come from calling the feature functions directly on the same pixels, so the tool's box
// cutting and argument handling are what is compared. The classify test also builds its own
// references and knows where it drew each symbol. Refused input must give a nonzero status and a
// telling message on standard error.
long long Field(const std::string& json, const std::string& key) {
  std::smatch m;
  // Finds the first such key at any depth of the JSON. A missing key gives -1, which can't be told
  // from a real -1.
  if (!std::regex_search(json, m, std::regex("\"" + key + "\":(-?[0-9]+)"))) return -1;
  return std::stoll(m[1]);
}

std::vector<int> List(const std::string& json, const std::string& key) {
  std::smatch m;
  std::vector<int> out;
  if (!std::regex_search(json, m, std::regex("\"" + key + "\":\\[([-0-9,]*)\\]"))) return out;
  const std::string body = m[1];
  // For "90,92" the first comma is at 2, so 90 is read and the scan goes on at 3; with no further
  // comma the end becomes 5, 92 is read, and 6 ends the loop. Empty brackets skip the loop and
  // give an empty list.
  for (size_t at = 0; at < body.size();) {
    size_t end = body.find(',', at);
    if (end == std::string::npos) end = body.size();
    out.push_back(std::stoi(body.substr(at, end - at)));
    at = end + 1;
  }
  return out;
}

class SymbolCommands : public ::testing::Test {
 protected:
  std::string Tiff(const pagegen::Bitmap& b, const std::string& leaf) {
    std::string path = dir.Path(leaf), error;
    // A fatal assertion can't be used in a function that returns a value, so a failed write is
    // recorded and the path is returned all the same.
    EXPECT_TRUE(pagegen::WriteTiff(b, 300, path, &error)) << error;
    return path;
  }
  // Draws im onto the page with its top-left corner at (row, col).
  static void Put(pagegen::Bitmap* page, const shapes::Image& im, int row, int col) {
    // The shape is read by (x, y) but the page is written by (row, column). Blank pixels of the
    // shape are skipped, so ink already on the page stays.
    for (int y = 0; y < im.h; ++y)
      for (int x = 0; x < im.w; ++x)
        if (im.at(x, y)) page->set(row + y, col + x);
  }
  testsupport::TempFolder dir{"tm-symbolcmds"};
};

TEST_F(SymbolCommands, FeaturesOfABox) {
  pagegen::Bitmap page(200, 150);
  // fill takes top, left, bottom, right, while --box takes left, top, right, bottom. The box
  // 30,30,90,110 is therefore 90-30=60 wide and 110-30=80 high, with its right and bottom edges
  // left out.
  page.fill(40, 50, 100, 62);
  page.fill(60, 40, 70, 80);
  const std::string in = Tiff(page, "page.tif");
  auto r = testsupport::RunProgram(TM_TOOL, {"features", in, "--box", "30,30,90,110"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<unsigned char> ink(60 * 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 60; ++x) ink[y * 60 + x] = static_cast<unsigned char>(page.get(30 + y, 30 + x));
  // Sized for the longer of the two feature sets: without --spacing 90 values are compared, with
  // it 94.
  unsigned char want[94];
  edgefeat_features(want, nullptr, nullptr, ink.data(), 60, 80);
  EXPECT_EQ(List(r.out, "features"), std::vector<int>(want, want + 90));

  r = testsupport::RunProgram(TM_TOOL, {"features", in, "--box", "30,30,90,110", "--spacing", "20"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The function takes the spacing in 1/1024 pixel, so the tool's "20" must reach it as 20480.
  musfeat_features(want, ink.data(), 60, 80, 20 * 1024);
  EXPECT_EQ(List(r.out, "features"), std::vector<int>(want, want + 94));

  // The page is 200 wide, so a right edge of 201 is one column too far; a box from 30 to 30 has no
  // width at all.
  struct {
    std::vector<std::string> args;
    const char* message;
  } bad[] = {
      {{"--box", "30,30,30,40"}, "empty"},
      {{"--box", "150,100,201,120"}, "off the page"},
      {{"--box", "-1,0,10,10"}, "off the page"},
      {{"--box", "1,2,3"}, "--box takes"},
      {{"--box", "0,0,10,10", "--spacing", "0"}, "--spacing"},
      {{}, "usage"},
  };
  for (const auto& b : bad) {
    std::vector<std::string> args = {"features", in};
    args.insert(args.end(), b.args.begin(), b.args.end());
    r = testsupport::RunProgram(TM_TOOL, args);
    EXPECT_NE(r.status, 0) << b.message;
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
  }
  // 500 pixels is one too many for the features.
  pagegen::Bitmap wide(600, 20);
  wide.fill(5, 5, 10, 590);
  const std::string w = Tiff(wide, "wide.tif");
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"features", w, "--box", "0,0,499,20"}).status, 0);
  r = testsupport::RunProgram(TM_TOOL, {"features", w, "--box", "0,0,500,20"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("at most 499"), std::string::npos) << r.err;
}

TEST_F(SymbolCommands, LearnedInfo) {
  learned::FssReference a, b;
  a.type = 92;
  b.type = 0x10000 + 90;  // read by its low 16 bits
  learned::NheadReference h0, h4;
  h4.headtype = 4;
  // The order a, b, a gives codes 92, 90, 92, yet the tool must list 90, 92: sorted and without
  // duplicates, while the reference count stays 3. The head types 4, 0 must come out sorted too.
  ASSERT_TRUE(learned::WriteLearnedFile(dir.Path("fssSTD"), learned::EncodeFss({a, b, a})));
  ASSERT_TRUE(learned::WriteLearnedFile(dir.Path("nhSTD"), learned::EncodeNh({h4, h0})));
  ASSERT_TRUE(learned::WriteLearnedFile(dir.Path("refs.bin"), learned::EncodeFss({a})));
  auto r = testsupport::RunProgram(TM_TOOL, {"learned-info", dir.Path("fssSTD")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"kind\":\"fss\""), std::string::npos) << r.out;
  EXPECT_EQ(Field(r.out, "references"), 3);
  EXPECT_EQ(List(r.out, "codes"), (std::vector<int>{90, 92}));
  r = testsupport::RunProgram(TM_TOOL, {"learned-info", dir.Path("nhSTD")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"kind\":\"nh\""), std::string::npos) << r.out;
  EXPECT_EQ(List(r.out, "head_types"), (std::vector<int>{0, 4}));
  // This name has no "fss" prefix, yet the same kind must be reported.
  r = testsupport::RunProgram(TM_TOOL, {"learned-info", dir.Path("refs.bin")});
  EXPECT_NE(r.out.find("\"kind\":\"fss\""), std::string::npos) << r.out;

  std::vector<learned::FssReference> many(801);
  std::vector<uint8_t> truncated = learned::EncodeFss({a, b});
  truncated.pop_back();
  struct {
    const char* leaf;
    std::vector<uint8_t> bytes;
  } bad[] = {{"fssOLD", {}}, {"fssSTD", truncated}, {"fssSTD", learned::EncodeFss(many)}, {"nhOLD", {1, 0, 0, 0}}};
  // These cases overwrite the good fssSTD from above, so they have to come after the runs that
  // read it.
  for (const auto& x : bad) {
    ASSERT_TRUE(learned::WriteLearnedFile(dir.Path(x.leaf), x.bytes));
    r = testsupport::RunProgram(TM_TOOL, {"learned-info", dir.Path(x.leaf)});
    EXPECT_NE(r.status, 0) << x.leaf << " " << x.bytes.size();
    EXPECT_NE(r.err.find("Xrdomrdat"), std::string::npos) << r.err;
  }
  r = testsupport::RunProgram(TM_TOOL, {"learned-info", dir.Path("missing")});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("no such file"), std::string::npos) << r.err;
}

TEST_F(SymbolCommands, ClassifyDrawnSymbolsOnAStavePage) {
  const int S = 16;
  pagegen::StaveOptions o;
  o.seed = 7;
  o.staves = 2;
  o.spacing = S;
  o.thickness = 2;
  o.width = 800;
  o.height = 500;
  pagegen::StavePage page = pagegen::MakeStavePage(o);
  ASSERT_EQ(page.truth.size(), 2u);
  // The rows of a stave line are indexed from the stave's left edge, so page column 300 becomes
  // 300 - left. Adding 0.5 before the cut rounds to the nearest row: 100.6 gives 101.
  const int topline = int(page.truth[0].rows[0][300 - page.truth[0].left] + 0.5);

  // References from renders at spacings around the page's.
  std::vector<learned::FssReference> refs;
  // The references use seed 3 and the symbols on the page seed 11, so classify has to match
  // renders it was not trained on. Each code gets 5 spacings times 6 renders, 30 samples.
  std::mt19937 train(3);
  for (int code : shapes::Codes()) {
    std::vector<learned::FeatureSample> samples;
    for (int spacing : {14, 15, 16, 17, 18})
      for (int rep = 0; rep < 6; ++rep) {
        const shapes::Image im = shapes::Draw(code, spacing, train);
        learned::FeatureSample f;
        // Each sample is measured with the spacing it was drawn at, not the page's 16.
        musfeat_features(f.data(), im.px.data(), im.w, im.h, spacing * 1024);
        samples.push_back(f);
      }
    learned::FssReference r;
    r.type = code;
    r.name = code == 90 ? "sharp" : code == 91 ? "flat" : std::to_string(code);
    learned::MakeReference(samples, 2.0, 94, r.mean, r.spread);
    r.minwidth = r.minheight = 10;
    r.maxwidth = r.maxheight = 400;
    refs.push_back(r);
  }
  const std::string resources = dir.Path("Resources");
  // The file name follows the same setting that the tool is expected to use; a fixed name would
  // fail when the setting is the other way.
  const std::string leaf = config_recogoldesymbols() ? "fssOLD" : "fssSTD";
  const std::string learnedFile = resources + "/Varden/Learned/" + leaf;

  std::mt19937 test(11);
  const shapes::Image sharp = shapes::Draw(90, S, test), flat = shapes::Draw(91, S, test);
  // Leaves one stave space, 16 pixels, between the symbol's bottom and the top line, so the symbol
  // does not touch the stave.
  const int sharpTop = topline - S - sharp.h, flatTop = topline - S - flat.h;
  Put(&page.page, sharp, sharpTop, 300);
  Put(&page.page, flat, flatTop, 400);
  const std::string in = Tiff(page.page, "page.tif");
  // The box begins 3 rows above the sharp and ends 3 rows above the top line, which keeps the
  // stave's ink out of it.
  const std::string sharpBox = "295," + std::to_string(sharpTop - 3) + ",330," + std::to_string(topline - 3);

  // Before any learned file exists the message names it.
  auto r = testsupport::RunProgram(TM_TOOL, {"classify", in, "--box", sharpBox, "--data", resources});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find(learnedFile), std::string::npos) << r.err;

  std::filesystem::create_directories(resources + "/Varden/Learned");
  ASSERT_TRUE(learned::WriteLearnedFile(learnedFile, learned::EncodeFss(refs)));
  r = testsupport::RunProgram(TM_TOOL, {"classify", in, "--box", sharpBox, "--data", resources});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Field(r.out, "stave"), 0) << r.out;
  EXPECT_NE(r.out.find("\"candidates\":[{\"code\":90,\"name\":\"sharp\""), std::string::npos) << r.out;
  // The hotspot is a page row, not a row within the box. It must lie in the middle third of the
  // sharp: for a height of 48, between 16 and 32 rows below its top.
  const long long hot = Field(r.out, "hotspot");
  EXPECT_GT(hot, sharpTop + sharp.h / 3);
  EXPECT_LT(hot, sharpTop + 2 * sharp.h / 3);

  const std::string flatBox = "395," + std::to_string(flatTop - 3) + ",430," + std::to_string(topline - 3);
  r = testsupport::RunProgram(TM_TOOL, {"classify", in, "--box", flatBox, "--data", resources});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"candidates\":[{\"code\":91,\"name\":\"flat\""), std::string::npos) << r.out;
  EXPECT_GT(Field(r.out, "hotspot"), flatTop + flat.h / 2);  // the flat's focus is in its bowl

  // Refusals: off the page, no shape inside, a page without staves.
  struct {
    std::string image, box;
    const char* message;
  } bad[] = {
      {in, "700,400,900,450", "off the page"},
      {in, "600,5,640,30", "no shape"},
  };
  // The first box ends at column 900 of a page 800 wide; the second is on the page but holds no
  // symbol.
  for (const auto& b : bad) {
    r = testsupport::RunProgram(TM_TOOL, {"classify", b.image, "--box", b.box, "--data", resources});
    EXPECT_NE(r.status, 0) << b.box;
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
  }
  pagegen::Bitmap blank(400, 300);
  // The bar gives the box some ink, so the refusal comes from the lack of staves and not from an
  // empty box.
  blank.fill(100, 100, 140, 110);
  r = testsupport::RunProgram(TM_TOOL, {"classify", Tiff(blank, "blank.tif"), "--box", "90,90,120,150", "--data", resources});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("no staves"), std::string::npos) << r.err;
  // Far from every stave: a blob low down on a tall page.
  pagegen::Bitmap tall = page.page;
  tall = pagegen::Bitmap(800, 1200);
  tall.unite(page.page);  // widths match; the page's staves sit at the top
  // The blob starts at row 1100, 600 rows below the end of the 500-row stave page, so it is a real
  // shape with no stave near it.
  tall.fill(1100, 300, 1130, 310);
  r = testsupport::RunProgram(TM_TOOL, {"classify", Tiff(tall, "tall.tif"), "--box", "290,1090,320,1140", "--data", resources});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("far from every stave"), std::string::npos) << r.err;
}

}  // namespace
