// Save as MusicXML: fixture scores are exported, every file is checked
// against the MusicXML 1.0 DTD, and chosen parts of the output are compared
// with golden snippets in tests/data/musicxml (one element a line, without
// the indentation and line ends of the file).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "document/InstrumentFiles.h"
#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "export/MusicXMLExport.h"
#include "export/MusicXMLStrings.h"
#include "export/MusicXMLWriter.h"
#include "host/Alert.h"
#include "MusicXMLFixtures.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/WorkFolder.h"
#include "support/core/RunTool.h"
#include "support/score/StreamBuilder.h"
#include "support/core/TempFolder.h"
#include "support/core/Files.h"

using testsupport::ChordFields;
using testsupport::GroupFields;
using testsupport::NoteByte;
using testsupport::ScoreBuilder;
using testsupport::StreamBuilder;

namespace {

using namespace musicxmlfixtures;

// One folder a process; TM_KEEP_OUTPUT=1 keeps the exported files for a look.
std::string Scratch() {
  // The static local is built on the first call and lives until the process ends, so all tests
  // share one folder. Two exports to the same leaf overwrite each other, so a test that still
  // needs an earlier file must use another name.
  static const testsupport::TempFolder folder("tm-musicxml-test");
  return folder.Path();
}

std::u16string Program(const std::string& posix) { return testsupport::ProgramPath(posix); }

// One element a line: no CR, no leading tabs.
std::string Normalise(const std::string& text) {
  // Each kept line gets a newline of its own, even a last line that had none, so an expected
  // string may span elements by joining them with a newline. Two tabs, a note tag and a CRLF come
  // out as the tag and one newline.
  std::string out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // getline splits at the newline only, which leaves the CR of a CRLF pair at the end of the
    // line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t i = line.find_first_not_of("\t ");
    // A line of nothing but tabs and spaces, or an empty one, is dropped, so blank lines can't
    // break a multi-line match.
    if (i == std::string::npos) continue;
    out += line.substr(i) + "\n";
  }
  return out;
}

// The lines of `text` that match `pattern`.
std::string Lines(const std::string& text, const std::string& pattern) {
  // regex_search accepts a match anywhere in the line, so callers anchor with ^, which works
  // because Normalise has already removed the indentation. A trailing space in a pattern matters
  // too: "tie " picks the tie elements and passes over tied.
  std::regex re(pattern);
  std::string out;
  std::istringstream in(Normalise(text));
  std::string line;
  while (std::getline(in, line))
    if (std::regex_search(line, re)) out += line + "\n";
  return out;
}

std::string Golden(const std::string& leaf) {
  return testsupport::ReadFileText(std::string(TM_TEST_DATA) + "/musicxml/" + leaf);
}

const std::string kCatalog = std::string(TM_SHARED_DIR) + "/musicxml-1.0/catalog.xml";
// Validation needs both the catalog and an executable xmllint. Where either is missing the callers
// leave out the DTD check and the other expectations still run.
bool HaveDTD() {
  struct stat st;
  return stat(kCatalog.c_str(), &st) == 0 && access("/usr/bin/xmllint", X_OK) == 0;
}

// xmllint's complaints, empty when the file is valid.
std::string Validate(const std::string& path) {
  // The catalog variable goes in through env so that xmllint can resolve the DTD locally, as
  // --nonet forbids fetching it. --noout keeps the document itself out of the output, which leaves
  // only complaints.
  testsupport::ToolResult r = testsupport::RunProgram(
      "/usr/bin/env", {"XML_CATALOG_FILES=" + kCatalog, "/usr/bin/xmllint", "--noout", "--nonet",
                       "--valid", path});
  // The status is added to the text so that a failure stays non-empty even when the tool printed
  // nothing; callers take an empty string as valid.
  return r.status == 0 ? std::string() : r.out + r.err + " (status " + std::to_string(r.status) + ")";
}

// The text of message `id` as the alerts show it (ASCII texts).
std::string MessageText(int id) {
  // The loop relies on the lookup leaving a zero-terminated text in the buffer. The cast keeps
  // only the low byte of each unit, so a text beyond ASCII would not compare properly.
  char16_t buffer[512];
  Msgs_Lookup(static_cast<int16_t>(id), buffer, 512);
  std::string out;
  for (const char16_t* p = buffer; *p; ++p) out += static_cast<char>(*p);
  return out;
}

// What one export gave: the save's return value, the raw file text with its indentation and line
// ends, and the alerts raised meanwhile. messages and messageTexts run in parallel, one entry an
// alert.
struct Result {
  bool ok = false;
  std::string text;
  std::vector<int> messages;
  std::vector<std::string> messageTexts;
};

// The exporter works on global score state and reports through alerts, so the fixture resets the
// globals that tests change and records each alert. Most tests go through Export; those that need
// a file in place beforehand or a particular path call SaveMusicXMLFile themselves.
class MusicXMLExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Once a process, whichever test program's fixture comes first.
    if (!instrtext) LoadInstrumentFiles(Program(TM_RESOURCES).c_str());
    // Stave names are global and outlive a test. The channel test renames its staves to Violin, so
    // without this reset later tests would depend on the order they run in.
    for (int s = 0; s < kPageSlots; ++s) SetStave(s, u"Piano");
    StaveSize = 100;
    // A private page store: a successful export marks its scans saved.
    static bool folder = false;
    // The flag is static, so the folder is made and the path set once for all tests of the
    // process, although gtest builds a new fixture object for each test.
    if (!folder) {
      testsupport::RunProgram("/bin/mkdir", {"-p", Scratch() + "/ZodedUrura_v5"});
      std::u16string work = Program(Scratch());
      // std::copy moves the characters without a terminator, so the zero is written separately on
      // the next line.
      std::copy(work.begin(), work.end(), ZodedUruraPath);
      ZodedUruraPath[work.size()] = 0;
      folder = true;
    }
    // The observer captures this and appends to the members of the running test's fixture, so it
    // must be removed before that object goes.
    host::SetAlertObserver([this](const host::AlertRequest& r, int) {
      m_Messages.push_back(r.id);
      m_Texts.push_back(r.text);
    });
  }
  // Without this the observer would keep a pointer to a destroyed fixture, and the next alert
  // raised outside a test would write through it.
  void TearDown() override { host::SetAlertObserver(nullptr); }

  // Installs `score`, exports it to `leaf` and checks the file against the
  // DTD when it was written.
  Result Export(const ScoreBuilder& score, const std::string& leaf) {
    // SaveMusicXMLFile takes only a path, so the score has to be installed in the global state
    // first. The lists are cleared after that, which leaves only what the save itself reports.
    score.Install();
    Result r;
    m_Messages.clear();
    m_Texts.clear();
    std::string path = Scratch() + "/" + leaf;
    r.ok = SaveMusicXMLFile(Program(path).c_str());
    r.text = testsupport::ReadFileText(path);
    r.messages = m_Messages;
    r.messageTexts = m_Texts;
    // A refused export has no new file to validate. The check is an EXPECT because gtest's fatal
    // ASSERT macros return without a value and so can't be used in a function that returns a
    // Result.
    if (r.ok && HaveDTD()) {
      std::string why = Validate(path);
      EXPECT_EQ(why, "") << leaf;
    }
    return r;
  }

  std::vector<int> m_Messages;
  std::vector<std::string> m_Texts;
};

// --- Golden snippets ---------------------------------------------------------------

TEST_F(MusicXMLExport, TripletOfEighthsWritesItsTimeModification) {
  Result r = Export(TripletOfEighths(), "triplet.xml");
  ASSERT_TRUE(r.ok);
  std::string n = Normalise(r.text);
  // With 3 divisions to the quarter, each eighth of the triplet lasts a whole number of them:
  // three notes share one quarter, so 3 / 3 = 1.
  EXPECT_NE(n.find("<divisions>3</divisions>"), std::string::npos);
  EXPECT_NE(n.find(Golden("triplet.txt")), std::string::npos) << n;
  // Exactly two marks are expected for three notes: the first starts the tuplet, the last stops
  // it, and the middle one carries none.
  EXPECT_EQ(Lines(r.text, "^<tuplet "),
            "<tuplet type=\"start\" number=\"1\"/>\n<tuplet type=\"stop\" number=\"1\"/>\n");
}

TEST_F(MusicXMLExport, SharpLastsToTheBarlineAndAcrossItsTie) {
  Result r = Export(SharpThroughTheBarAndTie(), "fsharp.xml");
  ASSERT_TRUE(r.ok);
  // Keeping pitch and tie elements in file order shows on which notes the alteration is written.
  // The space after "tie" leaves out the tied notations, which would otherwise double the tie
  // lines.
  EXPECT_EQ(Lines(r.text, "^<(step|alter|octave|tie )"), Golden("fsharp.txt"));
}

TEST_F(MusicXMLExport, SixteenthBeamBeginsContinuesAndEnds) {
  Result r = Export(OneStave([](StreamBuilder& s) {
    for (int i = 0; i < 4; ++i) {
      ChordFields c = Chord({NoteByte(14 + i)}, 3);
      c.beamed = true;
      // Only the first chord has the start flag and nothing marks the last, so the end of the beam
      // has to follow from the rest that comes after the beamed run.
      c.beamStart = i == 0;
      s.Chord(c);
    }
    // Length code 5 is a quarter and each step up doubles it. Four sixteenths (code 3) make one
    // quarter, and with the quarter rest and the half rest the bar holds 1 + 1 + 2 = 4 quarters.
    s.Rest(5).Rest(6).Barline(0);
  }), "beams.xml");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Lines(r.text, "^<beam "), Golden("beams.txt"));
}

TEST_F(MusicXMLExport, ThreeHeadChordMarksItsLaterHeads) {
  Result r = Export(OneStave([](StreamBuilder& s) {
    ChordFields c = Chord({NoteByte(10), NoteByte(12), NoteByte(14)}, 7);
    s.Chord(c).RelativeText(kMiscStaffText, 0, 5, u"dolce").Barline(0);
  }), "chord.xml");
  ASSERT_TRUE(r.ok);
  std::string n = Normalise(r.text);
  size_t from = n.find("<note>");
  size_t to = n.rfind("</note>");
  ASSERT_NE(from, std::string::npos);
  // The slice runs from the first note tag to the last closing tag; the 8 is the seven characters
  // of that closing tag plus its newline. Anything written between the heads, such as a repeated
  // direction, would break the equality.
  EXPECT_EQ(n.substr(from, to + 8 - from), Golden("chord.txt"));
  EXPECT_NE(n.find("<words relative-y"), std::string::npos);  // before the first head only
}

// The marks a read puts on chords come out as MusicXML articulations: the
// fermata field's staccato and staccatissimo, the accent, marcato and tenuto
// bits; the bowings are technical marks.
TEST_F(MusicXMLExport, ChordMarksBecomeArticulations) {
  // One row a chord. The fermata field holds a single value while the bits combine, so the second
  // row gives both staccatissimo and accent, and the last gives tenuto and up-bow together.
  const struct { int fermata, bits; } marks[] = {{5, 0}, {6, 0x01}, {0, 0x02}, {0, 0x04 | 0x08}};
  Result r = Export(OneStave([&](StreamBuilder& s) {
    for (const auto& m : marks) {
      ChordFields c = Chord({NoteByte(14)});
      c.fermata = m.fermata;
      c.articulations = m.bits;
      s.Chord(c);
    }
    s.Barline(0);
  }), "marks.xml");
  ASSERT_TRUE(r.ok);
  // The list is compared whole and in file order, so an extra mark or one on the wrong chord fails
  // as surely as a missing one.
  EXPECT_EQ(Lines(r.text, "^<(staccato|staccatissimo|accent|strong-accent|tenuto|up-bow|down-bow)/>"),
            "<staccato/>\n<accent/>\n<staccatissimo/>\n<strong-accent/>\n<tenuto/>\n<up-bow/>\n");
}

TEST_F(MusicXMLExport, PitchedPartsTakeChannelsOneToNineThenEleven) {
  // Slots 1 to 10 give ten pitched parts, one more than the nine channels below 10. Channel 10 is
  // MIDI's percussion channel, so the tenth part must move on to 11.
  ScoreBuilder score(11);
  for (int s = 1; s < 11; ++s) {
    score.Slot(s).Clef(1).TimeSig(4, 5).Chord(Chord({NoteByte(14)}, 7)).Barline(0);
    SetStave(s, u"Violin");
  }
  score.EndSystem().EndPage().EndScore();
  Result r = Export(score, "channels.xml");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Lines(r.text, "^<midi-channel>"), Golden("channels.txt"));
}

// --- Each kind of score exports as valid MusicXML --------------------------------

struct Fixture {
  // Serves both as the trace label and as the leaf of the exported file, so names must differ if
  // the outputs are to be kept side by side.
  const char* name;
  // A builder and not a finished score, so that anything it sets in the global stave tables is set
  // after the loop's reset and just before its own export.
  std::function<ScoreBuilder()> build;
  std::vector<std::string> expected;  // normalised lines the file must hold
};


TEST_F(MusicXMLExport, FixtureScoresExportAsValidMusicXML) {
  if (!HaveDTD()) std::cerr << "MusicXML 1.0 DTD not found at " << kCatalog << ": files not validated\n";
  // Each entry is looked up by itself with find, so the order of entries says nothing about order
  // in the file. Where neighbours matter, one entry joins several lines: step G followed by octave
  // 3 shows that the treble clef an octave down lowers the note on its line from G4 to G3.
  const Fixture fixtures[] = {
      {"items", EveryItemKind,
       {"<fifths>-2</fifths>", "<strong-accent/>", "<accent/>", "<grace/>", "<accidental>flat</accidental>",
        "<notehead>x</notehead>", "<mf/>", "<other-dynamics>sp</other-dynamics>", "<sound dynamics=\"83\"/>", "<sound tempo=\"100\"/>",
        "<slur type=\"start\" number=\"1\"/>", "<slur type=\"stop\" number=\"1\"/>",
        "<sign>F</sign>", "<beats>3</beats>", "<bar-style>light-heavy</bar-style>"}},
      {"twopages", TwoPagesJoinedStaves,
       {"<movement-title>Duet</movement-title>", "<work-title>Op. 1</work-title>",
        "<creator type=\"poet\"></creator>",
        "<creator type=\"composer\">A. Composer &amp; Sons</creator>", "<print new-system=\"yes\"/>",
        "<measure number=\"8\">", "<part id=\"P2\">"}},
      {"tab", Tablature,
       {"<sign>TAB</sign>", "<staff-lines>6</staff-lines>", "<staff-tuning line=\"6\">",
        "<string>6</string>", "<fret>2</fret>", "<string>1</string>",
        "<step>G</step>\n<octave>5</octave>"}},  // fret 3 of the top string
      {"percussion", Percussion,
       {"<score-instrument id=\"P2-I1\">", "<score-instrument id=\"P2-I2\">",
        "<midi-channel>10</midi-channel>", "<instrument id=\"P2-I2\"/>", "<unpitched>",
        "<sign>percussion</sign>",
        // MusicXML numbers the keys from 1: snare 38 and high agogo 67.
        "<midi-unpitched>39</midi-unpitched>", "<midi-unpitched>68</midi-unpitched>"}},
      {"verses", TwoVerses,
       {"<lyric number=\"1\">", "<text>two</text>", "<lyric number=\"2\">", "<text>one</text>"}},
      {"syllables", JoinedSyllables,
       {"<syllabic>begin</syllabic>\n<text>beau</text>", "<syllabic>middle</syllabic>\n<text>ti</text>",
        "<syllabic>end</syllabic>\n<text>ful</text>", "<syllabic>single</syllabic>\n<text>sun</text>"}},
      {"chords", ChordSymbols,
       {"<root-step>C</root-step>", "<root-alter>1</root-alter>", "<kind>minor-seventh</kind>",
        "<bass-step>E</bass-step>", "<root-alter>-1</root-alter>", "<kind>major-seventh</kind>",
        "<degree-value>11</degree-value>"}},
      {"hairpins", Hairpins, {"<wedge type=\"crescendo\" spread=\"0\" relative-y"}},
      {"repeats", Repeats,
       {"<barline location=\"left\">", "<bar-style>heavy-light</bar-style>",
        "<repeat direction=\"forward\"/>", "<bar-style>heavy-heavy</bar-style>",
        "<repeat direction=\"backward\"/>"}},
      {"baseonly", BaseStaveOnly, {"<score-part id=\"P1\">", "<part id=\"P1\">"}},
      {"noclef", NoClefKeyOrTime, {"<divisions>1</divisions>", "<sign>G</sign>", "<step>G</step>"}},
      {"cue", TiedCueNote, {"<cue/>", "<tied type=\"start\"/>", "<tied type=\"stop\"/>"}},
      {"padded", ShortSecondStave, {"<measure number=\"2\">"}},
      {"voices", TwoVoices,
       {"<backup>\n<duration>2</duration>\n</backup>", "<voice>2</voice>"}},
      {"common", CommonTimeAndKeyChange,
       {"<time symbol=\"common\">", "<fifths>1</fifths>", "<fifths>3</fifths>",
        "<alter>1</alter>"}},
      {"octave-clefs", OctaveClefs,
       {"<sign>G</sign>\n<line>2</line>\n<clef-octave-change>-1</clef-octave-change>",
        "<step>G</step>\n<octave>3</octave>", "<step>C</step>\n<octave>4</octave>",
        "<sign>F</sign>\n<line>3</line>\n<clef-octave-change>1</clef-octave-change>",
        "<step>F</step>\n<octave>4</octave>"}},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    // SetUp runs once for the whole test, not once a fixture, so names and brackets left by one
    // builder are cleared here before the next. The comma makes both assignments the body of the
    // loop.
    for (int s = 0; s < kPageSlots; ++s) SetStave(s, u"Piano"), CurlyBracketId[s] = 0;
    ScoreBuilder score = f.build();
    Result r = Export(score, std::string(f.name) + ".xml");
    // A refused export ends the whole test, so the fixtures after it don't run; the trace tells
    // which one it was.
    ASSERT_TRUE(r.ok);
    // An export can succeed and still raise an alert about music it left out, so ok alone would
    // not show that the score was written completely.
    EXPECT_TRUE(r.messages.empty());
    std::string n = Normalise(r.text);
    for (const std::string& line : f.expected) EXPECT_NE(n.find(line), std::string::npos) << line;
  }
}

// A dynamic in bar 3 is written in bar 3, and an expression text as words.
TEST_F(MusicXMLExport, DynamicStaysInItsBarAndExpressionIsWords) {
  Result r = Export(OneStave([](StreamBuilder& s) {
    // Whole notes fill bars 1 and 2, so the texts placed after the third chord belong to bar 3.
    s.Chord(Chord({NoteByte(14)}, 7)).Barline(0).Chord(Chord({NoteByte(14)}, 7)).Barline(0);
    s.Chord(Chord({NoteByte(14)}, 7)).RelativeText(kMiscDynamic, 0, 3, u"ff");
    s.RelativeText(kMiscExpression, 0, 5, u"espress.").Barline(0);
  }), "bar-three.xml");
  ASSERT_TRUE(r.ok);
  std::string n = Normalise(r.text);
  size_t bar3 = n.find("<measure number=\"3\"");
  ASSERT_NE(bar3, std::string::npos);
  // A missing element gives npos, the largest size_t, which would pass this comparison; the next
  // line rules that out.
  EXPECT_GT(n.find("<ff/>"), bar3);
  EXPECT_NE(n.find("<ff/>"), std::string::npos);
  // The search starts at the bracket that closes the opening tag, so any attributes on the words
  // element don't matter.
  size_t words = n.find(">espress.</words>");
  ASSERT_NE(words, std::string::npos) << n;
  EXPECT_GT(words, bar3);
}

TEST_F(MusicXMLExport, WedgeStartsBeforeTheFirstNoteAndStopsBeforeTheNext) {
  Result r = Export(Hairpins(), "wedges.xml");
  ASSERT_TRUE(r.ok);
  std::string n = Normalise(r.text);
  // Positions in the text stand for order in time here. A missing start gives npos and fails the
  // first comparison; a missing stop passes the second but fails the third.
  size_t start = n.find("<wedge type=\"crescendo\"");
  size_t stop = n.find("<wedge type=\"stop\"");
  size_t firstNote = n.find("<note>");
  // Searching from one character past the first hit finds the next note and not the same one
  // again.
  size_t secondNote = n.find("<note>", firstNote + 1);
  EXPECT_LT(start, firstNote);
  EXPECT_GT(stop, firstNote);
  EXPECT_LT(stop, secondNote);
  EXPECT_EQ(n.find("diminuendo"), std::string::npos);
}

TEST_F(MusicXMLExport, TieOverASystemBreakIsKept) {
  // The same tie is tried over a system break and over a page break. Both write the same leaf,
  // which is fine because Export reads the text back before the next round.
  for (bool newPage : {false, true}) {
    Result r = Export(TieOverABreak(newPage), "tie-system.xml");
    ASSERT_TRUE(r.ok) << newPage;
    // One start and one stop in all: the break must neither drop the tie nor split it into two.
    EXPECT_EQ(Lines(r.text, "^<tie "), "<tie type=\"start\"/>\n<tie type=\"stop\"/>\n") << newPage;
  }
}

TEST_F(MusicXMLExport, CueNotesCarryNoTie) {
  Result r = Export(TiedCueNote(), "cue-tie.xml");
  ASSERT_TRUE(r.ok);
  // The MusicXML DTD has no tie element in a cue note, only the tied notation, so writing one
  // would make the file invalid. The cue fixture above checks that the tied marks are still there.
  EXPECT_EQ(Lines(r.text, "^<tie "), "");
}

TEST_F(MusicXMLExport, ShortStaveIsPaddedToTheSystemsBars) {
  Result r = Export(ShortSecondStave(), "padded-parts.xml");
  ASSERT_TRUE(r.ok);
  // Part 1 is cut off first, because it has a measure 2 of its own that would satisfy the search.
  std::string part2 = r.text.substr(r.text.find("<part id=\"P2\">"));
  // The rest must come straight after the measure tag: the padded bar opens with it, with no
  // attributes or notes before it.
  EXPECT_NE(Normalise(part2).find("<measure number=\"2\">\n<note>\n<rest/>"), std::string::npos)
      << Normalise(part2);
}

// A 3-bar rest in part 1 beside real bars in part 2: three measures, the
// first marked, each with a rest of the 3/4 bar, the rest's double barline
// closing the last; measure numbers go on in step in both parts, into the
// next system.
TEST_F(MusicXMLExport, MultiBarRestIsWrittenAsItsMeasures) {
  // Part 1 has one bar, a rest of three and one more bar. A half note and a quarter rest fill each
  // real 3/4 bar: 2 + 1 = 3 quarters.
  ScoreBuilder score(3);
  score.Slot(1).Clef(1).TimeSig(3, 5).Chord(Chord({NoteByte(14)}, 6)).Rest(5).Barline(0)
      .MultiRest(3).Barline(1).Chord(Chord({NoteByte(16)}, 6)).Rest(5).Barline(0);
  score.Slot(2).Clef(7).TimeSig(3, 5);
  // Five real bars match part 1's count of 1 + 3 + 1, so the two staves stay level at the end of
  // the system.
  for (int i = 0; i < 5; ++i) score.Slot(2).Chord(Chord({NoteByte(14)}, 6)).Rest(5).Barline(0);
  score.EndSystem();
  // One more bar each in the second system; it must be numbered 6 in both parts, which shows that
  // the rest was counted as three measures and not as one.
  for (int staff : {1, 2}) score.Slot(staff).Chord(Chord({NoteByte(14)}, 6)).Rest(5).Barline(0);
  score.EndSystem().EndPage().EndScore();
  Result r = Export(score, "multirest.xml");
  ASSERT_TRUE(r.ok);
  // Searching for the part tag with its bracket skips the score-part entry of the same id in the
  // part list.
  size_t split = r.text.find("<part id=\"P2\">");
  ASSERT_NE(split, std::string::npos);
  const std::string parts[] = {r.text.substr(0, split), r.text.substr(split)};
  const std::string numbers =
      "<measure number=\"1\">\n<measure number=\"2\">\n<measure number=\"3\">\n"
      "<measure number=\"4\">\n<measure number=\"5\">\n<measure number=\"6\">\n";
  for (const std::string& part : parts) EXPECT_EQ(Lines(part, "^<measure "), numbers);
  std::string part1 = Normalise(parts[0]);
  // From measure 2 up to the start of measure 5 is exactly the three measures written for the
  // rest.
  size_t from = part1.find("<measure number=\"2\">");
  size_t to = part1.find("<measure number=\"5\">");
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(part1.substr(from, to - from), Golden("multirest.txt"));
  // The mark belongs to part 1 alone; part 2 plays through those bars.
  EXPECT_EQ(Lines(parts[1], "^<multiple-rest>"), "");
}

TEST_F(MusicXMLExport, LastBarKeepsItsRightBarline) {
  Result r = Export(OneStave([](StreamBuilder& s) { s.Chord(Chord({NoteByte(14)}, 7)).Barline(5); }),
                    "final.xml");
  ASSERT_TRUE(r.ok);
  // The closing measure tag is part of the match, so the barline has to be the last thing in the
  // bar.
  EXPECT_NE(Normalise(r.text).find("<barline location=\"right\">\n<bar-style>light-heavy</bar-style>\n"
                                   "</barline>\n</measure>"),
            std::string::npos);
}

TEST_F(MusicXMLExport, NoteBeyondTheRangeIsLeftOutAndItsBarReported) {
  Result r = Export(OneStave([](StreamBuilder& s) {
    // Below C0: the lowest position under a bass clef an octave down.
    s.Chord(Chord({NoteByte(14)}, 7)).Barline(0).Clef(7, 1)
        .Chord(Chord({NoteByte(0)})).Chord(Chord({NoteByte(14), NoteByte(0)}))
        .Rest(6).Barline(0);
  }), "range.xml");
  ASSERT_TRUE(r.ok);
  // Bar 2 loses two heads, one alone and one in a chord, but the alert comes once for the bar.
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_NE(r.messageTexts[0].find("bar 2 of part 1"), std::string::npos) << r.messageTexts[0];
  // This runs to the end of the file, which holds no more than bar 2 because the score has two
  // bars.
  std::string bar2 = Normalise(r.text.substr(r.text.find("<measure number=\"2\">")));
  // The lone low note became a quarter rest; the chord kept its other head.
  EXPECT_NE(bar2.find("<rest/>\n<duration>1</duration>"), std::string::npos) << bar2;
  // Position 18 is F3 under a bass clef, so 14 is four steps lower, B2, and the clef's octave
  // makes it B1. Position 0 comes to B0 and then an octave less, below C0. The one step left is
  // therefore the B.
  EXPECT_EQ(Lines(bar2, "^<step>"), "<step>B</step>\n");
}

// --- Bad input ----------------------------------------------------------------------

TEST_F(MusicXMLExport, FailedExportsKeepTheOldFile) {
  struct Case {
    const char* name;
    std::function<ScoreBuilder()> build;
  };
  const Case cases[] = {
      {"duration code beyond the breve",
       [] {
         return OneStave([](StreamBuilder& s) {
           // The second byte carries the length code shifted left by two, as in 5 << 2 = 0x14 for
           // a quarter. Code 12 lies past the breve, which is 8.
           s.Chord(Chord({NoteByte(14)}, 7)).Raw({0x0C, 12 << 2, 0, 0, 0, 14}).Barline(0);
         });
       }},
      {"staves with different page breaks",
       [] {
         ScoreBuilder score(3);
         // Slot 1 closes its page here while slot 2 below ends only its line, so the staves
         // disagree on where the page ends.
         score.Slot(1).Clef(1).Chord(Chord({NoteByte(14)}, 7)).Barline(0).EndOfLine().EndOfPage();
         score.Slot(2).Clef(1).Chord(Chord({NoteByte(14)}, 7)).Barline(0).EndOfLine();
         score.Slot(0).EndOfPage();
         score.EndSystem().EndPage().EndScore();
         return score;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is filled with known text before the export, so any write to it shows. The stream
    // on the next line is a temporary, closed at the end of its statement, so the text is on disk
    // before the save.
    std::string path = Scratch() + "/kept.xml";
    { std::ofstream(path) << "old contents"; }
    // The flag is global and may still be true from an earlier successful save; clearing it makes
    // the last check of the loop meaningful.
    outputSaved = false;
    c.build().Install();
    m_Messages.clear();
    m_Texts.clear();
    EXPECT_FALSE(SaveMusicXMLFile(Program(path).c_str()));
    EXPECT_EQ(testsupport::ReadFileText(path), "old contents");
    // Comparing the whole list demands exactly one alert, with the text of message 760, so a
    // second message on the same failure would be caught.
    EXPECT_EQ(m_Texts, std::vector<std::string>{MessageText(760)});
    EXPECT_FALSE(outputSaved);
  }
}

TEST_F(MusicXMLExport, UnwritablePathFailsWithAMessage) {
  OneStave([](StreamBuilder& s) { s.Chord(Chord({NoteByte(14)}, 7)).Barline(0); }).Install();
  outputSaved = false;
  m_Messages.clear();
  // The parent folder doesn't exist, so the output can't be created there even though the score
  // itself is sound.
  EXPECT_FALSE(SaveMusicXMLFile(Program(Scratch() + "/no-such-folder/out.xml").c_str()));
  EXPECT_FALSE(m_Messages.empty());
  EXPECT_FALSE(outputSaved);
}

TEST_F(MusicXMLExport, SuccessMarksTheScoreSavedUnderItsName) {
  OneStave([](StreamBuilder& s) { s.Chord(Chord({NoteByte(14)}, 7)).Barline(0); }).Install();
  outputSaved = false;
  std::u16string path = Program(Scratch() + "/Saved Song.xml");
  ASSERT_TRUE(SaveMusicXMLFile(path.c_str()));
  EXPECT_TRUE(outputSaved);
  // The name is kept without folder and extension, while the checked path is kept whole; the space
  // in the name must survive in both.
  EXPECT_EQ(std::u16string(xmlPath), u"Saved Song");
  EXPECT_EQ(std::u16string(XMLFileChecked), path);
}

// --- Writer units -------------------------------------------------------------------

TEST(MusicXMLWriterPitch, ClefLinesCarryTheirPitches) {
  struct Case {
    const char16_t* sign;
    int line, lines, k;
    bool tab;
    char16_t step;
    int octave;
  };
  const Case cases[] = {
      {MXMLSTR_SIGN_G, 2, 5, 14, false, u'G', 4},  // treble clef line
      {MXMLSTR_SIGN_G, 2, 5, 12, false, u'E', 4},  // its bottom line
      {MXMLSTR_SIGN_F, 4, 5, 18, false, u'F', 3},  // bass clef line
      {MXMLSTR_SIGN_F, 4, 5, 12, false, u'G', 2},
      {MXMLSTR_SIGN_C, 3, 5, 16, false, u'C', 4},  // alto clef line
      {MXMLSTR_SIGN_C, 4, 5, 18, false, u'C', 4},  // tenor clef line
      {nullptr, 0, 6, 10, true, u'E', 2},          // tablature: as an F clef on line 4
      {MXMLSTR_SIGN_G, 2, 5, 31, false, u'C', 7},  // the top position, four ledger lines up
  };
  for (const Case& c : cases) {
    CMusicXMLWriter w;
    // The tablature case has no sign and writes no clef, so its pitch has to come from the tab
    // flag. Position 10 is 8 steps below the F3 at 18, which gives E2.
    if (c.sign) w.WriteClef(c.sign, c.line);
    NotePitchDescription p;
    ASSERT_TRUE(w.GetPitch(c.k, c.lines, c.tab, p)) << c.k;
    EXPECT_EQ(p.step, c.step) << c.k;
    EXPECT_EQ(p.octave, c.octave) << c.k;
  }
  CMusicXMLWriter w;
  w.WriteClef(MXMLSTR_SIGN_F, 4, -1);
  NotePitchDescription p;
  // 18 steps below F3 is B0, and the clef's octave change puts it under C0. GetPitch answers
  // false, which is how a note outside the range is told apart from a pitch.
  EXPECT_FALSE(w.GetPitch(0, 5, false, p));  // below C0: beyond the accidental table
}

TEST(MusicXMLWriterAccidentals, KeyChangeResetsEveryOctave) {
  CMusicXMLWriter w;
  NotePitchDescription b3{u'B', 3}, e5{u'E', 5}, f4{u'F', 4};
  // The sharp is set before the key change so that the test shows it being wiped: B3 must read -1
  // from the new key and not 1.
  w.SetCurrentAlterationForNote(b3, 1);
  // Two flats are B and E. They are checked in different octaves because a key signature holds for
  // every octave, while F stays natural.
  w.SetKeySig(-2);
  EXPECT_EQ(w.GetCurrentAlterationForNote(b3), -1);
  EXPECT_EQ(w.GetCurrentAlterationForNote(e5), -1);
  EXPECT_EQ(w.GetCurrentAlterationForNote(f4), 0);
  w.SetCurrentAlterationForNote(f4, 1);
  // A barline ends accidentals and brings back the key's own value, which for F in two flats is 0.
  w.OnReadBarline();
  EXPECT_EQ(w.GetCurrentAlterationForNote(f4), 0);
}

// MuseScore 3 reads each file back and writes it again: the measures and
// notes it finds must be the ones written. Skipped without MuseScore.
TEST_F(MusicXMLExport, MuseScoreReadsBackTheSameMeasuresAndNotes) {
  const std::string mscore = "/usr/bin/mscore3";
  if (access(mscore.c_str(), X_OK) != 0) GTEST_SKIP() << "MuseScore 3 (mscore3) is not installed";
  const struct {
    const char* name;
    std::function<ScoreBuilder()> build;
  } cases[] = {{"ms-twopages", TwoPagesJoinedStaves}, {"ms-voices", TwoVoices},
               {"ms-repeats", Repeats}, {"ms-triplets", [] {
                  return OneStave([](StreamBuilder& s) {
                    GroupFields t;
                    t.type = kGroupTuplet;
                    t.length = 32;
                    t.byte3 = 3;
                    t.byte4 = 15;
                    s.Group(t);
                    // Three eighths in the time of two fill one quarter; the quarter and half
                    // rests after them complete the 4/4 bar.
                    for (int i = 0; i < 3; ++i) s.Chord(Chord({NoteByte(14 + i)}, 4));
                    s.Rest(5).Rest(6).Barline(0);
                  });
                }}};
  // Counts occurrences of a text, moving on one character after each hit. The tag must include its
  // closing bracket or a space, or a search for note would also count notehead.
  auto count = [](const std::string& text, const std::string& tag) {
    size_t n = 0;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ++n;
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Export(c.build(), std::string(c.name) + ".xml");
    ASSERT_TRUE(r.ok);
    std::string back = Scratch() + "/" + c.name + "-back.musicxml";
    // The offscreen platform lets MuseScore run without a display. HOME and the XDG folders point
    // into the scratch folder, so the run neither reads nor changes the user's settings, and -F
    // starts from factory settings.
    testsupport::ToolResult ms = testsupport::RunProgram(
        "/usr/bin/env", {"QT_QPA_PLATFORM=offscreen", "HOME=" + Scratch(),
                         "XDG_CONFIG_HOME=" + Scratch(), "XDG_DATA_HOME=" + Scratch(),
                         "XDG_CACHE_HOME=" + Scratch(), "XDG_RUNTIME_DIR=" + Scratch(), mscore,
                         "-F", "-o", back, Scratch() + "/" + c.name + ".xml"});
    ASSERT_EQ(ms.status, 0) << ms.out << ms.err;
    std::string again = testsupport::ReadFileText(back);
    EXPECT_EQ(count(again, "<measure "), count(r.text, "<measure "));
    // MuseScore may write attributes on its note tags, so both forms are counted there, while the
    // exported text is counted by its bare tag.
    EXPECT_EQ(count(again, "<note>") + count(again, "<note "), count(r.text, "<note>"));
    EXPECT_EQ(count(again, "<time-modification>"), count(r.text, "<time-modification>"));
    // The open-ended search also counts rests that MuseScore writes with attributes.
    EXPECT_EQ(count(again, "<rest"), count(r.text, "<rest/>"));
  }
}

TEST_F(MusicXMLExport, DamagedStreamsGiveAValidFileOrAFailure) {
  const std::function<ScoreBuilder()> cases[] = {
      [] {  // a chord cut short at the end of its stream, no markers after it
        ScoreBuilder score(2);
        // The raw bytes open a quarter chord but stop before the head: the full chord in the
        // failure test above has a sixth byte, 14, for its note.
        score.Slot(1).Clef(1).Chord(Chord({NoteByte(14)})).Raw({0x0C, 0x14, 0, 0, 0});
        score.Slot(0).EndOfPage().EndOfScore();
        return score;
      },
      [] {  // music after the end of the score
        ScoreBuilder score(2);
        score.Slot(1).Clef(1).Chord(Chord({NoteByte(14)}, 7)).Barline(0);
        score.EndSystem().EndPage().EndScore();
        score.Slot(1).Chord(Chord({NoteByte(14)}, 7)).Barline(0);
        return score;
      },
      [] {  // a tie and a slur with nothing to end on
        ScoreBuilder score(2);
        GroupFields tie;
        tie.type = kGroupTie;
        GroupFields slur;
        // 16383 is 2^14 - 1, a length that reaches far beyond the few items of this stream, so the
        // slur finds no end.
        slur.length = 16383;
        score.Slot(1).Clef(1).Chord(Chord({NoteByte(14)}, 7)).Group(tie).Group(slur)
            .Chord(Chord({NoteByte(14)}, 7));
        score.EndSystem().EndPage().EndScore();
        return score;
      },
  };
  int i = 0;
  for (const auto& build : cases) {
    SCOPED_TRACE(i);
    // Either outcome is accepted. If the save succeeds, Export has already checked the file
    // against the DTD where that is available.
    Result r = Export(build(), "damaged" + std::to_string(i++) + ".xml");
    if (!r.ok) {
      // A refusal without any alert would leave the user with no file and no reason.
      EXPECT_FALSE(r.messages.empty());
    }
  }
}

TEST_F(MusicXMLExport, TieWhoseEndNoteWasDroppedDoesNotStopTheExport) {
  Result r = Export(OneStave([](StreamBuilder& s) {
    GroupFields tie;
    tie.type = kGroupTie;
    // The tie begins on the whole note of bar 1. The two half rests fill bar 2 by themselves, 2 +
    // 2 = 4 quarters, so the quarter that should end the tie falls outside. The second tie, within
    // bar 3, shows that a later one is still handled after the lost end.
    s.Group(tie).Chord(Chord({NoteByte(14)}, 7)).Barline(0)
        .Rest(6).Rest(6).Chord(Chord({NoteByte(14)})).Barline(0)  // overfull: the G is dropped
        .Group(tie).Chord(Chord({NoteByte(14)}, 6)).Chord(Chord({NoteByte(14)}, 6)).Barline(0);
  }), "lost-tie.xml");
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.messages.empty());
}

// --- The tool command -------------------------------------------------------------

TEST_F(MusicXMLExport, ToolExportsADocumentInEveryFormat) {
  ScoreBuilder score = TwoPagesJoinedStaves();
  score.Install();
  std::string in = Scratch() + "/tool-in.opt";
  // The tool runs as a separate process and can't see the installed score, so the document has to
  // be saved to disk for it first.
  ASSERT_TRUE(SaveManscrptFile(Program(in).c_str(), true, 0, false, false, 0));
  for (const char* format : {"musicxml", "midi", "niff"}) {
    SCOPED_TRACE(format);
    std::string out = Scratch() + "/tool-out." + format;
    testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, {"export", format, in, out});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"ok\":true"), std::string::npos) << r.out;
    EXPECT_FALSE(testsupport::ReadFileText(out).empty());
    // Only the MusicXML output has a DTD to be checked against; for the other formats a good
    // status, the ok answer and a non-empty file have to do.
    if (std::string(format) == "musicxml" && HaveDTD()) {
      EXPECT_EQ(Validate(out), "");
    }
  }
  testsupport::ToolResult bad =
      testsupport::RunProgram(TM_TOOL, {"export", "musicxml", Scratch() + "/missing.opt", Scratch() + "/x.xml"});
  // A document that can't be opened must show in the exit status, as that is what a calling script
  // looks at.
  EXPECT_NE(bad.status, 0);
}

}  // namespace

// --- Pages built from recognition records -------------------------------------

// Every fixture page builds, walks whole through the item decoder into
// MusicXML that the 1.0 DTD accepts with one note a head and a rest, and
// MuseScore 3 (where installed) reads back the same measures and notes.
TEST_F(MusicXMLExport, BuiltPagesExportValidMusicXMLThatMuseScoreReadsBack) {
  // A missing MuseScore only cuts the read-back from this test, unlike the earlier one, which is
  // skipped whole, so the page build and the DTD check still run.
  const std::string mscore = "/usr/bin/mscore3";
  const bool haveMuseScore = access(mscore.c_str(), X_OK) == 0;
  // Takes a whole number out of the tool's JSON by its key. A missing key gives -1, which throws
  // the sum below off and fails the comparison with the note count.
  auto number = [](const std::string& json, const std::string& key) {
    std::smatch m;
    std::regex re("\"" + key + "\":([0-9]+)");
    return std::regex_search(json, m, re) ? std::stoi(m[1]) : -1;
  };
  auto count = [](const std::string& text, const std::string& tag) {
    size_t n = 0;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ++n;
    return n;
  };
  for (const char* page : {"two-bars", "two-systems"}) {
    SCOPED_TRACE(page);
    const std::string base = Scratch() + "/built-" + page;
    testsupport::ToolResult built = testsupport::RunProgram(
        TM_TOOL, {"build-page", std::string(TM_TEST_DATA) + "/pagebuild/" + page + ".json",
                  base + ".opt"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    testsupport::ToolResult exported =
        testsupport::RunProgram(TM_TOOL, {"export", "musicxml", base + ".opt", base + ".xml"});
    ASSERT_EQ(exported.status, 0) << exported.out << exported.err;
    const std::string text = testsupport::ReadFileText(base + ".xml");
    // MusicXML writes a rest as a note element and each head of a chord as one of its own, so a
    // three-head chord and a rest count 3 + 1 = 4.
    EXPECT_EQ(count(text, "<note>"), size_t(number(built.out, "notes") + number(built.out, "rests")))
        << built.out;
    if (HaveDTD()) {
      EXPECT_EQ(Validate(base + ".xml"), "");
    }
    if (!haveMuseScore) continue;
    const std::string back = base + "-back.musicxml";
    testsupport::ToolResult ms = testsupport::RunProgram(
        "/usr/bin/env", {"QT_QPA_PLATFORM=offscreen", "HOME=" + Scratch(),
                         "XDG_CONFIG_HOME=" + Scratch(), "XDG_DATA_HOME=" + Scratch(),
                         "XDG_CACHE_HOME=" + Scratch(), "XDG_RUNTIME_DIR=" + Scratch(), mscore,
                         "-F", "-o", back, base + ".xml"});
    ASSERT_EQ(ms.status, 0) << ms.out << ms.err;
    const std::string again = testsupport::ReadFileText(back);
    // The round trip is compared with the exported text and not with the build's figures, so only
    // a loss between writing and reading shows here.
    EXPECT_EQ(count(again, "<measure "), count(text, "<measure "));
    EXPECT_EQ(count(again, "<note>") + count(again, "<note "), count(text, "<note>"));
    EXPECT_EQ(count(again, "<time-modification>"), count(text, "<time-modification>"));
  }
}

// Built pages keep what their records hold: the highest positions a treble
// stave holds (up to C7, four ledger lines above) as pitches, not rests; a
// tuplet the engine read, with no beam or number text, as a triplet.
TEST_F(MusicXMLExport, BuiltPagesKeepHighNotesAndTheEnginesTuplets) {
  const struct {
    const char* page;
    std::vector<std::string> notes;  // step, octave and duration (divisions)
    // Counts time-modification elements, which are written once a note: one triplet gives 3.
    size_t tuplets;
  } cases[] = {
      {"high-notes", {"C7 1", "B6 1", "A6 1", "G6 1"}, 0},
      {"engine-triplet", {"D5 2", "C5 2", "B4 2", "A4 3", "G4 3"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string base = Scratch() + "/" + c.page;
    testsupport::ToolResult built = testsupport::RunProgram(
        TM_TOOL, {"build-page", std::string(TM_TEST_DATA) + "/pagebuild/" + c.page + ".json", base + ".opt"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    testsupport::ToolResult exported =
        testsupport::RunProgram(TM_TOOL, {"export", "musicxml", base + ".opt", base + ".xml"});
    ASSERT_EQ(exported.status, 0) << exported.out << exported.err;
    const std::string text = testsupport::ReadFileText(base + ".xml");
    std::vector<std::string> notes;
    // The \s* parts cross line ends and indentation, so the raw text can be searched. Octave must
    // follow step directly, so a note with an alter element between them would be missing from the
    // list and fail the comparison.
    const std::regex note(
        "<step>([A-G])</step>\\s*<octave>([0-9])</octave>\\s*</pitch>\\s*<duration>([0-9]+)</duration>");
    for (std::sregex_iterator it(text.begin(), text.end(), note), end; it != end; ++it)
      notes.push_back((*it)[1].str() + (*it)[2].str() + " " + (*it)[3].str());
    // The vectors are compared whole, so the order of the notes counts as well as their pitch and
    // length.
    EXPECT_EQ(notes, c.notes);
    // A high note that couldn't be given a pitch would come out as a rest, so these pages must
    // have none.
    EXPECT_EQ(text.find("<rest"), std::string::npos);
    size_t tuplets = 0;
    for (size_t at = text.find("<time-modification>"); at != std::string::npos;
         at = text.find("<time-modification>", at + 1))
      ++tuplets;
    EXPECT_EQ(tuplets, c.tuplets);
    if (HaveDTD()) {
      EXPECT_EQ(Validate(base + ".xml"), "");
    }
  }
}
