// Re-spelling and transposition of a stave: the spelling arithmetic, one
// small stave per case rewritten in place, the refusals, and the undo
// snapshot taken first.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/UniString.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/UndoRing.h"
#include "document/transpose/Transpose.h"
#include "host/Alert.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "platform/WorkFolder.h"
#include "support/core/TempFolder.h"
#include "support/score/StreamBuilder.h"

namespace {

using testsupport::ChordFields;
using testsupport::NoteByte;

constexpr int kTreble = 1, kBass = 7;

TEST(TransposeArithmetic, KeysMoveRoundTheCircleOfFifths) {
  struct Case {
    int key, semitones, down, want;
  } cases[] = {
      {0, 1, 0, -5},  {0, 6, 0, -6}, {0, 11, 0, 5}, {6, 12, 0, 6},  {0, 2, 0, 2},
      {2, 2, 1, 0},   {0, 3, 0, -3}, {-3, 3, 1, 0}, {0, -2, 0, -2}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calcTransposedFromRawKeySig(static_cast<signed char>(c.key),
                                          static_cast<signed char>(c.semitones),
                                          static_cast<unsigned char>(c.down)),
              c.want)
        << c.key << " by " << c.semitones << (c.down ? " down" : " up");
  }
}

TEST(TransposeArithmetic, IntervalsInSemitones) {
  struct Case {
    bool down;
    int steps, quality, want;
  } cases[] = {
      {false, 1, 1, 2},   {false, 1, 2, 1},   {true, 7, 1, -12}, {false, 0, 0, 1},
      {false, 0, 2, -1},  {false, 8, 1, 14},  {false, 6, 0, 12}, {true, 4, 1, -7},
      {false, 14, 1, 24}, {false, 1, 3, 0},   {false, -1, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calcSemitoneShiftForTransposition(c.down, c.steps, c.quality), c.want)
        << c.steps << "," << c.quality << (c.down ? " down" : "");
  }
}

TEST(TransposeArithmetic, PitchesSpelledOnSteps) {
  struct Case {
    int pitch, key, clef, octave, raw, line, acc;
  } cases[] = {
      {60, 0, kTreble, 0, 10, 10, 0},   // middle C below the treble stave
      {62, 2, kTreble, 0, 11, 11, 0},   // D in D major
      {64, 0, kBass, 0, 24, 24, 0},     // E above the bass stave
      {68, 0, kTreble, 0, 14, 14, 1},   // G sharp in C
      {68, -3, kTreble, 0, 15, 15, -1}, // A flat in E flat
      {60, 4, kTreble, 0, 9, 9, 1},     // B sharp: on the B below its C
      {59, -7, kTreble, 0, 10, 10, -1}, // C flat: on the C above its B
      {67, 5, kTreble, 0, 13, 13, 2},   // F double sharp in B major
      {52, 0, kTreble, 1, 12, 12, 0},   // treble an octave down: E3 on the bottom line
      {76, 0, kTreble, 2, 12, 12, 0},   // treble an octave up
      {98, 0, kTreble, 0, 32, 25, 0},   // above step 31: an octave lower
      {19, 0, kBass, 0, -2, 5, 0},      // below step 1: an octave higher
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pitch) + " in key " + std::to_string(c.key));
    const auto p = static_cast<unsigned char>(c.pitch);
    const auto k = static_cast<signed char>(c.key);
    EXPECT_EQ(calcRawLine(p, k, c.clef + 1, c.octave), c.raw);
    EXPECT_EQ(calcLine(p, k, c.clef + 1, c.octave), c.line);
    EXPECT_EQ(calcAcc(p, k), c.acc);
  }
}

// One stave in slot 1 of a one-page score, in a private work folder (the
// undo snapshots go to its page store).
class TransposeStave : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    std::filesystem::create_directories(folder_.Path() + "/ZodedUrura_v5");
    const std::u16string work = testsupport::ProgramPath(folder_.Path());
    std::memset(ZodedUruraPath, 0, sizeof ZodedUruraPath);
    std::copy(work.begin(), work.end(), ZodedUruraPath);
    resetUndoBuffer();
    ReadingThread = 0;
    std::memset(StaveInstrument, 0, sizeof StaveInstrument);
    std::memset(TabStave, 0, sizeof TabStave);
    host::SetAlertObserver([this](const host::AlertRequest& r, int) { alerts_.push_back(r.text); });
  }
  void TearDown() override {
    host::SetAlertObserver(nullptr);
    ReadingThread = 0;
    TabStave[1] = 0;
    resetUndoBuffer();
    ZodedUruraPath[0] = 0;
  }

  // Installs slot 1 as the items `stave` writes, then one end of system,
  // page and score.
  template <typename Fill>
  void Install(Fill stave) {
    testsupport::ScoreBuilder s(2);
    stave(s.Slot(1));
    s.EndSystem().EndPage().EndScore();
    s.Install();
  }
  static std::vector<uint8_t> Slot1() { return testsupport::SlotBytes(1); }

  testsupport::TempFolder folder_;
  std::vector<std::string> alerts_;
};

ChordFields Chord(std::vector<uint8_t> notes) {
  ChordFields c;
  c.notes = std::move(notes);
  c.duration = 5;
  c.sorted = true;
  return c;
}

// The note bytes of every chord of slot 1, and its key signature bytes.
struct Written {
  std::vector<std::vector<uint8_t>> chords;
  std::vector<uint8_t> keys;
};
Written WrittenOnSlot1() {
  Written w;
  const std::vector<uint8_t> s = testsupport::SlotBytes(1);
  for (size_t off = 0; off < s.size() && s[off] != kEndOfScore;) {
    const int n = ItemLengthAt(s.data(), static_cast<int32_t>(s.size()),
                               static_cast<int32_t>(off), 5);
    if (n == 0) break;
    if ((s[off] & 7) == kItemChord) w.chords.emplace_back(s.begin() + off + 5, s.begin() + off + n);
    if ((s[off] & 7) == kItemKeySig) w.keys.push_back(s[off]);
    off += static_cast<size_t>(n);
  }
  return w;
}

constexpr uint8_t kHiddenC = 0x82;
uint8_t KeyByte(int key) {
  if (key == 0) return kHiddenC;
  return static_cast<uint8_t>(2 | (key > 0 ? 8 : 0) | ((key > 0 ? key : -key) << 4));
}

// Interval transpositions of a treble stave with one key signature; accidentals
// 0 none, 1 natural, 2 sharp, 3 flat.
TEST_F(TransposeStave, IntervalsRespellInTheNewKey) {
  struct Case {
    const char* what;
    int key;                      // the stave's key item
    std::vector<uint8_t> notes;   // one chord each
    bool down, keys;
    int steps, quality;
    int wantKey;
    std::vector<uint8_t> want;
  } cases[] = {
      {"C up a major second: C becomes D, the key two sharps", 0, {NoteByte(10)}, false, true, 1,
       1, 2, {NoteByte(11)}},
      {"C up a minor second: five flats, E becomes F", 0, {NoteByte(12)}, false, true, 1, 2, -5,
       {NoteByte(13)}},
      {"down an octave: 7 steps lower, accidentals kept", 0, {NoteByte(14, 2), NoteByte(18)}, true,
       false, 7, 1, 0, {NoteByte(7, 2), NoteByte(11)}},
      {"G sharp up a minor third in C: B natural in E flat", 0, {NoteByte(14, 2)}, false, true, 2,
       2, -3, {NoteByte(16, 1)}},
      {"D major down a major second: C major, a hidden key", 2, {NoteByte(11)}, true, true, 1, 1, 0,
       {NoteByte(10)}},
      {"above step 31: written an octave lower", 0, {NoteByte(30)}, false, false, 3, 1, 0,
       {NoteByte(26)}},
      {"key signatures kept: F sharp up a major second is G with a sharp", 0, {NoteByte(13, 2)},
       false, false, 1, 1, 0, {NoteByte(14, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install([&](testsupport::StreamBuilder& s) {
      s.Clef(kTreble).KeySig(c.key < 0 ? -c.key : c.key, c.key > 0, c.key == 0).TimeSig(4, 5);
      for (uint8_t n : c.notes) s.Chord(Chord({n}));
      s.Barline(0);
    });
    ASSERT_EQ(DoTMTranspose(c.down, c.keys, 0, c.steps, c.quality), TransposeResult::kDone);
    const Written w = WrittenOnSlot1();
    ASSERT_EQ(w.keys.size(), 1u);
    EXPECT_EQ(w.keys[0], c.keys ? KeyByte(c.wantKey) : KeyByte(c.key));
    std::vector<uint8_t> got;
    for (const auto& chord : w.chords) got.insert(got.end(), chord.begin(), chord.end());
    EXPECT_EQ(got, c.want);
  }
}

// A key change that becomes C major must still end the key before it for
// every reader, which skips hidden keys: it is written shown, with no
// accidentals. Transposing back gives the stave it came from.
TEST_F(TransposeStave, AKeyChangeToCStaysInForce) {
  Install([](testsupport::StreamBuilder& s) {
    // F major: B flat | G major: F sharp | F sharp. The stems point as
    // the stem rules put them after each rewrite: down on the middle line.
    ChordFields middle = Chord({NoteByte(16)});
    middle.stemDown = true;
    s.Clef(kTreble).KeySig(1, false).Chord(middle).Barline(0);
    s.KeySig(1, true).Chord(Chord({NoteByte(13)})).Barline(0).Chord(Chord({NoteByte(13)}));
  });
  const std::vector<uint8_t> before = Slot1();
  ASSERT_EQ(DoTMTranspose(true, true, 0, 4, 1), TransposeResult::kDone);  // down a fifth
  const Written w = WrittenOnSlot1();
  EXPECT_EQ(w.keys, (std::vector<uint8_t>{KeyByte(-2), kItemKeySig}));
  // E flat in B flat major; B natural in C major, twice.
  EXPECT_EQ(w.chords, (std::vector<std::vector<uint8_t>>{
                          {NoteByte(12)}, {NoteByte(9)}, {NoteByte(9)}}));
  signed char key = 99;
  getClefAndKeysigAt(1, static_cast<int>(before.size()) - 1, &key, nullptr, nullptr);
  EXPECT_EQ(key, 0) << "C major is in force at the end";
  ASSERT_EQ(DoTMTranspose(false, true, 0, 4, 1), TransposeResult::kDone);
  EXPECT_EQ(Slot1(), before);
}

// Re-spelling in place (nothing transposed): accidentals only where the bar
// needs them.
TEST_F(TransposeStave, AccidentalsFollowTheBar) {
  Install([](testsupport::StreamBuilder& s) {
    // In C: A flat, A flat, A natural | A flat; in E flat: B natural.
    s.Clef(kTreble).Chord(Chord({NoteByte(15, 3)})).Chord(Chord({NoteByte(15)}));
    s.Chord(Chord({NoteByte(15, 1)})).Barline(0).Chord(Chord({NoteByte(15, 3)}));
    s.KeySig(3, false).Chord(Chord({NoteByte(16, 1)})).Chord(Chord({NoteByte(16)}));
  });
  TransposeCounts counts;
  convertStaveForTranspositionClefKeysig(1, 0, true, kKeepInForce, kKeepInForce, kKeepInForce,
                                         kKeepInForce, &counts);
  const Written w = WrittenOnSlot1();
  const std::vector<std::vector<uint8_t>> want = {
      {NoteByte(14, 2)},  // a sounding G sharp in C: G with a sharp
      {NoteByte(14)},     // the second in the bar: no accidental
      {NoteByte(15)},     // A natural: nothing altered A in the new spelling
      {NoteByte(14, 2)},  // after the barline: the sharp again
      {NoteByte(16, 1)},  // B natural in E flat: with a natural
      {NoteByte(16)},     // the B after it in the bar: natural by the one before
  };
  EXPECT_EQ(w.chords, want);
  EXPECT_EQ(counts.chords, 6);
  EXPECT_EQ(counts.notesChanged, 4);
}

TEST_F(TransposeStave, ANewClefKeepsTheSoundingPitches) {
  Install([](testsupport::StreamBuilder& s) {
    s.Clef(kTreble).Chord(Chord({NoteByte(12), NoteByte(14), NoteByte(16)}));
  });
  // As the editor calls it after the clef item, before the item changes.
  convertStaveForTranspositionClefKeysig(1, 2, true, kKeepInForce, kBass, kKeepInForce,
                                         kKeepInForce);
  const Written w = WrittenOnSlot1();
  ASSERT_EQ(w.chords.size(), 1u);
  // E, G and B of the treble stave: steps 24, 26 and 28 on the bass stave.
  EXPECT_EQ(w.chords[0], (std::vector<uint8_t>{NoteByte(24), NoteByte(26), NoteByte(28)}));
}

TEST_F(TransposeStave, AChordStaysInStepOrder) {
  // G6 and B6 up a fourth: C7 stays on step 31, E7 comes down an octave
  // below it.
  Install([](testsupport::StreamBuilder& s) {
    s.Clef(kTreble).Chord(Chord({NoteByte(28), NoteByte(30)}));
  });
  ASSERT_EQ(DoTMTranspose(false, false, 0, 3, 1), TransposeResult::kDone);
  const Written w = WrittenOnSlot1();
  ASSERT_EQ(w.chords.size(), 1u);
  EXPECT_EQ(w.chords[0], (std::vector<uint8_t>{NoteByte(26), NoteByte(31)}));
}

// Requests that must leave the stave as it was.
TEST_F(TransposeStave, NothingChangesForStavesAndClefsWithoutPitches) {
  auto stave = [](testsupport::StreamBuilder& s) {
    s.Clef(kTreble).KeySig(0, false, true).Chord(Chord({NoteByte(10), NoteByte(14, 2)}));
  };
  Install(stave);
  const std::vector<uint8_t> before = Slot1();
  for (int clef : {8, 9, 15, -1}) {
    convertStaveForTranspositionClefKeysig(1, 0, true, kKeepInForce, clef, kKeepInForce,
                                           kKeepInForce);
    EXPECT_EQ(Slot1(), before) << "clef " << clef;
  }
  TabStave[1] = 1;
  EXPECT_EQ(DoTMTranspose(false, true, 0, 1, 1), TransposeResult::kDone);
  EXPECT_EQ(Slot1(), before) << "a tablature stave's notes are frets";
  TabStave[1] = 0;

  // A percussion clef in the stream: its notes are instruments.
  Install([](testsupport::StreamBuilder& s) { s.Clef(10).Chord(Chord({NoteByte(14)})); });
  const std::vector<uint8_t> percussion = Slot1();
  EXPECT_EQ(DoTMTranspose(false, false, 0, 1, 1), TransposeResult::kDone);
  EXPECT_EQ(Slot1(), percussion);
}

TEST_F(TransposeStave, RefusedRequestsChangeNothing) {
  Install([](testsupport::StreamBuilder& s) {
    s.Clef(kTreble).KeySig(0, false, true).Chord(Chord({NoteByte(10)}));
  });
  const std::vector<uint8_t> before = Slot1();
  struct Case {
    const char* what;
    bool down;
    int stave, steps, quality;
    TransposeResult want;
  } cases[] = {
      // The transposition is kept in a signed byte: 143 semitones would wrap.
      {"eleven octaves and a seventh up", false, 0, 83, 1, TransposeResult::kOutOfRange},
      {"ten octaves and a sixth down", true, 0, 75, 1, TransposeResult::kOutOfRange},
      {"a number of octaves too large to multiply", false, 0, 2000000000, 1,
       TransposeResult::kOutOfRange},
      // 100 semitones down would read as "the instrument's own".
      {"eight octaves and a major third down", true, 0, 58, 1, TransposeResult::kOutOfRange},
      {"no such stave", false, 1, 1, 1, TransposeResult::kBadStave},
      {"a negative stave", false, -1, 1, 1, TransposeResult::kBadStave},
      {"a quality outside 0-2", false, 0, 1, 3, TransposeResult::kBadInterval},
      {"negative steps", false, 0, -2, 1, TransposeResult::kBadInterval},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DoTMTranspose(c.down, true, c.stave, c.steps, c.quality), c.want) << c.what;
    EXPECT_EQ(Slot1(), before) << c.what;
  }
  EXPECT_EQ(Undo.count, 0) << "no snapshot for a refused request";
  // The edges: 128 semitones up does not fit, 127 (ten octaves and a fifth) does.
  EXPECT_EQ(DoTMTranspose(false, false, 0, 75, 2), TransposeResult::kOutOfRange);
  EXPECT_EQ(DoTMTranspose(false, false, 0, 74, 1), TransposeResult::kDone);
}

TEST_F(TransposeStave, RefusedWhileAPageIsRead) {
  Install([](testsupport::StreamBuilder& s) { s.Clef(kTreble).Chord(Chord({NoteByte(10)})); });
  const std::vector<uint8_t> before = Slot1();
  ReadingThread = 1;
  EXPECT_EQ(DoTMTranspose(false, true, 0, 1, 1), TransposeResult::kReading);
  EXPECT_EQ(Slot1(), before);
  char16_t text[512];
  Msgs_Lookup(1235, text, 512);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].rfind(UnicodeToUTF8(text), 0), 0u) << alerts_[0];
}

TEST_F(TransposeStave, TheSnapshotTakenFirstUndoesIt) {
  Install([](testsupport::StreamBuilder& s) {
    s.Clef(kTreble).KeySig(0, false, true).Chord(Chord({NoteByte(10), NoteByte(14)}));
  });
  const std::vector<uint8_t> before = Slot1();
  ASSERT_EQ(DoTMTranspose(false, true, 0, 1, 1), TransposeResult::kDone);
  EXPECT_NE(Slot1(), before);
  EXPECT_EQ(Undo.count, 1);
  EXPECT_FALSE(currUndoStored);
  undoUndoBuffer();
  EXPECT_EQ(Slot1(), before);
}

}  // namespace
