// The rhythm analyser: time indices, voice fills, triplets, bar rests, the
// grand staff, the fixed tables' limits and the guesses.
#include <string>
#include <vector>

#include "Code/Varden/Intmath.h"
#include "Code/Varden/Vardentv.h"
#include "VardenFixture.h"

namespace {

const unsigned char kAllOptions[4] = {1, 1, 1, 1};

int R(int n, int d) { return makeniffrat(n, d); }

// A chord: stem `dir` at `column`, heads at `steps`, duration n/d, beam id.
tvstem Stem(int column, std::vector<int> steps, int n, int d, int beam, unsigned char dir = TVSTEM_UP) {
  // Zeroes the fields not set below, voice among them, so a stem the analyser leaves alone still
  // reads voice 0.
  tvstem s{};
  s.column = column;
  s.beamid = beam;
  s.nofheads = int(steps.size());
  for (size_t i = 0; i < steps.size(); ++i) s.headsteps[i] = steps[i];
  // Seven steps from the first head, so steps must not be empty. Any direction but down,
  // TVSTEM_NONE included, gets the upward end; Rest then puts its own back on the rest's step.
  s.stemendstep = dir == TVSTEM_DOWN ? steps[0] - 7 : steps[0] + 7;
  s.duration = R(n, d);
  s.tupletid = -1;
  s.tuplettransform = R(1, 1);
  s.stemdir = dir;
  return s;
}
tvstem Rest(int column, int step, int n, int d, int beam) {
  tvstem s = Stem(column, {step}, n, d, beam, TVSTEM_NONE);
  s.rest = 1;
  s.stemendstep = step;
  return s;
}

std::string Rat(int r) {
  if (niffratisimpossible(r)) return "-";
  r = niffratreduce(r);
  return std::to_string(getniffrattop(r)) + "/" + std::to_string(getniffratbottom(r));
}

// "voice@time" of every stem, with "x2/3#id" for a triplet.
std::string Summary(const std::vector<tvstem>& stems) {
  std::string out;
  for (const tvstem& s : stems) {
    if (!out.empty()) out += ' ';
    out += std::to_string(s.voice) + "@" + Rat(s.time);
    // A factor of 1/1 is the plain case and is left out, so only tuplets carry the suffix, as in
    // 0@1/12x2/3#0.
    if (!niffratisimpossible(s.tuplettransform) && cmpniffrats(s.tuplettransform, R(1, 1)) != 0)
      out += "x" + Rat(s.tuplettransform) + "#" + std::to_string(s.tupletid);
  }
  return out;
}

class Vardentv : public VardenTest {};

TEST_F(Vardentv, SingleMeasureCases) {
  struct Case {
    const char* name;
    std::vector<tvstem> stems;
    int duration;
    std::string expect;
  };
  // Expected entries follow the order of the stems in the list, not their time, so the second case
  // ends with the minims at 0/1 and 1/2. In the triplet case three quavers make 3/8, which 2/3
  // brings to 1/4, so each takes 1/12 and they start at 0, 1/12 and 1/6.
  const std::vector<Case> cases = {
      {"four crotchets fill a whole bar in one voice",
       {Stem(40, {4}, 1, 4, 0), Stem(100, {5}, 1, 4, 1), Stem(160, {6}, 1, 4, 2), Stem(220, {4}, 1, 4, 3)},
       R(1, 1),
       "0@0/1 0@1/4 0@1/2 0@3/4"},
      {"up crotchets over down minims make two voices, the higher first",
       {Stem(40, {6}, 1, 4, 0), Stem(100, {6}, 1, 4, 1), Stem(160, {6}, 1, 4, 2), Stem(220, {6}, 1, 4, 3),
        Stem(20, {0}, 1, 2, 4, TVSTEM_DOWN), Stem(140, {0}, 1, 2, 5, TVSTEM_DOWN)},
       R(1, 1),
       "0@0/1 0@1/4 0@1/2 0@3/4 1@0/1 1@1/2"},
      {"down minims over up crotchets: the minims are relabelled 0",
       {Stem(40, {0}, 1, 4, 0), Stem(100, {0}, 1, 4, 1), Stem(160, {0}, 1, 4, 2), Stem(220, {0}, 1, 4, 3),
        Stem(20, {7}, 1, 2, 4, TVSTEM_DOWN), Stem(140, {7}, 1, 2, 5, TVSTEM_DOWN)},
       R(1, 1),
       "1@0/1 1@1/4 1@1/2 1@3/4 0@0/1 0@1/2"},
      {"three beamed quavers in 1/4 read as a triplet",
       {Stem(40, {4}, 1, 8, 0), Stem(70, {5}, 1, 8, 0), Stem(100, {6}, 1, 8, 0)},
       R(1, 4),
       "0@0/1x2/3#0 0@1/12x2/3#0 0@1/6x2/3#0"},
      {"a whole rest fills a 3/4 bar", {Rest(100, 6, 1, 1, 0)}, R(3, 4), "0@0/1"},
      {"five voices at one time index: the lowest loses its time",
       {Stem(100, {8}, 1, 2, 0), Stem(100, {6}, 1, 2, 1), Stem(100, {4}, 1, 2, 2), Stem(100, {2}, 1, 2, 3),
        Stem(100, {0}, 1, 2, 4)},
       R(1, 2),
       "0@0/1 1@0/1 2@0/1 3@0/1 -1@-"},
  };
  for (const Case& c : cases) {
    // The analyser writes its results into the stems, and the cases are const, so each works on a
    // copy.
    std::vector<tvstem> stems = c.stems;
    tvmeasure m{int(stems.size()), stems.data()};
    EXPECT_EQ(vardentv_dosinglemeasure(&m, c.duration, 4, kAllOptions), 0) << c.name;
    EXPECT_EQ(Summary(stems), c.expect) << c.name;
  }
}

TEST_F(Vardentv, WholeRestBecomesTheBarOnlyOutsideLongBars) {
  // A whole rest takes the bar's length in 3/4 but stays 1/1 in a bar of 2/1.
  for (auto [duration, expect] : {std::pair{R(3, 4), "3/4"}, {R(2, 1), "1/1"}, {R(1, 1), "1/1"}}) {
    tvstem rest = Rest(100, 6, 1, 1, 0);
    tvmeasure m{1, &rest};
    vardentv_dosinglemeasure(&m, duration, 4, kAllOptions);
    EXPECT_EQ(Rat(rest.duration), expect) << Rat(duration);
  }
}

TEST_F(Vardentv, TimeIndicesShareChordsThatSoundTogether) {
  // Listed out of column order. The stems at 40 and 20 share index 0 and those at 160 and 140
  // share index 2, while the one at 100 stands alone, 40 columns from its nearest neighbour.
  std::vector<tvstem> stems = {Stem(40, {6}, 1, 4, 0), Stem(20, {0}, 1, 2, 4, TVSTEM_DOWN),
                               Stem(100, {6}, 1, 4, 1), Stem(160, {6}, 1, 4, 2),
                               Stem(140, {0}, 1, 2, 5, TVSTEM_DOWN)};
  tvmeasure m{int(stems.size()), stems.data()};
  vardentv_dosinglemeasure(&m, R(1, 1), 4, kAllOptions);
  std::vector<int> got;
  for (const tvstem& s : stems) got.push_back(s.timeindex);
  EXPECT_EQ(got, (std::vector<int>{0, 0, 1, 2, 2}));
}

TEST_F(Vardentv, StemlessChordsSharingATimeTakeOppositeSides) {
  std::vector<tvstem> stems = {Stem(100, {7}, 1, 2, 0, TVSTEM_NONE), Stem(100, {1}, 1, 2, 1, TVSTEM_NONE)};
  tvmeasure m{2, stems.data()};
  vardentv_dosinglemeasure(&m, R(1, 2), 4, kAllOptions);
  EXPECT_EQ(stems[0].stemdir, TVSTEM_UP);
  EXPECT_EQ(stems[1].stemdir, TVSTEM_DOWN);
}

TEST_F(Vardentv, GrandStaffThatNeverSoundsTogetherIsOneVoiceAcrossBoth) {
  std::vector<tvstem> upper = {Stem(40, {4}, 1, 4, 0), Stem(100, {4}, 1, 4, 1)};
  std::vector<tvstem> lower = {Stem(160, {4}, 1, 4, 0), Stem(220, {4}, 1, 4, 1)};
  tvmeasure a{2, upper.data()}, b{2, lower.data()};
  EXPECT_EQ(vardentv_dograndstaffmeasure(&a, &b, R(1, 1), 4, kAllOptions), 0);
  EXPECT_EQ(Summary(upper), "0@0/1 0@1/4");
  // The lower stave's voice is 4 even when the two staves form one line, and its times go on from
  // the upper stave's, at 1/2 after two crotchets.
  EXPECT_EQ(Summary(lower), "4@1/2 4@3/4");
}

TEST_F(Vardentv, GrandStaffSoundingTogetherKeepsAVoicePerStave) {
  // Both staves have chords at columns 40 and 120, so the lower one starts at 0/1 again and not
  // after the upper.
  std::vector<tvstem> upper = {Stem(40, {4}, 1, 2, 0), Stem(120, {4}, 1, 2, 1)};
  std::vector<tvstem> lower = {Stem(40, {4}, 1, 2, 0), Stem(120, {4}, 1, 2, 1)};
  tvmeasure a{2, upper.data()}, b{2, lower.data()};
  vardentv_dograndstaffmeasure(&a, &b, R(1, 1), 4, kAllOptions);
  EXPECT_EQ(Summary(upper), "0@0/1 0@1/2");
  EXPECT_EQ(Summary(lower), "4@0/1 4@1/2");
}

TEST_F(Vardentv, TablesOverflowLeavesTheRestWithoutVoice) {
  // A beam of 45 chords: the atom holds 40.
  std::vector<tvstem> beam;
  for (int i = 0; i < 45; ++i) beam.push_back(Stem(40 + 20 * i, {4}, 1, 32, 0));
  tvmeasure m{45, beam.data()};
  // The bar lasts 40/32, just what the forty chords that fit fill; the other five get voice -1 and
  // are counted as left out.
  vardentv_dosinglemeasure(&m, R(40, 32), 4, kAllOptions);
  for (int i = 0; i < 45; ++i) EXPECT_EQ(beam[i].voice, i < 40 ? 0 : -1) << i;
  EXPECT_EQ(vardentv_nofleftout(), 5);

  // 120 unbeamed chords: 100 are sorted, the rest get no time index.
  std::vector<tvstem> many;
  // Each chord has its own beam id, so here the limit is on chords sorted, not on the size of one
  // beam.
  for (int i = 0; i < 120; ++i) many.push_back(Stem(40 + 30 * i, {4}, 1, 128, i));
  tvmeasure big{120, many.data()};
  vardentv_dosinglemeasure(&big, R(100, 128), 4, kAllOptions);
  EXPECT_EQ(many[99].voice, 0);
  EXPECT_EQ(many[100].voice, -1);
  EXPECT_EQ(many[119].timeindex, -1);
  // Counts this call only: 120 less 100, without the five of the measure before.
  EXPECT_EQ(vardentv_nofleftout(), 20);
}

TEST_F(Vardentv, UnusableMeasuresAnswerOne) {
  tvstem s = Stem(40, {4}, 1, 4, 0);
  // Each is wrong in one way: a count below zero with a good pointer, and a count of one with no
  // records.
  tvmeasure negative{-1, &s}, norecords{1, nullptr};
  int d = 0;
  EXPECT_EQ(vardentv_dosinglemeasure(&negative, R(1, 1), 4, kAllOptions), 1);
  EXPECT_EQ(vardentv_dosinglemeasure(&norecords, R(1, 1), 4, kAllOptions), 1);
  EXPECT_EQ(vardentv_dosinglemeasure(nullptr, R(1, 1), 4, kAllOptions), 1);
  EXPECT_EQ(vardentv_guessmeasureduration(&negative, &d), 1);
  EXPECT_EQ(vardentv_guesspartialtime(nullptr, R(1, 1), &d), 1);
  EXPECT_EQ(s.voice, 0);  // untouched
}

TEST_F(Vardentv, RationalOverflowIsTheFatalCheck) {
  // The denominators have no common factor, so adding the two durations needs 32749 * 32719 =
  // 1071514531 below the line.
  std::vector<tvstem> stems = {Stem(40, {4}, 1, 32749, 0), Stem(100, {4}, 1, 32719, 0)};
  tvmeasure m{2, stems.data()};
  EXPECT_TRUE(FailsCheck([&] { vardentv_dosinglemeasure(&m, R(1, 1), 4, kAllOptions); }));
}

TEST_F(Vardentv, Guesses) {
  std::vector<tvstem> three = {Stem(40, {4}, 1, 4, 0), Stem(100, {4}, 1, 4, 1), Stem(160, {4}, 1, 4, 2)};
  tvmeasure m{3, three.data()};
  int d = 0;
  ASSERT_EQ(vardentv_guessmeasureduration(&m, &d), 0);
  EXPECT_EQ(Rat(d), "3/4");
  // Two voices: the larger side.
  std::vector<tvstem> two = {Stem(40, {6}, 1, 4, 0), Stem(100, {6}, 1, 4, 1), Stem(160, {6}, 1, 4, 2),
                             Stem(20, {0}, 1, 2, 3, TVSTEM_DOWN), Stem(140, {0}, 1, 4, 4, TVSTEM_DOWN)};
  tvmeasure t{5, two.data()};
  ASSERT_EQ(vardentv_guessmeasureduration(&t, &d), 0);
  // The up stems add up to 3/4 and the down stems, 1/2 and 1/4, also to 3/4; the two sides sound
  // together, so their lengths are not added to each other.
  EXPECT_EQ(Rat(d), "3/4");

  tvstem one = Stem(40, {4}, 1, 4, 0);
  tvmeasure single{1, &one};
  ASSERT_EQ(vardentv_guesspartialtime(&single, R(1, 1), &d), 0);
  EXPECT_EQ(Rat(d), "1/4");
  // m holds 3/4 of notes against a nominal 1/2.
  ASSERT_EQ(vardentv_guesspartialtime(&m, R(1, 2), &d), 0);
  EXPECT_EQ(Rat(d), "1/2");  // never above the nominal

  tvstem up = Stem(40, {4}, 1, 4, 0), low = Stem(40, {4}, 1, 4, 0), later = Stem(200, {4}, 1, 4, 0);
  tvmeasure a{1, &up}, b{1, &low}, c{1, &later};
  ASSERT_EQ(vardentv_gs_guesspartialtime(&a, &b, R(1, 1), &d), 0);
  EXPECT_EQ(Rat(d), "1/4");  // sounding together
  // Column 200 comes after column 40, so the two crotchets add up to 1/2.
  ASSERT_EQ(vardentv_gs_guesspartialtime(&a, &c, R(1, 1), &d), 0);
  EXPECT_EQ(Rat(d), "1/2");  // one after the other
}

}  // namespace
