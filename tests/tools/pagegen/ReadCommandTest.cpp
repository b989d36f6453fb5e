// tallowmere-tool read and records on pages drawn with their truth: a page
// a picture in order, its systems and staves, the engine's findings
// reaching the score, and bad input.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Returns a value, so it can only EXPECT. After bad JSON the test goes on with what was parsed,
// and the whole output is in the failure message.
pagegen::JsonValue Parse(const std::string& out) {
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(out, &v, &error)) << error << "\n" << out;
  return v;
}

// A page on disk with the counts its truth file gives. The tests compare against these and not
// against the numbers they asked for.
struct Drawn {
  std::string image;
  int staves = 0, systems = 0;
};

// The kind is both the pagegen command and the start of the file name. Kind and seed together name
// the files, so two pages in one folder need to differ in at least one of them.
Drawn Draw(const testsupport::TempFolder& dir, const std::string& kind, int seed, int staves, int systems) {
  Drawn d;
  d.image = dir.Path(kind + std::to_string(seed) + ".tif");
  const std::string truth = dir.Path(kind + std::to_string(seed) + ".json");
  std::vector<std::string> args = {kind, "--seed", std::to_string(seed), "--staves", std::to_string(staves),
                                   "--spacing", "18", "--thickness", "2", "--dpi", "300", "--out", d.image,
                                   "--truth", truth};
  // Only the staves command is given --systems and --symbols. For any other kind the systems
  // argument has no effect, which is why the symbols page below passes 0.
  if (kind == "staves") args.insert(args.end(), {"--systems", std::to_string(systems), "--symbols"});
  auto r = testsupport::RunProgram(PAGEGEN, args);
  EXPECT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue t;
  std::string error;
  EXPECT_TRUE(pagegen::ReadJsonFile(truth, &t, &error)) << error;
  // Counts distinct system numbers: four staves numbered 0, 0, 1, 1 make two systems.
  std::set<int> groups;
  for (const auto& s : t["staves"].items) groups.insert(int(s.num("system")));
  d.staves = int(t["staves"].items.size());
  d.systems = int(groups.size());
  return d;
}

TEST(ReadCommand, ThreeImagesBecomeThreePagesInOrderWithTheirSystemsAndStaves) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  // The three pages differ in their pair of staves and systems, so results in the wrong order
  // would show up in the counts.
  const std::vector<Drawn> pages = {Draw(dir, "staves", 1, 4, 2), Draw(dir, "symbols", 2, 3, 0),
                                    Draw(dir, "staves", 3, 3, 3)};
  const std::string out = dir.Path("score.opt");
  // The images come first, in page order, and the score to write comes last.
  auto r = testsupport::RunProgram(
      TM_TOOL, {"read", pages[0].image, pages[1].image, pages[2].image, out, "--records", dir.Path("records.json")});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  pagegen::JsonValue j = Parse(r.out);
  EXPECT_EQ(j.num("numPages"), 3);
  // Has to stop the test on a wrong count, because the loop indexes three pages.
  ASSERT_EQ(j["pages"].items.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& p = j["pages"].items[i];
    EXPECT_EQ(p["status"].text, "read");
    EXPECT_EQ(p.num("page"), double(i + 1));
    EXPECT_EQ(p.num("staves"), pages[i].staves) << i;
    EXPECT_EQ(p.num("systems"), pages[i].systems) << i;
  }
  // The same three numbers, 3, 2, 1, for each page in turn. The whole list is compared, so an
  // extra event, a lost one or a mix of two pages' events fails.
  std::vector<int> events;
  for (const auto& e : j["events"].items) events.push_back(int(e.number));
  EXPECT_EQ(events, (std::vector<int>{3, 2, 1, 3, 2, 1, 3, 2, 1}));

  // The score keeps the three pages.
  auto saved = testsupport::RunProgram(TM_TOOL, {"resave", out, dir.Path("again.opt")});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(Parse(saved.out).num("pages"), 3);
  // Each page's records, a group a system, as build-page takes them.
  const std::vector<std::string> records = {dir.Path("records.json"), dir.Path("records-2.json"),
                                            dir.Path("records-3.json")};
  for (size_t i = 0; i < 3; ++i) {
    pagegen::JsonValue doc;
    std::string error;
    ASSERT_TRUE(pagegen::ReadJsonFile(records[i], &doc, &error)) << error;
    EXPECT_EQ(int(doc["groups"].items.size()), pages[i].systems) << i;
    EXPECT_EQ(int(doc["staves"].items.size()), pages[i].staves) << i;
    // Feeds the written records back in as input, which shows that they can stand on their own.
    // The built score is written to the same path for each page.
    auto built = testsupport::RunProgram(TM_TOOL, {"build-page", records[i], dir.Path("built.opt")});
    EXPECT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_EQ(Parse(built.out).num("groups"), pages[i].systems) << built.out;
    // The records close every bar of every stave (at least one a stave), so
    // the page built from them exports.
    EXPECT_GE(Parse(built.out).num("barlines"), pages[i].staves) << built.out;
    auto xml = testsupport::RunProgram(TM_TOOL, {"export", "musicxml", dir.Path("built.opt"), dir.Path("built.xml")});
    EXPECT_EQ(xml.status, 0) << xml.out << xml.err;
  }
}

TEST(ReadCommand, EveryHeadAndBarlineTheEngineFindsReachesTheScore) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  // Two staves in a single system, so bars counted over one stave can be told from bars counted
  // over both.
  const Drawn page = Draw(dir, "staves", 4, 2, 1);
  auto engine = testsupport::RunProgram(TM_TOOL, {"engine", page.image, "--as-is"});
  ASSERT_EQ(engine.status, 0) << engine.err;
  // Bars are counted on the first stave of each system only, because the staves of a system share
  // them: two staves with six bars each add 6, not 12. Heads are counted over every stave.
  int heads = 0, bars = 0;
  const pagegen::JsonValue model = Parse(engine.out);
  for (const auto& system : model["systems"].items)
    for (const auto& stave : system["staves"].items)
      for (const auto& bar : stave["bars"].items) {
        // Every bar of the engine is closed in the score, by the barline it
        // found or, where it found none, by one at the stave's end.
        if (&stave == &system["staves"].items[0]) ++bars;
        // Each comparison adds 0 or 1. A note counts unless its shape contains "Rest" or is
        // exactly "Grace", so a chord of two plain heads and one grace head adds 2.
        for (const auto& item : bar["items"].items)
          if (item["kind"].text == "chord")
            for (const auto& n : item["notes"].items)  // grace heads stay in the engine
              heads += n["shape"].text.find("Rest") == std::string::npos && n["shape"].text != "Grace";
      }
  auto r = testsupport::RunProgram(TM_TOOL, {"read", page.image, dir.Path("s.opt")});
  ASSERT_EQ(r.status, 0) << r.err;
  const pagegen::JsonValue read = Parse(r.out);
  // Uses at, which throws on an empty list and so fails the test, where plain indexing would be
  // undefined.
  const auto& p = read["pages"].items.at(0);
  EXPECT_EQ(p.num("notes"), heads);
  EXPECT_EQ(p.num("bars"), bars);
}

TEST(RecordsCommand, TheRecordsAfterAStep) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const Drawn page = Draw(dir, "staves", 5, 4, 2);
  auto staves = testsupport::RunProgram(TM_TOOL, {"records", page.image, "--until", "staves"});
  ASSERT_EQ(staves.status, 0) << staves.err;
  pagegen::JsonValue j = Parse(staves.out);
  EXPECT_EQ(j["stage"].text, "staves");
  ASSERT_EQ(int(j["staves"].items.size()), page.staves);
  // With two staves to a system, 1 is the last stave of the first group and 2 the first of the
  // second, so this pins where the group changes. Groups count from 0.
  EXPECT_EQ(j["staves"].items[1].num("group"), 0);
  EXPECT_EQ(j["staves"].items[2].num("group"), 1);
  // The heads are of every stave, with --all as without.
  for (bool all : {false, true}) {
    // Run once without --all and once with it. Both must give the records of every stave on the
    // page.
    std::vector<std::string> args{"records", page.image, "--until", "heads"};
    if (all) args.push_back("--all");
    auto heads = testsupport::RunProgram(TM_TOOL, args);
    ASSERT_EQ(heads.status, 0) << heads.err;
    j = Parse(heads.out);
    EXPECT_EQ(int(j["staves"].items.size()), page.staves) << all;
    EXPECT_EQ(j["stage"].text, "heads") << all;
  }
  // By the group's end every stave has its score stave.
  auto group = testsupport::RunProgram(TM_TOOL, {"records", page.image, "--until", "group"});
  ASSERT_EQ(group.status, 0) << group.err;
  j = Parse(group.out);
  EXPECT_EQ(j.num("first"), 0);
  // Places inside a group count from 1 and start again in each group: stave 1 is second in its
  // group, stave 2 is first in the next.
  EXPECT_EQ(j["staves"].items[1].num("ingroup"), 2);
  EXPECT_EQ(j["staves"].items[2].num("ingroup"), 1);
}

TEST(ReadCommand, BadInputIsRefusedWithAReason) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  // Status 1 is for a well-formed call whose work fails, 2 for a call that is wrong in itself. No
  // a.tif is ever written, so status 2 on those rows shows that the arguments are judged before
  // the absent image is reported.
  const struct { std::vector<std::string> args; int status; const char* says; } cases[] = {
      {{"read", dir.Path("none.tif"), dir.Path("s.opt")}, 1, "no such file"},
      {{"read", dir.Path("s.opt")}, 2, "at least one image"},
      {{"read", dir.Path("a.tif"), dir.Path("s.xml")}, 2, ".opt"},
      {{"records", dir.Path("a.tif"), "--until", "beams"}, 2, "--until"},
  };
  for (const auto& c : cases) {
    auto r = testsupport::RunProgram(TM_TOOL, c.args);
    EXPECT_EQ(r.status, c.status) << c.says;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // A page without staves is read as nothing: no page, and the reason.
  pagegen::Bitmap paper(1240, 1754);
  paper.fill(400, 300, 420, 900);  // a line of ink, no stave
  std::string error;
  ASSERT_TRUE(pagegen::WriteTiff(paper, 150, dir.Path("blank.tif"), &error)) << error;
  {
    // The command fails but still prints its JSON. The page is listed with a status other than
    // "read", while numPages counts only what reached the score and stays 0.
    auto r = testsupport::RunProgram(TM_TOOL, {"read", dir.Path("blank.tif"), dir.Path("s.opt")});
    EXPECT_EQ(r.status, 1) << r.out;
    const pagegen::JsonValue read = Parse(r.out);
    ASSERT_EQ(read["pages"].items.size(), 1u);
    EXPECT_NE(read["pages"].items[0]["status"].text, "read");
    EXPECT_EQ(read.num("numPages"), 0);
  }
}

}  // namespace

namespace {

// Writes a small MusicXML score and a matching list of true notes by hand, then checks the counts
// note_f1.py reports, first without onsets and then with them.
TEST(NoteF1, PitchAndDurationAgainstTheEventListenersNotes) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  // Found: C4 quarter, D4 dotted eighth, a rest, a G4-B4 half chord, and a
  // wrong E4 (a half where a sixteenth stands).
  std::ofstream(dir.Path("s.xml"))
      << "<?xml version=\"1.0\"?><score-partwise><part id=\"P1\"><measure number=\"1\">"
         "<attributes><divisions>4</divisions></attributes>"
         "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration></note>"
         "<note><pitch><step>D</step><octave>4</octave></pitch><duration>3</duration></note>"
         "<note><pitch><step>E</step><octave>4</octave></pitch><duration>8</duration></note>"
         "<note><rest/><duration>4</duration></note>"
         "<note><pitch><step>G</step><octave>4</octave></pitch><duration>8</duration></note>"
         "<note><chord/><pitch><step>B</step><alter>-1</alter><octave>4</octave></pitch><duration>8</duration></note>"
         "</measure></part></score-partwise>\n";
  // Tab-separated: onset, kind, MIDI pitch, written value, and length as a fraction of a whole
  // note. A rest has no pitch field. In the score 4 divisions make a quarter, so a duration of 3
  // is 3/16 = 0.1875, the dotted eighth here, and B4 with alter -1 is 71 - 1 = 70.
  std::ofstream(dir.Path("t.notes")) << "0.0\tnote\t60\t4\t0.25\tpoint-and-click 1 1\n"
                                        "0.25\tnote\t62\t8.\t0.1875\tpoint-and-click 2 1\n"
                                        "0.4375\tnote\t64\t16\t0.0625\tpoint-and-click 3 1\n"
                                        "0.5\trest\t4\t0.25\n"
                                        "0.75\tnote\t67\t2\t0.5\tpoint-and-click 4 1\n"
                                        "0.75\tnote\t70\t2\t0.5\tpoint-and-click 5 1\n";
  auto r = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/note_f1.py", dir.Path("s.xml"),
                                                        dir.Path("t.notes")});
  ASSERT_EQ(r.status, 0) << r.err;
  const pagegen::JsonValue j = Parse(r.out);
  // The rest is not counted, which leaves five notes on each side. All but E4 agree in pitch and
  // length, so 4 match, and the score is 2 * 4 / (5 + 5) = 0.8.
  EXPECT_EQ(j.num("truth"), 5);
  EXPECT_EQ(j.num("found"), 5);
  EXPECT_EQ(j.num("matched"), 4);
  EXPECT_EQ(j.num("f1"), 0.8);
  // With onsets the wrong E4 also pushes the chord late.
  r = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/note_f1.py", dir.Path("s.xml"),
                                                   dir.Path("t.notes"), "--onsets"});
  // The wrong E4 lasts 0.5 where 0.0625 is true, so everything after it comes 0.4375 late: the
  // chord starts at 1.1875 and not at 0.75. Only C4 and D4 still match.
  EXPECT_EQ(Parse(r.out).num("matched"), 2);
}

}  // namespace

namespace {

TEST(ReadCommand, EngravedPagesGiveASystemPerSystemAndAStavePerStave) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  // These pages and their truth are read from the test data folder; only the score goes to the
  // temporary one.
  const std::string data = std::string(TM_TEST_DATA) + "/engrave/staves/";
  const std::vector<std::string> names = {"piano", "choir-piano", "quartet"};
  std::vector<std::string> args = {"read"};
  for (const std::string& n : names) args.push_back(data + n + ".tif");
  args.push_back(dir.Path("engraved.opt"));
  auto r = testsupport::RunProgram(TM_TOOL, args);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const pagegen::JsonValue j = Parse(r.out);
  // A wrong number of pages must stop the test, since the loop indexes one page for each name.
  ASSERT_EQ(j["pages"].items.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    pagegen::JsonValue truth;
    std::string error;
    ASSERT_TRUE(pagegen::ReadJsonFile(data + names[i] + ".json", &truth, &error)) << error;
    const auto& p = j["pages"].items[i];
    EXPECT_EQ(p["status"].text, "read") << names[i];
    EXPECT_EQ(p.num("page"), double(i + 1));
    EXPECT_EQ(p.num("staves"), double(truth["staves"].items.size())) << names[i];
    // Systems count from 0 in page order, so the last stave's number plus one is how many there
    // are.
    EXPECT_EQ(p.num("systems"), truth["staves"].items.back().num("system") + 1) << names[i];
  }
}

}  // namespace

#include <sys/stat.h>
#include <unistd.h>

#include "support/core/Files.h"
#include "support/score/SharedDtds.h"

namespace {

// Occurrences of `what` in `text` from `from` up to `to`.
int CountIn(const std::string& text, const std::string& what, size_t from = 0, size_t to = std::string::npos) {
  // An occurrence counts if it starts before to, even if it ends after it. The search moves on by
  // one character, so overlapping matches count too: "aa" is found twice in "aaa". With the
  // default end the whole text is searched.
  int n = 0;
  for (size_t at = text.find(what, from); at != std::string::npos && at < to; at = text.find(what, at + 1)) ++n;
  return n;
}

// What the export of a read page holds is what the engine read: per part
// (score stave) its bars, chords and notes; the file is valid MusicXML 1.0
// and MuseScore 3 imports it.
TEST(ReadCommand, AReadPageExportsTheEnginesBarsAndNotesAsValidMusicXML) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const std::string image = std::string(TM_TEST_DATA) + "/engrave/staves/quartet.tif";
  auto engine = testsupport::RunProgram(TM_TOOL, {"engine", image});
  ASSERT_EQ(engine.status, 0) << engine.err;
  const pagegen::JsonValue model = Parse(engine.out);
  // One entry for each stave position in a system. Stave k of every system adds to part k, so a
  // part's totals run over the whole page.
  struct Part { int bars = 0, chords = 0, notes = 0; };
  std::vector<Part> expected;
  for (const auto& system : model["systems"].items)
    for (size_t k = 0; k < system["staves"].items.size(); ++k) {
      // Systems may differ in size; the list grows to the largest one, and new entries start at
      // zero.
      if (expected.size() <= k) expected.resize(k + 1);
      for (const auto& bar : system["staves"].items[k]["bars"].items) {
        ++expected[k].bars;
        for (const auto& item : bar["items"].items) {
          if (item["kind"].text != "chord") continue;
          int heads = 0;
          // Grace heads stay in the engine: the reading pipeline leaves them out.
          for (const auto& n : item["notes"].items)
            heads += n["shape"].text.find("Rest") == std::string::npos && n["shape"].text != "Grace";
          expected[k].notes += heads;
          // A chord counts once if any head is left after rests and grace notes are taken out, and
          // not at all if none is.
          expected[k].chords += heads > 0;
        }
      }
    }
  ASSERT_FALSE(expected.empty());

  auto read = testsupport::RunProgram(TM_TOOL, {"read", image, dir.Path("q.opt")});
  ASSERT_EQ(read.status, 0) << read.out << read.err;
  auto xml = testsupport::RunProgram(TM_TOOL, {"export", "musicxml", dir.Path("q.opt"), dir.Path("q.xml")});
  ASSERT_EQ(xml.status, 0) << xml.out << xml.err;
  const std::string text = testsupport::ReadFileText(dir.Path("q.xml"));
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("part " + std::to_string(k + 1));
    // The closing quote is part of the search, so that P1 does not also find P10.
    const size_t from = text.find("<part id=\"P" + std::to_string(k + 1) + "\"");
    ASSERT_NE(from, std::string::npos);
    const size_t to = text.find("</part>", from);
    const int notes = CountIn(text, "<pitch>", from, to);
    // The space after the name keeps out other elements that start the same way, such as
    // measure-style.
    EXPECT_EQ(CountIn(text, "<measure ", from, to), expected[k].bars);
    EXPECT_EQ(notes, expected[k].notes);
    // MusicXML marks each note of a chord after the first with a chord element. Notes less marks
    // is therefore the number of chords: three notes sounding together give 3 - 2 = 1.
    EXPECT_EQ(notes - CountIn(text, "<chord/>", from, to), expected[k].chords);
  }
  // There is no part beyond the last expected one, so a surplus part cannot slip past the loop.
  EXPECT_EQ(text.find("<part id=\"P" + std::to_string(expected.size() + 1) + "\""), std::string::npos);

  // Runs only where both the DTDs and xmllint are present; elsewhere the step is passed over
  // without failing. The catalog points xmllint to local DTDs, which it needs because --nonet
  // forbids fetching them.
  const std::string dtds = testsupport::MusicXmlDtdFolder("1.0");
  if (!dtds.empty() && access("/usr/bin/xmllint", X_OK) == 0) {
    auto valid = testsupport::RunProgram("/usr/bin/env", {"XML_CATALOG_FILES=" + dtds + "/catalog.xml",
                                                          "/usr/bin/xmllint", "--noout", "--nonet", "--valid",
                                                          dir.Path("q.xml")});
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
  }
  if (access("/usr/bin/mscore3", X_OK) == 0) {
    // Factory settings and a private home: the user's configuration is
    // neither read nor written.
    const std::string home = dir.Path("home");
    // Open to the owner only, because this folder also serves as XDG_RUNTIME_DIR, which must have
    // mode 0700.
    mkdir(home.c_str(), 0700);
    // With -i the program starts from an empty environment, so everything it needs is listed here.
    // The offscreen platform lets it run without a display, and timeout turns a hang into a
    // failing status after 120 seconds.
    auto ms = testsupport::RunProgram(
        "/usr/bin/env", {"-i", "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "QT_QPA_PLATFORM=offscreen", "HOME=" + home,
                         "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
                         "XDG_CACHE_HOME=" + home + "/cache", "XDG_RUNTIME_DIR=" + home, "/usr/bin/timeout", "120",
                         "/usr/bin/mscore3", "-F", "-o", dir.Path("q.mscx"), dir.Path("q.xml")});
    ASSERT_EQ(ms.status, 0) << ms.out << ms.err;
    const std::string imported = testsupport::ReadFileText(dir.Path("q.mscx"));
    EXPECT_EQ(CountIn(imported, "<Part>"), int(expected.size()));
    // Each part has its own measures in the imported score, so the total is parts times bars, with
    // the first part's bars taken as those of all. The tag is left open in the search so that
    // measures with attributes count too.
    EXPECT_EQ(CountIn(imported, "<Measure"), int(expected.size()) * expected[0].bars);
    EXPECT_EQ(imported.find("no instrument"), std::string::npos);
  }
}

}  // namespace
