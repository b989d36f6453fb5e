// Slurs, ties and hairpins read from the engraved piano page and from a
// generated page of ties, slurs and hairpins: both ends of each curve on the
// right heads, each wedge of the right kind on the right note
// (tools/eval/curves_read.py); the ties the read's MusicXML writes, in a
// file valid against the MusicXML 1.0 DTD; and reads timed by their work
// repeat exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

TEST(CurvesRead, ThePianoPagesCurvesAndWedgesLieOnTheirNotes) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const std::string page = std::string(TM_ENGRAVED_CORPUS) + "/piano-p1-300";
  auto r = testsupport::RunProgram(TM_TOOL, {"records", page + ".tif", "--until", "group", "--all"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(testsupport::WriteFileText(dir.Path("records.json"), r.out));
  r = testsupport::RunProgram("/usr/bin/python3",
                              {TM_SOURCE_DIR "/tools/eval/curves_read.py", page + ".json", dir.Path("records.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue j;
  std::string error;
  ASSERT_TRUE(pagegen::ParseJson(r.out, &j, &error)) << error << r.out;
  EXPECT_GE(j["curves"].num("recall"), 0.9) << r.out;
  EXPECT_GE(j["curves"].num("precision"), 0.9) << r.out;
  EXPECT_EQ(j["curves"].num("side"), j["curves"].num("right")) << r.out;
  EXPECT_GE(j["hairpins"].num("recall"), 0.95) << r.out;
  EXPECT_GE(j["hairpins"].num("precision"), 0.95) << r.out;
}

pagegen::JsonValue Figures(const std::string& page, const std::vector<std::string>& options) {
  testsupport::TempFolder dir;
  std::vector<std::string> args = {"records", page + ".tif", "--until", "group", "--all", "--steady-clock"};
  args.insert(args.end(), options.begin(), options.end());
  auto r = testsupport::RunProgram(TM_TOOL, args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testsupport::WriteFileText(dir.Path("records.json"), r.out));
  r = testsupport::RunProgram("/usr/bin/python3",
                              {TM_SOURCE_DIR "/tools/eval/curves_read.py", page + ".json", dir.Path("records.json")});
  EXPECT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue j;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(r.out, &j, &error)) << error << r.out;
  return j;
}

// The figures of the generated page, with the engine's curves and with the
// application's own search alone (--own-only).
TEST(CurvesRead, TheGeneratedPagesTiesSlursAndWedgesLieOnTheirNotes) {
  const std::string page = std::string(TM_CURVES_CORPUS) + "/curves-9-p1-300";
  const struct { bool own; double recall, precision, wedges; } cases[] = {{false, 0.9, 0.9, 0.9},
                                                                          {true, 0.85, 0.85, 0.95}};
  for (const auto& c : cases) {
    pagegen::JsonValue j = Figures(page, c.own ? std::vector<std::string>{"--own-only"} : std::vector<std::string>{});
    EXPECT_GE(j["curves"].num("recall"), c.recall) << c.own;
    EXPECT_GE(j["curves"].num("precision"), c.precision) << c.own;
    EXPECT_EQ(j["curves"].num("side"), j["curves"].num("right")) << c.own;
    EXPECT_GE(j["hairpins"].num("recall"), c.wedges) << c.own;
    EXPECT_GE(j["hairpins"].num("precision"), c.wedges) << c.own;
  }
}

// The page read as a score and exported: the ties found on it reach the
// MusicXML (system breaks and barlines included), in a file the DTD takes.
TEST(CurvesRead, TheGeneratedPagesTiesReachItsMusicXML) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const std::string page = std::string(TM_CURVES_CORPUS) + "/curves-9-p1-300";
  auto r = testsupport::RunProgram(TM_TOOL, {"records", page + ".tif", "--until", "group", "--all", "--steady-clock"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(testsupport::WriteFileText(dir.Path("records.json"), r.out));
  r = testsupport::RunProgram(TM_TOOL, {"read", page + ".tif", dir.Path("page.opt"), "--steady-clock"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = testsupport::RunProgram(TM_TOOL, {"export", "musicxml", dir.Path("page.opt"), dir.Path("page.xml")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/curves_read.py", page + ".json",
                                                   dir.Path("records.json"), dir.Path("page.xml")});
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue j;
  std::string error;
  ASSERT_TRUE(pagegen::ParseJson(r.out, &j, &error)) << error << r.out;
  EXPECT_GE(j["exported"].num("ties"), 0.95 * j["exported"].num("ties_truth")) << r.out;
  // Counted on their notes (a tie written elsewhere does not make up for
  // one missed): the one tie the search misses here, bowing below the
  // bottom line through a barline, costs a seventeenth.
  EXPECT_GE(j["exported"].num("ties_right"), 0.9 * j["exported"].num("ties_truth")) << r.out;
  const std::string catalog = std::string(TM_SHARED_DIR) + "/musicxml-1.0/catalog.xml";
  struct stat st;
  if (stat(catalog.c_str(), &st) == 0 && access("/usr/bin/xmllint", X_OK) == 0) {
    r = testsupport::RunProgram("/usr/bin/env", {"XML_CATALOG_FILES=" + catalog, "/usr/bin/xmllint", "--noout",
                                                 "--nonet", "--valid", dir.Path("page.xml")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
}

// A slur over a stem-down note ends more than two spacings above its head:
// it is that note's curve, not one cut by a system break.
TEST(CurvesRead, ASlurEndHighAboveAStemDownNoteLiesOnThatNote) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const std::string truth =
      R"({"staves":[{"rows":[100,120,140,160,180],"spacing":20,"system":0}],)"
      R"("heads":[{"stave":0,"left":100,"right":126,"top":150,"bottom":170},)"
      R"({"stave":0,"left":400,"right":426,"top":150,"bottom":170},)"
      R"({"stave":0,"left":500,"right":526,"top":150,"bottom":170}],)"
      R"("slurs":[{"stave":0,"left":[120,113],"right":[100,413],"above":1,"tie":0}]})";
  const std::string records =
      R"({"staves":[{"y1":100}],"groups":[{"first":0,"hairpins":[],)"
      R"("slurs":[{"x1":113,"y1":120,"x2":413,"y2":100,"centre":63,"height":140}],)"
      R"("notes":[{"stave":0,"x1":100,"x2":126,"y1":150,"y2":170,"items":[{"code":162,"value":0}]},)"
      R"({"stave":0,"x1":400,"x2":426,"y1":150,"y2":170,"items":[{"code":167,"value":0}]}]}]})";
  ASSERT_TRUE(testsupport::WriteFileText(dir.Path("truth.json"), truth));
  ASSERT_TRUE(testsupport::WriteFileText(dir.Path("records.json"), records));
  auto r = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/curves_read.py",
                                                        dir.Path("truth.json"), dir.Path("records.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue j;
  std::string error;
  ASSERT_TRUE(pagegen::ParseJson(r.out, &j, &error)) << error << r.out;
  EXPECT_EQ(j["curves"].num("truth"), 1) << r.out;
  EXPECT_EQ(j["curves"].num("right"), 1) << r.out;
}

// The written ties are scored on their notes: a tie written on another
// note does not stand in for the one missed (both counted as written).
TEST(CurvesRead, AnExportedTieCountsOnlyOnTheTruthTiesFirstNote) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const std::string truth =
      R"({"staves":[{"rows":[100,120,140,160,180],"spacing":20,"system":0}],)"
      R"("heads":[{"id":"a","stave":0,"p":1,"left":100,"right":126,"top":130,"bottom":150},)"
      R"({"id":"b","stave":0,"p":1,"left":300,"right":326,"top":130,"bottom":150}],)"
      R"("notes":[{"head":"a","staff":0,"bar":0,"pitch":72},{"head":"b","staff":0,"bar":0,"pitch":72}],)"
      R"("slurs":[{"stave":0,"left":[155,113],"right":[155,313],"above":0,"tie":1}]})";
  const std::string records = R"({"staves":[{"y1":100}],"groups":[]})";
  const struct { const char* step; int right; } cases[] = {
      {"C", 1},  // the tie on the tied note
      {"D", 0},  // a tie on a note of another pitch
  };
  for (const auto& c : cases) {
    auto note = [&](const char* tie) {
      return std::string("<note><pitch><step>") + c.step + "</step><octave>5</octave></pitch>"
             "<duration>2</duration><tie type=\"" + tie + "\"/></note>";
    };
    const std::string xml = std::string("<score-partwise><part id=\"P1\"><measure number=\"1\">"
                                        "<attributes><divisions>1</divisions></attributes>") +
                            note("start") + note("stop") + "</measure></part></score-partwise>";
    ASSERT_TRUE(testsupport::WriteFileText(dir.Path("truth.json"), truth));
    ASSERT_TRUE(testsupport::WriteFileText(dir.Path("records.json"), records));
    ASSERT_TRUE(testsupport::WriteFileText(dir.Path("page.xml"), xml));
    auto r = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/curves_read.py",
                                                          dir.Path("truth.json"), dir.Path("records.json"),
                                                          dir.Path("page.xml")});
    ASSERT_EQ(r.status, 0) << r.err;
    pagegen::JsonValue j;
    std::string error;
    ASSERT_TRUE(pagegen::ParseJson(r.out, &j, &error)) << error << r.out;
    EXPECT_EQ(j["exported"].num("ties_truth"), 1) << c.step << r.out;
    EXPECT_EQ(j["exported"].num("ties"), 1) << c.step << r.out;
    EXPECT_EQ(j["exported"].num("ties_right"), c.right) << c.step << r.out;
  }
}

TEST(CurvesRead, TwoReadsWithTheCountingClockGiveTheSameRecords) {
  const std::string page = std::string(TM_CURVES_CORPUS) + "/curves-9-p1-300.tif";
  std::string first;
  for (int run = 0; run < 2; ++run) {
    auto r = testsupport::RunProgram(TM_TOOL, {"records", page, "--until", "slurs", "--all", "--own-only",
                                               "--steady-clock"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"slurs\":[{"), std::string::npos);
    if (run == 0) first = r.out;
    else EXPECT_EQ(r.out, first);
  }
}

}  // namespace
