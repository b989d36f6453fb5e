// The engine-score subcommand: a score text file read, resaved and
// appended to itself, and the tags of refused files and broken models.
#include <gtest/gtest.h>

#include <string>

#include "pagegen/lib/Bitmap.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Drives the engine-score subcommand through its stages and checks the JSON it prints by searching
// for exact fragments, so the order of keys matters as much as their values. Plain reading and
// resaving come first, then the time and voice analysis, then the whole preparation, with --until
// stopping a run at a named stage. Files written by one run are often the input of the next, which
// shows that a model survives being saved. Exit status 1 stands for a refused score and 2 for
// wrong arguments.
const std::string kData = std::string(TM_TEST_DATA) + "/mro/";

class EngineScoreCommand : public ::testing::Test {
 protected:
  testsupport::TempFolder dir{"tm-enginescore"};
};

TEST_F(EngineScoreCommand, ReadsResavesAndAppends) {
  const std::string in = kData + "every-value.mro";
  auto r = testsupport::RunProgram(TM_TOOL, {"engine-score", in, "--resave", dir.Path("out.mro")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"ok\":true,\"title\":\"Every value\",\"preedit\":true,\"counts\":{\"pages\":2,"
                       "\"systems\":3,\"staves\":4,\"bars\":9,\"chords\":3,\"notes\":16,\"slurs\":1,"
                       "\"lyrics\":1,\"texts\":2,\"dynamics\":19,\"flow\":6,\"floating\":8}"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"curves\":[[[-20,100],"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"kind\":\"key\",\"key\":-3}"), std::string::npos);
  // The resaved file must equal the source to the byte, so the writer has to keep the layout of
  // the text as well as its meaning.
  EXPECT_EQ(testsupport::ReadFileText(dir.Path("out.mro")), testsupport::ReadFileText(in));

  // Appending the score to itself doubles the counts: 2 pages become 4, and 3 systems become 6.
  r = testsupport::RunProgram(TM_TOOL, {"engine-score", in, "--append", in, "--resave", dir.Path("twice.mro")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"preedit\":true,\"appendedpreedit\":true,\"counts\":{\"pages\":4,"), std::string::npos)
      << r.out;
  // Reading the saved file back shows that the appended pages reached the disk and were not only
  // counted in memory.
  r = testsupport::RunProgram(TM_TOOL, {"engine-score", dir.Path("twice.mro")});
  EXPECT_NE(r.out.find("\"pages\":4,\"systems\":6,"), std::string::npos) << r.out;
}

TEST_F(EngineScoreCommand, RefusedFilesAndBrokenModelsAnswerTheirTags) {
  // The three cases fail for different reasons: a file refused for its version, a file that is not
  // there, and a file whose model is broken.
  const struct {
    std::string file, tag;
  } cases[] = {
      {kData + "bad/Xmsversion.mro", "Xmsversion"},
      {kData + "missing.mro", "Xmsopenr"},
      {kData + "slur-backwards.mro", "Xfatal"},
  };
  for (const auto& c : cases) {
    auto r = testsupport::RunProgram(TM_TOOL, {"engine-score", c.file});
    EXPECT_EQ(r.status, 1) << c.file;
    // The whole output is compared, so nothing may be printed before or after the error object.
    EXPECT_EQ(r.out, "{\"ok\":false,\"error\":\"" + c.tag + "\"}\n") << c.file;
  }
}

TEST_F(EngineScoreCommand, TimesAndVoicesOfAGrandStaff) {
  auto r = testsupport::RunProgram(TM_TOOL, {"engine-score", kData + "timed-grand-staff.mro", "--until", "timevoices"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each fragment is looked for by itself, so their order in the output is not checked. In the
  // first bar three crotchets of 1/4 fill the 3/4 of the time signature, so "actual" equals
  // "bartime"; the short bar reaches only 1/2 against the same 3/4.
  for (const char* part :
       {"\"initialtsig\":{\"top\":3,\"bottom\":4,\"found\":true},\"leftout\":0",
        // Bar 0 of the upper stave: its time signature, three crotchets in voice 0.
        "\"timevoices\":[[[[{\"bartime\":\"3/4\",\"actual\":\"3/4\",\"barok\":true,\"items\":["
        "{\"kind\":\"time\",\"timeslice\":\"0/1\"},{\"kind\":\"chord\",\"time\":\"0/1\","
        "\"basicduration\":\"1/4\",\"voiceID\":0,\"timeindex\":0,\"tupletID\":-1,\"tuplettransform\":\"1/1\"}",
        // The short bar closed by a double barline.
        "{\"bartime\":\"3/4\",\"actual\":\"1/2\",",
        // The lower stave's chord sounding with the first: voice 4.
        "[{\"bartime\":\"3/4\",\"actual\":\"3/4\",\"barok\":false,\"items\":[{\"kind\":\"chord\","
        "\"time\":\"0/1\",\"basicduration\":\"1/4\",\"voiceID\":4,\"timeindex\":0,"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  // The values 0 and 2 are accepted for --spec; 3, tried at the end of this test, is a usage
  // error.
  for (const char* spec : {"0", "2"}) {
    auto s = testsupport::RunProgram(
        TM_TOOL, {"engine-score", kData + "timed-grand-staff.mro", "--until", "timevoices", "--spec", spec});
    EXPECT_EQ(s.status, 0) << s.err;
  }
  // The same command run a second time must print identical text, so the output may not depend on
  // addresses, clock or hash order.
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"engine-score", kData + "timed-grand-staff.mro", "--until", "timevoices"})
                .out,
            r.out);

  r = testsupport::RunProgram(TM_TOOL, {"engine-score", kData + "uneven-staves.mro", "--until", "timevoices"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("differ in bar count (page 0 system 0: stave 1 has 2 bars, stave 0 has 3)"),
            std::string::npos)
      << r.out;
  // The uneven score is refused only when times are worked out; reading it without --until still
  // succeeds.
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"engine-score", kData + "uneven-staves.mro"}).status, 0);
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"engine-score", kData + "timed-grand-staff.mro", "--spec", "3"}).status,
            2);
}

TEST_F(EngineScoreCommand, TheEnginesReadingOfAPageBecomesAScoreFile) {
  // Two systems of one five-line stave each, 14 px apart.
  pagegen::Bitmap page(1240, 900);
  // For the first stave the lines begin at rows 100, 114, 128, 142 and 156, and the second stave
  // repeats them 300 rows lower.
  for (int top : {100, 400})
    for (int k = 0; k < 5; ++k) page.fill(top + 14 * k, 120, top + 14 * k + 2, 1120);
  std::string error;
  ASSERT_TRUE(pagegen::WriteTiff(page, 150, dir.Path("page.tif"), &error)) << error;
  auto r = testsupport::RunProgram(TM_TOOL, {"engine", dir.Path("page.tif"), "--as-is", "--mro", dir.Path("p.mro")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The engine names a failed score file under "mroerror" in its output, so the absence of that
  // key is checked besides the status.
  EXPECT_EQ(r.out.find("mroerror"), std::string::npos) << r.out;
  r = testsupport::RunProgram(TM_TOOL, {"engine-score", dir.Path("p.mro"), "--resave", dir.Path("again.mro")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"counts\":{\"pages\":1,\"systems\":2,\"staves\":2,"), std::string::npos) << r.out;
  // What the engine wrote must already be in the form the resaving writer gives, or the two files
  // would differ.
  EXPECT_EQ(testsupport::ReadFileText(dir.Path("again.mro")), testsupport::ReadFileText(dir.Path("p.mro")));
  // The folder "no" does not exist, so the page is read but the score file cannot be opened for
  // writing.
  r = testsupport::RunProgram(TM_TOOL, {"engine", dir.Path("page.tif"), "--as-is", "--mro", dir.Path("no/p.mro")});
  EXPECT_NE(r.out.find("\"mroerror\":\"Xmsopenw\""), std::string::npos) << r.out;
}

// The part of the output that preparing adds, from "stage" on; "changed"
// tells of staves invented by this run, so it is left out.
std::string PreparedPart(const std::string& out) {
  // The cut is made at the "initialtsig" key; without that key the result is empty.
  const size_t at = out.find("\"initialtsig\"");
  return at == std::string::npos ? "" : out.substr(at);
}

TEST_F(EngineScoreCommand, PreparingAPreparedModelAgainChangesNothing) {
  for (const char* name : {"timed-grand-staff.mro", "lyric-2011.mro", "barline-only.mro"}) {
    // The file once.mro is overwritten for each score, so the second run has to read it before the
    // loop moves on.
    auto r = testsupport::RunProgram(TM_TOOL, {"engine-score", kData + name, "--prepare", "--resave",
                                               dir.Path("once.mro")});
    ASSERT_EQ(r.status, 0) << name << r.err;
    EXPECT_NE(r.out.find("\"stage\":\"augment\",\"changed\":false"), std::string::npos) << r.out;
    for (const char* key : {"\"prepared\":[[{\"slurs\":", "\"parts\":{\"count\":", "\"layout\":{\"staveheight\":",
                            "\"starttime\":\"0/1\""})
      EXPECT_NE(r.out.find(key), std::string::npos) << name << " " << key;
    auto again = testsupport::RunProgram(TM_TOOL, {"engine-score", dir.Path("once.mro"), "--prepare"});
    ASSERT_EQ(again.status, 0) << name << again.err;
    // Preparing the saved result must print the same prepared part as the first run: a step that
    // adds or shifts something each time it is applied would show here.
    EXPECT_EQ(PreparedPart(again.out), PreparedPart(r.out)) << name;
  }
  // The grand staff is one part of two staves; its bars start where the
  // last ones ended.
  auto r = testsupport::RunProgram(TM_TOOL, {"engine-score", kData + "timed-grand-staff.mro", "--prepare"});
  EXPECT_NE(r.out.find("\"parts\":{\"count\":1,\"slots\":[[0,1],[0,1]]}"), std::string::npos) << r.out;
  // The first bar starts at 0/1 and lasts 3/4, so the next one starts at 3/4.
  EXPECT_NE(r.out.find("{\"starttime\":\"3/4\""), std::string::npos) << r.out;
}

TEST_F(EngineScoreCommand, PreparingStopsAfterTheStepNamed) {
  const std::string in = kData + "timed-grand-staff.mro";
  // Stopping at "rationalise" comes before times are worked out: "timevoices" is absent and the
  // start times are still "-". Stopping at "attach" comes later, and "timevoices" is there.
  auto r = testsupport::RunProgram(TM_TOOL, {"engine-score", in, "--prepare", "--until", "rationalise"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"stage\":\"rationalise\""), std::string::npos);
  EXPECT_EQ(r.out.find("\"timevoices\""), std::string::npos);
  EXPECT_NE(r.out.find("\"starttime\":\"-\""), std::string::npos);  // not yet filled in
  r = testsupport::RunProgram(TM_TOOL, {"engine-score", in, "--prepare", "--until", "attach"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"stage\":\"attach\""), std::string::npos);
  EXPECT_NE(r.out.find("\"timevoices\""), std::string::npos);
}

TEST_F(EngineScoreCommand, PreparingAnswersTheFirstTag) {
  // This score reads and resaves without complaint in the first test; only preparing it finds the
  // bad join.
  auto r = testsupport::RunProgram(TM_TOOL, {"engine-score", kData + "every-value.mro", "--prepare"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "{\"ok\":false,\"error\":\"Xbadstvjoin\"}\n");  // a join on a system's last stave
  r = testsupport::RunProgram(TM_TOOL, {"engine-score", kData + "uneven-staves.mro", "--prepare"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("differ in bar count"), std::string::npos) << r.out;
  // Without --prepare the stage "attach" is not accepted, although "timevoices" is.
  r = testsupport::RunProgram(TM_TOOL, {"engine-score", kData + "timed-grand-staff.mro", "--until", "attach"});
  EXPECT_EQ(r.status, 2);
  // The name "write" is not a stage even with --prepare, so the arguments are refused before any
  // tag is answered.
  r = testsupport::RunProgram(TM_TOOL, {"engine-score", kData + "timed-grand-staff.mro", "--prepare", "--until",
                                        "write"});
  EXPECT_EQ(r.status, 2);
}

}  // namespace
