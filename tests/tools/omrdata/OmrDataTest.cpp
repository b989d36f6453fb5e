/*
 * Checks the template compiler and the notehead trainer all the way from manifest to recogniser. A
 * small JSON manifest is read, compiled into a template file and parsed back with the recognisers'
 * own parser, so that writer and reader are held to one layout. Other tests run the shipped
 * resources through the command-line programs, or compare what the finders read on drawn pages
 * with the truth. A compile needs a manifest that Read has accepted, since that is where its
 * symbols, spacings and rows come from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omrdata/NotationTrainer.h"
#include "omrdata/OmrData.h"
#include "pagegen/lib/Json.h"
#include "recognition/LineTemplates.h"
#include "recognition/SymbolTemplates.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

using testsupport::RunProgram;

// A small manifest: a treble clef of one part, a quarter rest and a flat,
// with one confuser, at one training and one held-out spacing.
std::string SmallManifest(const std::string& symbolsExtra = "", const std::string& spaces = "[14]") {
  // Both arguments are spliced in as raw JSON. The extra symbols follow the last entry directly,
  // so they must begin with a comma, while the spacings must be a whole array with its brackets.
  // The quarter rest's left 16 and the clef's right 1 refer to the rows given at the end, so those
  // rows have to stay.
  return R"({"font": "emmentaler-20.otf", "train_spaces": )" + spaces + R"(, "heldout_spaces": [16],
  "groups_8x16": 16, "groups_8x8": 8, "group0": 2,
  "symbols": [
    {"code": 2, "name": "treble clef", "glyph": "clefs.G", "anchor": "origin", "place": 10, "right": 1,
     "parts": [{"band": 4, "weight": 4}]},
    {"code": 69, "name": "quarter rest", "glyph": "rests.2", "anchor": "centre", "place": 8, "band": 6, "left": 16},
    {"code": 130, "name": "flat", "glyph": "accidentals.flat", "section": "8x8", "place": 8, "bonus": 2})" +
         symbolsExtra + R"(
  ],
  "confusers": [{"name": "beam piece", "beam": true, "places": [8]}],
  "left_rows": {"16": [[48, 2, 4]]}, "right_rows": {"1": [[32, 5, 6]]}
})";
}

// Passes the text through a real file, as ReadManifest takes a path. On false, the reason is in
// the error string.
bool Read(const std::string& text, omrdata::Manifest* m, std::string* error) {
  testsupport::TempFolder dir("tm-omrdata");
  testsupport::WriteFileText(dir.Path("m.json"), text);
  return omrdata::ReadManifest(dir.Path("m.json"), m, error);
}

// Each case adds one fault to a manifest that is otherwise valid, so the refusal can only come
// from that rule, and the message must contain the case's text. Code 200, for instance, names no
// section and is refused for exceeding 127, although the 8x8 flat with code 130 is accepted.
TEST(OmrData, RefusesManifestsThatBreakALayoutRule) {
  const struct {
    std::string extra, spaces, why;
  } cases[] = {
      {R"(, {"code": 200, "name": "big", "glyph": "clefs.G", "place": 8})", "[14]", "at most 127"},
      {R"(, {"code": 16, "name": "key flat", "glyph": "accidentals.flat", "place": 8})", "[14]", "8x8"},
      {R"(, {"code": 33, "name": "one", "glyph": "one", "place": 4, "left": 1})", "[14]", "control byte"},
      {R"(, {"code": 33, "name": "one", "glyph": "one", "place": 4, "right": 9})", "[14]", "no right row"},
      {R"(, {"code": 69, "name": "again", "glyph": "rests.2", "place": 8})", "[14]", "twice"},
      {"", "[14, 200]", "above 255"},
  };
  for (const auto& c : cases) {
    omrdata::Manifest m;
    std::string error;
    EXPECT_FALSE(Read(SmallManifest(c.extra, c.spaces), &m, &error)) << c.why;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  // A code no finder compares is left out with a warning.
  omrdata::Manifest m;
  std::string error;
  ASSERT_TRUE(Read(SmallManifest(R"(, {"code": 42, "name": "common time", "glyph": "timesig.C44", "place": 6})"), &m,
                   &error))
      << error;
  ASSERT_EQ(m.warnings.size(), 1u);
  EXPECT_NE(m.warnings[0].find("never compare"), std::string::npos);
  for (const auto& s : m.symbols) EXPECT_NE(s.code, 42);
}

TEST(OmrData, StopsAtAGlyphTheFontLacks) {
  omrdata::Manifest m;
  std::string error;
  // Reading succeeds although the glyph does not exist: the font is consulted only when the
  // templates are compiled. That step must name the glyph and leave the result's file empty, so no
  // partial file can be written out.
  ASSERT_TRUE(Read(SmallManifest(R"(, {"code": 70, "name": "half rest", "glyph": "rests.nothing", "place": 8})"),
                   &m, &error))
      << error;
  omrdata::CompileResult r;
  omrdata::CompileOptions o;
  o.quick = true;
  EXPECT_FALSE(omrdata::CompileTemplates(m, o, &r, &error));
  EXPECT_NE(error.find("rests.nothing"), std::string::npos) << error;
  EXPECT_TRUE(r.file.empty());
}

TEST(OmrData, CompilesTheSameFileTwiceKeepingTheLayout) {
  omrdata::Manifest m;
  std::string error;
  ASSERT_TRUE(Read(SmallManifest(), &m, &error)) << error;
  omrdata::CompileOptions o;
  o.quick = true;
  omrdata::CompileResult a, b;
  ASSERT_TRUE(omrdata::CompileTemplates(m, o, &a, &error)) << error;
  ASSERT_TRUE(omrdata::CompileTemplates(m, o, &b, &error)) << error;
  EXPECT_EQ(a.file, b.file);
  EXPECT_EQ(omrdata::ValidationTable(a), omrdata::ValidationTable(b));
  SymbolTemplateData d;
  ASSERT_TRUE(ParseSymbolTemplates(a.file, &d, &error)) << error;
  const TemplateSection& big = d.sections[TemplateSectionIndex(8, 16)];
  const TemplateSection& small = d.sections[TemplateSectionIndex(8, 8)];
  ASSERT_GE(big.count, 16);
  EXPECT_EQ(big.count % 8, 0);
  // Records of this section take 72 bytes and begin with their code. The manifest's group0 of 2
  // puts the treble clef, code 2, at record 2, which starts at byte 144.
  EXPECT_EQ(big.records[2 * 72], 2);  // record 2: a clef header
  for (int r = 0; r < big.count; ++r) EXPECT_LE(big.records[size_t(r) * 72], 127);
  // Six groups of key signatures (here blank), accidentals after them.
  ASSERT_GE(small.count, 56);
  EXPECT_EQ(small.count % 8, 0);
  // Records here take 40 bytes. Six key-signature groups of 8 records fill 0 to 47, so the flat,
  // the only accidental, starts at record 48, byte 1920; its own group of 8 gives the 56 records
  // asserted above.
  EXPECT_EQ(small.records[48 * 40], 130);
  EXPECT_EQ(d.left.rows, 16);
  // Rows are numbered from 1 in the manifest and from 0 here, so left row 16 is index 15; 48 is
  // the first number of its only triple.
  EXPECT_EQ(d.left.ids[15][0], 48);
  // The rest's header: band class 6, left row 16 (a 1 % penalty only).
  bool rest = false;
  // Steps by whole groups of 8, since a group's header is its first record. The low four bits of
  // byte 1 hold the band and byte 6 the left row, both as the manifest gives them for code 69.
  for (int r = 8; r < big.count; r += 8)
    if (big.records[size_t(r) * 72] == 69) {
      rest = true;
      EXPECT_EQ(big.records[size_t(r) * 72 + 1] & 15, 6);
      EXPECT_EQ(big.records[size_t(r) * 72 + 6], 16);
    }
  // Without this flag the loop would pass when no group carries code 69 at all.
  EXPECT_TRUE(rest);
  // One row for each of the three symbols; the confuser gets none.
  ASSERT_EQ(a.rows.size(), 3u);
  for (const auto& row : a.rows) {
    EXPECT_GT(row.groups, 0) << row.name;
    EXPECT_GT(row.heldout, 0) << row.name;
  }
}

TEST(OmrData, TrainsTheNoteheadNetwork) {
  omrdata::NotationResult r;
  std::string error;
  ASSERT_TRUE(omrdata::TrainNotation(true, &r, &error)) << error;
  testsupport::TempFolder dir("tm-omrdata");
  // The result r is not handed over here, so keep this call after the training.
  ASSERT_TRUE(omrdata::WriteNotation(dir.Path("Notation"), &error)) << error;
  NotationNetwork net;
  ASSERT_TRUE(ParseNotationNetwork(testsupport::ReadFileBytes(dir.Path("Notation")), &net, &error)) << error;
  EXPECT_EQ(net.nCharBlocks, 2);
  EXPECT_GT(net.intensity[1], 0);
  // Each block: its placement (spaces, lines), then hi within lo / 10 of lo.
  for (int b = 0; b < 2; ++b) {
    EXPECT_GT(r.lo[b], 0);
    // The division is in integers: a lo of 37 allows hi up to 40, and a lo below 10 would allow
    // nothing without the minimum of 1.
    EXPECT_LE(r.hi[b] - r.lo[b], std::max(1, r.lo[b] / 10));
  }
  EXPECT_EQ(net.charArea[4], 3);
  EXPECT_EQ(net.charArea[7] >> 4, 0);
  // Both shares are needed: a network that refused everything would do perfectly on the first and
  // fail the second.
  EXPECT_GT(r.refused, 0.9);
  EXPECT_GT(r.accepted, 0.9);
}

// The shipped files.
TEST(OmrData, ShippedFilesAreValidAndTheOutlineTableCurrent) {
  testsupport::TempFolder dir("tm-omrdata");
  // The outline table is made again and compared byte for byte, while the template and notation
  // files are only validated, not rebuilt.
  const auto made = RunProgram(TM_OMRDATA, {"otable", dir.Path("otable")});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(testsupport::ReadFileBytes(dir.Path("otable")),
            testsupport::ReadFileBytes(std::string(TM_RESOURCES) + "/otable"));
  const auto t = RunProgram(TM_TOOL, {"templates", std::string(TM_RESOURCES) + "/XxXData",
                                      std::string(TM_RESOURCES) + "/Notation"});
  ASSERT_EQ(t.status, 0) << t.err;
  pagegen::JsonValue j;
  std::string error;
  ASSERT_TRUE(pagegen::ParseJson(t.out, &j, &error)) << t.out;
  EXPECT_TRUE(j["valid"].boolean) << t.out;
  EXPECT_GT(j["sections"].items[0]["records"].number, 48);
  EXPECT_GT(j["sections"].items[1]["records"].number, 8);
  EXPECT_GE(j["charBlocks"].number, 2);
}

// The finders in the loop: a drawn page pair read with a template file of
// one clef part and a quarter rest finds quarter rests where the truth has
// them, counts every find as matched or false, and never reads a code the
// file lacks; the shipped file finds the time signatures too.
TEST(OmrData, FindersReadDrawnPagesWithACandidateFile) {
  omrdata::Manifest m;
  std::string error;
  ASSERT_TRUE(Read(SmallManifest("", "[20]"), &m, &error)) << error;
  omrdata::CompileOptions o;
  o.quick = true;
  omrdata::CompileResult small;
  ASSERT_TRUE(omrdata::CompileTemplates(m, o, &small, &error)) << error;
  const std::vector<uint8_t> shipped = testsupport::ReadFileBytes(std::string(TM_RESOURCES) + "/XxXData");
  ASSERT_FALSE(shipped.empty());
  omrdata::PagePlan plan;
  ASSERT_TRUE(plan.Prepare({7}, {300}, &error)) << error;
  // One seed at one resolution makes a single plan entry, which still covers two pages, numbered 0
  // and 1 in the false finds below.
  ASSERT_EQ(plan.pages.size(), 1u);
  omrdata::PageFigures a, b;
  ASSERT_TRUE(omrdata::ValidateOnPages(plan, small.file, &a, &error)) << error;
  ASSERT_TRUE(omrdata::ValidateOnPages(plan, shipped, &b, &error)) << error;
  for (const omrdata::PageFigures* f : {&a, &b}) {
    // The same finds are tallied by code and by kind, and both sums must agree. With 12 found and
    // 10 matched, exactly 2 false finds have to be listed.
    int found = 0, matched = 0;
    for (const auto& kv : f->codes) found += kv.second.found, matched += kv.second.matched;
    int kindFound = 0, kindMatched = 0;
    for (const auto& k : f->kinds) kindFound += k.found, kindMatched += k.matched;
    EXPECT_EQ(found, kindFound);
    EXPECT_EQ(matched, kindMatched);
    EXPECT_EQ(size_t(found - matched), f->falses.size());
    // Every stave of both pages holds drawn symbols: each false find names
    // the nearest one.
    for (const auto& x : f->falses) {
      EXPECT_TRUE(x.page == 0 || x.page == 1) << x.page;
      EXPECT_GE(x.nearCode, 0) << x.code << " at " << x.x1;
    }
    EXPECT_GT(f->keyStaves, 0);
  }
  for (const auto& kv : a.codes) {
    // Codes with nothing found may be listed as well, so only those with finds are checked.
    if (kv.second.found) {
      EXPECT_TRUE(kv.first == 2 || kv.first == 69) << kv.first;
    }
  }
  EXPECT_GT(a.codes[69].matched, 0);
  EXPECT_EQ(a.kinds[1].found, 0);
  // Strictly more than half, so a page pair without any time signature in its truth fails here
  // instead of passing with 0 of 0.
  EXPECT_GT(b.kinds[1].matched, b.kinds[1].truth / 2);
}

// Draws one symbol at a time with the data program and has the recogniser's tool match that
// picture against the shipped templates, so a template stored under the wrong code shows up by
// name.
TEST(OmrData, ShippedTemplatesNameRenderedSymbols) {
  const std::string manifest = std::string(TM_SOURCE_DIR) + "/tools/omrdata/symbols.json";
  const std::string data = std::string(TM_RESOURCES) + "/XxXData";
  const struct {
    int code, part;
    const char* grid;
  } cases[] = {{2, 1, "8x16"},  {8, 0, "8x16"},  {36, 0, "8x16"},  {67, 0, "8x16"}, {68, 0, "8x16"},
               {69, 0, "8x16"}, {70, 0, "8x16"}, {71, 0, "8x16"},  {72, 0, "8x16"}, {128, 0, "8x8"},
               {129, 0, "8x8"}, {130, 0, "8x8"}};
  testsupport::TempFolder dir("tm-omrdata");
  for (const auto& c : cases) {
    const std::string image = dir.Path("w" + std::to_string(c.code) + ".tif");
    const auto w = RunProgram(TM_OMRDATA, {"window", manifest, std::to_string(c.code), std::to_string(c.part), "22", image});
    ASSERT_EQ(w.status, 0) << w.err;
    pagegen::JsonValue size, found;
    std::string error;
    ASSERT_TRUE(pagegen::ParseJson(w.out, &size, &error));
    // The window starts at 0, 0 and takes the size the drawing program reported, so the whole
    // picture is matched.
    std::vector<std::string> args = {"match", image, "0", "0", std::to_string(int(size["w"].number)),
                                     std::to_string(int(size["h"].number)), "--grid", c.grid, "--templates", data};
    // The first 48 records of the 8x8 section belong to key signatures; searching them too could
    // let one of those win over the accidental.
    if (c.code >= 128) args.insert(args.end(), {"--from", "48"});  // the accidental finder's groups
    const auto m = RunProgram(TM_TOOL, args);
    ASSERT_EQ(m.status, 0) << m.err;
    ASSERT_TRUE(pagegen::ParseJson(m.out, &found, &error));
    EXPECT_EQ(int(found["code"].number), c.code) << m.out;
    EXPECT_GT(found["score"].number, 90) << c.code;
  }
}

}  // namespace
