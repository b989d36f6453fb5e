// The NIFF writing reader's hooks through a recording call layer, and the
// setup section's parts and string offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "export/NiffExport.h"
#include "export/NiffExportStrings.h"
#include "export/NiffWritingReader.h"
#include "support/score/RecordingNiffApi.h"
#include "support/score/StreamBuilder.h"

namespace {

using testsupport::ChordFields;
using testsupport::NoteByte;
using testsupport::ScoreBuilder;
using testsupport::StreamBuilder;
using Calls = std::vector<std::string>;

// StaveNumLines and TabStave are shared tables that outlive a test, so every slot goes back to
// five lines and no tab before the score is installed.
void InstallOneStave(const ScoreBuilder& score) {
  for (int s = 0; s < kPageSlots; ++s) {
    StaveNumLines[s] = 5;
    TabStave[s] = 0;
  }
  score.Install();
}

// Walks slot 1 from its start with a writer; answers the calls starting
// with `prefix`.
Calls Walk(const std::string& prefix, CNiffStringTable* table = nullptr) {
  // The recorder is not handed to the writer; it only has to exist while the writer runs to
  // receive its calls.
  testsupport::RecordingNiffApi niff;
  CTMReaderWriter writer;
  writer.SetStringTable(table);
  writer.PreOutputNewStaff({});
  writer.SetFirstBlock(manuscriptArea[1], 1);
  writer.WriteStaffToNiffFile();
  return niff.CallsStartingWith(prefix);
}

// Duration codes go by halves: 7 is a whole rest, 5 a quarter, 4 an eighth. TimeSig takes its
// denominator on the same scale, so TimeSig(6, 4) is 6/8. A key comes out as one number, two
// sharps as 2 but three flats as 10. A barline's first argument is the time reached: 1/1 after one
// Rest(7), 2/1 after two.
TEST(WritingReader, SignaturesAndBarlines) {
  struct Case {
    const char* name;
    void (*build)(StreamBuilder&);
    const char* prefix;
    // The whole filtered list is compared, so a surplus call fails too, such as one for the second
    // signature in a bar. After the time, a barline's arguments are repeat before, repeat after,
    // first line thick, last line thick and the number of lines.
    Calls expected;
  } cases[] = {
      {"common time", [](StreamBuilder& s) { s.TimeSig(4, 5, 0x20).Rest(7).Barline(0); },
       "WriteTimeSig", {"WriteTimeSig(-1/-1)"}},
      {"plain 4/4 and a second signature in the bar",
       [](StreamBuilder& s) { s.TimeSig(4, 5).TimeSig(3, 5).Rest(7).Barline(0); },
       "WriteTimeSig", {"WriteTimeSig(4/4)"}},
      {"6/8 stays 6/8", [](StreamBuilder& s) { s.TimeSig(6, 4).Rest(6).Rest(4).Barline(0); },
       "WriteTimeSig", {"WriteTimeSig(6/8)"}},
      {"three flats", [](StreamBuilder& s) { s.KeySig(3, false).Rest(7).Barline(0); },
       "WriteKeySig", {"WriteKeySig(10)"}},
      {"two sharps", [](StreamBuilder& s) { s.KeySig(2, true).Rest(7).Barline(0); },
       "WriteKeySig", {"WriteKeySig(2)"}},
      {"no accidentals", [](StreamBuilder& s) { s.KeySig(0, true).Rest(7).Barline(0); },
       "WriteKeySig", {"WriteKeySig(0)"}},
      {"end repeat", [](StreamBuilder& s) { s.Rest(7).Barline(3); },
       "WriteBarline", {"WriteBarline(1/1,1,0,0,1,2)"}},
      {"start repeat opening the line, then a double bar",
       [](StreamBuilder& s) { s.Barline(2).Rest(7).Barline(6); },
       "WriteBarline", {"WriteBarline(0/1,0,1,1,0,2)", "WriteBarline(1/1,0,0,0,0,2)"}},
      {"final barline, then a plain one",
       [](StreamBuilder& s) { s.Rest(7).Barline(7).Rest(7).Barline(1); },
       "WriteBarline", {"WriteBarline(1/1,0,0,0,1,2)", "WriteBarline(2/1,0,0,0,0,1)"}},
  };
  for (const Case& c : cases) {
    ScoreBuilder score(2);
    score.Slot(1).Clef(1);
    c.build(score.Slot(1));
    score.EndSystem().EndPage().EndScore();
    InstallOneStave(score);
    EXPECT_EQ(Walk(c.prefix), c.expected) << c.name;
  }
}

TEST(WritingReader, GraceChordTags) {
  ScoreBuilder score(2);
  ChordFields grace;
  grace.notes = {NoteByte(14), NoteByte(16)};
  grace.duration = 4;
  grace.small = true;
  grace.grace = true;
  score.Slot(1).Clef(1).TimeSig(4, 5).Chord(grace).Rest(7).Barline(0);
  score.EndSystem().EndPage().EndScore();
  InstallOneStave(score);
  Calls calls = Walk("Write");
  Calls stemAndNotes;
  // Collection starts with the stem itself and stops before the rest. Time slices are left out
  // because they would shift the fixed positions checked below.
  bool inChord = false;
  for (const std::string& c : calls) {
    if (c == "WriteNoteStem()") inChord = true;
    else if (c.rfind("WriteRest", 0) == 0) inChord = false;
    if (inChord && c.rfind("WriteEventTimeSlice", 0) != 0) stemAndNotes.push_back(c);
  }
  // Positions 0 to 6 are read next, so a shorter list has to end the test here.
  ASSERT_GE(stemAndNotes.size(), 7u);
  EXPECT_EQ(stemAndNotes[0], "WriteNoteStem()");
  EXPECT_EQ(stemAndNotes[1], "WriteTagVoiceID(0)");
  EXPECT_EQ(stemAndNotes[2].rfind("WriteTagStemDirection", 0), 0u);
  EXPECT_EQ(stemAndNotes[3], "WriteTagGraceNote()");
  EXPECT_EQ(stemAndNotes[4].rfind("WriteNotehead", 0), 0u);
  // Tags follow the chunk they belong to: the one at 3 marks the stem, this one the first
  // notehead.
  EXPECT_EQ(stemAndNotes[5], "WriteTagGraceNote()");
  EXPECT_EQ(stemAndNotes[6].rfind("WriteNotehead", 0), 0u);
}

// The writer compares a text on the stave with the table's next string and writes only that
// string's offset, 0 for the first. A different string, or a table with none left, throws, since
// the offset written would point at the wrong text.
TEST(WritingReader, TextsMustMeetTheTableInOrder) {
  ScoreBuilder score(2);
  score.Slot(1).Clef(1).TimeSig(4, 5).Rest(7).RelativeText(kMiscStaffText, 0, 10, u"dolce")
      .Barline(0);
  score.EndSystem().EndPage().EndScore();
  InstallOneStave(score);

  CNiffStringTable table;
  char16_t* text = new char16_t[6];
  // The 6 is five letters plus the terminating zero, needed because CNiffString is given no
  // length.
  std::memcpy(text, u"dolce", sizeof(char16_t) * 6);
  table.Add(new CNiffString(text));
  EXPECT_EQ(Walk("WriteText", &table), Calls{"WriteText(0)"});

  CNiffStringTable wrong;
  char16_t* other = new char16_t[4];
  std::memcpy(other, u"mfp", sizeof(char16_t) * 4);
  wrong.Add(new CNiffString(other));
  EXPECT_THROW(Walk("WriteText", &wrong), CNiffWriterError);
  CNiffStringTable empty;
  EXPECT_THROW(Walk("WriteText", &empty), CNiffWriterError);
}

TEST(WritingReader, LyricAfterTheLastBarStaysInItsStaff) {
  ScoreBuilder score(2);
  score.Slot(1).Clef(1).TimeSig(4, 5).Rest(7).Barline(0).RelativeText(kMiscLyric, 0, -10, u"la");
  score.EndSystem().EndPage().EndScore();
  InstallOneStave(score);
  CNiffStringTable table;
  char16_t* text = new char16_t[3];
  std::memcpy(text, u"la", sizeof(char16_t) * 3);
  table.Add(new CNiffString(text));
  Calls calls = Walk("Write", &table);
  ASSERT_FALSE(calls.empty());
  // Walk keeps only calls that begin with Write, so the call ending the staff would not show here
  // and the last entry has to belong to the lyric.
  EXPECT_EQ(calls.back().rfind("WriteTag", 0), 0u);  // its placement tags
  bool lyric = false;
  for (const std::string& c : calls) lyric = lyric || c == "WriteLyric(0,0)";
  EXPECT_TRUE(lyric);
}

// A slur or hairpin is written only when it gets two node chunks on its
// stave: one whose start and end fall on the same stem or rest, or whose
// end lies past the stave's last one, would announce two nodes and write one.
void Quarter(StreamBuilder& s) {
  ChordFields c;
  c.notes = {NoteByte(14)};
  c.duration = 5;
  s.Chord(c);
}

// The group item goes in ahead of the chord it starts on: added before the fourth quarter, the
// slur begins on the last stem.
void Slur(StreamBuilder& s, int length) {
  testsupport::GroupFields g;
  g.type = kGroupSlur;
  g.length = length;
  s.Group(g);
}

TEST(WritingReader, SpannersWriteBothNodesOrNone) {
  struct Case {
    const char* name;
    void (*build)(StreamBuilder&);
    int nodes;  // slur and hairpin node chunks written
  } cases[] = {
      {"slur over two quarters",
       [](StreamBuilder& s) { Slur(s, 64); Quarter(s); Quarter(s); Quarter(s); Quarter(s); }, 2},
      {"slur over a rest and a quarter",
       [](StreamBuilder& s) { Slur(s, 64); s.Rest(5); Quarter(s); Quarter(s); Quarter(s); }, 2},
      {"slur from the last quarter past the stave's end",
       [](StreamBuilder& s) { Quarter(s); Quarter(s); Quarter(s); Slur(s, 64); Quarter(s); }, 0},
      {"hairpin over the whole bar",
       [](StreamBuilder& s) {
         // An end of 80 reaches a later stem, while the 30 used in the next cases stays on the
         // stem or rest where the hairpin starts.
         s.Hairpin(kMiscCrescendo, 0, -5, 80, -5, 2);
         for (int i = 0; i < 4; ++i) Quarter(s);
       },
       2},
      {"hairpin on the last quarter only",
       [](StreamBuilder& s) {
         for (int i = 0; i < 3; ++i) Quarter(s);
         s.Hairpin(kMiscCrescendo, 0, -5, 30, -5, 2);
         Quarter(s);
       },
       0},
      {"hairpin on one rest",
       [](StreamBuilder& s) {
         Quarter(s);
         s.Hairpin(kMiscDiminuendo, 0, -5, 30, -5, 2).Rest(5).Rest(6);
       },
       0},
  };
  for (const Case& c : cases) {
    ScoreBuilder score(2);
    auto& s = score.Slot(1);
    s.Clef(1).TimeSig(4, 5);
    c.build(s);
    s.Barline(0);
    score.EndSystem().EndPage().EndScore();
    InstallOneStave(score);
    Calls calls = Walk("Write");
    int nodes = 0, announced = 0;
    for (const std::string& call : calls) {
      if (call == "WriteSlur()" || call.rfind("WriteHairpin(", 0) == 0) ++nodes;
      // The last argument is the node count, so only a tag call that promises two nodes is
      // counted.
      bool tags = call.rfind("WriteTagMultiNodeSymbolTags(", 0) == 0;
      if (tags && call.find(",2)") != std::string::npos) ++announced;
    }
    EXPECT_EQ(nodes, c.nodes) << c.name;
    // A complete spanner gives 1 * 2 == 2 and a dropped one 0 == 0. With only its first chunk
    // written it would give 2 against 1 and fail.
    EXPECT_EQ(announced * 2, nodes) << c.name;  // each symbol's first chunk announces two
  }
}

// The second argument is the string, 0 to 5, or -1 for none. Comparing the full call list also
// proves that -1 wrote nothing; 6 is past the last string and throws.
TEST(WritingReader, TabFretNumbers) {
  testsupport::RecordingNiffApi niff;
  CNiffNotationWriter writer;
  writer.OutputTabFret(3, -1);  // a normal stave: nothing
  writer.OutputTabFret(3, 5);
  EXPECT_EQ(niff.Calls(), Calls{"WriteTabFretNumber(3,5)"});
  EXPECT_THROW(writer.OutputTabFret(3, 6), CNiffWriterError);
}

// The entry is cleared first so that a short name does not keep the tail of a longer one set
// before it. Names are cut at 31 units.
void SetName(int slot, const std::u16string& name) {
  std::memset(StaveInstrument[slot], 0, sizeof StaveInstrument[slot]);
  for (size_t i = 0; i < name.size() && i < 31; ++i) StaveInstrument[slot][i] = name[i];
}

// The abbreviation follows the name, so its offset depends on the name's size in the file, not in
// memory. Viola gives 5 + 1 = 6. The last name is three 16-bit units but becomes two bytes, so 2 +
// 1 = 3.
TEST(SetupSection, PartOffsetsCountTheBytesWritten) {
  struct Case {
    std::u16string name;
    int abbreviationOffset;  // the name's bytes in the file plus its terminator
  } cases[] = {
      {u"Viola", 6},
      {u"Fl\u00fbte", 6},            // one byte per accented letter
      {u"A\U0001D11E", 3},           // a character beyond 16 bits is one '?'
  };
  for (const Case& c : cases) {
    ScoreBuilder score(2);
    score.Slot(1).Clef(1).Rest(7).Barline(0);
    score.EndSystem().EndPage().EndScore();
    InstallOneStave(score);
    SetName(1, c.name);
    CNiffStringTable table;
    // The names have to be in the table before the setup section is written, as the part
    // description refers to them by offset.
    AddInstrumentNamesToStringTable(table);
    testsupport::RecordingNiffApi niff;
    OutputNiffSetupSection(nullptr, table);
    Calls parts = niff.CallsStartingWith("WritePartDescription");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], "WritePartDescription(0,0," + std::to_string(c.abbreviationOffset) + ",0)");
    // The table's cursor waits on the first text string: none here.
    EXPECT_EQ(table.GetNextString(), nullptr);
    // Converting the table and measuring its first string ties the expected offset to real bytes,
    // not just to the recorded argument.
    niffapiStringTable bytes = table.MakeNiffApiTable();
    EXPECT_EQ(static_cast<int>(std::strlen(bytes.entries[0].str)) + 1, c.abbreviationOffset);
    DeleteStringTable(bytes);
  }
}

}  // namespace
