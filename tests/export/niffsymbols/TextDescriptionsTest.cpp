// Text descriptions: what each kind reads from its item and writes to NIFF
// (against the recording call layer) and to MusicXML (against the bytes of a
// written file); the dynamic vocabulary; tempo tracking across texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/NiffWriterError.h"
#include "export/MusicXMLWriter.h"
#include "export/NiffDescription.h"
#include "export/XMLWriter.h"
#include "SymbolFixtures.h"
#include "platform/File.h"
#include "support/score/RecordingNiffApi.h"
#include "support/core/TempFolder.h"
#include "support/core/Files.h"

using niffsymbols_test::StaveFixture;
using Calls = std::vector<std::string>;

namespace {

// Reads the text item `n` of `f` into a new description of class T.
template <class T>
std::unique_ptr<T> Read(const StaveFixture& f, int n, long offset = 40) {
  // The offset is handed in by the caller, which is why 40 turns up again in expected calls such
  // as WriteText(40).
  std::unique_ptr<T> text(new T);
  text->ReadFromTMDoc(f.Item(n), offset);
  return text;
}

// Writes one text to the stave, marks and installs it, then reads it back as item 0. The fixture
// must still be empty: with an earlier item in it, item 0 would be that one.
template <class T>
std::unique_ptr<T> RelativeText(int subtype, int x, int y, const std::u16string& s,
                                StaveFixture& f) {
  f.Stave().RelativeText(subtype, x, y, s);
  f.Mark();
  f.Install();
  return Read<T>(f, 0);
}

// A description without text can hold a null pointer, and building a std::u16string from null is
// undefined, so null becomes an empty string first.
std::u16string Text(const CNiffDescriptionText& t) {
  return t.GetString().GetText() ? t.GetString().GetText() : u"";
}

TEST(TextDescription, RelativeTextPlacedOnTheTimeSliceWithTheHeightNegated) {
  StaveFixture f;
  auto text = RelativeText<CNiffDescriptionTextMisc>(kMiscStaffText, 3, 10, u"dolce", f);
  EXPECT_EQ(Text(*text), u"dolce");
  EXPECT_EQ(text->GetString().GetOffset(), 40);
  // Relative offsets are stored in mm and read in document units (x5).
  EXPECT_EQ(text->GetHorizDisplacement(), 15);
  // The height keeps its sign in the description, 10 times 5. The sign changes on output, which
  // writes -50.
  EXPECT_EQ(text->GetVerticalDisplacement(), 50);

  testsupport::RecordingNiffApi niff;
  text->OutputToNiffFile();
  // The order is part of the check: the tags apply to the chunk before them, so the text has to
  // come first.
  EXPECT_EQ(niff.Calls(), (Calls{"WriteText(40)", "WriteTagAnchorOverride('tmsl')",
                                 "WriteTagAbsPlacement(15,-50)"}));
}

TEST(TextDescription, PlacementIsTheDisplacementWithTheHeightNegated) {
  struct Case {
    int x, y;
    const char* placement;
  } cases[] = {{3, 10, "WriteTagAbsPlacement(3,-10)"},
               {-3, -10, "WriteTagAbsPlacement(-3,10)"},
               {0, 0, "WriteTagAbsPlacement(0,0)"}};
  for (const Case& k : cases) {
    CNiffDescriptionTextRehearsal text;
    text.SetDisplacement(k.x, k.y);
    testsupport::RecordingNiffApi niff;
    text.OutputToNiffFile();
    EXPECT_EQ(niff.Calls().back(), k.placement);
  }
}

TEST(TextDescription, NegativeRelativeOffsets) {
  StaveFixture f;
  // -3 becomes -15, and -10 becomes -50, which the output turns into 50.
  auto text = RelativeText<CNiffDescriptionTextTechnique>(kMiscTechnique, -3, -10, u"pizz.", f);
  testsupport::RecordingNiffApi niff;
  text->OutputToNiffFile();
  EXPECT_EQ(niff.Calls().back(), "WriteTagAbsPlacement(-15,50)");
}

TEST(TextDescription, AbsoluteTextKeepsItsPagePosition) {
  StaveFixture f;
  // Page positions go through unchanged: 120 and 80 are neither multiplied by 5 nor negated, and
  // the anchor is 'pghd' in place of the time slice.
  f.Stave().AbsoluteText(kMiscTitle, 120, 80, u"Sonata");
  f.Mark();
  f.Install();
  auto title = Read<CNiffDescriptionTextTitle>(f, 0, 7);
  EXPECT_EQ(Text(*title), u"Sonata");
  testsupport::RecordingNiffApi niff;
  title->OutputToNiffFile();
  EXPECT_EQ(niff.Calls(), (Calls{"WriteText(7)", "WriteTagAnchorOverride('pghd')",
                                 "WriteTagAbsPlacement(120,80)"}));
}

// Texts of format versions before 3 are 8-bit and read the same way.
TEST(TextDescription, EightBitTextOfAnOldDocument) {
  StaveFixture f(2);
  f.Stave().RelativeText(kMiscStaffText, 1, 1, u"rit.");
  f.Mark();
  f.Install();
  auto text = Read<CNiffDescriptionTextMisc>(f, 0);
  EXPECT_EQ(Text(*text), u"rit.");
}

TEST(TextDescription, LabelOfAMultiBarRestHasNoPlacement) {
  CNiffDescriptionTextLabel label;
  // The number 12 becomes the label's text and 96 its string table offset.
  label.SetText(12, 96);
  EXPECT_EQ(Text(label), u"12");
  EXPECT_TRUE(label.RequiresStringTableEntry());
  testsupport::RecordingNiffApi niff;
  label.OutputToNiffFile();
  EXPECT_EQ(niff.Calls(), (Calls{"WriteText(96)"}));
}

TEST(TextDescription, LyricWritesItsVerse) {
  StaveFixture f;
  auto lyric = RelativeText<CNiffDescriptionTextLyric>(kMiscLyric, 0, 2, u"la", f);
  ASSERT_EQ(lyric->IsLyric(), lyric.get());
  EXPECT_EQ(lyric->IsDynamic(), nullptr);
  lyric->SetVerseID(1);
  testsupport::RecordingNiffApi niff;
  lyric->OutputToNiffFile();
  EXPECT_EQ(niff.Calls(), (Calls{"WriteLyric(40,1)", "WriteTagAnchorOverride('tmsl')",
                                 "WriteTagAbsPlacement(0,-10)"}));
}

TEST(TextDescription, CopiesOwnTheirText) {
  StaveFixture f;
  auto lyric = RelativeText<CNiffDescriptionTextLyric>(kMiscLyric, 1, 2, u"ah", f);
  CNiffDescriptionTextLyric copy(*lyric);
  std::unique_ptr<CNiffString> s(lyric->CreateCopyOfString());
  // Destroying the source first gives the checks below their value: a copy that shared the
  // characters would now point to freed memory.
  lyric.reset();
  EXPECT_EQ(Text(copy), u"ah");
  EXPECT_EQ(copy.GetHorizDisplacement(), 5);
  EXPECT_EQ(std::u16string(s->GetText()), u"ah");
  EXPECT_EQ(s->GetOffset(), 40);
}

TEST(TextDescription, GuitarGridAndChordSymbol) {
  StaveFixture f;
  testsupport::ChordDiagramFields d;
  d.grid = true;
  d.name = true;
  d.strings[0] = 7;
  d.strings[1] = 3;
  f.Stave().ChordDiagram(d);
  f.Mark();
  f.Install();

  // Both descriptions read the same item; the offsets 8 and 9 differ so that the calls show which
  // string belongs to which.
  auto grid = Read<CNiffDescriptionTextGuitarGrid>(f, 0, 8);
  EXPECT_EQ(Text(*grid).size(), 6u);
  auto chord = Read<CNiffDescriptionTextGuitarChord>(f, 0, 9);
  EXPECT_TRUE(chord->HoldsSymbol());
  EXPECT_TRUE(chord->RequiresStringTableEntry());

  testsupport::RecordingNiffApi niff;
  grid->OutputToNiffFile();
  EXPECT_EQ(niff.Calls(), (Calls{"WriteGuitarGrid(6,6,8)"}));
  niff.Clear();
  chord->OutputToNiffFile();
  EXPECT_EQ(niff.Calls()[0], "WriteGuitarChordSymbol(9)");
}

// A chord item without a symbol writes no chunk, and so no placement tags
// that would land on the chunk before it.
TEST(TextDescription, GuitarChordWithoutSymbolWritesNothing) {
  StaveFixture f;
  testsupport::ChordDiagramFields d;
  // The name flag stays off, so the item has a grid but no symbol.
  d.grid = true;
  f.Stave().ChordDiagram(d);
  f.Mark();
  f.Install();
  auto chord = Read<CNiffDescriptionTextGuitarChord>(f, 0);
  EXPECT_FALSE(chord->RequiresStringTableEntry());
  testsupport::RecordingNiffApi niff;
  chord->OutputToNiffFile();
  EXPECT_TRUE(niff.Calls().empty());
}

// --- Dynamics -----------------------------------------------------------------

TEST(DynamicTable, CodesElementsAndVolumes) {
  struct Case {
    const char16_t* text;
    int code;
    // The outermost angle brackets are left to the writer. sp has no element of its own, so its
    // entry carries the inner half of an other-dynamics element.
    const char16_t* element;  // null: none
    int volume;               // 0: none
  } cases[] = {
      {u"pppp", 1, u"pppp/", 11},
      {u"ppp", 2, u"ppp/", 26},
      {u"pp", 3, u"pp/", 40},
      {u"p", 4, u"p/", 54},
      {u"mp", 5, u"mp/", 69},
      {u"mf", 6, u"mf/", 83},
      {u"f", 7, u"f/", 98},
      {u"ff", 8, u"ff/", 112},
      {u"fff", 9, u"fff/", 127},
      {u"ffff", 10, u"ffff/", 141},
      {u"sp", 11, u"other-dynamics>sp</other-dynamics", 0},
      {u"sf", 12, u"sf/", 0},
      {u"sfz", 13, u"sfz/", 0},
      {u"fz", 14, u"fz/", 0},
      {u"fp", 15, u"fp/", 0},
      {u"cresc", 16, u"cresc/", 0},
      {u"crescendo", 17, u"crescendo/", 0},
      {u"dim", 18, u"dim/", 0},
  };
  // The codes run from 1 to 18 in table order, and the first ten have a volume. Wrapping the
  // results in std::u16string compares characters instead of pointers.
  for (const Case& k : cases) {
    EXPECT_EQ(std::u16string(CNiffDescriptionTextDynamic::GetDynamicText(k.code)), k.text);
    EXPECT_EQ(std::u16string(CNiffDescriptionTextDynamic::GetMXMLText(k.code)), k.element);
    EXPECT_EQ(CNiffDescriptionTextDynamic::GetMXMLVolume(k.code), k.volume);
    EXPECT_EQ(CNiffDescriptionTextDynamic::IsVolumeDynamic(k.code), k.volume != 0);
  }
  // Codes outside the table give null, so a caller must test the result before using it as a
  // string.
  EXPECT_EQ(CNiffDescriptionTextDynamic::GetDynamicText(0), nullptr);
  EXPECT_EQ(CNiffDescriptionTextDynamic::GetDynamicText(19), nullptr);
  EXPECT_EQ(CNiffDescriptionTextDynamic::GetMXMLText(-1), nullptr);
}

TEST(DynamicText, NiffChunkByVocabulary) {
  struct Case {
    const char16_t* text;
    const char* chunk;
    bool needsString;
  } cases[] = {
      {u"mf", "WriteDynamic(6)", false},      {u"sfz", "WriteDynamic(13)", false},
      {u"cresc", "WriteDynamic(16)", false},  {u"MF", "WriteText(40)", true},  // compared exactly
      {u"diminuendo", "WriteText(40)", true},
  };
  // A word in the table is written by its code and needs no string. Other words fall back to plain
  // text, which does need a string table entry: the table has dim but not diminuendo. Anchor and
  // placement are the same both ways.
  for (const Case& k : cases) {
    StaveFixture f;
    auto dyn = RelativeText<CNiffDescriptionTextDynamic>(kMiscDynamic, 2, 4, k.text, f);
    ASSERT_EQ(dyn->IsDynamic(), dyn.get());
    EXPECT_EQ(dyn->RequiresStringTableEntry(), k.needsString);
    testsupport::RecordingNiffApi niff;
    dyn->OutputToNiffFile();
    EXPECT_EQ(niff.Calls(),
              (Calls{k.chunk, "WriteTagAnchorOverride('tmsl')", "WriteTagAbsPlacement(10,-20)"}));
  }
}

// --- MusicXML -----------------------------------------------------------------

class MXMLOutput : public ::testing::Test {
 protected:
  // The scale and the current tempo are static, so an earlier test may have changed them. A scale
  // of 1.0 lets document units appear unchanged in relative-x, and the reset keeps tempo texts
  // from building on another test's tempo.
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    dir_ = folder_.Path();
    CMusicXMLWriter::SetMXMLUnits(1.0);
    CNiffDescriptionTextTempo::ResetTempo();
  }
  // The scale outlives the fixture, so it is set to 0.1 again for tests that don't choose their
  // own.
  void TearDown() override {
    CMusicXMLWriter::SetMXMLUnits(0.1);
  }
  std::string Path() const { return dir_ + "/out.xml"; }

  // Runs `write` on an open writer and answers the file's text.
  template <class F>
  std::string Written(F write) {
    const std::u16string path = testsupport::ProgramPath(Path());
    EXPECT_FALSE(path.empty());
    CXMLWriter xml;
    EXPECT_TRUE(xml.OpenFile(path.c_str()));
    write(&xml);
    // The file is closed before it is read back, as output may still be buffered. Calls within a
    // test share one path, so opening has to replace the earlier text.
    EXPECT_TRUE(xml.CloseFile());
    return testsupport::ReadFileText(Path());
  }

  testsupport::TempFolder folder_{"tm-niffsymbols"};
  std::string dir_;
};

TEST_F(MXMLOutput, WordsDirection) {
  StaveFixture f;
  auto text = RelativeText<CNiffDescriptionTextMisc>(kMiscStaffText, 2, 4, u"a & b", f);
  // The x offset of 2 gives 10. The height of 4 is 20 units and comes out as 0, since 20 is
  // subtracted from it. The ampersand is escaped, and lines end in CR LF.
  EXPECT_EQ(Written([&](CXMLWriter* xml) { text->OnRead(xml); }),
            "<direction placement=\"above\">\r\n"
            "\t<direction-type>\r\n"
            "\t\t<words relative-y=\"0\" relative-x=\"10\">a &amp; b</words>\r\n"
            "\t</direction-type>\r\n"
            "\t<offset>0</offset>\r\n"
            "</direction>\r\n");
}

TEST_F(MXMLOutput, DynamicsWithAndWithoutSound) {
  struct Case {
    const char16_t* text;
    std::string expected;
  } cases[] = {
      {u"mf",
       "<direction placement=\"above\">\r\n"
       "\t<direction-type>\r\n"
       "\t\t<dynamics relative-y=\"0\" relative-x=\"0\">\r\n"
       "\t\t\t<mf/>\r\n"
       "\t\t</dynamics>\r\n"
       "\t</direction-type>\r\n"
       "\t<offset>0</offset>\r\n"
       "\t<sound dynamics=\"83\"/>\r\n"
       "</direction>\r\n"},
      {u"sfz",
       "<direction placement=\"above\">\r\n"
       "\t<direction-type>\r\n"
       "\t\t<dynamics relative-y=\"0\" relative-x=\"0\">\r\n"
       "\t\t\t<sfz/>\r\n"
       "\t\t</dynamics>\r\n"
       "\t</direction-type>\r\n"
       "\t<offset>0</offset>\r\n"
       "</direction>\r\n"},
      {u"cresc", ""},
      {u"mezzo", ""},
  };
  // The sound element depends on the volume: mf has 83, sfz has none and so gets no element. cresc
  // is in the table, yet like the unknown word mezzo it writes nothing here.
  for (const Case& k : cases) {
    StaveFixture f;
    auto dyn = RelativeText<CNiffDescriptionTextDynamic>(kMiscDynamic, 0, 4, k.text, f);
    EXPECT_EQ(Written([&](CXMLWriter* xml) { dyn->OnRead(xml); }), k.expected)
        << std::string(k.text, k.text + 2);
  }
}

TEST_F(MXMLOutput, LyricSection) {
  StaveFixture f;
  auto lyric = RelativeText<CNiffDescriptionTextLyric>(kMiscLyric, 0, 2, u"do", f);
  // Verses count from 0 inside and from 1 in MusicXML, so verse 1 is written as number 2.
  lyric->SetVerseID(1);
  EXPECT_EQ(Written([&](CXMLWriter* xml) { lyric->OnRead(xml); }), "");  // the lyric list writes it
  EXPECT_EQ(Written([&](CXMLWriter* xml) { lyric->OutputToMXMLFile(xml); }),
            "<lyric number=\"2\">\r\n"
            "\t<syllabic>single</syllabic>\r\n"
            "\t<text>do</text>\r\n"
            "</lyric>\r\n");
}

TEST_F(MXMLOutput, HairpinStartAndStop) {
  StaveFixture f;
  f.Stave().Hairpin(18, 2, 0, 30, 0, 3);
  f.Mark();
  f.Install();
  CNiffDescriptionHairpin hairpin;
  hairpin.ReadFromTMDoc(f.Item(0));
  // Direction 2 is the crescendo: its start wedge has spread 0, and the stop wedge carries the
  // width.
  hairpin.SetDirection(2);
  // Spread and height are taken from the description itself, so the test fixes where they are
  // written, not what they are. The height is lowered by 20, as for a text.
  std::string spread = std::to_string(hairpin.GetSpread());
  std::string y = std::to_string(hairpin.GetStartY() - 20);
  EXPECT_EQ(Written([&](CXMLWriter* xml) {
              hairpin.OutputToMXMLFile(xml, false);
              hairpin.OutputToMXMLFile(xml, true);
            }),
            "<direction placement=\"above\">\r\n"
            "\t<direction-type>\r\n"
            "\t\t<wedge type=\"crescendo\" spread=\"0\" relative-y=\"" +
                y +
                "\" relative-x=\"10\"/>\r\n"
                "\t</direction-type>\r\n"
                "\t<offset>0</offset>\r\n"
                "</direction>\r\n"
                "<direction placement=\"above\">\r\n"
                "\t<direction-type>\r\n"
                "\t\t<wedge type=\"stop\" spread=\"" +
                spread + "\" relative-y=\"" + y +
                "\" relative-x=\"10\"/>\r\n"
                "\t</direction-type>\r\n"
                "\t<offset>0</offset>\r\n"
                "</direction>\r\n");
}

// A hairpin of no known direction fails before anything is written.
TEST_F(MXMLOutput, HairpinOfUnknownDirectionFails) {
  CNiffDescriptionHairpin hairpin;
  hairpin.SetDirection(3);
  std::string out = Written([&](CXMLWriter* xml) {
    // The exception is caught inside the callback, so that Written still closes the file and can
    // show that it is empty.
    try {
      hairpin.OutputToMXMLFile(xml, false);
      ADD_FAILURE() << "accepted";
    } catch (const CNiffWriterError& e) {
      EXPECT_EQ(e.GetClass(), ErrorNiffWriter_Class_Consistency);
    }
  });
  EXPECT_EQ(out, "");
}

// --- Tempo --------------------------------------------------------------------

std::unique_ptr<CNiffDescriptionTextTempo> Tempo(const std::u16string& s, StaveFixture& f) {
  return RelativeText<CNiffDescriptionTextTempo>(kMiscTempo, 0, 4, s, f);
}

TEST_F(MXMLOutput, TempoTrackingAcrossTexts) {
  struct Step {
    const char16_t* text;
    int bpm;
    bool sound;  // a sound tempo element is written
  };
  // A run starts from a reset tempo and carries it from text to text. The second Moderato finds
  // 100 already in place and writes no sound element, while Andante after 96 changes the tempo to
  // 80 and writes one. The 1 in "Tempo 1" is not taken as a speed.
  const std::vector<std::vector<Step>> runs = {
      {{u"Allegretto", 100, true}, {u"Allarg", 80, true}},
      {{u"Allarg", 80, false}, {u"Allegro", 120, true}},  // no tempo to slow down yet
      {{u"Moderato", 100, true}, {u"Moderato", 100, false}},
      {{u"q = 96", 96, true}, {u"Andante", 80, true}},
      {{u"Tempo 1", 80, false}},  // no metronome mark below 10
  };
  for (const auto& run : runs) {
    CNiffDescriptionTextTempo::ResetTempo();
    for (const Step& s : run) {
      StaveFixture f;
      auto tempo = Tempo(s.text, f);
      EXPECT_EQ(tempo->GetNewBPM(), s.bpm);
      std::string out = Written([&](CXMLWriter* xml) { tempo->OnRead(xml); });
      // The fragment includes the leading tab and the line end, so a match covers the element up
      // to the end of its line.
      std::string sound = "\t<sound tempo=\"" + std::to_string(s.bpm) + "\"/>\r\n";
      EXPECT_EQ(out.find(sound) != std::string::npos, s.sound) << out;
      // The current tempo is updated even when no sound element was written, as after an opening
      // Allarg, and the next text in the run starts from it.
      EXPECT_EQ(CNiffDescriptionTextTempo::m_nCurrentTempo, s.bpm);
    }
  }
}

}  // namespace
