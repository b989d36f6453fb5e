// Chords, rests and groups walked by the page pass on small scores: where
// marks and heads land, which groups are drawn, and bad input that must
// stay on the page and inside the pass's tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/StaveChannels.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/PassDrawing.h"
#include "PagePassTestSupport.h"
#include "support/score/StreamBuilder.h"

namespace {

using testsupport::ChordFields;
using testsupport::GroupFields;
using testsupport::NoteByte;
using testsupport::RestFields;
using testsupport::ScoreBuilder;
using testsupport::StreamBuilder;

class MusicItemsTest : public ::testing::Test {
 protected:
  void SetUp() override { passtest::ResetPassState(); }
  void TearDown() override {
    passdraw::StopTrace();
    EmptyManuscriptStore();
    openScan.nScoreStaves = 0;
  }
  // One stave (top at depth 60) holding what `fill` writes, drawn on the
  // screen with its trace kept.
  template <typename Fill>
  static std::vector<std::string> Draw(Fill fill) {
    ScoreBuilder s(2);
    StreamBuilder& one = s.Slot(1).StavePosition(100, 100).Clef(1);
    fill(one);
    s.EndSystem().EndPage().EndScore();
    s.Install();
    passdraw::StartTrace();
    const PassRect r{0, 0, 100, 100};
    RedrawOutput(0, 0, nullptr, &r, false, nullptr);
    passdraw::StopTrace();
    // The last pass only.
    std::vector<std::string> out;
    for (const std::string& line : passdraw::Trace()) {
      if (line.compare(0, 5, "pass ") == 0) out.clear();
      else out.push_back(line);
    }
    return out;
  }
  // The numbers of the traced calls starting with `prefix`.
  static std::vector<std::vector<double>> Calls(const std::vector<std::string>& trace,
                                                const std::string& prefix) {
    std::vector<std::vector<double>> out;
    for (const std::string& line : trace) {
      if (line.compare(0, prefix.size(), prefix) != 0) continue;
      std::vector<double> v;
      const char* p = line.c_str() + prefix.size();
      double d;
      int used = 0;
      while (*p) {
        if (std::sscanf(p, " %lf%n", &d, &used) == 1) {
          v.push_back(d);
          p += used;
        } else {
          ++p;
        }
      }
      out.push_back(v);
    }
    return out;
  }
  static ChordFields Chord(std::vector<uint8_t> notes, int duration = 5) {
    ChordFields c;
    c.notes = std::move(notes);
    c.duration = duration;
    return c;
  }
  static GroupFields Group(int type, int length, int byte3, int byte4, int voice = 0) {
    GroupFields g;
    g.type = type;
    g.length = length;
    g.byte3 = uint8_t(byte3);
    g.byte4 = uint8_t(byte4);
    g.voice = voice;
    return g;
  }
};

TEST_F(MusicItemsTest, HeadsSitOnTheirLines) {
  // The stave top is depth 60 and h is 3: position p lies at 60 + (20 - p) x 3.
  const auto trace = Draw([](StreamBuilder& b) {
    b.Chord(Chord({NoteByte(12), NoteByte(16), NoteByte(20)}, 5));
  });
  const auto heads = Calls(trace, "symbol chead");
  ASSERT_EQ(heads.size(), 3u);
  const int positions[] = {12, 16, 20};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(heads[i].back(), -(60 + (20 - positions[i]) * 3)) << i;
}

// Every head drawn lies at r + int((k - p + 15) h) for its position p: on
// normal and small staves, with ledger lines either side, seconds that
// displace heads, both stem directions and every head shape.
TEST_F(MusicItemsTest, EveryHeadLiesWhereItsPositionSays) {
  struct Case {
    std::vector<int> positions;
    int duration;
    bool down;
    int notehead;
    bool small;
  } cases[] = {
      {{12, 16, 20}, 5, false, 0, false},
      {{14, 15, 16}, 5, true, 0, false},      // a run of seconds
      {{15, 16}, 5, false, 0, false},
      {{0, 2, 5}, 6, false, 0, false},        // ledger lines below, the lowest position
      {{27, 28, 31}, 5, true, 0, false},      // above, the highest
      {{13, 17}, 7, false, 0, false},         // semibreve
      {{18}, 8, false, 0, false},             // breve
      {{19, 20}, 5, false, 1, false},         // cross heads
      {{10, 16, 21}, 5, true, 0, true},       // small stave: h is 2
  };
  for (const Case& c : cases) {
    passtest::ResetPassState();
    SmallStave[1] = c.small;
    ChordFields chord;
    for (int p : c.positions) chord.notes.push_back(NoteByte(p));
    chord.duration = c.duration;
    chord.stemDown = c.down;
    chord.notehead = c.notehead;
    const auto trace = Draw([&](StreamBuilder& b) { b.Chord(chord); });
    std::vector<double> got;
    for (const char* head : {"symbol chead", "symbol mhead", "symbol sbhead", "symbol bhead",
                             "symbol xhead"})
      for (const auto& call : Calls(trace, head)) got.push_back(call.back());
    const double h = c.small ? 2 : 3;
    std::vector<double> want;
    for (int p : c.positions) want.push_back(-(60 + int((5 - p + 15) * h)));
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.positions.front() << " " << c.duration;
  }
  SmallStave[1] = 0;
}

// Laid out without scan rectangles, a chord with an accidental starts 8
// units further right than the same chord without.
TEST_F(MusicItemsTest, AnAccidentalMovesTheChordRightWithoutRectangles) {
  double plain = 0;
  for (int accidental : {0, 2, 3}) {
    passtest::ResetPassState();
    const auto trace = Draw([&](StreamBuilder& b) {
      b.Chord(Chord({NoteByte(14), NoteByte(18, accidental)}, 5));
    });
    const auto heads = Calls(trace, "symbol chead+1 ");  // stem up: the alternate glyph
    ASSERT_FALSE(heads.empty()) << accidental;
    const double x = heads.front().front();
    if (accidental == 0) plain = x;
    else EXPECT_DOUBLE_EQ(x, plain + 8) << accidental;
  }
}

TEST_F(MusicItemsTest, MarksStackOutwardsAndWaitForTheirBeam) {
  // A staccato below (voice 1) on a line moves into the space under it.
  ChordFields below = Chord({NoteByte(14)});
  below.voice = 1;
  below.fermata = 5;
  auto trace = Draw([&](StreamBuilder& b) { b.Chord(below); });
  auto dot = Calls(trace, "symbol dot");
  ASSERT_EQ(dot.size(), 1u);
  const int depth = -int(dot[0].back());
  EXPECT_EQ((depth - 60) % 6, 3) << depth;  // a space centre
  // Marcato 8 above the accent.
  ChordFields both = Chord({NoteByte(16)});
  both.articulations = 1 | 2;
  trace = Draw([&](StreamBuilder& b) { b.Chord(both); });
  const auto accent = Calls(trace, "symbol accent"), marcato = Calls(trace, "symbol marcatou");
  ASSERT_EQ(accent.size(), 1u);
  ASSERT_EQ(marcato.size(), 1u);
  EXPECT_EQ(marcato[0].back() - accent[0].back(), 8);
  // A beamed quaver's accent above its stem up goes with the beam.
  ChordFields first = Chord({NoteByte(16)}, 4), second = Chord({NoteByte(17)}, 4);
  first.beamed = first.beamStart = second.beamed = true;
  first.articulations = 1;
  trace = Draw([&](StreamBuilder& b) { b.Chord(first).Chord(second).Barline(0); });
  EXPECT_TRUE(Calls(trace, "symbol accent").empty());
  ASSERT_EQ(Calls(trace, "articulation 1 ").size(), 1u);
  const auto band = Calls(trace, "band");
  ASSERT_FALSE(band.empty());
  EXPECT_GE(Calls(trace, "articulation 1 ")[0][1], band[0][1]);  // at the beam, not the head
}

TEST_F(MusicItemsTest, FingeringBelowTheStaveListsItsNumbersUpwards) {
  const auto trace = Draw([&](StreamBuilder& b) {
    b.Fingering({1, 2, 3}).Chord(Chord({NoteByte(14), NoteByte(16), NoteByte(18)}));
  });
  const auto texts = Calls(trace, "text ");
  ASSERT_EQ(texts.size(), 3u);
  // "text N x y font": 3 at the top, then 2, then 1 10 units lower each.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(texts[i][0], 3 - i) << i;
    EXPECT_EQ(texts[i][2], -(60 + 8 + 10 * i)) << i;
  }
}

TEST_F(MusicItemsTest, GroupsCloseWhereTheyShould) {
  // A tie ends at the next chord of its voice whatever its length; one
  // still open at the system end is drawn to 16 before it.
  auto trace = Draw([&](StreamBuilder& b) {
    b.Group(Group(2, 500, 64, 20)).Chord(Chord({NoteByte(16)})).Chord(Chord({NoteByte(16)}))
        .Group(Group(2, 32, 64, 20)).Chord(Chord({NoteByte(14)}));
  });
  const auto curves = Calls(trace, "curve");
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_LT(curves[0][4] - curves[0][0], 40);  // to the next chord
  // A ninth group of a voice is recorded and never drawn.
  trace = Draw([&](StreamBuilder& b) {
    for (int i = 0; i < 9; ++i) b.Group(Group(12, 64, 0, 0));
    b.Chord(Chord({NoteByte(16)})).Chord(Chord({NoteByte(16)})).Chord(Chord({NoteByte(16)}));
  });
  EXPECT_EQ(Calls(trace, "symbol trill").size(), 8u);
  // A crescendo opened by voice 0 is drawn at the next chord of voice 1:
  // two lines from one point.
  ChordFields second = Chord({NoteByte(12)});
  second.voice = 1;
  trace = Draw([&](StreamBuilder& b) {
    b.Hairpin(kMiscCrescendo, 0, -10, 20, -10, 2).Chord(second);
  });
  const auto lines = Calls(trace, "line ");
  int pairs = 0;
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i][0] == lines[i - 1][0] && lines[i][1] == lines[i - 1][1] &&
        lines[i][3] != lines[i - 1][3])
      ++pairs;
  EXPECT_EQ(pairs, 1);
  // Pedal marks at rests anchor at the rest without rectangles.
  trace = Draw([&](StreamBuilder& b) {
    b.Group(Group(10, 32, 0, 0)).Rest(5).Rest(5);
  });
  const auto pedal = Calls(trace, "symbol pedalengage");
  ASSERT_EQ(pedal.size(), 1u);
  EXPECT_GT(pedal[0].back(), -200);
  EXPECT_LT(pedal[0].back(), -40);
}

TEST_F(MusicItemsTest, BadInputStaysOnThePageAndInsideTheTables) {
  const struct {
    const char* what;
    void (*fill)(StreamBuilder&);
  } cases[] = {
      {"a 31-note chord from position 0 to 31",
       [](StreamBuilder& b) {
         std::vector<uint8_t> notes;
         for (int p = 0; p < 32; p += 2) notes.push_back(NoteByte(p, p % 8));
         for (int p = 1; p < 31; p += 2) notes.push_back(NoteByte(p));
         std::sort(notes.begin(), notes.end(), [](uint8_t a, uint8_t c) { return (a & 31) < (c & 31); });
         ChordFields c;
         c.notes = notes;
         c.sorted = true;
         b.Chord(c);
       }},
      {"1,025 beamed notes and a tie with no later chord",
       [](StreamBuilder& b) {
         for (int i = 0; i < 1025; ++i) {
           ChordFields c;
           c.notes = {NoteByte(16)};
           c.duration = 4;
           c.beamed = true;
           c.beamStart = i == 0;
           c.articulations = 1;
           b.Chord(c);
         }
         GroupFields tie;
         tie.type = 2;
         tie.length = 32;
         tie.byte4 = 20;
         b.Group(tie).Chord(ChordFields{{NoteByte(16)}});
       }},
      {"tuplets of 0 notes and of notes 256 long",
       [](StreamBuilder& b) {
         GroupFields t;
         t.type = 0;
         t.length = 32;
         t.byte3 = 0;
         t.byte4 = 15;
         b.Group(t).Rest(4);
         t.byte3 = 3 | 128;
         t.byte4 = 255;
         b.Group(t).Rest(4).Barline(0);
       }},
      {"a chord on the stave below with none below",
       [](StreamBuilder& b) {
         ChordFields c;
         c.notes = {NoteByte(16)};
         c.crossStave = 2;
         b.Chord(c);
         c.crossStave = 1;
         b.Chord(c);
       }},
  };
  for (const auto& c : cases) {
    const auto trace = Draw(c.fill);
    EXPECT_FALSE(trace.empty()) << c.what;
    for (const auto& line : Calls(trace, "line ")) {
      ASSERT_EQ(line.size(), 5u) << c.what;
      EXPECT_LE(line[1], 0) << c.what;
      EXPECT_GT(line[1], -300) << c.what;
    }
    EXPECT_LE(ndrawn, kMaxDrawn) << c.what;
  }
  // The 1,025th beamed note gets its flag, and its accent is drawn at once.
  const auto trace = Draw(cases[1].fill);
  EXPECT_EQ(Calls(trace, "symbol flagu1").size(), 1u);
}

}  // namespace
