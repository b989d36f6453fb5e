// The engine's MusicXML writers on small prepared models: the document, the
// measures and the bar walk, notes, directions and harmony, the 1.1 layout,
// and the writers' limits.
#include "Code/Varden/Exptmxml.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Code/Varden/Attach.h"
#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Intmath.h"
#include "ScoreBuilder.h"
#include "VardenFixture.h"
#include "support/core/TempFolder.h"

namespace {

// Times in this model are fractions of a whole note packed into one int, so T(1, 4) is a
// crotchet's length and T(3, 4) is where the fourth crotchet of a bar starts.
int T(int n, int d) { return makeniffrat(n, d); }

// The lines of a document without their indentation, joined by newlines.
std::string Flat(const std::string& doc) {
  std::istringstream in(doc);
  std::string line, out;
  while (std::getline(in, line)) {
    // Only leading tabs are stripped, so spaces within a line stay in the expected strings. A line
    // of nothing but tabs becomes empty, and the last line gains a newline even if it had none.
    size_t k = line.find_first_not_of('\t');
    out += (k == std::string::npos ? "" : line.substr(k)) + "\n";
  }
  return out;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after each hit rather than past the whole match, so
  // overlapping matches would count separately.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each test builds a small score in b_, calls Prepare, then exports to a file in dir_ and searches
// the text. Models may be edited freely before Prepare, which reads the finished bars. A test that
// builds a second model in one body calls b_.Free() before the next Make.
class Exptmxml : public VardenTest {
 protected:
  void TearDown() override {
    // The break settings persist from one export to the next, so a test that changed them would
    // alter the tests after it. Passing -1 for both brings back the writer's default.
    exptmxml_setbreaks(-1, -1);
    exptutil_tidyup();
    b_.Free();
    VardenTest::TearDown();
  }
  // Slots, bar lengths from the barlines, attachments (unless the test set
  // them), pitches and bar start times.
  void Prepare(bool attach = true) {
    mscrutil_fillinoutindices(&b_.score);
    for (int p = 0; p < b_.score.nofpages; ++p)
      for (int y = 0; y < b_.score.pages[p].nofsystems; ++y)
        for (int k = 0; k < b_.Sys(p, y).nofstaves; ++k)
          for (int b = 0; b < b_.Stave(p, y, k).nofbars; ++b) {
            // The barline is the last item of its bar, and its timeslice is the time at which the
            // bar ends. Copying it gives the bar its length, so any change a test makes to that
            // timeslice must come before Prepare. A bar needs at least this one item.
            MScriptBar& bar = b_.Bar(p, y, k, b);
            bar.bartime = bar.items[bar.nofitems - 1].barline.timeslice;
          }
    // Tests that set bar and item numbers by hand pass false, so that those attachments stand. The
    // others give only positions and let the engine find the notes.
    if (attach) attach_all(&b_.score);
    // This comes last because it works on the finished model, with slots, bar lengths and
    // attachments in place. An export without Prepare is refused with the tag Xunprepxml.
    exptutil_augmentscore(&b_.score);
  }
  // Writes the score to a file and reads the bytes back unchanged. An error tag fails the test
  // unless the caller passes a pointer to receive it. The two versions have separate file names,
  // so one export does not overwrite the other.
  std::string Export(int version = EXPTMXML_10, const char** tag = nullptr) {
    const std::string path = dir_.Path(version == EXPTMXML_11 ? "out11.xml" : "out.xml");
    const char* t = exptmxml_mscripttofile(&b_.score, path.c_str(), version);
    if (tag != nullptr) *tag = t;
    EXPECT_TRUE(t == nullptr || tag != nullptr) << t;
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string Flat10() { return Flat(Export()); }
  // A crotchet at column 100 + 200 i of bar b, starting at i/4.
  int Crotchet(int b, int i, std::initializer_list<int> ps = {0}, int k = 0, int y = 0) {
    // The pitches in ps count staff steps downwards from the middle line: under a treble clef 0 is
    // B4, -1 is C5 and 2 is G4. The result is the item's index in its bar, ready for ChordAt.
    return b_.Add(0, y, k, b, ScoreBuilder::Chord(100 + 200 * i, T(i, 4), ps));
  }
  // A chord of a beamed group, its beam as given.
  void AddBeamed(int b, const MScriptChord& c) {
    MScriptBarItem it;
    // The item holds more than the chord, so all of it is cleared before the kind and chord are
    // set. Otherwise the engine would be given stack contents in the remaining fields.
    std::memset(&it, 0, sizeof it);
    it.kind = MSCRIPT_CHORD;
    it.chord = c;
    mscrutil_insertsymbol(&b_.Bar(0, 0, 0, b), &it);
  }
  MScriptChord& ChordAt(int b, int item, int k = 0, int y = 0, int p = 0) {
    return b_.Bar(p, y, k, b).items[item].chord;
  }
  // Adds a text to a stave of the first system, already attached to an item, so Prepare(false)
  // should follow. The tests use type 0 for plain words and type 1 for chord symbols. abot is a
  // row measured from the top of the stave: -40 lies above it and 80 below a stave 64 units high.
  MScriptStaveText& AddText(int k, int type, const char* text, int abot, int bar, int item) {
    MScriptStave& st = b_.Stave(0, 0, k);
    MScriptStaveText& t = ScoreBuilder::Append(&st.texts, &st.noftexts);
    mscrptio_filldefaultstavetext(&t);
    t.type = (unsigned char)type;
    // The copy leaves the last byte of the array alone, so a text that fills the rest still ends
    // where the defaults put a zero.
    std::strncpy(t.text$, text, sizeof t.text$ - 1);
    t.abot = abot;
    t.bar = bar;
    t.item = item;
    return t;
  }
  // Adds a repeat sign or ending from bar to endbar, attached to the first item of each. A sign at
  // a single point, such as the segno, passes -1 as endbar. The reference returned lets a test
  // adjust the rest.
  MScriptFlowControl& AddFlow(int k, int type, int r, int bar, int endbar) {
    MScriptStave& st = b_.Stave(0, 0, k);
    MScriptFlowControl& f = ScoreBuilder::Append(&st.flowcontrols, &st.nofflowcontrols);
    mscrptio_filldefaultflowcontrol(&f);
    f.type = (unsigned char)type;
    f.r = r;
    f.bar = bar;
    f.endbar = endbar;
    f.item = f.enditem = 0;
    return f;
  }
  // A slur between two notes of stave 0 of system 0, attached by hand.
  MScriptSlurEtc& Slur(int lbar, int litem, int rbar, int ritem, int radius = 20) {
    // The corner positions are dummies, because the ends are given as bar and item numbers
    // instead. Use it with Prepare(false). The sign of radius chooses the side: -20 is written as
    // a slur over the notes, 20 as one under them.
    MScriptSlurEtc& s = b_.AddSlur(0, 0, {0, 0}, {0, 0}, radius);
    s.leftstave = s.rightstave = 0;
    s.leftbar = lbar, s.leftitem = litem, s.leftnote = 0;
    s.rightbar = rbar, s.rightitem = ritem, s.rightnote = 0;
    s.leftpartner = s.rightpartner = -1;
    return s;
  }
  ScoreBuilder b_;
  testsupport::TempFolder dir_{"tm-exptmxml"};
};

// The one test that compares a whole document, tabs and blank lines included. The others search
// for fragments, so a change in the order or indentation of the output shows up here first.
TEST_F(Exptmxml, FourCrotchetsMakeAWholeDocument) {
  // The outer list holds pages, each page lists the number of staves in each of its systems, and
  // the last argument is the number of bars in a system. {{1, 1}, {1}} would be two systems on the
  // first page and one on the second.
  b_.Make({{1}}, 1);
  MScriptBarItem clef;
  std::memset(&clef, 0, sizeof clef);
  clef.kind = MSCRIPT_CLEF;
  clef.clef.shape = Treble;
  clef.clef.pitchposn = 2;
  clef.clef.centre = {32, 20};
  mscrutil_insertsymbol(&b_.Bar(0, 0, 0, 0), &clef);
  for (int i = 0; i < 4; ++i) Crotchet(0, i);
  Prepare();
  // The shortest value in the score is a crotchet, so one division per crotchet is enough and the
  // duration is 1. The notations element is written even when it has nothing inside.
  const std::string note =
      "\t\t\t<note>\n"
      "\t\t\t\t<pitch>\n"
      "\t\t\t\t\t<step>B</step>\n"
      "\t\t\t\t\t<octave>4</octave>\n"
      "\t\t\t\t</pitch>\n"
      "\t\t\t\t<duration>1</duration>\n"
      "\t\t\t\t<voice>1</voice>\n"
      "\t\t\t\t<type>quarter</type>\n"
      "\t\t\t\t<stem>up</stem>\n"
      "\t\t\t\t<notations>\n"
      "\t\t\t\t</notations>\n"
      "\t\t\t</note>\n";
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<!DOCTYPE score-partwise\n"
      "PUBLIC \"-//Recordare//DTD MusicXML 1.0 Partwise//EN\"\n"
      "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
      "\n\n"
      "<score-partwise>\n"
      "\t<identification>\n"
      "\t\t<encoding>\n"
      "\t\t\t<software>Quillmar Music Reader 2</software>\n"
      "\t\t\t<encoding-description>Scanning program</encoding-description>\n"
      "\t\t</encoding>\n"
      "\t</identification>\n"
      "\n"
      "\t<part-list>\n"
      "\t\t<score-part id=\"P1\">\n"
      "\t\t\t<part-name>Part_1</part-name>\n"
      "\t\t</score-part>\n"
      "\t</part-list>\n"
      "\n"
      "\t<part id=\"P1\">\n"
      "\t\t<measure number = \"1\">\n"
      "\t\t\t<attributes>\n"
      "\t\t\t\t<divisions>1</divisions>\n"
      "\t\t\t\t<key>\n"
      "\t\t\t\t\t<fifths>0</fifths>\n"
      "\t\t\t\t</key>\n"
      "\t\t\t\t<time symbol=\"normal\">\n"
      "\t\t\t\t\t<beats>4</beats>\n"
      "\t\t\t\t\t<beat-type>4</beat-type>\n"
      "\t\t\t\t</time>\n"
      "\t\t\t\t<staves>1</staves>\n"
      "\t\t\t\t<clef number = \"1\">\n"
      "\t\t\t\t\t<sign>G</sign>\n"
      "\t\t\t\t\t<line>2</line>\n"
      "\t\t\t\t\t<clef-octave-change>0</clef-octave-change>\n"
      "\t\t\t\t</clef>\n"
      "\t\t\t</attributes>\n" +
      note + note + note + note +
      "\t\t</measure>\n"
      "<!--===================================================-->\n"
      "\t</part>\n"
      "\n"
      "</score-partwise>\n";
  EXPECT_EQ(Export(), expected);
  // The count belongs to the export just made, so it has to be read after Export.
  EXPECT_EQ(exptmxml_measureswritten(), 1);
}

// The clef in the attributes and the pitches under it: an F clef on the
// middle line is written there and its middle line is F; a treble clef
// with an 8 below sounds an octave down.
TEST_F(Exptmxml, BaritoneAndOctaveTrebleClefs) {
  struct {
    int shape, pitchposn;
    // These fragments contain tabs because the search below runs on the raw export and not on
    // Flat10.
    const char *clef, *pitch;
  } const cases[] = {
      {Bass, 0, "<sign>F</sign>\n\t\t\t\t\t<line>3</line>\n\t\t\t\t\t<clef-octave-change>0<",
       "<step>F</step>\n\t\t\t\t\t<octave>3</octave>"},
      {Bass, -2, "<sign>F</sign>\n\t\t\t\t\t<line>4</line>\n\t\t\t\t\t<clef-octave-change>0<",
       "<step>D</step>\n\t\t\t\t\t<octave>3</octave>"},
      {TrebleDown8, 2, "<sign>G</sign>\n\t\t\t\t\t<line>2</line>\n\t\t\t\t\t<clef-octave-change>-1<",
       "<step>B</step>\n\t\t\t\t\t<octave>3</octave>"},
  };
  for (const auto& c : cases) {
    b_.Make({{1}}, 1);
    MScriptBarItem clef;
    std::memset(&clef, 0, sizeof clef);
    clef.kind = MSCRIPT_CLEF;
    clef.clef.shape = (unsigned char)c.shape;
    clef.clef.pitchposn = c.pitchposn;
    clef.clef.centre = {32, 20};
    mscrutil_insertsymbol(&b_.Bar(0, 0, 0, 0), &clef);
    for (int i = 0; i < 4; ++i) Crotchet(0, i);
    Prepare();
    const std::string out = Export();
    EXPECT_NE(out.find(c.clef), std::string::npos) << c.shape << " " << c.pitchposn << "\n" << out;
    EXPECT_NE(out.find(c.pitch), std::string::npos) << c.shape << " " << c.pitchposn;
    // Each case builds its own model, so the last one is released before the next Make. TearDown
    // calls Free once more after the final case.
    b_.Free();
  }
}

// A triplet quaver lasts 1/8 times 2/3, or 1/12 of a whole note, which is a third of a crotchet,
// and a plain quaver is half of one. The smallest number of divisions that holds both is 6, giving
// durations of 2 and 3.
TEST_F(Exptmxml, ATripletBesideQuaversGivesSixDivisions) {
  b_.Make({{1}}, 1);
  for (int i = 0; i < 3; ++i) {
    MScriptChord c = ScoreBuilder::Chord(100 + 100 * i, T(i, 12));
    c.basicduration = T(1, 8);
    c.tuplettransform = T(2, 3);
    // The shared ID makes the three chords one group, which is why a single start and a single
    // stop are expected even though every member carries its own time-modification.
    c.tupletID = 0;
    c.nflags = 1;
    b_.Add(0, 0, 0, 0, c);
  }
  for (int i = 0; i < 2; ++i) {
    // The plain quavers begin at 2/8, exactly where the triplet of three twelfths ends, so no gap
    // arises between the groups.
    MScriptChord c = ScoreBuilder::Chord(500 + 100 * i, T(2 + i, 8));
    c.basicduration = T(1, 8);
    c.nflags = 1;
    b_.Add(0, 0, 0, 0, c);
  }
  Prepare();
  const std::string doc = Flat10();
  EXPECT_NE(doc.find("<divisions>6</divisions>"), std::string::npos);
  EXPECT_EQ(Count(doc, "<duration>2</duration>"), 3u);
  EXPECT_EQ(Count(doc, "<duration>3</duration>"), 2u);
  EXPECT_EQ(Count(doc, "<time-modification>\n<actual-notes>3</actual-notes>\n<normal-notes>2</normal-notes>\n"
                       "</time-modification>"),
            3u);
  // The five fill half the bar of 24: a forward of 12 closes it.
  EXPECT_NE(doc.find("<forward>\n<duration>12</duration>\n<voice>1</voice>\n<staff>1</staff>\n</forward>"),
            std::string::npos)
      << doc;
  EXPECT_EQ(Count(doc, "<tuplet type=\"start\"/>"), 1u);
  EXPECT_EQ(Count(doc, "<tuplet type=\"stop\"/>"), 1u);
}

TEST_F(Exptmxml, ASplitStaveIsTwoPartsFilledWithForwards) {
  b_.Make({{1}}, 1);
  b_.Stave(0, 0, 0).voicessplit = 1;
  for (int i = 0; i < 4; ++i) {
    // Two notes above the middle line with stems up fill the first half of the bar, two below it
    // with stems down the second. Each voice is therefore silent for half the bar, and the writer
    // has to account for that time.
    const int item = Crotchet(0, i, {i < 2 ? -2 : 2});
    ChordAt(0, item).stemup = i < 2;
    ChordAt(0, item).voiceID = i < 2 ? 0 : 1;
  }
  Prepare();
  const std::string doc = Flat10();
  const size_t p2 = doc.find("<part id=\"P2\">");
  ASSERT_NE(p2, std::string::npos);
  // The document is cut where the second part begins, so that the counts can show that no note has
  // strayed into the wrong part.
  const std::string upper = doc.substr(0, p2), lower = doc.substr(p2);
  EXPECT_EQ(Count(upper, "<stem>up</stem>"), 2u);
  EXPECT_EQ(Count(upper, "<stem>down</stem>"), 0u);
  EXPECT_EQ(Count(lower, "<stem>down</stem>"), 2u);
  EXPECT_EQ(Count(lower, "<stem>up</stem>"), 0u);
  // The upper part's notes end after two of the four divisions, and a forward over the other two
  // completes its measure. Here the forward does name its voice and staff.
  EXPECT_NE(upper.find("</note>\n<forward>\n<duration>2</duration>\n<voice>1</voice>\n<staff>1</staff>\n</forward>"),
            std::string::npos);
  // The lower part starts after a forward over the upper's half bar, and
  // its voices are its own: the forward names none.
  EXPECT_NE(lower.find("</attributes>\n<forward>\n<duration>2</duration>\n</forward>\n<note>"), std::string::npos);
}

TEST_F(Exptmxml, ATwoStavePartBacksUpAndWritesOneBarline) {
  b_.Make({{2}}, 1);
  // Joining the upper stave to the one below makes the pair one part with two staves. Without it
  // they would be exported as P1 and P2.
  b_.Stave(0, 0, 0).joinedtobelow = 1;
  for (int k = 0; k < 2; ++k) {
    // The barline is item 0 only while the bar is empty. Once chords are inserted they come before
    // it, so its type has to be set before the loop that adds them.
    b_.Bar(0, 0, k, 0).items[0].barline.type = Double;
    for (int i = 0; i < 4; ++i) Crotchet(0, i, {0}, k);
  }
  AddText(1, 0, "dolce", 80, 0, 1);
  Prepare(false);
  const std::string doc = Flat10();
  EXPECT_EQ(Count(doc, "<part id="), 1u);
  EXPECT_NE(doc.find("<staves>2</staves>"), std::string::npos);
  // After the upper stave's four crotchets the time stands at 4, and a backup of 4 returns it to
  // the start of the bar before the lower stave is written.
  EXPECT_NE(doc.find("<staff>1</staff>\n<notations>\n</notations>\n</note>\n<backup>\n<duration>4</duration>\n"
                     "</backup>\n<note>"),
            std::string::npos);
  EXPECT_EQ(Count(doc, "<staff>1</staff>"), 4u);
  EXPECT_EQ(Count(doc, "<staff>2</staff>"), 5u);  // the words too
  // A stave 64 units high corresponds to 40 tenths, and default-y grows upwards, so row 80 becomes
  // -50.
  EXPECT_NE(doc.find("<words default-y=\"-50\" font-style=\"normal\">dolce</words>\n</direction-type>\n"
                     "<staff>2</staff>\n</direction>"),
            std::string::npos);
  // Both staves have a double barline, but the part writes only one, after the backup and so after
  // the music of both staves.
  EXPECT_EQ(Count(doc, "<bar-style>light-light</bar-style>"), 1u);
  EXPECT_LT(doc.find("<backup>"), doc.find("light-light"));
}

TEST_F(Exptmxml, BarsAreNumberedAsMeasures) {
  // Bar 0 takes no time (a clef change before the music), bar 1 is whole,
  // bar 2 a rest of three bars, bar 3 whole, bar 4 fictitious.
  b_.Make({{1}}, 5);
  // With no time of its own the bar does not advance the measure number. Prepare later copies this
  // zero into bartime.
  b_.Bar(0, 0, 0, 0).items[0].barline.timeslice = T(0, 1);
  Crotchet(1, 0);
  MScriptChord mm = ScoreBuilder::Chord(100, T(0, 1));
  mm.notes[0].shape = MultiBarRest;
  // One bar of the model stands for three measures. Bars 0 and 1 make measure 1, this rest
  // measures 2 to 4, and bar 3 measure 5, while the invented bar 4 adds none.
  mm.nofmmrestbars = 3;
  b_.Add(0, 0, 0, 2, mm);
  Crotchet(3, 0);
  b_.Bar(0, 0, 0, 4).items[0].barline.timeslice = T(0, 1);
  b_.Bar(0, 0, 0, 4).items[0].barline.invented = 1;
  Prepare();
  const std::string doc = Flat10();
  EXPECT_EQ(Count(doc, "<measure number = \"1\">"), 1u);
  // The zero-time bar and the next share measure 1, a separator inside.
  EXPECT_NE(doc.find("<measure number = \"1\">\n<attributes>"), std::string::npos);
  EXPECT_LT(doc.find("<!--"), doc.find("<measure number = \"2\">"));
  // The two bars that share measure 1 must close it just once between them.
  EXPECT_EQ(Count(doc.substr(0, doc.find("<measure number = \"2\">")), "</measure>"), 1u);
  for (int n : {2, 3, 4, 5}) EXPECT_EQ(Count(doc, "<measure number = \"" + std::to_string(n) + "\">"), 1u) << n;
  EXPECT_EQ(Count(doc, "<measure number = \"6\">"), 0u);
  EXPECT_NE(doc.find("<measure-style>\n<multiple-rest>3</multiple-rest>\n</measure-style>"), std::string::npos);
  // The long rest is written out as three separate whole-bar rests of 4 divisions each, with no
  // note type, besides the multiple-rest mark.
  EXPECT_EQ(Count(doc, "<rest/>\n<duration>4</duration>\n<voice>1</voice>\n</note>"), 3u);
  EXPECT_EQ(exptmxml_measureswritten(), 5);
}

TEST_F(Exptmxml, BreaksAtNewSystemsAndPages) {
  b_.Make({{1, 1}, {1}}, 1);
  for (int p = 0; p < 2; ++p)
    for (int y = 0; y < b_.score.pages[p].nofsystems; ++y) b_.Add(p, y, 0, 0, ScoreBuilder::Chord(100, T(0, 1)));
  Prepare();
  std::string doc = Flat10();
  // By default both breaks are marked as new systems, the page turn included, and pages are not
  // mentioned. The very first system gets no mark.
  EXPECT_EQ(Count(doc, "<print new-system=\"yes\"/>"), 2u);
  EXPECT_EQ(Count(doc, "new-page"), 0u);
  // The first argument turns the system marks on or off and the second the page marks. With both
  // on, the system that opens page two carries both attributes.
  exptmxml_setbreaks(1, 1);
  doc = Flat10();
  EXPECT_NE(doc.find("<measure number = \"2\">\n<print new-system=\"yes\"/>"), std::string::npos);
  EXPECT_NE(doc.find("<measure number = \"3\">\n<print new-system=\"yes\" new-page=\"yes\"/>"), std::string::npos);
  // With page marks alone, the system break within page one is not written at all, so a single
  // print element is left.
  exptmxml_setbreaks(0, 1);
  doc = Flat10();
  EXPECT_EQ(Count(doc, "<print"), 1u);
  EXPECT_NE(doc.find("<measure number = \"3\">\n<print new-page=\"yes\"/>"), std::string::npos);
}

TEST_F(Exptmxml, AnInventedStaveRestsThroughItsBar) {
  b_.Make({{2}}, 1);
  for (int i = 0; i < 4; ++i) Crotchet(0, i);
  // The second stave holds nothing but its barline. Marked as invented, the stave still needs a
  // full measure, so it gets a rest of 4 divisions, and its invented barline is written with the
  // style none.
  b_.Stave(0, 0, 1).invented = 1;
  b_.Bar(0, 0, 1, 0).items[0].barline.invented = 1;
  Prepare();
  const std::string doc = Flat10();
  const std::string p2 = doc.substr(doc.find("<part id=\"P2\">"));
  EXPECT_NE(p2.find("</attributes>\n<note>\n<rest/>\n<duration>4</duration>\n<voice>1</voice>\n</note>\n"
                    "<barline location=\"right\">\n<bar-style>none</bar-style>\n</barline>"),
            std::string::npos);
}

TEST_F(Exptmxml, EndingsAreWrittenInEveryPart) {
  b_.Make({{2}}, 3);
  for (int b = 0; b < 3; ++b)
    for (int k = 0; k < 2; ++k) Crotchet(b, 0, {0}, k);
  // The bracket sits on the top stave only, from bar 1 to bar 2, which are measures 2 and 3.
  AddFlow(0, Ending2, -40, 1, 2);
  Prepare(false);
  std::string doc = Flat10();
  for (const char* part : {"<part id=\"P1\">", "<part id=\"P2\">"}) {
    const std::string p = doc.substr(doc.find(part));
    EXPECT_NE(p.find("<measure number = \"2\">\n<barline location=\"left\">\n<ending type=\"start\" number=\"2\"/>"),
              std::string::npos);
    EXPECT_NE(p.find("<barline location=\"right\">\n<ending type=\"stop\" number=\"2\"/>\n</barline>\n</measure>\n"
                     "<!--===================================================-->\n</part>"),
              std::string::npos);
  }
  // MusicXML 1.1 places the bracket.
  doc = Flat(Export(EXPTMXML_11));
  // Row -40 lies 40 units above the stave, which is 25 tenths. The two matches are one for each
  // part.
  EXPECT_EQ(Count(doc, "<ending type=\"start\" number=\"2\" default-y=\"25\"/>"), 2u);
}

TEST_F(Exptmxml, BeamsBeginContinueEndAndHook) {
  b_.Make({{1}}, 1);
  // These are the numbers of beams on each side of a stem. The last chord has two on its left
  // while its neighbour sends only one to the right, so the second beam joins nothing and becomes
  // a backward hook.
  const int left[4] = {0, 1, 1, 2}, right[4] = {1, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    MScriptChord c = ScoreBuilder::Chord(100 + 100 * i, T(i, 8));
    c.basicduration = T(1, i == 3 ? 16 : 8);
    c.beam = MScriptBeam{0, 4, left[i], right[i]};
    AddBeamed(0, c);
  }
  Prepare();
  const std::string doc = Flat10();
  const char* expected[] = {
      "<beam number=\"1\">begin</beam>\n<notations>",
      "<beam number=\"1\">continue</beam>\n<notations>",
      "<beam number=\"1\">continue</beam>\n<notations>",
      "<beam number=\"1\">end</beam>\n<beam number=\"2\">backward hook</beam>\n<notations>",
  };
  size_t at = 0;
  for (const char* e : expected) {
    // Each search starts after the previous hit, so the fragments must occur in this order, and
    // the two identical continue entries have to match two different notes.
    at = doc.find(e, at);
    ASSERT_NE(at, std::string::npos) << e << "\n" << doc;
    ++at;
  }
  EXPECT_NE(doc.find("<type>16th</type>"), std::string::npos);
}

TEST_F(Exptmxml, RestsChordsAndAccidentals) {
  b_.Make({{1}}, 2);
  MScriptChord whole = ScoreBuilder::Chord(100, T(0, 1));
  // The chord is turned into a rest by its shape, and it keeps the stem that Chord gave it. That
  // is why a stem follows the voice in the text expected below.
  whole.notes[0].shape = SBreveRest;
  whole.basicduration = T(1, 1);
  b_.Add(0, 0, 0, 0, whole);
  MScriptChord high = ScoreBuilder::Rest(100, T(0, 1));
  // Four steps above the middle line of B4 is F5, so this rest has to state its display position.
  high.notes[0].p = -4;
  b_.Add(0, 0, 0, 1, high);
  b_.Add(0, 0, 0, 1, ScoreBuilder::Rest(300, T(1, 4)));
  const int chord = b_.Add(0, 0, 0, 1, ScoreBuilder::Chord(500, T(1, 2), {-2, 0, 2}));
  ChordAt(1, chord).notes[0].accid = DoubleFlat;
  ChordAt(1, chord).naugdots = 1;
  // A dotted crotchet is one and a half crotchets, which needs two divisions to the crotchet. It
  // then lasts 3, a crotchet rest 2 and a whole bar 8.
  ChordAt(1, chord).basicduration = T(3, 8);
  Prepare();
  const std::string doc = Flat10();
  // Divisions 2: the dotted crotchet's 3/8 is the shortest value.
  EXPECT_NE(doc.find("<rest/>\n<duration>8</duration>\n<voice>1</voice>\n<stem>up</stem>"), std::string::npos);
  EXPECT_NE(doc.find("<rest>\n<display-step>F</display-step>\n<display-octave>5</display-octave>\n</rest>"),
            std::string::npos);
  EXPECT_NE(doc.find("<rest/>\n<duration>2</duration>\n<voice>1</voice>\n<type>quarter</type>"), std::string::npos);
  EXPECT_NE(doc.find("<pitch>\n<step>D</step>\n<alter>-2</alter>\n<octave>5</octave>\n</pitch>\n"
                     "<duration>3</duration>\n<voice>1</voice>\n<type>quarter</type>\n<dot/>\n"
                     "<accidental>flat-flat</accidental>"),
            std::string::npos);
  // Only the second and third notes of the three carry the chord mark, since the first one starts
  // the chord.
  EXPECT_EQ(Count(doc, "<chord/>"), 2u);
  EXPECT_NE(doc.find("<note>\n<chord/>\n<pitch>\n<step>B</step>"), std::string::npos);
  EXPECT_NE(doc.find("<note>\n<chord/>\n<pitch>\n<step>G</step>"), std::string::npos);
}

TEST_F(Exptmxml, SlursTakeSixNumbersAndTiesKeepTheirAlteration) {
  b_.Make({{1}}, 2);
  for (int i = 0; i < 4; ++i) Crotchet(0, i);
  Crotchet(1, 0, {-1});
  // Seven slurs running at once from the first chord to the last.
  for (int s = 0; s < 7; ++s) Slur(0, 0, 0, 3, s == 0 ? -20 : 20);
  Prepare(false);
  std::string doc = Flat10();
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(Count(doc, "<slur type=\"start\" number=\"" + std::to_string(n) + "\""), 1u) << n;
    EXPECT_EQ(Count(doc, "<slur type=\"stop\" number=\"" + std::to_string(n) + "\""), 1u) << n;
  }
  EXPECT_EQ(Count(doc, "<slur "), 12u);
  EXPECT_NE(doc.find("<slur type=\"start\" number=\"1\" orientation=\"over\"/>"), std::string::npos);
  EXPECT_NE(doc.find("<slur type=\"start\" number=\"2\" orientation=\"under\"/>"), std::string::npos);
  b_.Free();

  // A sharpened C at the end of bar 0 tied into bar 1.
  b_.Make({{1}}, 2);
  const int sharp = b_.Add(0, 0, 0, 0, ScoreBuilder::Chord(900, T(3, 4), {-1}));
  ChordAt(0, sharp).notes[0].accid = Sharp;
  b_.Add(0, 0, 0, 1, ScoreBuilder::Chord(1100, T(0, 1), {-1}));
  // This slur is given by its positions, as row and column, and ends close to the two notes.
  // Prepare therefore has to attach it and recognise it as a tie.
  b_.AddSlur(0, 0, {16, 910}, {16, 1090}, -20);
  Prepare();
  // The checks that follow hold only for a tie, so the test stops here if the engine has taken the
  // curve for a slur.
  ASSERT_TRUE(b_.Sys(0, 0).slurs[0].tie);
  doc = Flat10();
  // The second note has no accidental of its own. The tie must pass on the sharp as an alter of 1,
  // while no accidental sign is written in the new measure.
  const std::string bar2 = doc.substr(doc.find("<measure number = \"2\">"));
  EXPECT_NE(bar2.find("<step>C</step>\n<alter>1</alter>\n<octave>5</octave>\n</pitch>\n<duration>1</duration>\n"
                      "<tie type=\"stop\"/>"),
            std::string::npos);
  EXPECT_NE(bar2.find("<notations>\n<tied type=\"stop\"/>\n</notations>"), std::string::npos);
  EXPECT_EQ(Count(bar2, "<accidental>"), 0u);
  EXPECT_NE(doc.find("<tie type=\"start\"/>"), std::string::npos);
  EXPECT_NE(doc.find("<tied type=\"start\"/>"), std::string::npos);
}

TEST_F(Exptmxml, LyricWordsAndTuplets) {
  b_.Make({{1}}, 1);
  for (int i = 0; i < 4; ++i) Crotchet(0, i);
  MScriptLyricLine& line = b_.AddLyricLine(0, 0, 0);
  // A trailing hyphen keeps the word open, so the four syllables become begin, middle, middle and
  // end, with the hyphens removed. The lone hyphen writes no lyric and does not break the word.
  const char* texts[] = {"Hal-", "le-", "-", "lu-", "jah"};
  const int items[] = {0, 1, 1, 2, 3};
  for (int e = 0; e < 5; ++e) {
    MScriptLyricElement& el = ScoreBuilder::AddSyllable(line, texts[e], 100 + 200 * items[e]);
    el.bar = 0;
    el.item = items[e];
  }
  // A tuplet of one chord.
  ChordAt(0, 2).tupletID = 0;
  ChordAt(0, 2).tuplettransform = T(2, 3);
  Prepare(false);
  const std::string doc = Flat10();
  size_t at = 0;
  for (const char* s : {"begin</syllabic>\n<text>Hal</text>", "middle</syllabic>\n<text>le</text>",
                        "middle</syllabic>\n<text>lu</text>", "end</syllabic>\n<text>jah</text>"}) {
    at = doc.find(std::string("<lyric number=\"1\">\n<syllabic>") + s, at);
    ASSERT_NE(at, std::string::npos) << s << "\n" << doc;
  }
  EXPECT_EQ(Count(doc, "<lyric "), 4u);
  EXPECT_NE(doc.find("<tuplet type=\"start\"/>\n<tuplet type=\"stop\"/>\n</notations>"), std::string::npos);
}

TEST_F(Exptmxml, DynamicsAndHairpins) {
  b_.Make({{1}}, 1);
  for (int i = 0; i < 4; ++i) Crotchet(0, i);
  // The row decides the placement: 80 lies below the stave and becomes -50, while -24 lies above
  // it and becomes 15.
  MScriptDynamic& below = b_.AddDynamic(0, 0, 0, Dyn_mf, 80, 100);
  below.bar = 0, below.item = 0;
  MScriptDynamic& above = b_.AddDynamic(0, 0, 0, Dyn_sfz, -24, 300);
  above.bar = 0, above.item = 1;
  // The hairpins alternate between crescendo and diminuendo, and all of them run from the second
  // chord to the fourth. Unlike a seventh slur, the seventh hairpin is still written and shares
  // number 6 with the sixth.
  for (int h = 0; h < 7; ++h) {
    MScriptDynamic& d = b_.AddDynamic(0, 0, 0, h % 2 ? Hairpindim : Hairpincres, 90, 100);
    d.bar = d.endbar = 0;
    d.item = 1;
    d.enditem = 3;
  }
  AddFlow(0, Segno, -40, 0, -1).item = 0;
  Prepare(false);
  const std::string doc = Flat10();
  EXPECT_NE(doc.find("<direction placement=\"above\">\n<direction-type>\n<segno default-y=\"25\"/>\n"
                     "</direction-type>\n</direction>"),
            std::string::npos);
  EXPECT_NE(doc.find("<direction placement=\"below\">\n<direction-type>\n<dynamics default-y=\"-50\">\n<mf/>\n"
                     "</dynamics>\n</direction-type>\n</direction>"),
            std::string::npos);
  EXPECT_NE(doc.find("<direction placement=\"above\">\n<direction-type>\n<dynamics default-y=\"15\">\n<sfz/>"),
            std::string::npos);
  for (int n = 1; n <= 6; ++n)
    EXPECT_NE(doc.find("<wedge type=\"" + std::string(n % 2 ? "crescendo" : "diminuendo") + "\" number=\"" +
                       std::to_string(n) + "\" default-y=\"-56\"/>"),
              std::string::npos)
        << n;
  EXPECT_EQ(Count(doc, "number=\"6\" default-y"), 4u);  // two starts, two stops
  EXPECT_EQ(Count(doc, "<wedge type=\"stop\" number=\"6\""), 2u);
  EXPECT_EQ(Count(doc, "<wedge type=\"stop\""), 7u);
  // Starts come before their chord's note, stops after the last note.
  EXPECT_LT(doc.find("<wedge type=\"crescendo\""), doc.find("<note>", doc.find("<sfz/>")));
  EXPECT_GT(doc.find("<wedge type=\"stop\""), doc.rfind("</note>"));
}

TEST_F(Exptmxml, ChordSymbolsThroughTheNameMap) {
  b_.Make({{1}}, 1);
  for (int i = 0; i < 4; ++i) Crotchet(0, i);
  // This name exercises every element: a flat root, the kind m7, an altered fifth as a degree, and
  // a bass after the slash.
  AddText(0, 1, "Bbm7b5/F", -40, 0, 0);
  // H is not a root the map knows, and the result falls back to C major. It shares item 1 with the
  // next symbol, so both go into one harmony element.
  AddText(0, 1, "H7", -40, 0, 1);
  AddText(0, 1, "F#7b9", -40, 0, 1);
  // Over 32 bytes before and after the slash: cut, not overrun.
  AddText(0, 1, "Cmaj7xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx/Ebxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", -40, 0, 2);
  AddText(0, 1, "A&B", -40, 0, 3);
  Prepare(false);
  std::string doc = Flat10();
  EXPECT_NE(doc.find("<harmony>\n<root>\n<root-step>B</root-step>\n<root-alter>-1</root-alter>\n</root>\n"
                     "<kind>minor-seventh</kind>\n<bass>\n<bass-step>F</bass-step>\n<bass-alter>0</bass-alter>\n"
                     "</bass>\n<degree>\n<degree-value>5</degree-value>\n<degree-alter>-1</degree-alter>\n"
                     "<degree-type>alter</degree-type>\n</degree>\n</harmony>"),
            std::string::npos);
  // Two texts at one chord: one harmony, two chords.
  EXPECT_NE(doc.find("<harmony>\n<root>\n<root-step>C</root-step>\n<root-alter>0</root-alter>\n</root>\n"
                     "<kind>major</kind>\n<root>\n<root-step>F</root-step>\n<root-alter>1</root-alter>\n</root>\n"
                     "<kind>dominant</kind>\n<degree>\n<degree-value>9</degree-value>\n"),
            std::string::npos);
  EXPECT_NE(doc.find("<bass>\n<bass-step>E</bass-step>\n<bass-alter>-1</bass-alter>"), std::string::npos);
  // Five texts stand at four chords, so there are four harmony elements.
  EXPECT_EQ(Count(doc, "<harmony>"), 4u);
  doc = Flat(Export(EXPTMXML_11));
  // Version 1.1 also keeps the text as it was read, with the ampersand escaped, even where the
  // kind is only the fallback.
  EXPECT_NE(doc.find("<kind use-symbols=\"no\" text=\"A&amp;B\">major</kind>"), std::string::npos);
  EXPECT_NE(doc.find("<kind use-symbols=\"no\" text=\"Bbm7b5/F\">minor-seventh</kind>"), std::string::npos);
  EXPECT_NE(doc.find("<degree print-object=\"no\">"), std::string::npos);
}

TEST_F(Exptmxml, TextsAreConvertedToUtf8) {
  // Covers the five characters that XML reserves, two letters from the upper half of the table and
  // a hard space. The bytes 0x80, 0x9F and 0x01 are control codes and vanish from the result.
  const std::string in = "a&b\"<>'\xE9\x80\x9F\xFF\xA0\x01~";
  EXPECT_EQ(std::string(exptmxml_textISOtoUTF8(in.c_str())),
            "a&amp;b&quot;&lt;&gt;&apos;\xC3\xA9\xC3\xBF\xC2\xA0~");
  // The conversion stops once 169 bytes are reached.
  const std::string amps(60, '&');
  EXPECT_EQ(std::strlen(exptmxml_textISOtoUTF8(amps.c_str())), 170u);
  // Each letter becomes two bytes. After 84 of them the length is 168, so an 85th is added, and a
  // two-byte character is likewise never split.
  const std::string e(120, '\xE9');
  EXPECT_EQ(std::strlen(exptmxml_textISOtoUTF8(e.c_str())), 170u);
}

TEST_F(Exptmxml, TheLayoutOfVersion11) {
  // Three staves: the third a cue-sized stave, the second hidden in the
  // second system. The first system is indented by 200 units.
  b_.Make({{3, 3}}, 1);
  for (int y = 0; y < 2; ++y)
    for (int k = 0; k < 3; ++k) b_.Add(0, y, k, 0, ScoreBuilder::Chord(100, T(0, 1)));
  for (int y = 0; y < 2; ++y) {
    // Full size is 64 units, so the cue stave at 48 is written with a staff-size of 75 per cent.
    b_.Stave(0, y, 0).size = b_.Stave(0, y, 1).size = 64;
    b_.Stave(0, y, 2).size = 48;
  }
  // A second page-0-only system keeps the indent measurable.
  b_.Sys(0, 0).left = 300;
  b_.Stave(0, 1, 1).invented = 1;
  for (int y = 0; y < 2; ++y)
    for (int k = 0; k < 3; ++k) b_.Bar(0, y, k, 0).items[1].barline.rightlinex = 1000;
  Prepare();
  // Staves of the model: 64 units = 6.77 mm; cue 48 = 5.08 mm.
  std::string doc = Flat(Export(EXPTMXML_11));
  EXPECT_EQ(doc.substr(0, doc.find("<identification>")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!DOCTYPE score-partwise\n"
            "PUBLIC \"-//Recordare//DTD MusicXML 1.1 Partwise//EN\"\n\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
            "\n\n<score-partwise version=\"1.1\">\n");
  // Lengths go through millimetres and the rounded scale of 6.80 mm to 40 tenths. A bar of 1000
  // units is 105.8 mm and therefore 623 tenths, not the 625 that 40/64 would give.
  EXPECT_NE(doc.find("<defaults>\n<scaling>\n<millimeters>6.80</millimeters>\n<tenths>40</tenths>\n</scaling>\n"
                     "<page-layout>\n<page-height>1868</page-height>\n<page-width>1245</page-width>\n"
                     "<page-margins type=\"both\">\n"),
            std::string::npos);
  EXPECT_NE(doc.find("</page-layout>\n<system-layout>\n<system-margins>\n<left-margin>0</left-margin>\n"
                     "<right-margin>0</right-margin>\n</system-margins>\n</system-layout>\n</defaults>\n"),
            std::string::npos);
  const std::string p1 = doc.substr(doc.find("<part id=\"P1\">"), doc.find("<part id=\"P2\">") - doc.find("<part id=\"P1\">"));
  const std::string p2 = doc.substr(doc.find("<part id=\"P2\">"), doc.find("<part id=\"P3\">") - doc.find("<part id=\"P2\">"));
  const std::string p3 = doc.substr(doc.find("<part id=\"P3\">"));
  // 200 units indent = 21.17 mm = 125 tenths; bars 1000 units wide, 623.
  EXPECT_NE(p1.find("<measure number=\"1\" width=\"623\">\n<print>\n<system-layout>\n<system-margins>\n"
                    "<left-margin>125</left-margin>\n<right-margin>0</right-margin>\n</system-margins>\n"
                    "<top-system-distance>100</top-system-distance>\n</system-layout>\n</print>"),
            std::string::npos)
      << doc;
  // The second system: 800 - 384 - 48 units below the last stave, 229.
  EXPECT_NE(p1.find("<measure number=\"2\" width=\"623\">\n<print new-system=\"yes\">\n<system-layout>\n"
                    "<system-distance>229</system-distance>\n</system-layout>\n</print>"),
            std::string::npos);
  // Stave 2 is 128 units below stave 1's foot.
  EXPECT_NE(p2.find("<print>\n<system-layout>\n<system-margins>\n<left-margin>125</left-margin>\n"
                    "<right-margin>0</right-margin>\n</system-margins>\n</system-layout>\n"
                    "<staff-layout number=\"1\">\n<staff-distance>80</staff-distance>\n</staff-layout>\n</print>"),
            std::string::npos);
  // In the system where its stave is hidden, the part's measure has no width attribute.
  EXPECT_NE(p2.find("<measure number=\"2\">\n<print new-system=\"yes\">"), std::string::npos);
  // The two spaces before print-object are what the writer puts out, so the expected text keeps
  // them.
  EXPECT_NE(p2.find("<staff-details number=\"1\"  print-object=\"no\">\n</staff-details>"), std::string::npos);
  // A stave of full size that is always shown needs no staff-details. The cue stave repeats its
  // details in each system, which makes two.
  EXPECT_EQ(Count(p1, "<staff-details"), 0u);
  EXPECT_EQ(Count(p3, "<staff-details number=\"1\" >\n<staff-type>cue</staff-type>\n<staff-size>75</staff-size>\n"
                      "</staff-details>"),
            2u);
  // Beneath the hidden stave the cue stave measures from the first.
  EXPECT_NE(p3.find("<measure number=\"2\" width=\"623\">\n<print new-system=\"yes\">\n<system-layout>\n"
                    "</system-layout>\n<staff-layout number=\"1\">\n<staff-distance>199</staff-distance>"),
            std::string::npos);
}

TEST_F(Exptmxml, AStaveShownAgainAndATwoStavePartsDistances) {
  b_.Make({{2, 2, 2}}, 1);
  b_.Stave(0, 0, 0).joinedtobelow = 1;
  for (int y = 0; y < 3; ++y)
    for (int k = 0; k < 2; ++k) b_.Add(0, y, k, 0, ScoreBuilder::Chord(100, T(0, 1)));
  // The join has to be set in each system, so that the two staves form one part all the way
  // through.
  b_.Stave(0, 1, 0).joinedtobelow = b_.Stave(0, 2, 0).joinedtobelow = 1;
  Prepare();
  const std::string doc = Flat(Export(EXPTMXML_11));
  // Inside a part the distance goes to stave number 2, and it is repeated for each of the three
  // systems. The gap of 128 units gives 80 tenths.
  EXPECT_EQ(Count(doc, "<staff-layout number=\"2\">\n<staff-distance>80</staff-distance>"), 3u);
  EXPECT_EQ(Count(doc, "<staff-details"), 0u);
  // A stave hidden in the middle system and shown again in the last.
  b_.Free();
  b_.Make({{2, 2, 2}}, 1);
  for (int y = 0; y < 3; ++y)
    for (int k = 0; k < 2; ++k) b_.Add(0, y, k, 0, ScoreBuilder::Chord(100, T(0, 1)));
  b_.Stave(0, 1, 1).invented = 1;
  Prepare();
  const std::string d2 = Flat(Export(EXPTMXML_11));
  const std::string p2 = d2.substr(d2.find("<part id=\"P2\">"));
  const size_t hidden = p2.find("print-object=\"no\"");
  ASSERT_NE(hidden, std::string::npos);
  EXPECT_GT(p2.find("print-object=\"yes\""), hidden);
  // Visibility is written only where it changes: no at the second system and yes at the third. The
  // first system, where the stave is simply visible, says nothing.
  EXPECT_EQ(Count(p2, "print-object"), 2u);
}

// The indent of 37 tenths is treated as an uneven left edge and written as 0, whereas the 125
// tenths in TheLayoutOfVersion11 are kept.
TEST_F(Exptmxml, ASmallIndentIsNone) {
  b_.Make({{1, 1}}, 1);
  for (int y = 0; y < 2; ++y) b_.Add(0, y, 0, 0, ScoreBuilder::Chord(100, T(0, 1)));
  b_.Sys(0, 0).left = 160;  // 60 units, 37 tenths
  Prepare();
  EXPECT_NE(Flat(Export(EXPTMXML_11)).find("<left-margin>0</left-margin>\n<right-margin>0</right-margin>\n"
                                            "</system-margins>\n<top-system-distance>"),
            std::string::npos);
}

TEST_F(Exptmxml, LongBarsManyLyricLinesAndLongTexts) {
  // 120 quavers beamed in pairs in one bar; 101 lyric lines.
  b_.Make({{1}}, 1);
  for (int i = 0; i < 120; ++i) {
    MScriptChord c = ScoreBuilder::Chord(100 + 10 * i, T(i, 8));
    c.basicduration = T(1, 8);
    // Pairs are numbered by i / 2. The even chord has a beam only to its right and begins the
    // pair, the odd one only to its left and ends it, so 120 chords give 60 of each.
    c.beam = MScriptBeam{i / 2, 2, i % 2, 1 - i % 2};
    AddBeamed(0, c);
  }
  // The 120 chords take items 0 to 119, so the barline is item 120. The bar lasts 120 quavers, or
  // 15 whole notes, and its line is moved to 2000, beyond the last chord at column 1290.
  b_.Bar(0, 0, 0, 0).items[120].barline.timeslice = T(15, 1);
  b_.Bar(0, 0, 0, 0).items[120].barline.leftlinex = 2000;
  for (int n = 0; n < 101; ++n) {
    MScriptLyricLine& line = b_.AddLyricLine(0, 0, 0);
    MScriptLyricElement& a = ScoreBuilder::AddSyllable(line, "la-", 100);
    a.bar = 0, a.item = 0;
    MScriptLyricElement& z = ScoreBuilder::AddSyllable(line, "la", 110);
    z.bar = 0, z.item = 1;
  }
  AddText(0, 0, std::string(103, 'w').c_str(), -40, 0, 0);
  Prepare(false);
  const std::string doc = Flat10();
  EXPECT_EQ(Count(doc, ">begin</beam>"), 60u);
  EXPECT_EQ(Count(doc, ">end</beam>"), 60u);
  EXPECT_EQ(Count(doc, "<syllabic>begin</syllabic>"), 101u);
  EXPECT_EQ(Count(doc, "<syllabic>end</syllabic>"), 100u);
  EXPECT_NE(doc.find("<lyric number=\"101\">\n<syllabic>single</syllabic>\n<text>la</text>"), std::string::npos);
  // The text is 103 characters long and must come through in full.
  EXPECT_NE(doc.find(std::string(103, 'w') + "</words>"), std::string::npos);
}

TEST_F(Exptmxml, PartsBeginWithTheirOwnWords) {
  // Part 1's word is left open at its end; part 2 must not continue it.
  b_.Make({{2}}, 1);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 2; ++i) Crotchet(0, i, {0}, k);
  for (int k = 0; k < 2; ++k) {
    MScriptLyricLine& line = b_.AddLyricLine(0, 0, k);
    MScriptLyricElement& e = ScoreBuilder::AddSyllable(line, k == 0 ? "hal-" : "la", 100);
    e.bar = 0, e.item = 0;
  }
  Prepare(false);
  const std::string doc = Flat10();
  EXPECT_NE(doc.find("<syllabic>begin</syllabic>\n<text>hal</text>"), std::string::npos);
  EXPECT_NE(doc.find("<syllabic>single</syllabic>\n<text>la</text>"), std::string::npos);
  // A second export starts afresh as well.
  EXPECT_EQ(Flat10(), doc);
}

TEST_F(Exptmxml, WhatTheWritersRefuse) {
  b_.Make({{1}}, 1);
  Crotchet(0, 0);
  const char* tag = nullptr;
  // Prepare has not been called yet. Passing a pointer for the tag lets the test inspect the
  // refusal, which Export would otherwise report as a failure.
  Export(EXPTMXML_10, &tag);
  ASSERT_NE(tag, nullptr);
  EXPECT_STREQ(tag, "Xunprepxml");
  Prepare();
  EXPECT_STREQ(exptmxml_mscripttofile(&b_.score, dir_.Path("no/such/folder/out.xml").c_str(), EXPTMXML_10),
               "Xopenxml");
  // An empty path is refused in the same way as one in a folder that does not exist.
  EXPECT_STREQ(exptmxml_mscripttofile(&b_.score, "", EXPTMXML_11), "Xopenxml");
  // A folder in the way of the rename: the write fails, nothing is left.
  mkdir(dir_.Path("taken.xml").c_str(), 0700);
  EXPECT_STREQ(exptmxml_mscripttofile(&b_.score, dir_.Path("taken.xml").c_str(), EXPTMXML_10), "Xwritexml");
  struct stat st {};
  EXPECT_NE(stat(dir_.Path("taken.xml.part").c_str(), &st), 0);
  // After all these failures the same prepared score still exports, so a refusal leaves nothing
  // behind that blocks the next call.
  EXPECT_EQ(exptmxml_mscripttofile(&b_.score, dir_.Path("fine.xml").c_str(), EXPTMXML_10), nullptr);
}

}  // namespace
