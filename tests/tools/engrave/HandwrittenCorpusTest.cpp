// Engraved corpus pages made handwriting-like (pagegen degrade: thickened,
// sheared, some with dotted lines), their staves found and their lines
// removed by the handwritten-music remover through the tool: a small fixed
// sample of bench/reading/handwritten-corpus-sweep.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

TEST(HandwrittenCorpus, RemoversKeepStrokesAndEraseLines) {
  // The numbers are strings because they go straight onto the command line. The dpi has to match
  // the one in the page's name, and the two shears have opposite signs, so the strokes are slanted
  // both ways.
  const struct { const char* page; const char* dpi; const char* shear; bool dotted; } pages[] = {
      {"piano-p1-300", "300", "0.08", false}, {"ledgers-p1-200", "200", "-0.1", true}};
  // Both pages share this folder and its fixed file names, so each page must be compared before
  // the next one is degraded.
  testsupport::TempFolder dir;
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    const std::string layers = std::string(TM_ENGRAVED_CORPUS) + "/" + p.page + "-layers";
    std::vector<std::string> args = {"degrade", layers, dir.Path(""), dir.Path("p.tif"), "--thicken", "1",
                                     "--shear", p.shear, "--dpi", p.dpi};
    if (p.dotted) args.push_back("--dotted");
    auto run = testsupport::RunProgram(PAGEGEN, args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Assigning a new list drops the earlier flags, so --dotted is added again below; the remover
    // is told of dotted lines just when the page was given them.
    args = {"remove-stave-lines", dir.Path("p.tif"), dir.Path("out.tif"), "--raw", "--handwritten"};
    if (p.dotted) args.push_back("--dotted");
    run = testsupport::RunProgram(TM_TOOL, args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The comparison takes the same folder that degrade was given, not the untouched corpus
    // layers.
    run = testsupport::RunProgram(PAGEGEN, {"compare-erasure", dir.Path(""), dir.Path("out.tif")});
    ASSERT_EQ(run.status, 0) << run.err;
    pagegen::JsonValue j;
    std::string error;
    ASSERT_TRUE(pagegen::ParseJson(run.out, &j, &error)) << error;
    std::printf("%s: erased %.2f%% of line pixels, kept %.2f%% of the other ink\n", p.page,
                100 * j.num("line_erased"), 100 * j.num("symbols_kept"));
    // Both figures are fractions, so 0.97 here is 97.00% in the printed line.
    EXPECT_GE(j.num("line_erased"), 0.97);
    EXPECT_GE(j.num("symbols_kept"), 0.98);
  }
}

}  // namespace
