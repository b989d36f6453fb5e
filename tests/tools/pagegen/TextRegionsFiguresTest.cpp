// text-regions on drawn pages of music with texts: every text shape lies in
// a searched region, the shapes found match the text layer's components,
// and few found shapes match none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "pagegen/lib/TextPage.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

using pagegen::InkBox;

// Turns a JSON list of four-number boxes into InkBoxes, keeping their order. at() throws on a box
// with fewer than four numbers instead of reading past its end.
std::vector<InkBox> Boxes(const pagegen::JsonValue& list) {
  std::vector<InkBox> out;
  for (const pagegen::JsonValue& b : list.items)
    out.push_back(InkBox{int(b.items.at(0).number), int(b.items.at(1).number), int(b.items.at(2).number),
                         int(b.items.at(3).number)});
  return out;
}

// Intersection over union: the shared area divided by the area the two boxes cover together. Two
// 10 by 10 boxes set 5 columns apart share 50 of 200 - 50 = 150, about 0.33, which is under the
// 0.5 needed for a match below.
double Iou(const InkBox& a, const InkBox& b) {
  const long w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  // Leaves before the product: boxes apart in both directions have two negative extents, which
  // would multiply to a positive area. Boxes that merely touch score 0 as well.
  if (w <= 0 || h <= 0) return 0;
  const long both = w * h;
  return double(both) / double(long(a.right - a.left) * (a.bottom - a.top) +
                               long(b.right - b.left) * (b.bottom - b.top) - both);
}

TEST(TextRegionsCommand, ShapesOfDrawnTextPagesAreFoundInTheirRegions) {
  testsupport::TempFolder dir{"tm-textregions"};
  struct Case {
    unsigned seed;
    int dpi;
  } cases[] = {{7, 150}, {8, 150}, {9, 300}, {10, 600}};
  for (const Case& c : cases) {
    pagegen::TextPageOptions o;
    o.seed = c.seed;
    o.dpi = c.dpi;
    pagegen::TextPage page;
    std::string error;
    ASSERT_TRUE(pagegen::MakeTextPage(o, &page, &error)) << error;
    const std::string path = dir.Path("page-" + std::to_string(c.seed) + ".tif");
    ASSERT_TRUE(pagegen::WriteTiff(page.staves.page, c.dpi, path, &error)) << error;
    const auto r = testsupport::RunProgram(TM_TOOL, {"text-regions", path, "--raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    pagegen::JsonValue v;
    ASSERT_TRUE(pagegen::ParseJson(r.out, &v, &error)) << error;
    EXPECT_TRUE(v["ok"].boolean);
    // The command has to find as many staves as were drawn.
    EXPECT_EQ(int(v.num("staves")), int(page.staves.truth.size()));
    const std::vector<InkBox> regions = Boxes(v["regions"]), shapes = Boxes(v["shapes"]);
    const std::vector<InkBox>& truth = page.components;
    ASSERT_FALSE(truth.empty());
    int outside = 0, matched = 0;
    // Marks the found shapes already paired, so that one found shape can't account for two true
    // ones.
    std::vector<bool> used(shapes.size(), false);
    for (const InkBox& t : truth) {
      // One region must hold the whole shape; a shape split between two regions counts as outside.
      bool in = false;
      for (const InkBox& g : regions)  // columns left to right - 1, rows top to bottom
        in = in || (t.left >= g.left && t.top >= g.top && t.right <= g.right && t.bottom - 1 <= g.bottom);
      outside += !in;
      int best = -1;
      // Starting at 0.5 with >= makes half the joint area the least that matches. Each true shape
      // in turn takes the best shape still free, and the later one on a tie.
      double bestIou = 0.5;
      for (size_t f = 0; f < shapes.size(); ++f)
        if (!used[f] && Iou(t, shapes[f]) >= bestIou) bestIou = Iou(t, shapes[f]), best = int(f);
      if (best >= 0) used[size_t(best)] = true, ++matched;
    }
    const std::string page_ = "seed " + std::to_string(c.seed) + " at " + std::to_string(c.dpi) + " dpi";
    EXPECT_EQ(outside, 0) << page_;
    // Whole-number percentages: of 200 true shapes at least 194 must be matched.
    EXPECT_GE(matched * 100, 97 * int(truth.size())) << page_;
    // The found shapes left unmatched: with 200 found, at most 6. Finding none would pass here but
    // fails the line above.
    EXPECT_LE((int(shapes.size()) - matched) * 100, 3 * int(shapes.size())) << page_;
  }
}

TEST(PagegenTexts, TextsStandApartFromTheMusicAndRepeatForTheirSeed) {
  testsupport::TempFolder dir{"tm-pagegen-texts"};
  for (const int dpi : {150, 600}) {
    pagegen::TextPageOptions o;
    o.seed = 3;
    o.dpi = dpi;
    pagegen::TextPage page;
    std::string error;
    ASSERT_TRUE(pagegen::MakeTextPage(o, &page, &error)) << error;
    // Each text shape is a shape of the whole page too: no text touches the
    // staves or the music, so the text layer's components are the truth.
    const std::vector<InkBox> all = pagegen::ComponentBoxes(page.staves.page);
    // The boxes have to agree on all four sides. A text touching a stave would join its component,
    // and no box of the whole page would then equal the text's own.
    for (const InkBox& t : page.components) {
      bool same = false;
      for (const InkBox& a : all)
        same = same || (a.left == t.left && a.top == t.top && a.right == t.right && a.bottom == t.bottom);
      EXPECT_TRUE(same) << dpi << " dpi: " << t.left << "," << t.top;
    }
  }
  std::string first;
  // Both runs write to the same paths, so the printed result can be compared even if it names
  // them. The comparison between runs is of the standard output; the truth is checked in each run
  // for enough components and texts.
  for (int run = 0; run < 2; ++run) {
    const std::string out = dir.Path("t.tif"), truth = dir.Path("t.json");
    const auto r = testsupport::RunProgram(PAGEGEN, {"texts", "--seed", "5", "--dpi", "150", "--out", out, "--truth",
                                                     truth, "--text-layer", dir.Path("layer.tif")});
    ASSERT_EQ(r.status, 0) << r.err;
    pagegen::JsonValue v;
    std::string error;
    ASSERT_TRUE(pagegen::ReadJsonFile(truth, &v, &error)) << error;
    EXPECT_GT(v["components"].items.size(), 50u);
    EXPECT_GT(v["texts"].items.size(), 5u);
    if (run == 0) first = r.out;
    else EXPECT_EQ(r.out, first);
  }
  // A resolution of 20 dpi must be refused with status 2. The outputs are bare names, which would
  // land in the working directory if the run went ahead.
  EXPECT_EQ(testsupport::RunProgram(PAGEGEN, {"texts", "--seed", "5", "--dpi", "20", "--out", "a", "--truth", "b"})
                .status,
            2);
}

TEST(TextRegionsCommand, APageWithoutStavesHasNoRegionsAndWhatIsNoPageIsRefused) {
  testsupport::TempFolder dir{"tm-textregions-bad"};
  const std::string blank = dir.Path("blank.tif");
  std::string error;
  ASSERT_TRUE(pagegen::WriteTiff(pagegen::Bitmap(600, 800), 150, blank, &error)) << error;
  // A page without staves is a success with empty lists, not an error: status 0 and ok true.
  const auto b = testsupport::RunProgram(TM_TOOL, {"text-regions", blank, "--raw"});
  EXPECT_EQ(b.status, 0) << b.err;
  // These are matches on the raw text, so they also fix the order of the keys and the absence of
  // spaces in the output.
  EXPECT_NE(b.out.find("\"ok\":true,\"staves\":0,"), std::string::npos) << b.out;
  EXPECT_NE(b.out.find("\"regions\":[],\"shapes\":[]"), std::string::npos) << b.out;
  // A call without a page ends with status 2. A page that can't be read, below, must give some
  // non-zero status and still print a JSON answer with ok false.
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"text-regions"}).status, 2);
  const std::string missing = dir.Path("none.tif");
  const auto r = testsupport::RunProgram(TM_TOOL, {"text-regions", missing});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos);
}

}  // namespace
