// The engine's writers from outside (engine-export) on perfect models of
// the evaluation set's generator (tools/engrave/truth-to-mro --marks, four
// bars a system): the NIFF files pass the structure checker with and
// without grey notes, the MIDI files parse, the note lists of the MIDI and
// NIFF files agree (tools/eval/output-notes.py), and so do MuseScore 3's
// readings of the MusicXML 1.0 and 1.1 files where it is installed, and the
// output step's
// dispatcher matches format names whole and gives each later format its
// own file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Run by python3 with -c, so sys.argv[1] is the source folder and sys.argv[2] the folder to fill.
// The bars are cut into runs of four with a shorter last one: ten bars give (0, 3), (4, 7) and (8,
// 9). Each kind leaves a .json truth, the .mro model made from it and a .expect.json. check=True
// turns a failed conversion into a failure of the whole script, which SetUp then sees in the
// status.
const char kMakeModels[] = R"(
import json, os, subprocess, sys
sys.path.insert(0, os.path.join(sys.argv[1], "tools", "engrave"))
import evalscores
for kind in ("figures", "lyrics2", "marks", "piano"):
    score = evalscores.make(kind, 3)
    n = len(score.staves[0].bars)
    systems = [(a, min(a + 3, n - 1)) for a in range(0, n, 4)]
    truth = os.path.join(sys.argv[2], "%s.json" % kind)
    with open(truth, "w") as f:
        json.dump(evalscores.page_truth(score, systems), f)
    subprocess.run([sys.executable, os.path.join(sys.argv[1], "tools", "engrave", "truth-to-mro"), truth,
                    os.path.join(sys.argv[2], "%s.mro" % kind), "--marks",
                    os.path.join(sys.argv[2], "%s.expect.json" % kind)], check=True)
)";

// Has to name the same kinds as the tuple in kMakeModels, because Model() only builds a path and
// does not check that the script wrote it.
const char* const kKinds[] = {"figures", "lyrics2", "marks", "piano"};

// GoogleTest builds a new fixture for each test, so every test makes its own four models in its
// own folder and can write beside them without meeting another test's files.
class EngineExport : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto r = testsupport::RunProgram("/usr/bin/python3", {"-c", kMakeModels, TM_SOURCE_DIR, dir_.Path("")});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to export
    // models that were not made.
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string Model(const std::string& kind) { return dir_.Path(kind + ".mro"); }
  testsupport::TempFolder dir_{"tm-engineexport"};
};

TEST_F(EngineExport, NiffFilesPassTheCheckerAndMidiFilesParse) {
  for (const char* kind : kKinds) {
    for (const char* format : {"niff", "niff-nogrey"}) {
      // The format is part of the name, so the two NIFF variants of one model stay apart, as in
      // piano-niff.nif and piano-niff-nogrey.nif.
      const std::string out = dir_.Path(std::string(kind) + "-" + format + ".nif");
      auto r = testsupport::RunProgram(TM_TOOL, {"engine-export", format, Model(kind), out});
      ASSERT_EQ(r.status, 0) << kind << " " << r.out << r.err;
      r = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tests/export/niffio/niffcheck.py", out});
      EXPECT_EQ(r.status, 0) << kind << " " << format << ": " << r.out.substr(0, 400);
    }
    const std::string mid = dir_.Path(std::string(kind) + ".mid");
    auto r = testsupport::RunProgram(TM_TOOL, {"engine-export", "midi", Model(kind), mid, "--repeats"});
    ASSERT_EQ(r.status, 0) << kind << " " << r.out << r.err;
    // Two separate readers must take the MIDI file, the repository's own script and then midicsv.
    // Both are only expected to pass, so a refusal by one does not hide the other's answer.
    r = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tests/export/midi/midi_notes.py", mid});
    EXPECT_EQ(r.status, 0) << kind << ": " << r.out;
    r = testsupport::RunProgram("/usr/bin/midicsv", {mid});
    EXPECT_EQ(r.status, 0) << kind << ": " << r.err;
  }
}

TEST_F(EngineExport, MidiAndNiffAgreeOnTheNotes) {
  std::vector<std::string> args = {TM_SOURCE_DIR "/tools/eval/output-notes.py", TM_TOOL};
  for (const char* kind : kKinds) args.push_back(Model(kind));
  args.push_back("--list");
  args.push_back(dir_.Path("misses.json"));
  const auto r = testsupport::RunProgram("/usr/bin/python3", args);
  // The list of misses is read only when the check fails, since GoogleTest evaluates the streamed
  // message on failure alone.
  EXPECT_EQ(r.status, 0) << r.out << r.err << testsupport::ReadFileText(dir_.Path("misses.json"));
  // The count of models is checked beside the count that agree, so that a run which compared fewer
  // than all of kKinds does not pass.
  EXPECT_NE(r.out.find("\"models\": 4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"agree\": 4"), std::string::npos) << r.out;
}

TEST_F(EngineExport, MuseScorePlaysTheMusicXmlFilesAsTheMidiFileSoundsThem) {
  if (access("/usr/bin/mscore3", X_OK) != 0) GTEST_SKIP() << "MuseScore 3 is not installed";
  const auto r = testsupport::RunProgram("/usr/bin/python3",
                                         {TM_SOURCE_DIR "/tools/eval/output-notes.py", TM_TOOL, Model("piano"),
                                          Model("marks"), "--legs", "midi,mxml,mxml11", "--jobs", "2", "--list",
                                          dir_.Path("misses.json")});
  EXPECT_EQ(r.status, 0) << r.out << r.err << testsupport::ReadFileText(dir_.Path("misses.json"));
  // Two models were passed, piano and marks, so both have to agree over the three legs.
  EXPECT_NE(r.out.find("\"agree\": 2"), std::string::npos) << r.out;
}

TEST_F(EngineExport, TheDispatcherMatchesNamesWholeAndGivesEachFormatItsFile) {
  const std::string out = dir_.Path("d.mro");
  // The list separates its names once by a comma and blank and once by a blank alone, and both
  // must work. Only d.mro is given as a path: the MIDI and NIFF files are expected beside it with
  // the extension changed to .mid and .nif.
  auto r = testsupport::RunProgram(TM_TOOL, {"engine-export", "--dispatch", "MRO, MIDI NIFF", Model("piano"), out});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  namespace fs = std::filesystem;
  EXPECT_TRUE(fs::exists(out));
  EXPECT_TRUE(fs::exists(dir_.Path("d.mid")));
  EXPECT_TRUE(fs::exists(dir_.Path("d.nif")));
  // The first four bytes show that each file holds its own format and not just the right name:
  // MThd opens a standard MIDI file, RIFX a big-endian RIFF file.
  EXPECT_EQ(testsupport::ReadFileText(dir_.Path("d.mid")).substr(0, 4), "MThd");
  EXPECT_EQ(testsupport::ReadFileText(dir_.Path("d.nif")).substr(0, 4), "RIFX");
  // A name inside a longer word is no format.
  for (const char* text : {"MROX", "XMIDI", "", "mro"}) {
    // MROX has a known name at its start, XMIDI at its end, and mro differs only in case. The
    // output is e.mro because d.mro already exists from the run above and could not show that
    // nothing was written.
    r = testsupport::RunProgram(TM_TOOL, {"engine-export", "--dispatch", text, Model("piano"), dir_.Path("e.mro")});
    EXPECT_EQ(r.status, 1) << text;
    EXPECT_NE(r.out.find("Xbadvrdncfg"), std::string::npos) << text << ": " << r.out;
    EXPECT_FALSE(fs::exists(dir_.Path("e.mro")));
  }
  // Unopenable paths answer the writers' tags.
  for (const auto& c : {std::pair<const char*, const char*>{"midi", "Xopenmidi"}, {"niff", "Xopenniff"}}) {
    // The model is a good one and only the output's folder does not exist, so the tag must come
    // from opening the file.
    r = testsupport::RunProgram(TM_TOOL, {"engine-export", c.first, Model("piano"), dir_.Path("no/such/file")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.second), std::string::npos) << r.out;
  }
  r = testsupport::RunProgram(TM_TOOL, {"engine-export", "midi", Model("piano"), dir_.Path("x.mid"), "--from",
                                        "0,0,0,999"});
  EXPECT_NE(r.out.find("Xmidibar"), std::string::npos) << r.out;
  r = testsupport::RunProgram(TM_TOOL, {"engine-export", "niff", Model("piano"), dir_.Path("x.nif"), "--mci"});
  // Status 2 is the tool's answer to a usage error, unlike the 1 of the failed exports above:
  // --mci is not accepted with niff.
  EXPECT_EQ(r.status, 2) << r.out;
}

}  // namespace
