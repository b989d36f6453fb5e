// pagegen symbols and sheet: symbol pages drawn from the music font with
// their truth, the same for the same seed, and the failures named.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "pagegen/lib/SymbolPage.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Builds the command line the symbol tests share. The extra arguments go last, so a test may
// repeat an option the base list already holds: --staves 8 then follows --staves 3, and the
// --spacing 50 case below depends on the later value reaching the range check.
std::vector<std::string> SymbolArgs(const testsupport::TempFolder& dir, const std::string& name,
                                    std::vector<std::string> more = {}) {
  std::vector<std::string> a = {"symbols", "--seed", "3", "--staves", "3", "--spacing", "14", "--thickness", "2",
                                "--out", dir.Path(name + ".tif"), "--truth", dir.Path(name + ".json")};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

}  // namespace

TEST(PagegenSymbols, TruthBoxesHoldTheDrawnInkAndRepeat) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto a = testsupport::RunProgram(PAGEGEN, SymbolArgs(dir, "a", {"--negatives", "0.2"}));
  ASSERT_EQ(a.status, 0) << a.err;
  auto b = testsupport::RunProgram(PAGEGEN, SymbolArgs(dir, "b", {"--negatives", "0.2"}));
  ASSERT_EQ(b.status, 0) << b.err;
  // Whole files are compared byte for byte. The two runs differ only in their output names, so the
  // truth would fail here if it recorded its own path.
  EXPECT_EQ(testsupport::ReadFileText(dir.Path("a.tif")), testsupport::ReadFileText(dir.Path("b.tif")));
  EXPECT_EQ(testsupport::ReadFileText(dir.Path("a.json")), testsupport::ReadFileText(dir.Path("b.json")));

  pagegen::JsonValue truth;
  std::string error;
  ASSERT_TRUE(pagegen::ReadJsonFile(dir.Path("a.json"), &truth, &error)) << error;
  pagegen::Bitmap page;
  ASSERT_TRUE(pagegen::ReadTiff(dir.Path("a.tif"), &page, &error)) << error;
  const auto& symbols = truth["symbols"].items;
  ASSERT_GT(symbols.size(), 20u);
  int negatives = 0;
  for (const pagegen::JsonValue& s : symbols) {
    const auto& box = s["box"].items;
    ASSERT_EQ(box.size(), 4u);
    const int l = int(box[0].number), t = int(box[1].number), r = int(box[2].number), btm = int(box[3].number);
    // An empty box stops the test here: the loops below would find no ink in it, and btm - 1 or r
    // - 1 would fall outside it.
    ASSERT_LT(l, r);
    ASSERT_LT(t, btm);
    // Ink on every edge of the box: the box is the ink's.
    int top = 0, bottom = 0, left = 0, right = 0;
    // Right and bottom are exclusive, and get takes the row before the column. A box of 10, 20,
    // 15, 26 is read along rows 20 and 25 over columns 10 to 14, then along columns 10 and 14 over
    // rows 20 to 25.
    for (int c = l; c < r; ++c) top += page.get(t, c), bottom += page.get(btm - 1, c);
    for (int y = t; y < btm; ++y) left += page.get(y, l), right += page.get(y, r - 1);
    EXPECT_TRUE(top && bottom && left && right) << s["what"].text;
    // A symbol with code 0 counts as a negative. One is enough to pass, since the share asked for
    // need not be met exactly on a page this small.
    negatives += s["code"].number == 0;
  }
  EXPECT_GT(negatives, 0);
}

TEST(PagegenSymbols, BracedGroupsAndChosenClasses) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto a = testsupport::RunProgram(PAGEGEN, SymbolArgs(dir, "a", {"--brace", "--class", "90,91", "--staves", "8"}));
  ASSERT_EQ(a.status, 0) << a.err;
  pagegen::JsonValue truth;
  std::string error;
  ASSERT_TRUE(pagegen::ReadJsonFile(dir.Path("a.json"), &truth, &error)) << error;
  int braced = 0;
  // The brace value is a number and is summed over the staves, so a single stave with a positive
  // value satisfies the check.
  for (const pagegen::JsonValue& s : truth["staves"].items) braced += int(s["brace"].number);
  EXPECT_GT(braced, 0);
  for (const pagegen::JsonValue& s : truth["symbols"].items) {
    const int code = int(s["code"].number);
    // Code 800 may appear although --class does not ask for it; anything else outside the two
    // chosen classes fails and prints its code.
    EXPECT_TRUE(code == 90 || code == 91 || code == 800) << code;
  }
}

// A time-signature digit stands over or under the other half of its
// signature, and the accidental before a head and the dot after it are
// symbols of the truth (with the ink check above, their boxes are the ink's).
TEST(PagegenSymbols, SignaturesComeWholeAndHeadsBringTheirMarks) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto a = testsupport::RunProgram(PAGEGEN, SymbolArgs(dir, "a", {"--class", "403,408"}));
  ASSERT_EQ(a.status, 0) << a.err;
  pagegen::JsonValue truth;
  std::string error;
  ASSERT_TRUE(pagegen::ReadJsonFile(dir.Path("a.json"), &truth, &error)) << error;
  const auto& digits = truth["symbols"].items;
  ASSERT_GT(digits.size(), 4u);
  // Reads one side of a symbol's box by index: 0 left, 1 top, 2 right, 3 bottom, the order the ink
  // check uses.
  auto box = [](const pagegen::JsonValue& s, int k) { return int(s["box"].items[size_t(k)].number); };
  for (const pagegen::JsonValue& d : digits) {
    // 403 is taken as the upper digit and 408 as the lower, which decides the direction of the
    // test on the tops below.
    const bool upper = d["code"].number == 403;
    int partners = 0;
    // A partner has the other code, the same stave, columns that overlap and a top on the proper
    // side. With 403 over columns 100 to 120 at top 40 and 408 over 102 to 121 at top 68, 120 >
    // 102 and 68 >= 40, so each counts the other. A digit can't count itself, because the codes
    // must differ.
    for (const pagegen::JsonValue& e : digits)
      if (e["code"].number != d["code"].number && e["stave"].number == d["stave"].number &&
          std::min(box(d, 2), box(e, 2)) > std::max(box(d, 0), box(e, 0)) &&
          (upper ? box(e, 1) >= box(d, 1) : box(e, 1) <= box(d, 1)))
        ++partners;
    // Exactly one: zero means a digit without its other half, two or more mean signatures that
    // share columns on one stave.
    EXPECT_EQ(partners, 1) << d["code"].number << " at " << box(d, 0);
  }

  auto b = testsupport::RunProgram(PAGEGEN, SymbolArgs(dir, "b", {"--staves", "6"}));
  ASSERT_EQ(b.status, 0) << b.err;
  // The second page is read into the same truth. The digits reference was taken from the first
  // page, so the code below uses only all.
  ASSERT_TRUE(pagegen::ReadJsonFile(dir.Path("b.json"), &truth, &error)) << error;
  int dots = 0, accidentals = 0;
  const auto& all = truth["symbols"].items;
  for (const pagegen::JsonValue& h : all) {
    // Only symbols with a head value that is not null are taken as heads; the inner loop then
    // looks for marks among the symbols of the same stave.
    if (h["head"].kind == pagegen::JsonValue::kNull) continue;
    for (const pagegen::JsonValue& m : all) {
      if (m["stave"].number != h["stave"].number) continue;
      const int code = int(m["code"].number);
      // The limit of 14 pixels is the --spacing given by SymbolArgs, one stave space. For a head
      // whose right side is 200, the dot's left side must lie from 200 to 214.
      dots += code == 150 && box(m, 0) >= box(h, 2) && box(m, 0) - box(h, 2) <= 14;
      // The mirror of the dot test: the accidental's right side must lie at most 14 pixels before
      // the head's left side.
      accidentals += code >= 90 && code <= 92 && box(m, 2) <= box(h, 0) && box(h, 0) - box(m, 2) <= 14;
    }
  }
  EXPECT_GT(dots, 0);
  EXPECT_GT(accidentals, 0);
}

// With --score-clefs every stave opens with a full-size clef and every
// other clef is a change clef twelve spaces or more from the stave's start.
TEST(PagegenSymbols, ScoreClefsOpenStavesAndChangeFurtherOn) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto a = testsupport::RunProgram(PAGEGEN, SymbolArgs(dir, "a", {"--class", "80,81,44", "--staves", "6", "--score-clefs"}));
  ASSERT_EQ(a.status, 0) << a.err;
  pagegen::JsonValue truth;
  std::string error;
  ASSERT_TRUE(pagegen::ReadJsonFile(dir.Path("a.json"), &truth, &error)) << error;
  const auto& staves = truth["staves"].items;
  // Counts the symbols met so far on each stave, indexed by stave number. The truth's order
  // matters: the first symbol listed for a stave has to be its opening clef.
  std::vector<int> seen(staves.size(), 0);
  int changes = 0;
  for (const pagegen::JsonValue& s : truth["symbols"].items) {
    const size_t st = size_t(s["stave"].number);
    // Checked before st is used as an index into seen and staves.
    ASSERT_LT(st, staves.size());
    const std::string what = s["what"].text;
    const bool clef = s["code"].number == 80 || s["code"].number == 81;
    // The old count is tested and then raised, so just the first symbol of a stave takes this
    // branch.
    if (seen[st]++ == 0) {
      EXPECT_TRUE(what == "treble" || what == "bass") << what;
    } else if (clef) {
      EXPECT_TRUE(what == "trebchng" || what == "basschng") << what;
      // The distance is measured with the stave's own spacing, less one pixel for rounding: a
      // spacing of 14 asks for at least 12 * 14 - 1 = 167 pixels.
      EXPECT_GE(s["box"].items[0].number - staves[st]["left"].number, 12 * staves[st]["spacing"].number - 1);
      ++changes;
    }
  }
  for (int n : seen) EXPECT_GT(n, 0);
  // Without a change clef the branch above would never have run, and its checks would pass
  // unproved.
  EXPECT_GT(changes, 0);
}

TEST(PagegenSymbols, FailuresAreNamedAndWriteNothing) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  {
    // The inner scope closes the stream, which flushes the table to disk before the tool reads it.
    // The two temporaries below close at the end of their own statements.
    std::ofstream t(dir.Path("bad.tsv"));
    // A complete line of eight tab-separated fields, so the glyph name is what gets refused. The
    // table in badline.tsv has three fields and fails on the count instead.
    t << "90\tsharp\tboth\temmentaler\tglyph:accidentals.nosuchglyph\torigin\t0\t1\n";
  }
  std::ofstream(dir.Path("nofont.tsv")) << "90\tsharp\tboth\tno-such-font.otf\tglyph:x\torigin\t0\t1\n";
  std::ofstream(dir.Path("badline.tsv")) << "90\tsharp\tboth\n";
  struct Case {
    std::vector<std::string> more;
    std::string message;
  } cases[] = {
      {{"--classes", dir.Path("bad.tsv")}, "has no glyph accidentals.nosuchglyph"},
      {{"--classes", dir.Path("nofont.tsv")}, "font no-such-font.otf is not installed"},
      {{"--classes", dir.Path("badline.tsv")}, "line 1: needs 8 fields"},
      {{"--class", "999"}, "no drawable class 999"},
      {{"--spacing", "50"}, "--spacing must be 7 to 45 px"},
      {{"--threshold", "0.2,0.5"}, "bad value for --threshold"},
  };
  // The cases share the output name x, so an image left behind by one case would make the later
  // ones fail too.
  for (const Case& c : cases) {
    auto r = testsupport::RunProgram(PAGEGEN, SymbolArgs(dir, "x", c.more));
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(dir.Path("x.tif")).good()) << c.message;
  }
}

TEST(PagegenSymbols, SheetShowsEveryClass) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto r = testsupport::RunProgram(PAGEGEN, {"sheet", dir.Path("sheet.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<pagegen::SymbolClass> classes;
  std::string error;
  ASSERT_TRUE(pagegen::ReadSymbolClasses(pagegen::DefaultClassTable(), &classes, &error)) << error;
  // The expected count comes from the default class table itself, so a class added there needs no
  // change here.
  EXPECT_NE(r.out.find("\"classes\":" + std::to_string(classes.size())), std::string::npos) << r.out;
  // A PNG file starts with a byte that is not text, followed by the letters PNG, hence the offset
  // of 1. On an empty file substr throws, which also fails the test.
  EXPECT_EQ(testsupport::ReadFileText(dir.Path("sheet.png")).substr(1, 3), "PNG");
}
