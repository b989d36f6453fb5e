// The Standard MIDI File writer, on fixture scores: each file is read back
// by python3-mido (the note list) and by midicsv (the file is valid).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "MidiTestSupport.h"
#include "document/ManuscriptStore.h"
#include "export/MIDIWriter.h"
#include "support/core/RunTool.h"
#include "support/score/StreamBuilder.h"
#include "support/core/Files.h"

namespace {

using miditest::Note;
using testsupport::ChordFields;
using testsupport::GroupFields;
using testsupport::NoteByte;
using testsupport::ScoreBuilder;
using testsupport::StreamBuilder;
using Bytes = std::vector<unsigned char>;

// Widening char by char is enough here, because a decimal number holds only ASCII digits and
// perhaps a minus sign.
std::u16string U16(int n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Builds a chord from staff positions and a duration code. In treble clef position 10 is middle C
// (key 60) and each further position is one scale step, so 13 is F. Each code doubles the one
// before: at 256 ticks to the quarter, 4 is 128 ticks, 5 is 256, 6 is 512 and 7 is 1024.
ChordFields C(std::vector<int> positions, int duration = 5) {
  ChordFields f;
  for (int p : positions) f.notes.push_back(NoteByte(p));
  f.duration = duration;
  return f;
}

// One stave (slot 1) in treble clef: `body` writes its items after the
// stave position, clef and time signature.
ScoreBuilder OneStave(const std::function<void(StreamBuilder&)>& body, int beats = 4,
                      int code = 5) {
  // Two slots, 0 and 1, with the music in slot 1. The builder is only returned: a test must call
  // Install() on it before saving, since the save takes no score argument and works on the
  // installed one.
  ScoreBuilder score(2);
  StreamBuilder& s = score.Slot(1);
  s.StavePosition(50, 200).Clef(1).TimeSig(beats, code);
  body(s);
  score.EndSystem().EndPage().EndScore();
  return score;
}

// Each test installs a score, saves it to the scratch folder and checks the file that results. The
// writer is steered by globals, so SetUp puts them back to known values before every test; a test
// that changes one is otherwise felt by the next. The tempo of 100 matters to the byte checks: it
// is where 09 27 C0 (600,000 microseconds a quarter) comes from.
class MIDIWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    miditest::LoadInstrumentNames();
    for (int s = 0; s < kPageSlots; ++s) miditest::SetStave(s, u"Piano");
    OptimiseMIDIForPlayback = false;
    MIDITempo = 100;
    // Answering 1 lets a save go on when the bars do not add up; answering 0 makes it fail, as
    // FailuresWriteNothingAndKeepTheOldFile shows.
    g_MIDIBadTimingCheck = [] { return 1; };
  }
  std::string Path(const std::string& leaf) { return miditest::ScratchFolder() + "/" + leaf; }
  // Saves the installed score and reads it back.
  miditest::Parsed SaveAndParse(const std::string& leaf, bool forPlayback = false) {
    // The score must be installed first. The two null offset arrays ask for the whole score, not a
    // stretch. The checks are EXPECT and not ASSERT because a fatal assertion can only be used in
    // a function returning void, and this one returns the parsed file.
    std::string path = Path(leaf);
    EXPECT_TRUE(SaveMIDIFile(miditest::Program(path).c_str(), nullptr, nullptr, nullptr,
                             forPlayback));
    EXPECT_TRUE(miditest::MidicsvAccepts(path)) << leaf;
    miditest::Parsed p = miditest::ParseWithMido(path);
    EXPECT_TRUE(p.ok) << p.error;
    return p;
  }
};

// The score is kept as a function so that each one is built only when its turn comes. A Note reads
// key, start tick, length in ticks, channel, velocity; the expected lists run by start, then
// channel, then key.
struct NoteCase {
  const char* name;
  std::function<ScoreBuilder()> score;
  std::vector<Note> expected;
};

TEST_F(MIDIWriter, NoteListsOfFixtures) {
  const int v = 76;  // the starting volume
  std::vector<NoteCase> cases = {
      {"scale", [] {
         return OneStave([](StreamBuilder& s) {
           s.Chord(C({10})).Chord(C({11})).Chord(C({12})).Chord(C({13})).Barline(0);
         });
       },
       {{60, 0, 256, 1, v}, {62, 256, 256, 1, v}, {64, 512, 256, 1, v}, {65, 768, 256, 1, v}}},
      {"chord and staccato", [] {
         // Staccato halves the sounding length, 256 to 128 ticks, but not the time the chord
         // takes: the next one still starts at 256.
         return OneStave([](StreamBuilder& s) {
           ChordFields st = C({10, 12, 14});
           st.fermata = 5;  // staccato
           s.Chord(st).Chord(C({17})).Rest(6).Barline(0);
         });
       },
       {{60, 0, 128, 1, v}, {64, 0, 128, 1, v}, {67, 0, 128, 1, v}, {72, 256, 256, 1, v}}},
      {"repeat played twice", [] {
         // Barline 2 opens a repeat and 3 closes it. The bar is two quarters and a half rest, 1024
         // ticks, so the second pass starts at 1024 and the whole note after the repeat at 2048.
         return OneStave([](StreamBuilder& s) {
           s.Barline(2).Chord(C({10})).Chord(C({11})).Rest(6).Barline(3);
           s.Chord(C({12}, 7)).Barline(0);
         });
       },
       {{60, 0, 256, 1, v}, {62, 256, 256, 1, v}, {60, 1024, 256, 1, v}, {62, 1280, 256, 1, v},
        {64, 2048, 1024, 1, v}}},
      {"nested repeats, inner first", [] {
         // The inner repeat is played twice in each pass of the outer one. With bars C, D and E
         // the order is C D D E C D D E, eight whole notes ending at tick 8192.
         return OneStave([](StreamBuilder& s) {
           s.Barline(2).Chord(C({10}, 7)).Barline(2).Chord(C({11}, 7)).Barline(3);
           s.Chord(C({12}, 7)).Barline(3);
         });
       },
       {{60, 0, 1024, 1, v}, {62, 1024, 1024, 1, v}, {62, 2048, 1024, 1, v},
        {64, 3072, 1024, 1, v}, {60, 4096, 1024, 1, v}, {62, 5120, 1024, 1, v},
        {62, 6144, 1024, 1, v}, {64, 7168, 1024, 1, v}}},
      {"tie over the barline", [] {
         // The tie is written before its first chord and reaches across the barline. The two
         // halves become one note: it starts after the half rest at 512 and lasts 512 + 512 = 1024
         // ticks, with no second attack.
         return OneStave([](StreamBuilder& s) {
           GroupFields tie;
           tie.type = 2;
           tie.length = 1;
           s.Rest(6).Group(tie).Chord(C({10}, 6)).Barline(0).Chord(C({10}, 6)).Rest(6).Barline(0);
         });
       },
       {{60, 512, 1024, 1, v}}},
      {"triplet", [] {
         // Three eighths share one quarter, and 256 / 3 is not whole. The boundaries fall at
         // 85.33, 170.67 and 256, rounded to 85, 171 and 256, which gives lengths of 85, 86 and
         // 85. The quarter that follows starts at exactly 256, so no rounding error is carried on.
         return OneStave([](StreamBuilder& s) {
           GroupFields t;
           t.type = 0;
           t.length = 32;
           t.byte3 = 0x83;
           t.byte4 = 15;
           s.Group(t).Chord(C({10}, 4)).Chord(C({11}, 4)).Chord(C({12}, 4));
           s.Chord(C({13})).Rest(6).Barline(0);
         });
       },
       {{60, 0, 85, 1, v}, {62, 85, 86, 1, v}, {64, 171, 85, 1, v}, {65, 256, 256, 1, v}}},
      {"crescendo", [] {
         // The volume climbs by 5 at each chord under the hairpin, from 76 to 81, 86, 91 and 96.
         // The chord in the next bar shows that the level reached is kept and does not fall back
         // to 76.
         return OneStave([](StreamBuilder& s) {
           s.Hairpin(kMiscCrescendo, 0, -5, 30, -5, 1);
           s.Chord(C({10})).Chord(C({10})).Chord(C({10})).Chord(C({10})).Barline(0);
           s.Chord(C({10})).Rest(5).Rest(6).Barline(0);
         });
       },
       {{60, 0, 256, 1, 81}, {60, 256, 256, 1, 86}, {60, 512, 256, 1, 91},
        {60, 768, 256, 1, 96}, {60, 1024, 256, 1, 96}}},
      {"dynamic and accent", [] {
         // The "p" is written after the first chord but already sets that chord's velocity: a text
         // belongs to the chord before it. "p" has the value 48, and 48 * 127 / 100 gives 60; the
         // accented chord is then 60 + 25 = 85.
         return OneStave([](StreamBuilder& s) {
           ChordFields acc = C({10});
           acc.articulations = 1;  // accent: +25
           s.Chord(C({10})).RelativeText(kMiscDynamic, 0, -10, u"p");
           s.Chord(acc).Rest(6).Barline(0);
         });
       },
       {{60, 0, 256, 1, 60}, {60, 256, 256, 1, 85}}},
      {"two voices", [] {
         // A chord marked sameTime starts with the chord written just before it. G follows C and
         // starts at 0, A follows E and starts at 512. Their 512 ticks do not delay the first
         // voice, which moves on every 256 ticks.
         return OneStave([](StreamBuilder& s) {
           ChordFields g = C({14}, 6), a = C({15}, 6);
           g.voice = a.voice = 1;
           g.sameTime = a.sameTime = true;
           s.Chord(C({10})).Chord(g).Chord(C({11})).Chord(C({12})).Chord(a).Chord(C({13}));
           s.Barline(0);
         });
       },
       {{60, 0, 256, 1, v}, {67, 0, 512, 1, v}, {62, 256, 256, 1, v}, {64, 512, 256, 1, v},
        {69, 512, 512, 1, v}, {65, 768, 256, 1, v}}},
      {"grace note", [] {
         // The grace note takes its time from the chord it precedes: 64 ticks for it and 192 for
         // the quarter, 256 together, so the rest of the bar stays in place.
         return OneStave([](StreamBuilder& s) {
           ChordFields gr = C({11}, 4);
           gr.grace = true;
           s.Chord(gr).Chord(C({10})).Rest(5).Rest(6).Barline(0);
         });
       },
       {{62, 0, 64, 1, v}, {60, 64, 192, 1, v}}},
      {"multi-bar rest", [] {
         // Three bars of 4/4 are 3 * 1024 = 3072 ticks. The barline after the rest adds no time of
         // its own.
         return OneStave([](StreamBuilder& s) {
           s.MultiRest(3).Barline(0).Chord(C({10}, 7)).Barline(0);
         });
       },
       {{60, 3072, 1024, 1, v}}},
      {"key, accidentals and clefs", [] {
         // Position 13 is F, raised to 66 by the key. The natural gives 65 and holds for the next
         // F in the same bar; the barline brings back 66. Clef 7 is bass, where position 15 is key
         // 48. Clef 1 with octave value 1 sounds an octave lower, so position 14 is 55 and not 67.
         return OneStave([](StreamBuilder& s) {
           s.KeySig(1, true).Chord(C({13})).Chord(testsupport::ChordFields{{NoteByte(13, 1)}})
               .Chord(C({13})).Rest(5).Barline(0).Chord(C({13})).Clef(7).Chord(C({15}))
               .Clef(1, 1).Chord(C({14})).Rest(5).Barline(0);
         });
       },
       {{66, 0, 256, 1, v}, {65, 256, 256, 1, v}, {65, 512, 256, 1, v}, {66, 1024, 256, 1, v},
        {48, 1280, 256, 1, v}, {55, 1536, 256, 1, v}}},
      {"keys outside 0-127 are not played", [] {
         // In bass clef position 0 is key 23 and position 18 is key 53. Two octaves lower they are
         // -1 and 29, so only the second is a valid key and the chord keeps that one note.
         return OneStave([](StreamBuilder& s) {
           s.Clef(7, 3).Chord(C({0, 18}, 7)).Barline(0);  // two octaves down
         });
       },
       {{29, 0, 1024, 1, v}}},
  };
  for (const NoteCase& c : cases) {
    // Install replaces the score of the case before, so the cases do not depend on each other.
    c.score().Install();
    miditest::Parsed p = SaveAndParse(std::string(c.name) + ".mid");
    EXPECT_EQ(p.notes, c.expected) << c.name << ": " << miditest::Describe(p.notes);
    // One conductor track and one track for the stave.
    EXPECT_EQ(p.tracks, 2) << c.name;
    EXPECT_EQ(p.division, 256) << c.name;
  }
}

TEST_F(MIDIWriter, HeaderConductorAndStaveTrack) {
  OneStave([](StreamBuilder& s) { s.Chord(C({10}, 7)).Barline(0); }).Install();
  // Static, so that the hook can write to it without capturing anything.
  static std::u16string savedLeaf;
  g_MIDISavedHook = [](const char16_t*, const char16_t* leaf) { savedLeaf = leaf; };
  miditest::Parsed p = SaveAndParse("header.mid");
  // Cleared because the hook is a global and would still be called by the saves of later tests.
  g_MIDISavedHook = nullptr;
  EXPECT_EQ(savedLeaf, u"header");  // a save for the user is remembered by its name
  Bytes b = testsupport::ReadFileBytes(Path("header.mid"));
  // Header length 6, format 1, two tracks, and 1, 0 for a division of 256 ticks to the quarter.
  const Bytes header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 1, 0};
  ASSERT_GE(b.size(), header.size());
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 14), header);
  EXPECT_TRUE(miditest::Contains(b, {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_TRUE(miditest::Contains(b, {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}));  // 100 bpm
  EXPECT_FALSE(miditest::Contains(b, {0xFF, 0x58}));  // 4/4 is not written
  // Pan, bank select, program 1 and the key on channel 1.
  EXPECT_TRUE(miditest::Contains(b, {0x00, 0xB0, 0x0A, 0x3D, 0x00, 0xB0, 0x00, 0x00, 0x00, 0xB0,
                                     0x20, 0x00, 0x00, 0xC0, 0x00, 0x00, 0xFF, 0x59, 0x02, 0x00,
                                     0x00}));
  EXPECT_TRUE(miditest::Contains(b, {0x01, 0xFF, 0x2F, 0x00}));
}

TEST_F(MIDIWriter, TimeSignatureEvents) {
  // The event holds the beats, the power of two of the beat unit, the clicks to a metronome beat
  // and the 32nds to a quarter. For 6/8 that is 6, 3 (two to the third is 8), 36 and 8; for 3/4 it
  // is 3, 2, 24 and 8.
  struct Case {
    int beats, code;
    Bytes event;
  } cases[] = {{6, 4, {0xFF, 0x58, 0x04, 0x06, 0x03, 0x24, 0x08}},
               {3, 5, {0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08}}};
  for (const Case& c : cases) {
    OneStave([](StreamBuilder& s) { s.Chord(C({10}, 4)).Barline(0); }, c.beats, c.code)
        .Install();
    SaveAndParse("timesig.mid");
    EXPECT_TRUE(miditest::Contains(testsupport::ReadFileBytes(Path("timesig.mid")), c.event)) << c.beats;
  }
}

TEST_F(MIDIWriter, TempoMarks) {
  // The first mark stands at tick 0 and replaces the starting tempo. The second is written after
  // its chord and still takes effect where that chord starts, at 1024, which as a delta time is 88
  // 00.
  OneStave([](StreamBuilder& s) {
    s.RelativeText(kMiscTempo, 0, 10, u"Allegro").Chord(C({10}, 7)).Barline(0);
    s.Chord(C({10}, 7)).RelativeText(kMiscTempo, 0, 10, u"\u2669 = 60").Barline(0);
  }).Install();
  miditest::Parsed p = SaveAndParse("tempo.mid");
  Bytes b = testsupport::ReadFileBytes(Path("tempo.mid"));
  EXPECT_TRUE(miditest::Contains(b, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));  // 120 at 0
  // The default of 100 must not be written beside the 120 that replaces it.
  EXPECT_FALSE(miditest::Contains(b, {0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}));
  EXPECT_TRUE(miditest::Contains(b, {0x88, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}));  // 60 at 1024

  // A fermata slows to 16 bpm for the last 32 ticks of its chord, then the
  // tempo in force returns.
  OneStave([](StreamBuilder& s) {
    ChordFields f = C({10});
    f.fermata = 1;
    s.Chord(f).Rest(5).Rest(6).Barline(0);
  }).Install();
  SaveAndParse("fermata.mid");
  b = testsupport::ReadFileBytes(Path("fermata.mid"));
  // 81 60 is a delta of 224, which is 256 - 32. 39 38 70 is 3,750,000 microseconds a quarter, 16
  // to the minute.
  EXPECT_TRUE(miditest::Contains(b, {0x81, 0x60, 0xFF, 0x51, 0x03, 0x39, 0x38, 0x70}));  // at 224
  // At 256, after the note ends.
  EXPECT_TRUE(miditest::Contains(b, {0x20, 0x90, 0x3C, 0x00, 0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}));
}

TEST_F(MIDIWriter, ChannelsAndPrograms) {
  // Slots 1 and 2 have percussion clefs, slots 3 and 4 treble clefs. Both percussion staves go to
  // channel 10, and the pitched ones take channels 1 and 2 in order. Position 20 gives two
  // different keys, 38 and 77, because each percussion stave has its own key table. The trumpet's
  // D sounds two semitones lower, 60, while the violin's stays at 62.
  ScoreBuilder score(5);
  score.Slot(1).StavePosition(50, 200).Clef(10).TimeSig(4, 5).Chord(C({20})).Rest(5).Rest(6)
      .Barline(0);
  score.Slot(2).StavePosition(50, 300).Clef(10).Chord(C({20})).Rest(5).Rest(6).Barline(0);
  score.Slot(3).StavePosition(50, 400).Clef(1).Chord(C({11})).Rest(5).Rest(6).Barline(0);
  score.Slot(4).StavePosition(50, 500).Clef(1).Chord(C({11}))
      .RelativeText(kMiscDynamic, 0, 0, u"pizz.").Rest(5).Rest(6).Barline(0);
  score.EndSystem().EndPage().EndScore().Install();
  miditest::SetStave(1, u"Snare Drum", 1);
  miditest::SetStave(2, u"Unknown thing", 3);
  miditest::SetStave(3, u"2 Trumpets in B flat", 5);
  miditest::SetStave(4, u"Violin", 5);
  miditest::Parsed p = SaveAndParse("channels.mid");
  std::vector<Note> expected = {{60, 0, 256, 1, 76}, {62, 0, 256, 2, 76},
                                {38, 0, 256, 10, 76}, {77, 0, 256, 10, 76}};
  EXPECT_EQ(p.notes, expected) << miditest::Describe(p.notes);
  EXPECT_EQ(p.tracks, 5);
  Bytes b = testsupport::ReadFileBytes(Path("channels.mid"));
  EXPECT_TRUE(miditest::Contains(b, {0x00, 0xC9, 0x00}));  // percussion: program 1
  EXPECT_TRUE(miditest::Contains(b, {0x00, 0xC0, 0x38}));  // trumpet, 57
  EXPECT_TRUE(miditest::Contains(b, {0xC1, 0x2D}));        // "pizz." on the violin
}

// In TabNoteByte the fret comes first and then the string, counted from 0 at the lowest. Fret 3 on
// string 1 is 45 + 3 = 48.
TEST_F(MIDIWriter, TablatureStave) {
  ScoreBuilder score(2);
  ChordFields f;
  f.notes = {testsupport::TabNoteByte(0, 0), testsupport::TabNoteByte(3, 1),
             testsupport::TabNoteByte(0, 5)};
  f.duration = 7;
  score.Slot(1).StavePosition(50, 200).Clef(9).TimeSig(4, 5).Chord(f).Barline(0);
  score.EndSystem().EndPage().EndScore().Install();
  miditest::SetStave(1, u"Guitar", 6, true);
  miditest::Parsed p = SaveAndParse("tab.mid");
  // Sounding pitches: the open low E (40), C on the A string, the open high E.
  std::vector<Note> expected = {{40, 0, 1024, 1, 76}, {48, 0, 1024, 1, 76},
                                {64, 0, 1024, 1, 76}};
  EXPECT_EQ(p.notes, expected) << miditest::Describe(p.notes);
  EXPECT_TRUE(miditest::Contains(testsupport::ReadFileBytes(Path("tab.mid")), {0x00, 0xC0, 0x19}));

  // A damaged tab note names a string the stave does not have: that head is
  // not played, the rest of the file is written.
  struct Damaged {
    // A stave with n lines has strings 0 to n - 1, so 6 and 7 are out of range on six lines and 4
    // is out of range on four.
    int lines;
    uint8_t head;
  } damaged[] = {{6, testsupport::TabNoteByte(0, 6)}, {6, testsupport::TabNoteByte(2, 7)},
                 {4, testsupport::TabNoteByte(0, 4)}};
  for (const Damaged& d : damaged) {
    ScoreBuilder bad(2);
    ChordFields g;
    // The damaged head shares its chord with a good one, which shows that only the bad head is
    // dropped and not the chord.
    g.notes = {testsupport::TabNoteByte(0, 0), d.head};
    g.duration = 7;
    bad.Slot(1).StavePosition(50, 200).Clef(9).TimeSig(4, 5).Chord(g).Barline(0);
    bad.EndSystem().EndPage().EndScore().Install();
    miditest::SetStave(1, u"Guitar", d.lines, true);
    p = SaveAndParse("tab-damaged.mid");
    const int low = d.lines == 4 ? 28 : 40;  // the open lowest string
    EXPECT_EQ(p.notes, (std::vector<Note>{{low, 0, 1024, 1, 76}}))
        << d.lines << " lines: " << miditest::Describe(p.notes);
  }
}

TEST_F(MIDIWriter, DamagedStreamsEndTheWalk) {
  // A chord whose notes run past the stream's end, and offsets beyond it.
  ScoreBuilder score(2);
  // The raw bytes start an item that the stream ends before completing. The whole chord before it
  // must still be played.
  score.Slot(1).StavePosition(50, 200).Clef(1).TimeSig(4, 5).Chord(C({10})).Raw({0x54, 0x14});
  score.Install();
  int32_t start[kPageSlots] = {}, end[kPageSlots];
  // The end offsets lie far beyond every stream, so the writer has to stop at the real end and not
  // trust the offset.
  for (int32_t& e : end) e = 1 << 30;
  std::string path = Path("damaged.mid");
  ASSERT_TRUE(SaveMIDIFile(miditest::Program(path).c_str(), start, end, nullptr, false));
  miditest::Parsed p = miditest::ParseWithMido(path);
  ASSERT_TRUE(p.ok) << p.error;
  std::vector<Note> expected = {{60, 0, 256, 1, 76}};
  EXPECT_EQ(p.notes, expected) << miditest::Describe(p.notes);
  start[1] = 1 << 30;  // nothing left to play: the conductor track alone
  ASSERT_TRUE(SaveMIDIFile(miditest::Program(path).c_str(), start, end, nullptr, false));
  EXPECT_EQ(miditest::ParseWithMido(path).tracks, 1);
}

TEST_F(MIDIWriter, EightBitTextsOfOldDocuments) {
  // The title is 13 characters but 14 bytes (0x0E) in the file, since the accented letter, one
  // byte in the document, takes two in UTF-8. The length in the event must count bytes.
  ScoreBuilder score(2, 2);  // a version 2 document: one-byte texts
  score.Slot(0).AbsoluteText(kMiscTitle, 100, 40, u"Sonate \u00e0 deux");
  score.Slot(1).StavePosition(50, 200).Clef(1).TimeSig(4, 5).Chord(C({10}))
      .RelativeText(kMiscDynamic, 0, -10, u"p").RelativeText(kMiscLyric, 0, -20, u"la")
      .Chord(C({10})).Rest(6).Barline(0);
  score.EndSystem().EndPage().EndScore().Install();
  miditest::Parsed p = SaveAndParse("version2.mid");
  std::vector<Note> expected = {{60, 0, 256, 1, 60}, {60, 256, 256, 1, 60}};
  EXPECT_EQ(p.notes, expected) << miditest::Describe(p.notes);
  Bytes b = testsupport::ReadFileBytes(Path("version2.mid"));
  // The title in UTF-8, the lyric at its chord.
  EXPECT_TRUE(miditest::Contains(b, {0xFF, 0x03, 0x0E, 'S', 'o', 'n', 'a', 't', 'e', ' ', 0xC3,
                                     0xA0, ' ', 'd', 'e', 'u', 'x'}));
  EXPECT_TRUE(miditest::Contains(b, {0xFF, 0x05, 0x02, 'l', 'a'}));
}

// Stave 2 appears only in the second system. Its first note must start at 1024, together with
// stave 1, and not at 0. Stave 1 has no clef in the second system, so the treble clef has to carry
// over for position 11 to give 62.
TEST_F(MIDIWriter, EmptySystemKeepsTime) {
  ScoreBuilder score(3);
  score.Slot(1).StavePosition(50, 200).Clef(1).TimeSig(4, 5).Chord(C({10}, 7)).Barline(0);
  score.EndSystem();
  score.Slot(1).StavePosition(50, 600).Chord(C({11}, 7)).Barline(0);
  score.Slot(2).StavePosition(50, 700).Clef(1).Chord(C({12}, 7)).Barline(0);
  score.EndSystem().EndPage().EndScore().Install();
  miditest::Parsed p = SaveAndParse("empty-system.mid");
  std::vector<Note> expected = {{60, 0, 1024, 1, 76}, {62, 1024, 1024, 1, 76},
                                {64, 1024, 1024, 2, 76}};
  EXPECT_EQ(p.notes, expected) << miditest::Describe(p.notes);
  EXPECT_EQ(p.tracks, 3);
}

// For playback the notes end early, 231 ticks for 256 and 974 for 1024, but the starts do not
// move. The bar table is filled as well: end times count from the start of the piece, and bars are
// numbered from 0.
TEST_F(MIDIWriter, PlaybackShortensNotesAndRecordsBars) {
  OneStave([](StreamBuilder& s) {
    s.Chord(C({10})).Rest(5).Rest(6).Barline(0).Chord(C({10}, 7)).Barline(0);
  }).Install();
  miditest::Parsed p = SaveAndParse("playback.mid", true);
  std::vector<Note> expected = {{60, 0, 231, 1, 76}, {60, 1024, 974, 1, 76}};
  EXPECT_EQ(p.notes, expected) << miditest::Describe(p.notes);
  // Fatal, because the lines below read two entries of the table.
  ASSERT_EQ(nPlayedBars, 2);
  EXPECT_DOUBLE_EQ(playedBars[0].endSeconds, 2.4);  // 4 beats at 100 bpm
  EXPECT_DOUBLE_EQ(playedBars[1].endSeconds, 4.8);
  EXPECT_EQ(playedBars[1].bar, 1);
}

TEST_F(MIDIWriter, FailuresWriteNothingAndKeepTheOldFile) {
  // Sixty-four chords of 64 ticks put 4096 ticks in a bar of 1024, so the timing question is
  // asked. They also make the file far longer than the 100 bytes allowed further down.
  OneStave([](StreamBuilder& s) {
    for (int i = 0; i < 64; ++i) s.Chord(C({10 + i % 8}, 3));
    s.Barline(0);
  }).Install();
  std::string path = Path("old.mid");
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("the user's old file", f);
    std::fclose(f);
  }
  const Bytes old = testsupport::ReadFileBytes(path);

  // A declined bad-timing question.
  g_MIDIBadTimingCheck = [] { return 0; };
  EXPECT_FALSE(SaveMIDIFile(miditest::Program(path).c_str(), nullptr, nullptr, nullptr, false));
  EXPECT_EQ(testsupport::ReadFileBytes(path), old);
  // Put back to 1, or the saves below would fail for the declined question and not for the reason
  // they test.
  g_MIDIBadTimingCheck = [] { return 1; };

  // A folder that does not exist.
  EXPECT_FALSE(SaveMIDIFile(miditest::Program(Path("no/such/folder.mid")).c_str(), nullptr,
                            nullptr, nullptr, true));

  // The disc refuses the bytes half-way (a file-size limit): false, the old
  // file as it was, no temporary file left.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again. The signal is ignored because SIGXFSZ would otherwise end the process; with it ignored
  // the write simply fails.
  rlimit small = saved;
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  bool ok = SaveMIDIFile(miditest::Program(path).c_str(), nullptr, nullptr, nullptr, true);
  // The limit covers every file the process writes, so it is lifted before anything is checked or
  // reported.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(ok);
  EXPECT_EQ(testsupport::ReadFileBytes(path), old);
  testsupport::ToolResult ls = testsupport::RunProgram("/bin/ls", {"-a", miditest::ScratchFolder()});
  EXPECT_EQ(ls.out.find(".tmsave-"), std::string::npos) << ls.out;
}

// Each score holds more of one thing than its table can take. The save must still succeed, with a
// valid file and exactly as many records as the table holds.
TEST_F(MIDIWriter, FullTablesSkipWithoutOverrun) {
  struct Case {
    const char* name;
    std::function<ScoreBuilder()> score;
    // Note ends are written as note-ons with velocity 0, so midicsv lists two Note_on_c records
    // for each note: 1020 chords give 2040.
    const char* csvKind;  // midicsv record counted
    int expected;
  } cases[] = {
      {"chords", [] {
         return OneStave([](StreamBuilder& s) {
           // Code 0 is 8 ticks, so 1100 chords take 8800 ticks and fit in the single 31/1 bar of
           // 31,744 ticks.
           for (int i = 0; i < 1100; ++i) s.Chord(C({10}, 0));
           s.Barline(0);
         }, 31, 7);
       }, ", Note_on_c,", 2 * 1020},
      {"commands", [] {
         // Each fermata chord asks for four commands (start, end, two
         // tempos): the chords stop at 1,020, the tempos at 4,096 commands.
         return OneStave([](StreamBuilder& s) {
           ChordFields f = C({10}, 0);
           f.fermata = 1;
           for (int i = 0; i < 1100; ++i) s.Chord(f);
           s.Barline(0);
         }, 31, 7);
       }, ", Tempo,", 1 + (4096 - 2 * 1020)},
      {"strings", [] {
         return OneStave([](StreamBuilder& s) {
           s.Chord(C({10}, 7));
           for (int i = 0; i < 1600; ++i) s.RelativeText(kMiscLyric, 0, -20, u"la");
           s.Barline(0);
         });
       }, ", Lyric_t,", 1536},
      {"tempo marks", [] {
         return OneStave([](StreamBuilder& s) {
           for (int i = 0; i < 1100; ++i) {
             s.Chord(C({10}));
             // The tempo changes with every mark, running from 60 to 359 and then starting again,
             // so no mark merely repeats the one before it.
             s.RelativeText(kMiscTempo, 0, 10, u"= " + U16(60 + i % 300));
             if (i % 4 == 3) s.Barline(0);
           }
         });
       }, ", Tempo,", 1024},
  };
  for (const Case& c : cases) {
    c.score().Install();
    std::string path = Path(std::string("full-") + c.name + ".mid");
    ASSERT_TRUE(SaveMIDIFile(miditest::Program(path).c_str(), nullptr, nullptr, nullptr, false));
    testsupport::ToolResult r = testsupport::RunProgram("/usr/bin/midicsv", {path});
    ASSERT_EQ(r.status, 0) << c.name;
    int n = 0;
    // Counts the records by searching the listing for the record name, moving one character past
    // each hit.
    for (size_t at = r.out.find(c.csvKind); at != std::string::npos;
         at = r.out.find(c.csvKind, at + 1)) {
      ++n;
    }
    EXPECT_EQ(n, c.expected) << c.name;
  }

  // More start repeats than marks: the walk ends and the file is whole.
  OneStave([](StreamBuilder& s) {
    // Seventy repeats are opened before the first is closed, so they are all pending at once.
    for (int i = 0; i < 70; ++i) s.Barline(2).Chord(C({10}, 7));
    for (int i = 0; i < 70; ++i) s.Barline(3);
  }).Install();
  miditest::Parsed p = SaveAndParse("full-repeats.mid");
  EXPECT_GT(p.notes.size(), 70u);
}

TEST_F(MIDIWriter, RendersAudibleSound) {
  const std::string font = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  // The programs and the sound font are optional on a machine, so the test is skipped without them
  // and does not fail.
  if (!miditest::HaveProgram("/usr/bin/fluidsynth") || !miditest::HaveProgram("/usr/bin/sox") ||
      access(font.c_str(), R_OK) != 0) {
    GTEST_SKIP() << "fluidsynth, sox or fluid-soundfont-gm is not installed";
  }
  OneStave([](StreamBuilder& s) {
    s.Chord(C({10, 12, 14})).Chord(C({11})).Chord(C({12})).Chord(C({13})).Barline(0);
  }).Install();
  SaveAndParse("sound.mid", true);
  std::string wav = Path("sound.wav");
  testsupport::ToolResult r = testsupport::RunProgram(
      "/usr/bin/fluidsynth", {"-ni", "-F", wav, "-r", "22050", font, Path("sound.mid")});
  ASSERT_EQ(r.status, 0) << r.err;
  testsupport::ToolResult stat = testsupport::RunProgram("/usr/bin/sox", {wav, "-n", "stat"});
  // sox prints its statistics on the error stream, not on standard output.
  size_t at = stat.err.find("RMS     amplitude:");
  ASSERT_NE(at, std::string::npos) << stat.err;
  // 18 is the length of the label searched for; stod skips the blanks before the number.
  double rms = std::stod(stat.err.substr(at + 18));
  EXPECT_GT(rms, 0.001);  // silence measures 0
}

TEST(MIDIRules, VariableLengthAndClicks) {
  // Seven bits go in each byte, and the high bit is set on all but the last. 127 still fits in one
  // byte and 128 needs two: 81 00. The return value is the number of bytes added.
  struct Case {
    uint32_t value;
    Bytes bytes;
  } cases[] = {{0, {0x00}}, {127, {0x7F}}, {128, {0x81, 0x00}}, {0x3FFF, {0xFF, 0x7F}},
               {0x200000, {0x81, 0x80, 0x80, 0x00}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_EQ(writeVarLen(out, c.value), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(Bytes(out.begin(), out.end()), c.bytes) << c.value;
  }
  // A quarter is 24 clicks. 6/8 counts in dotted quarters, 36, and 3/16 in dotted eighths, 18,
  // while 4/8 gives 24, two eighths to a click. 2/2 gives 48.
  struct Clicks {
    int beats, code, clicks;
  } clicks[] = {{6, 4, 36}, {3, 5, 24}, {4, 5, 24}, {2, 6, 48}, {3, 3, 18}, {4, 4, 24}};
  for (const Clicks& c : clicks) EXPECT_EQ(getMIDIClicks(c.beats, c.code), c.clicks);
  // The lowest volume is 1 and not 0, because a note-on with velocity 0 means the end of a note.
  EXPECT_EQ(inVolumeLimits(-5), 1);
  EXPECT_EQ(inVolumeLimits(200), 127);
  EXPECT_EQ(inVolumeLimits(64), 64);
}

TEST(MIDIRules, AccidentalsOfKeysInClefs) {
  // Altered positions repeat every 7, one octave: F sharp in treble is at 6, 13, 20 and 27. The
  // table holds 1 for a sharp, -1 for a flat and 0 elsewhere.
  struct Case {
    bool sharps;
    int count, clef;
    std::vector<int> altered;  // positions with the key's alteration
  } cases[] = {
      {true, 1, 1, {6, 13, 20, 27}},        // F# in treble: F4 is position 13
      {false, 1, 7, {7, 14, 21, 28}},       // Bb in bass: B2 is position 14
      {true, 2, 4, {2, 5, 9, 12, 16, 19, 23, 26, 30}},  // F# C# in alto: C4 is 16
      {true, 0, 1, {}},
  };
  for (const Case& c : cases) {
    // Left unset on purpose of the check: the function has to write every entry from 1 to 31, the
    // zeros too, even for a key without accidentals.
    int16_t table[32];
    UpdateAccidentals(table, c.sharps, c.count, c.clef);
    for (int p = 1; p < 32; ++p) {
      bool expected = std::find(c.altered.begin(), c.altered.end(), p) != c.altered.end();
      EXPECT_EQ(table[p], expected ? (c.sharps ? 1 : -1) : 0) << "clef " << c.clef << " pos " << p;
    }
  }
}

TEST(MIDIRules, SettingsAtAPartialStart) {
  // The clef code is four bits: tablature and percussion clefs survive.
  for (int clef : {1, 7, 8, 9, 10}) {
    ScoreBuilder score(2);
    StreamBuilder& s = score.Slot(1);
    s.StavePosition(50, 200).Clef(clef, 2).KeySig(3, false).TimeSig(3, 4);
    s.RelativeText(kMiscTempo, 0, 10, u"Presto").RelativeText(kMiscDynamic, 0, -10, u"ff");
    s.Chord(C({10}, 4)).Barline(0);
    int32_t start[kPageSlots] = {};
    // The offset is taken between the two bars, so it must be read before the second is added.
    // Everything ahead of it counts as already in force at the start.
    start[1] = s.Size();
    s.Chord(C({10}, 4)).Barline(0);
    score.EndSystem().EndPage().EndScore().Install();
    int beats = 0, code = 0, tempo = 0;
    int clefs[kPageSlots], octaves[kPageSlots], keys[kPageSlots], volumes[kPageSlots];
    int lengths[kPageSlots], programs[kPageSlots];
    bool sharps[kPageSlots];
    EXPECT_EQ(getInitialSettings(start, &beats, &code, clefs, octaves, keys, sharps, volumes,
                                 lengths, programs, &tempo), 1);
    EXPECT_EQ(clefs[1], clef);
    EXPECT_EQ(octaves[1], 2);
    EXPECT_EQ(keys[1], 3);
    EXPECT_FALSE(sharps[1]);
    EXPECT_EQ(beats, 3);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(tempo, 160);
    EXPECT_EQ(volumes[1], 89 * 127 / 100);
    // -1 stands for no program change met before the start, and the length of 100 below is
    // likewise untouched by any text.
    EXPECT_EQ(programs[1], -1);
    EXPECT_EQ(lengths[1], 100);
  }
  // No start offsets: the defaults and page 1.
  int beats = 0, code = 0, tempo = 0;
  // The per-stave arrays may be null when the caller wants only the page, time signature and
  // tempo.
  EXPECT_EQ(getInitialSettings(nullptr, &beats, &code, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, &tempo), 1);
  EXPECT_EQ(beats, 4);
  EXPECT_EQ(code, 5);
  // Compared with the global and not with 100, because this test does not use the fixture that
  // sets it.
  EXPECT_EQ(tempo, MIDITempo);
}

TEST_F(MIDIWriter, PartialStretch) {
  ScoreBuilder score(2);
  StreamBuilder& s = score.Slot(1);
  s.StavePosition(50, 200).Clef(7).KeySig(1, true).TimeSig(3, 5).Chord(C({13})).Rest(6)
      .Barline(0);
  int32_t start[kPageSlots] = {}, end[kPageSlots] = {};
  // The stretch is the second bar alone. The clef, key and time signature all lie before it, so
  // the writer has to recover them: in treble clef positions 12 and 13 would give 64 and 66, not
  // 43 and 45. Times count from the start of the stretch, so its first note is at 0 and not at
  // 768.
  start[1] = s.Size();
  s.Chord(C({12})).Chord(C({13})).Rest(5).Barline(0);
  // The B after this offset must be missing from the file.
  end[1] = s.Size();
  s.Chord(C({14}, 6)).Barline(0);
  score.EndSystem().EndPage().EndScore().Install();
  std::string path = Path("partial.mid");
  ASSERT_TRUE(SaveMIDIFile(miditest::Program(path).c_str(), start, end, nullptr, false));
  miditest::Parsed p = miditest::ParseWithMido(path);
  // Bass clef and the key of one sharp are in force at the start.
  std::vector<Note> expected = {{43, 0, 256, 1, 76}, {45, 256, 256, 1, 76}};
  EXPECT_EQ(p.notes, expected) << miditest::Describe(p.notes);
  EXPECT_TRUE(miditest::Contains(testsupport::ReadFileBytes(path), {0xFF, 0x58, 0x04, 0x03, 0x02, 0x18}));
}

}  // namespace
