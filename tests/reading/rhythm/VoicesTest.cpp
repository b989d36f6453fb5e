// Voice assignment on bars built through the item codec.
#include "reading/rhythm/Voices.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "support/score/StreamBuilder.h"

namespace {

using testsupport::ChordFields;
using testsupport::NoteByte;
using testsupport::RestFields;
using testsupport::StreamBuilder;

ChordFields Note(int duration, int pos, bool stemDown, int voice = 0, bool sameTime = false) {
  ChordFields c;
  c.notes = {NoteByte(pos)};
  c.duration = duration;
  c.voice = voice;
  c.stemDown = stemDown;
  c.sameTime = sameTime;
  return c;
}

// The voices of the bar's events after assignment, in stream order.
std::vector<int> VoicesOf(const std::vector<uint8_t>& bytes, int32_t end) {
  auto t = std::make_unique<rhythm::SlotTable>();
  rhythm::makeEasyMusic(bytes.data(), 0, end, 5, -1, nullptr, *t);
  std::vector<int> v;
  for (int s = 0; s < t->slots; ++s)
    for (int c = 0; c < t->count[s]; ++c) v.push_back(t->ev[s][c].voice);
  return v;
}

int32_t Assign(std::vector<uint8_t>& bytes, int beats, int code, int stave = 1,
               readscanattr* scan = nullptr) {
  return rhythm::setVoices(bytes, 0, int32_t(bytes.size()), 5, scan ? 0 : -1, scan, beats, code, stave,
                           1 << 20);
}

// Two voices in 2/4: stems up (voice 1 as written) over stems down.
StreamBuilder TwoVoiceBar(int writtenUpper, int writtenLower) {
  StreamBuilder s;
  s.Chord(Note(5, 18, false, writtenUpper)).Chord(Note(5, 12, true, writtenLower, true));
  s.Chord(Note(5, 18, false, writtenUpper)).Chord(Note(5, 12, true, writtenLower, true));
  return s;
}

TEST(Voices, DifferingStemFlagsTakeVoicesZeroAndOne) {
  StreamBuilder s = TwoVoiceBar(3, 3);
  std::vector<uint8_t> bytes = s.Bytes();
  const int32_t end = Assign(bytes, 2, 5);
  EXPECT_EQ(end, s.Size());
  EXPECT_EQ(VoicesOf(bytes, end), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(bytes, TwoVoiceBar(0, 1).Bytes());
}

TEST(Voices, OneVoiceAndTablatureTakeVoiceZero) {
  StreamBuilder s = TwoVoiceBar(1, 1);
  {
    OneVoice = true;
    std::vector<uint8_t> bytes = s.Bytes();
    Assign(bytes, 2, 5);
    OneVoice = false;
    EXPECT_EQ(bytes, TwoVoiceBar(0, 0).Bytes());
  }
  {
    TabStave[2] = 1;
    std::vector<uint8_t> bytes = s.Bytes();
    Assign(bytes, 2, 5, 2);
    TabStave[2] = 0;
    EXPECT_EQ(bytes, TwoVoiceBar(0, 0).Bytes());
  }
}

TEST(Voices, SameStemDirectionFoldsToOneVoice) {
  StreamBuilder s;
  s.Chord(Note(6, 18, false, 1)).Chord(Note(6, 14, false, 1, true));
  std::vector<uint8_t> bytes = s.Bytes();
  const int32_t end = Assign(bytes, 2, 5);
  EXPECT_EQ(VoicesOf(bytes, end), (std::vector<int>{0, 0}));
}

TEST(Voices, ThreeRestsByHeightFoldToZeroOneZero) {
  StreamBuilder s;
  RestFields r;
  r.duration = 6;
  s.Rest(r);
  r.sameTime = true;
  s.Rest(r).Rest(r);
  auto scan = std::make_unique<readscanattr>();
  scan->nObjRects = 3;
  const int16_t tops[3] = {200, 100, 300};  // second highest, then first, then third
  for (int k = 0; k < 3; ++k) scan->objRects[k] = ObjRect{10, 20, tops[k], int16_t(tops[k] + 10)};
  std::vector<uint8_t> bytes = s.Bytes();
  const int32_t end = Assign(bytes, -1, -1, 1, scan.get());
  EXPECT_EQ(VoicesOf(bytes, end), (std::vector<int>{1, 0, 0}));
}

TEST(Voices, SplitMarkOpensItsOwnSlot) {
  // 2/4: a half, and with it a chord marked to sound later; after the split
  // the bar reads as a half and a quarter in voice 0.
  StreamBuilder s, want;
  ChordFields later = Note(5, 14, false, 0, true);
  later.overlapMark = true;
  s.Chord(Note(5, 18, false)).Chord(later).Chord(Note(5, 16, false));
  later.sameTime = false;
  want.Chord(Note(5, 18, false)).Chord(later).Chord(Note(5, 16, false));
  std::vector<uint8_t> bytes = s.Bytes();
  const int32_t end = Assign(bytes, 3, 5);
  EXPECT_EQ(bytes, want.Bytes());
  EXPECT_EQ(VoicesOf(bytes, end), (std::vector<int>{0, 0, 0}));
}

TEST(Voices, ASplitThatLeavesTheBarShortIsKeptWholeAsTwoVoices) {
  // 2/4: two halves a second apart, stems opposite, the lower marked as it
  // is written beside the upper. Split, they make a bar of 4/4; kept whole
  // they are two voices that fill it.
  StreamBuilder s, want;
  ChordFields lower = Note(6, 15, true, 0, true);
  lower.overlapMark = true;
  s.Chord(Note(6, 16, false)).Chord(lower);
  lower.voice = 1;
  want.Chord(Note(6, 16, false)).Chord(lower);
  std::vector<uint8_t> bytes = s.Bytes();
  const int32_t end = Assign(bytes, 2, 5);
  EXPECT_EQ(bytes, want.Bytes());
  EXPECT_EQ(VoicesOf(bytes, end), (std::vector<int>{0, 1}));
}

TEST(Voices, OnlyAMarkedChordBesideItsOwnStemDirectionIsSplitOff) {
  // 2/4: an upper quarter, the lower voice's half just clear of it and the
  // next upper quarter within the half's reach, both marked. Every split
  // made is a bar of 4/4 in one voice; every slot whole is three chords at
  // once. The half sounds with the first quarter, the second quarter
  // follows it.
  StreamBuilder s, want;
  ChordFields lower = Note(6, 15, true, 0, true);
  lower.overlapMark = true;
  ChordFields next = Note(5, 16, false, 0, true);
  next.overlapMark = true;
  s.Chord(Note(5, 16, false)).Chord(lower).Chord(next);
  lower.voice = 1;
  next.sameTime = false;
  want.Chord(Note(5, 16, false)).Chord(lower).Chord(next);
  std::vector<uint8_t> bytes = s.Bytes();
  const int32_t end = Assign(bytes, 2, 5);
  EXPECT_EQ(bytes, want.Bytes());
  EXPECT_EQ(VoicesOf(bytes, end), (std::vector<int>{0, 1, 0}));
}

TEST(Voices, ExactBarKeepsItsVoicesThroughTheSearch) {
  // 2/4, voice 0 two quarters stem up; the stem-down half sits with the
  // first. All fill the bar as they are: assignment keeps them.
  StreamBuilder s;
  s.Chord(Note(5, 18, false)).Chord(Note(6, 12, true, 0, true)).Chord(Note(5, 18, false));
  std::vector<uint8_t> bytes = s.Bytes();
  const int32_t end = Assign(bytes, 2, 5);
  EXPECT_EQ(VoicesOf(bytes, end), (std::vector<int>{0, 1, 0}));
}

TEST(Voices, ConcurrentVoicesIgnoreRemoved) {
  rhythm::noterestid ev[3];
  ev[0].voice = 0;
  ev[1].voice = 4;
  ev[2].voice = 0;
  EXPECT_EQ(rhythm::concurrentVoices(ev, 3), 1);
  EXPECT_TRUE(rhythm::isSingleVoiceNote(ev, 3));
  ev[2].voice = 2;
  EXPECT_EQ(rhythm::concurrentVoices(ev, 3), 2);
}

TEST(Voices, LoneTupletItemShortensTheStretch) {
  StreamBuilder s, want;
  testsupport::GroupFields g;
  g.type = kGroupTuplet;
  g.length = 32;
  g.byte3 = 3;
  g.byte4 = 15;
  s.Chord(Note(5, 16, false)).Group(g);
  want.Chord(Note(5, 16, false));
  std::vector<uint8_t> bytes = s.Bytes();
  EXPECT_EQ(Assign(bytes, 4, 5), want.Size());
  EXPECT_EQ(bytes, want.Bytes());
}

}  // namespace
