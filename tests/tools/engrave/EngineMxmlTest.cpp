// The engine's MusicXML writers on perfect models (tools/engrave/truth-to-mro
// --marks) of held-out scores of the evaluation set's generator, laid out
// four bars a system: both versions valid by their DTDs and, with MuseScore
// 3, imported with the notes of the prepared model and a line break at each
// new system (tools/eval/engine_mxml.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Writes one truth file per kind into the folder given as the second argument, which must already
// exist. The 2 in the name follows the kind directly, so lyrics2 becomes
// made-lyrics22-p1-300.json. Four kinds make the four pages counted in the test.
const char kMakeTruths[] = R"(
import json, os, sys
sys.path.insert(0, os.path.join(sys.argv[1], "tools", "engrave"))
import evalscores
for kind in ("figures", "lyrics2", "marks", "piano"):
    score = evalscores.make(kind, 2)
    n = len(score.staves[0].bars)
    systems = [(a, min(a + 3, n - 1)) for a in range(0, n, 4)]
    with open(os.path.join(sys.argv[2], "made-%s2-p1-300.json" % kind), "w") as f:
        json.dump(evalscores.page_truth(score, systems), f)
)";

// Reads a whole number out of a line of JSON by text search. The 4 skips two quotes, the colon and
// the blank: for "pages": 4 the number starts 5 + 4 = 9 characters after the match. The quotes
// keep mxml_notes_equal from matching the longer mxml_notes_equal_on_engraving_pages. A missing
// key gives -1, which no expected count equals.
long Figure(const std::string& line, const std::string& key) {
  const size_t at = line.find("\"" + key + "\": ");
  if (at == std::string::npos) return -1;
  return std::stol(line.substr(at + key.size() + 4));
}

TEST(EngineMxml, PerfectModelsAreValidAndPlayAsPrepared) {
  if (access("/usr/bin/xmllint", X_OK) != 0) GTEST_SKIP() << "xmllint is not installed";
  if (access(TM_SHARED_DIR "/musicxml-1.0/catalog.xml", R_OK) != 0 ||
      access(TM_SHARED_DIR "/musicxml-1.1/catalog.xml", R_OK) != 0)
    GTEST_SKIP() << "the MusicXML DTDs are not beside the repository";
  // MuseScore is optional, unlike xmllint and the DTDs: without it the test still runs and checks
  // validity alone.
  const bool musescore = access("/usr/bin/mscore3", X_OK) == 0;
  testsupport::TempFolder dir{"tm-enginemxml"};
  std::filesystem::create_directories(dir.Path("set/pages"));
  auto r = testsupport::RunProgram("/usr/bin/python3", {"-c", kMakeTruths, TM_SOURCE_DIR, dir.Path("set/pages")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> args = {TM_SOURCE_DIR "/tools/eval/engine_mxml.py", TM_TOOL, dir.Path("set"), "--split",
                                   "held", "--shared", TM_SHARED_DIR};
  if (musescore) args.push_back("--musescore");
  r = testsupport::RunProgram("/usr/bin/python3", args);
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t at = r.out.find("\"kind\": \"all\"");
  ASSERT_NE(at, std::string::npos) << r.out;
  // Starts at the line that holds the "all" summary. If that is the first line, rfind gives npos
  // and adding 1 wraps to 0, the start of the output.
  const std::string all = r.out.substr(r.out.rfind('\n', at) + 1);
  EXPECT_EQ(Figure(all, "pages"), 4) << r.out;
  for (const char* fmt : {"mxml", "mxml11"}) {
    const std::string f = fmt;
    EXPECT_EQ(Figure(all, f + "_ok"), 4) << r.out;
    EXPECT_EQ(Figure(all, f + "_valid"), 4) << r.out;
    // The figures below come from importing the files, which is asked for only when --musescore
    // was passed.
    if (!musescore) continue;
    EXPECT_EQ(Figure(all, f + "_imported"), 4) << r.out;
    EXPECT_EQ(Figure(all, f + "_notes_equal"), 4) << r.out;
    EXPECT_EQ(Figure(all, f + "_notes_equal_on_engraving_pages"), Figure(all, "engraving_equal")) << r.out;
  }
  if (musescore) {
    // Line breaks are checked for the 1.1 files only, hence outside the loop over both formats.
    EXPECT_EQ(Figure(all, "mxml11_breaks_ok"), 4) << r.out;
  }
}

}  // namespace
