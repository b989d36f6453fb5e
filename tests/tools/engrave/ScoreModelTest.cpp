// Scoring a read bar by bar (tools/eval/score_model.py): hand-made reads
// that each spoil one thing cost just that thing, the corpus truth written
// as a perfect read scores all right at every resolution, and the whole
// road (read, export, score) on the fixed sample meets the floors in
// read-floors.json, the same on every run.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Checks the Python scorer by running it as a child process on a MusicXML model and a JSON truth,
// then comparing the tallies in its JSON answer with known numbers. The models come from three
// places: text built or spoilt by hand, a truth turned into MusicXML by a second script, and pages
// read and exported by the tool itself. Scoring tests write their files into a temporary folder
// first, since the scorer takes paths, not text. One test runs no scorer and looks at the corpus
// truths directly, because the other corpus results rest on them.
const std::string kCorpus = std::string(TM_ENGRAVED_CORPUS) + "/";
const std::string kEval = TM_SOURCE_DIR "/tools/eval/";

// A parse failure is recorded but does not stop the caller, which goes on with whatever value was
// filled in. One malformed answer can therefore show up as this failure, with the text printed,
// followed by several wrong counts.
pagegen::JsonValue Parse(const std::string& text) {
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(text, &v, &error)) << error << "\n" << text;
  return v;
}

// The scorer takes the model first and the truth second, the same order as here. A bad exit status
// is reported with the script's stderr, and its stdout is still parsed, so a crash in the script
// may be reported twice.
pagegen::JsonValue Score(const std::string& model, const std::string& truth) {
  const auto r = testsupport::RunProgram("/usr/bin/python3", {kEval + "score_model.py", model, truth});
  EXPECT_EQ(r.status, 0) << r.err;
  return Parse(r.out);
}

// The MusicXML is the script's stdout, returned without being parsed. If the script fails the test
// still goes on, with whatever was printed before the failure.
std::string PerfectRead(const std::string& truth) {
  const auto r = testsupport::RunProgram("/usr/bin/python3", {kEval + "truth_musicxml.py", truth});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// One stave, two bars in F major: C5 crotchet, D5 dotted crotchet, E5
// quaver, a crotchet rest | a triplet F5 G5 A5, a G4-B flat chord minim, a
// crotchet rest, the final barline.
const char kTruth[] = R"({"staves":[{"lines":5,"left":100,"right":2300,"spacing":20,"system":0,
 "rows":[200,220,240,260,280]}],
 "heads":[{"id":"h1","stave":0,"p":-1},{"id":"h2","stave":0,"p":-2},{"id":"h3","stave":0,"p":-3},
  {"id":"h4","stave":0,"p":-4},{"id":"h5","stave":0,"p":-5},{"id":"h6","stave":0,"p":-6},
  {"id":"h7","stave":0,"p":2},{"id":"h8","stave":0,"p":0}],
 "notes":[
  {"stave":0,"staff":0,"voice":0,"bar":0,"onset":"0","duration":"1/4","grace":"0","log":2,"dots":0,"scale":"1",
   "pitch":72,"step":"C","alter":0,"octave":5,"head":"h1"},
  {"stave":0,"staff":0,"voice":0,"bar":0,"onset":"1/4","duration":"3/8","grace":"0","log":2,"dots":1,"scale":"1",
   "pitch":74,"step":"D","alter":0,"octave":5,"head":"h2"},
  {"stave":0,"staff":0,"voice":0,"bar":0,"onset":"5/8","duration":"1/8","grace":"0","log":3,"dots":0,"scale":"1",
   "pitch":76,"step":"E","alter":0,"octave":5,"head":"h3"},
  {"stave":0,"staff":0,"voice":0,"bar":1,"onset":"1","duration":"1/12","grace":"0","log":3,"dots":0,"scale":"2/3",
   "pitch":77,"step":"F","alter":0,"octave":5,"head":"h4"},
  {"stave":0,"staff":0,"voice":0,"bar":1,"onset":"13/12","duration":"1/12","grace":"0","log":3,"dots":0,
   "scale":"2/3","pitch":79,"step":"G","alter":0,"octave":5,"head":"h5"},
  {"stave":0,"staff":0,"voice":0,"bar":1,"onset":"7/6","duration":"1/12","grace":"0","log":3,"dots":0,"scale":"2/3",
   "pitch":81,"step":"A","alter":0,"octave":5,"head":"h6"},
  {"stave":0,"staff":0,"voice":0,"bar":1,"onset":"5/4","duration":"1/2","grace":"0","log":1,"dots":0,"scale":"1",
   "pitch":67,"step":"G","alter":0,"octave":4,"head":"h7"},
  {"stave":0,"staff":0,"voice":0,"bar":1,"onset":"5/4","duration":"1/2","grace":"0","log":1,"dots":0,"scale":"1",
   "pitch":70,"step":"B","alter":-1,"octave":4,"head":"h8"}],
 "rests":[
  {"stave":0,"staff":0,"voice":0,"bar":0,"onset":"3/4","duration":"1/4","grace":"0","log":2,"dots":0,"scale":"1",
   "rest":"r1"},
  {"stave":0,"staff":0,"voice":0,"bar":1,"onset":"7/4","duration":"1/4","grace":"0","log":2,"dots":0,"scale":"1",
   "rest":"r2"}],
 "bars":[{"stave":0,"staff":0,"bar":0,"barline":"single","clef":"G2","key":-1,"time":"4/4"},
  {"stave":0,"staff":0,"bar":1,"barline":"final","clef":"G2","key":-1,"time":"4/4"}]})";

// This must match, byte for byte and with its newline, the attributes the perfect read writes at
// the head of the second bar. The case that joins the two bars has to cut them out together with
// the barline and measure tags, and its search fails if the text differs. A crotchet is 480
// divisions, so a quaver is 240.
const char kAttributes[] =
    "<attributes><divisions>480</divisions><key><fifths>-1</fifths></key><time><beats>4</beats>"
    "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>\n";

// One replacement in the perfect read and the counts expected after it. An empty `from` leaves the
// read untouched.
struct Spoilt {
  const char* what;
  std::string from, to;  // the first `from` of the perfect read becomes `to`
  // The rows below fill these by position, so a new count must be added to every row in the same
  // place. The truth has 8 notes, and 2 each of barlines, clefs, keys and rests. `staveCounts` is
  // 1 or 0: the page has one stave, and its number of bars is either right or not.
  int right, found, position, duration, staveCounts, barlines, clefs, keys, rests;
};

// Position and duration are counted apart, and a note is right when both hold. Losing the dot
// gives position 8, duration 7 and right 7; moving C5 down to B4 gives position 7, duration 8 and
// right 7. `found` counts the notes in the model, so it falls to 7 for a missing note and rises to
// 9 for an extra one.
TEST(ScoreModel, ASpoiltReadCostsWhatIsSpoilt) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  ASSERT_TRUE(testsupport::WriteFileText(dir.Path("truth.json"), kTruth));
  const std::string perfect = PerfectRead(dir.Path("truth.json"));
  // This starts after the opening note tag and runs to the end of the first C5. Replacing it with
  // itself plus a chord note therefore leaves the C5 whole and adds an E4 at the same onset, which
  // the truth does not have.
  const std::string quarterC = "<pitch><step>C</step><octave>5</octave></pitch><duration>480</duration>"
                               "<voice>1</voice><type>quarter</type></note>\n";
  // Shortening the C5 from 480 to 240 moves the later onsets of its bar, yet the row expects one
  // note lost and both rests kept: a wrong length must not be charged to its neighbours. The
  // attributes are written again in the second bar, so spoiling the first key or clef costs one of
  // two, not both. The bass clef misplaces the three heads of the first bar, and 8 - 3 leaves 5.
  const std::vector<Spoilt> cases = {
      {"as it stands", "", "", 8, 8, 8, 8, 1, 2, 2, 2, 2},
      {"a missing note",
       "<note><pitch><step>E</step><octave>5</octave></pitch><duration>240</duration><voice>1</voice>"
       "<type>eighth</type></note>\n",
       "", 7, 7, 7, 7, 1, 2, 2, 2, 2},
      {"an extra note", quarterC,
       quarterC + "<note><chord/><pitch><step>E</step><octave>4</octave></pitch><duration>480</duration>"
                  "<voice>1</voice><type>quarter</type></note>\n",
       8, 9, 8, 8, 1, 2, 2, 2, 2},
      {"a crotchet read as a quaver", "<duration>480</duration><voice>1</voice><type>quarter</type>",
       "<duration>240</duration><voice>1</voice><type>eighth</type>", 7, 8, 8, 7, 1, 2, 2, 2, 2},
      {"a triplet quaver read as a plain one",
       "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>", "", 7,
       8, 8, 7, 1, 2, 2, 2, 2},
      {"a dotted note without its dot", "<dot/>", "", 7, 8, 8, 7, 1, 2, 2, 2, 2},
      {"a head a step too low", "<step>C</step><octave>5</octave>", "<step>B</step><octave>4</octave>", 7, 8, 7, 8,
       1, 2, 2, 2, 2},
      {"a final barline read as single", "light-heavy", "regular", 8, 8, 8, 8, 1, 1, 2, 2, 2},
      // The second bar's notes land in the first: only the first bar's
      // three notes and rest stay right, and neither bar's barline.
      {"a bar too few",
       "<barline location=\"right\"><bar-style>regular</bar-style></barline>\n</measure>\n<measure number=\"2\">\n" +
           std::string(kAttributes),
       "", 3, 8, 3, 3, 0, 0, 1, 1, 1},
      // The bass clef moves every head of the first bar.
      {"a wrong clef", "<sign>G</sign><line>2</line>", "<sign>F</sign><line>4</line>", 5, 8, 5, 8, 1, 2, 1, 2, 2},
      {"a wrong key", "<fifths>-1</fifths>", "<fifths>0</fifths>", 8, 8, 8, 8, 1, 2, 2, 1, 2},
      // No key signature read is no sharps or flats.
      {"no key signature", "<key><fifths>-1</fifths></key>", "", 8, 8, 8, 8, 1, 2, 2, 1, 2},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that one spoiling does not carry over into the next.
    std::string model = perfect;
    if (!c.from.empty()) {
      const size_t at = model.find(c.from);
      // Stops with the name of the case when the writer no longer produces this text. Without it,
      // replace would throw on npos.
      ASSERT_NE(at, std::string::npos) << c.what;
      model.replace(at, c.from.size(), c.to);
    }
    // The same file is overwritten for each case, so the scoring has to come before the next turn
    // of the loop.
    ASSERT_TRUE(testsupport::WriteFileText(dir.Path("model.xml"), model));
    const auto j = Score(dir.Path("model.xml"), dir.Path("truth.json"));
    EXPECT_EQ(j["notes"].num("truth"), 8) << c.what;
    EXPECT_EQ(j["notes"].num("right"), c.right) << c.what;
    EXPECT_EQ(j["notes"].num("found"), c.found) << c.what;
    EXPECT_EQ(j["notes"].num("position"), c.position) << c.what;
    EXPECT_EQ(j["notes"].num("duration"), c.duration) << c.what;
    EXPECT_EQ(j["bars"].num("right"), c.staveCounts) << c.what;
    EXPECT_EQ(j["barlines"].num("right"), c.barlines) << c.what;
    EXPECT_EQ(j["clefs"].num("right"), c.clefs) << c.what;
    EXPECT_EQ(j["keys"].num("right"), c.keys) << c.what;
    EXPECT_EQ(j["rests"].num("right"), c.rests) << c.what;
    // Times have no column of their own. Both are right except when the two bars are merged, the
    // one case where `staveCounts` is 0; then the second bar has no time left to compare and 1
    // remains.
    EXPECT_EQ(j["times"].num("right"), c.staveCounts ? 2 : 1) << c.what;
  }
}

TEST(ScoreModel, RepeatBarlinesCountWhicheverSideTheModelWritesThem) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  // Three bars closed by a start-repeat, a back-to-back repeat and an end
  // repeat. The export writes a start-repeat as the left barline of the bar
  // it opens, and a back-to-back one as an end-repeat and a start-repeat.
  std::string truth = kTruth;
  // Cutting here works because the bars are the last member of the truth. What stands before them
  // is kept, and the new array brings its own closing brackets.
  const std::string bars = "\"bars\":[";
  truth = truth.substr(0, truth.find(bars)) + bars +
          "{\"stave\":0,\"staff\":0,\"bar\":0,\"barline\":\"start-repeat\"},"
          "{\"stave\":0,\"staff\":0,\"bar\":1,\"barline\":\"back-to-back\"},"
          "{\"stave\":0,\"staff\":0,\"bar\":2,\"barline\":\"end-repeat\"}]}";
  ASSERT_TRUE(testsupport::WriteFileText(dir.Path("truth.json"), truth));
  // Written at the left of a bar, this has to be credited to the bar before it: in the second
  // measure it answers for the start-repeat that closes the first.
  const std::string forward =
      "<barline location=\"left\"><bar-style>heavy-light</bar-style><repeat direction=\"forward\"/></barline>";
  // The heavy-heavy style alone marks the double repeat. In the lost start-repeat case no forward
  // repeat follows it in the third measure, and it is still expected to count.
  const std::string backToBack =
      "<barline location=\"right\"><bar-style>heavy-heavy</bar-style><repeat direction=\"backward\"/></barline>";
  const std::string backward =
      "<barline location=\"right\"><bar-style>light-heavy</bar-style><repeat direction=\"backward\"/></barline>";
  // The strings are the whole contents of the three measures. With the start-repeat lost, the
  // first bar has no barline of its own kind while the other two still match, hence 2 of 3.
  const struct {
    const char* what;
    std::string bar1, bar2, bar3;
    int right;
  } cases[] = {
      {"as exported", "", forward + backToBack, forward + backward, 3},
      {"back-to-back as an end and a start", "", forward + backward, forward + backward, 3},
      {"the start-repeat lost", "", backToBack, backward, 2},
      {"all single", "", "", "", 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(testsupport::WriteFileText(dir.Path("model.xml"), "<score-partwise><part id=\"P1\"><measure>" + c.bar1 +
                                                                      "</measure><measure>" + c.bar2 +
                                                                      "</measure><measure>" + c.bar3 +
                                                                      "</measure></part></score-partwise>"));
    const auto j = Score(dir.Path("model.xml"), dir.Path("truth.json"));
    EXPECT_EQ(j["barlines"].num("truth"), 3) << c.what;
    EXPECT_EQ(j["barlines"].num("right"), c.right) << c.what;
  }
}

// The truth numbers its bars 0, 1 and 3, because the drawn bar 1 covers two measures. The model
// has four measures, so the scorer has to fold two of them into one to reach the three bars on the
// page.
TEST(ScoreModel, AMultiBarRestIsTheOneBarThePageShows) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  // Three drawn bars: one, a rest of two bars (measures 1 and 2), one more.
  ASSERT_TRUE(testsupport::WriteFileText(
      dir.Path("truth.json"),
      R"({"staves":[{"lines":5,"left":100,"right":2300,"spacing":20,"system":0,"rows":[200,220,240,260,280]}],
 "heads":[],"notes":[],"rests":[],"bars":[{"stave":0,"staff":0,"bar":0,"barline":"single"},
 {"stave":0,"staff":0,"bar":1,"barline":"single"},{"stave":0,"staff":0,"bar":3,"barline":"final"}]})"));
  const std::string rest = "<note><rest/><duration>4</duration><voice>1</voice><type>whole</type></note>";
  // This mark is the sole difference between the two cases. With it, 4 measures count as 3 bars;
  // without it they stay 4 and the stave's count is wrong.
  const std::string style = "<attributes><measure-style><multiple-rest>2</multiple-rest></measure-style></attributes>";
  const std::string final = "<barline location=\"right\"><bar-style>light-heavy</bar-style></barline>";
  // All three barlines are expected in both cases, so a wrong number of bars must not by itself
  // cost the barlines.
  const struct {
    const char* what;
    std::string second;
    int bars, barlines;
  } cases[] = {
      {"as exported", style + rest, 1, 3},
      {"two bars of whole rests", rest, 0, 3},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(testsupport::WriteFileText(dir.Path("model.xml"),
                                           "<score-partwise><part id=\"P1\"><measure></measure><measure>" + c.second +
                                               "</measure><measure>" + rest + "</measure><measure>" + final +
                                               "</measure></part></score-partwise>"));
    const auto j = Score(dir.Path("model.xml"), dir.Path("truth.json"));
    EXPECT_EQ(j["bars"].num("right"), c.bars) << c.what;
    EXPECT_EQ(j["barlines"].num("right"), c.barlines) << c.what;
  }
}

// The single part must be split by staff number, with clefs, bars and barlines then counted once
// for each staff.
TEST(ScoreModel, APartOfTwoStavesIsScoredAsOneStaffAStave) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  // A system of two staves, one bar each: a treble C5 semibreve over a bass
  // C3 semibreve, both closed by the final barline.
  ASSERT_TRUE(testsupport::WriteFileText(
      dir.Path("truth.json"),
      R"({"staves":[{"lines":5,"left":100,"right":2300,"spacing":20,"system":0,"rows":[200,220,240,260,280]},
  {"lines":5,"left":100,"right":2300,"spacing":20,"system":0,"rows":[400,420,440,460,480]}],
 "heads":[{"id":"h1","stave":0,"p":-1},{"id":"h2","stave":1,"p":1}],
 "notes":[
  {"stave":0,"staff":0,"voice":0,"bar":0,"onset":"0","duration":"1","grace":"0","log":0,"dots":0,"scale":"1",
   "pitch":72,"step":"C","alter":0,"octave":5,"head":"h1"},
  {"stave":1,"staff":1,"voice":0,"bar":0,"onset":"0","duration":"1","grace":"0","log":0,"dots":0,"scale":"1",
   "pitch":48,"step":"C","alter":0,"octave":3,"head":"h2"}],
 "rests":[],
 "bars":[{"stave":0,"staff":0,"bar":0,"barline":"final","clef":"G2","key":0,"time":"4/4"},
  {"stave":1,"staff":1,"bar":0,"barline":"final","clef":"F4","key":0,"time":"4/4"}]})"));
  // Both notes are in voice 1, so the staff number is what tells them apart. The duration of 4 is
  // a semibreve, as the header sets one division to the crotchet.
  auto note = [](const char* octave, const char* staff) {
    return std::string("<note><pitch><step>C</step><octave>") + octave +
           "</octave></pitch><duration>4</duration><voice>1</voice><type>whole</type><staff>" + staff +
           "</staff></note>";
  };
  const std::string head =
      "<score-partwise><part id=\"P1\"><measure><attributes><divisions>1</divisions><key><fifths>0</fifths></key>"
      "<time><beats>4</beats><beat-type>4</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G</sign>"
      "<line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>";
  // One barline closes the measure for both staves, which is why 2 barlines are expected from this
  // single element.
  const std::string tail =
      "<barline location=\"right\"><bar-style>light-heavy</bar-style></barline></measure></part></score-partwise>";
  // The backup of 4 returns to the start of the bar, so the second semibreve sounds with the first
  // and not after it. In the second case the C3 is on the wrong staff and 1 of 2 notes is right,
  // but the bar counts do not depend on the notes and stay at 2.
  const struct {
    const char* what;
    std::string body;
    int right, bars, clefs;
  } cases[] = {
      {"as the engine writes it", note("5", "1") + "<backup><duration>4</duration></backup>" + note("3", "2"), 2, 2,
       2},
      // Both heads on the upper staff: the lower one's note is missed and
      // its bar holds nothing; its clef still stands.
      {"both on the upper staff", note("5", "1") + "<backup><duration>4</duration></backup>" + note("3", "1"), 1, 2,
       2},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(testsupport::WriteFileText(dir.Path("model.xml"), head + c.body + tail));
    const auto j = Score(dir.Path("model.xml"), dir.Path("truth.json"));
    EXPECT_EQ(j["notes"].num("truth"), 2) << c.what;
    EXPECT_EQ(j["notes"].num("right"), c.right) << c.what;
    EXPECT_EQ(j["bars"].num("right"), c.bars) << c.what;
    EXPECT_EQ(j["barlines"].num("right"), 2) << c.what;
    EXPECT_EQ(j["clefs"].num("right"), c.clefs) << c.what;
  }
}

}  // namespace

namespace {

// The page names, without extension, one to a line with blank lines skipped. A file that cannot be
// opened gives an empty list and no error, so the caller has to check for that.
std::vector<std::string> CorpusPages() {
  std::vector<std::string> out;
  std::ifstream in(kCorpus + "pages.txt");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

TEST(ScoreModel, TheCorpusTruthWrittenAsAReadScoresAllRight) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const auto pages = CorpusPages();
  // With no pages the loop below would not run and the test would pass having checked nothing.
  ASSERT_FALSE(pages.empty());
  for (const std::string& page : pages) {
    const std::string truth = kCorpus + page + ".json";
    ASSERT_TRUE(testsupport::WriteFileText(dir.Path("model.xml"), PerfectRead(truth)));
    const auto j = Score(dir.Path("model.xml"), truth);
    // The lower limits keep a perfect rate from being earned on a page with next to nothing to
    // score.
    EXPECT_GT(j["notes"].num("truth"), 50) << page;
    EXPECT_GT(j["barlines"].num("truth"), 10) << page;
    // The rates are compared with exactly 1.0, with no tolerance, so a single miss on a page fails
    // and is named by page and figure.
    for (const char* figure : {"notes", "rests", "bars", "barlines", "clefs", "keys", "times"})
      EXPECT_EQ(j[figure].num("rate"), 1.0) << page << " " << figure;
    // The clefs in the bars place every head where the engraver drew it,
    // and the written values add up to the sounding lengths.
    EXPECT_EQ(j["notes"].num("position"), j["notes"].num("truth")) << page;
    // An F1 also falls when the model holds notes the truth lacks, which a share of the true notes
    // found would not show.
    EXPECT_EQ(j["note_f1"].num("f1"), 1.0) << page;
  }
}

TEST(ScoreModel, TheCorpusTruthNamesEveryBarsBarlineClefKeyAndTime) {
  pagegen::JsonValue piano, ledgers;
  std::string error;
  ASSERT_TRUE(pagegen::ReadJsonFile(kCorpus + "piano-p1-300.json", &piano, &error)) << error;
  ASSERT_TRUE(pagegen::ReadJsonFile(kCorpus + "ledgers-p1-300.json", &ledgers, &error)) << error;
  // Staff 0's bars: barlines, and where keys, times and clefs change.
  auto column = [](const pagegen::JsonValue& t, int staff, const char* field) {
    // The bars of all staves share one array. Keeping its order makes index n the n-th bar listed
    // for the chosen staff, which the checks below rely on.
    std::vector<std::string> out;
    for (const auto& b : t["bars"].items) {
      if (int(b.num("staff")) != staff) continue;
      const auto& v = b[field];
      // Brings text and numbers to one type so that a single helper serves every field: a key
      // stored as the number -1 comes out as "-1", a clef stays "G2".
      out.push_back(v.text.empty() ? std::to_string(int(v.number)) : v.text);
    }
    return out;
  };
  const auto barlines = column(piano, 0, "barline");
  // The size is asserted before the indexing, as reading past the end of a vector is undefined.
  ASSERT_EQ(barlines.size(), 13u);
  EXPECT_EQ(barlines[4], "back-to-back");
  EXPECT_EQ(barlines[9], "end-repeat");
  EXPECT_EQ(barlines[12], "final");
  // Comparing with a filled vector checks the number of bars as well as their values.
  EXPECT_EQ(column(piano, 1, "clef"), std::vector<std::string>(13, "F4"));
  EXPECT_EQ(column(piano, 0, "key"), std::vector<std::string>(13, "2"));
  const auto times = column(ledgers, 0, "time");
  ASSERT_EQ(times.size(), 17u);
  // Neighbouring bars are checked so that a change is pinned to its exact bar: 4/4 in bar 10, then
  // a new time in each of bars 11, 12 and 13.
  EXPECT_EQ(times[10], "4/4");
  EXPECT_EQ(times[11], "3/4");
  EXPECT_EQ(times[12], "6/8");
  EXPECT_EQ(times[13], "2/2");
  const auto keys = column(ledgers, 1, "key");
  EXPECT_EQ(keys[8], "1");
  EXPECT_EQ(keys[9], "-1");
  const auto clefs = column(ledgers, 1, "clef");
  EXPECT_EQ(clefs[13], "G2");
  EXPECT_EQ(clefs[14], "F4");
  // Every note sits in a bar of its own stave.
  for (const auto* t : {&piano, &ledgers}) {
    // Looks up the stave by staff and bar number. Both are needed, because a staff can run on over
    // several staves down the page.
    std::map<std::pair<int, int>, int> stave;
    for (const auto& b : (*t)["bars"].items) stave[{int(b.num("staff")), int(b.num("bar"))}] = int(b.num("stave"));
    for (const auto& n : (*t)["notes"].items) {
      const auto it = stave.find({int(n.num("staff")), int(n.num("bar"))});
      // This has to stop the test, since the next line dereferences the iterator.
      ASSERT_NE(it, stave.end());
      EXPECT_EQ(it->second, int(n.num("stave")));
    }
  }
}

// The seed is fixed so that the page, and with it the count of 12 bars below, stays the same.
TEST(ScoreModel, AGeneratorsPageIsScoredOnItsHeadsAndBarlines) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto r = testsupport::RunProgram(PAGEGEN, {"notes", "--seed", "5", "--staves", "4", "--out", dir.Path("n.tif"),
                                             "--truth", dir.Path("n.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue t;
  std::string error;
  ASSERT_TRUE(pagegen::ReadJsonFile(dir.Path("n.json"), &t, &error)) << error;
  // Nothing read: every head missed and every stave's bar count wrong; the
  // staves' opening barlines close no bar.
  ASSERT_TRUE(testsupport::WriteFileText(dir.Path("model.xml"), "<score-partwise><part id=\"P1\"/></score-partwise>"));
  const auto j = Score(dir.Path("model.xml"), dir.Path("n.json"));
  EXPECT_EQ(j["notes"].num("truth"), double(t["heads"].items.size()));
  EXPECT_EQ(j["notes"].num("right"), 0);
  // The bars carry two totals: `staves` is the number of bar counts compared, and `truth` is the
  // number of bars. With 4 staves of 3 bars these are 4 and 12, and `right` is measured against
  // the first.
  EXPECT_EQ(j["bars"].num("staves"), double(t["staves"].items.size()));
  EXPECT_EQ(j["bars"].num("right"), 0);
  // Three bars a stave on this page: on two staves the last one is closed
  // by a barline, on the other two by the stave's end after its heads.
  EXPECT_EQ(j["bars"].num("truth"), 12);
  // The figure is left out for this page, not reported as zero.
  EXPECT_FALSE(j.has("note_f1"));
}

// Reads a page and exports its score; the MusicXML, or empty on failure.
std::string ReadAndExport(const testsupport::TempFolder& dir, const std::string& page, const std::string& name) {
  // The name of the output files is separate from the page, so one page can be read twice in the
  // same folder without overwriting the first result. The files stay in the folder, and the caller
  // scores the .xml from there.
  auto r = testsupport::RunProgram(TM_TOOL, {"read", kCorpus + page + ".tif", dir.Path(name + ".opt")});
  EXPECT_EQ(r.status, 0) << page << r.err << r.out;
  r = testsupport::RunProgram(TM_TOOL, {"export", "musicxml", dir.Path(name + ".opt"), dir.Path(name + ".xml")});
  EXPECT_EQ(r.status, 0) << page << r.err << r.out;
  // Only the export's status is tested here. A failed read has already been recorded, and the
  // export is still tried.
  return r.status == 0 ? testsupport::ReadFileText(dir.Path(name + ".xml")) : std::string();
}

TEST(ScoreModel, TheWholeRoadOnTheSampleMeetsItsFloorsTheSameOnEveryRun) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  pagegen::JsonValue floors;
  std::string error;
  ASSERT_TRUE(pagegen::ReadJsonFile(TM_SOURCE_DIR "/tests/tools/engrave/read-floors.json", &floors, &error)) << error;
  // Sums over all pages, by figure. A name not seen before starts at 0, so nothing has to be set
  // up first.
  std::map<std::string, double> right, truth;
  double matched = 0, found = 0, notes = 0;
  for (const auto& p : floors["pages"].items) {
    const std::string page = p.text;
    const std::string xml = ReadAndExport(dir, page, page);
    ASSERT_FALSE(xml.empty()) << page;
    const auto j = Score(dir.Path(page + ".xml"), kCorpus + page + ".json");
    // The floors file decides which figures are summed, so a name added there must be one that the
    // scorer reports with `right` and a total.
    for (const auto& f : floors["floors"].members) {
      if (f.first == "note_f1") continue;
      right[f.first] += j[f.first].num("right");
      // Bars are right or wrong by stave, so their total is the number of staves. Dividing by the
      // number of bars would make the rate far too low: 4 correct staves of 3 bars would give
      // 4/12.
      truth[f.first] += f.first == "bars" ? j[f.first].num("staves") : j[f.first].num("truth");
    }
    matched += j["note_f1"].num("matched");
    found += j["note_f1"].num("found");
    notes += j["note_f1"].num("truth");
  }
  for (const auto& f : floors["floors"].members) {
    double figure = 0;
    if (f.first == "note_f1") {
      // The F1 is worked out from the pooled counts: 90 matched out of 95 found and 100 true gives
      // 180/195, about 0.92. With nothing matched it is 0, which also avoids dividing 0 by 0.
      figure = matched > 0 ? 2 * matched / (found + notes) : 0.0;
    } else {
      ASSERT_GT(truth[f.first], 0) << f.first;
      // Pooling gives larger pages more weight. 10 of 10 on one page and 45 of 90 on another make
      // 55/100, not the 0.75 that averaging the two rates would give.
      figure = right[f.first] / truth[f.first];
    }
    // The goals are printed for information; the floor alone decides whether the test passes.
    std::printf("%s %.4f (floor %.2f, goal %.2f)\n", f.first.c_str(), figure, f.second.number,
                floors["goals"].num(f.first, 1.0));
    EXPECT_GE(figure, f.second.number) << f.first;
  }
  // A page gives the same score on every run.
  const std::string first = floors["pages"].items[0].text;
  // The loop left this page's export in the folder under its own name, so a second run under
  // another name can be compared with it. The whole MusicXML text must match, which is stricter
  // than an equal score.
  EXPECT_EQ(ReadAndExport(dir, first, "again"), testsupport::ReadFileText(dir.Path(first + ".xml")));
}

}  // namespace
