/*
 * Checks how the links hung on a note or symbol are read back, and how stem positions decide
 * whether two notes can belong together. A page is built in memory, links are appended to its
 * first note or symbol, and a walker calls the reading function until it answers -1. A link's
 * value is usually an index into one of the page's arrays, so live, discarded and out-of-range
 * indexes are mixed. The stem tests set head boxes and stem fields by hand and compare columns,
 * rows and tolerances.
 */
#include "document/pagebuild/Attachment.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pagebuild;

namespace {

// The initialiser goes by position: the fifth member is the code and the ninth the value, so
// reordering the fields of appenditure would silently break both overloads.
void Attach(note& n, int code, int32_t value = 0) { n.items[n.nItems++] = appenditure{0, 0, 0, 0, int16_t(code), 0, 0, 0, value, 0, 0}; }
void Attach(symbol& s, int code, int32_t value = 0) { s.items[s.itemCount++] = appenditure{0, 0, 0, 0, int16_t(code), 0, 0, 0, value, 0, 0}; }

// Two slurs (the second discarded), two hairpin lines (the second not
// counting) and one chord diagram.
struct Page {
  std::vector<note> notes = std::vector<note>(4, note{});
  std::vector<symbol> symbols = std::vector<symbol>(2, symbol{});
  std::vector<slurtie> slurs = std::vector<slurtie>(2, slurtie{});
  std::vector<hairpin> hairpins = std::vector<hairpin>(2, hairpin{});
  std::vector<guitarframe> frames = std::vector<guitarframe>(1, guitarframe{});
  std::vector<text16> shorts = std::vector<text16>(4, text16{});
  std::vector<text256> longs = std::vector<text256>(1, text256{});
  // Holds raw pointers into the vectors above, so these must not grow after construction, and a
  // copied Page would still point at the original's data.
  PageArrays arrays;
  PageTexts texts;
  Page() {
    // A centre of 0xFF is what marks a slur as discarded; slur 0 keeps 0 and stays live.
    slurs[1].centre = 0xFF;
    hairpins[0].flags = 1;
    arrays.notes = notes.data();
    arrays.symbols = symbols.data();
    arrays.slurs = slurs.data();
    arrays.hairpins = hairpins.data();
    arrays.frames = frames.data();
    arrays.noteCount = 4;
    arrays.symbolCount = 2;
    arrays.slurCount = 2;
    arrays.hairpinCount = 2;
    arrays.frameCount = 1;
    texts = {shorts.data(), longs.data(), 4, 1};
  }
};

// Collects (code, value) pairs until `next` answers -1. The position lives here and is advanced by
// `next`, so a reader that failed to advance it would loop for ever.
template <typename F>
std::vector<std::pair<int, int32_t>> Walk(F next) {
  std::vector<std::pair<int, int32_t>> out;
  int position = 0;
  int32_t value = 0;
  for (int code; (code = next(&value, &position)) != -1;) out.push_back({code, value});
  return out;
}

using Got = std::vector<std::pair<int, int32_t>>;

}  // namespace

TEST(Attachment, AccidentalIsTheFirstListed) {
  Page p;
  Attach(p.notes[0], 32);
  Attach(p.notes[0], 130);
  Attach(p.notes[0], 128);
  EXPECT_EQ(noteAccidental(p.notes.data(), 0), 3);
  EXPECT_EQ(noteAccidental(p.notes.data(), 1), 0);
}

TEST(Attachment, PassesSplitEndsFromStartsAndSkipDeadOrStrayLinks) {
  Page p;
  // The unary plus turns each lambda into a plain function pointer; without it the two would have
  // different types and could not share one list.
  for (auto* add : {+[](Page& q, int c, int32_t v) { Attach(q.notes[0], c, v); },
                    +[](Page& q, int c, int32_t v) { Attach(q.symbols[0], c, v); }}) {
    add(p, 167, 0);     // slur end
    add(p, 162, 0);     // slur start
    add(p, 164, 0);     // tie: notes only
    add(p, 162, 1);     // discarded slur
    add(p, 160, 0);     // hairpin start
    add(p, 165, 1);     // hairpin that does not count
    add(p, 163, 7);     // slur outside the array
    add(p, 176, 0);     // chord diagram
    add(p, 176, 3);     // diagram outside the array
    add(p, 192, 0x0303);
  }
  const PageArrays& a = p.arrays;
  auto note = [&](int pass) {
    return Walk([&](int32_t* v, int* pos) { return sthAttached(a, 0, v, pass, pos); });
  };
  auto sym = [&](int pass) {
    return Walk([&](int32_t* v, int* pos) { return sthAttachedSymbol(a, 0, v, pass, pos); });
  };
  // The end pass gives slur end 167 alone. Code 163 also goes through the list, but its index 7
  // lies outside the two slurs.
  EXPECT_EQ(note(kEndPass), (Got{{167, 0}}));
  // Links come in list order. Missing are 162 with the discarded slur 1, 165 with hairpin 1, whose
  // flags are 0, and 176 with diagram 3 of an array of one. The value of 192 is no index and comes
  // back unchanged.
  EXPECT_EQ(note(kStartPass), (Got{{162, 0}, {164, 0}, {160, 0}, {176, 0}, {192, 0x0303}}));
  EXPECT_EQ(sym(kEndPass), (Got{{167, 0}}));
  EXPECT_EQ(sym(kStartPass), (Got{{162, 0}, {160, 0}, {176, 0}, {192, 0x0303}}));

  // Ten links were added, so position 10 is just past the last one. The call must then leave both
  // outputs alone.
  int position = 10;
  int32_t value = 99;
  EXPECT_EQ(sthAttached(a, 0, &value, kStartPass, &position), -1);
  EXPECT_EQ(position, 10);
  EXPECT_EQ(value, 99);
}

TEST(Attachment, TextsFollowTheirTypeOnNotesAndTheirCodeOnSymbols) {
  Page p;
  p.shorts[0].type = 12;
  p.shorts[1].type = 6;
  p.shorts[2].type = kTextUsed;
  p.shorts[3].type = 6;
  p.shorts[3].text[0] = 0xFFFE;  // engine marker
  p.longs[0].type = 21;
  // References below 4096 index the short texts and 4096 upwards the long ones, so 4096 is long
  // text 0. With four short texts and one long, 5 and 4097 are out of range.
  for (int32_t ref : {0, 1, 2, 3, 4096, 5, 4097}) {
    Attach(p.notes[0], 18, ref);
    Attach(p.symbols[0], 18, ref);
  }
  auto onNote = Walk([&](int32_t* v, int* pos) { return textAttached(p.arrays, p.texts, 0, v, pos); });
  auto onSym =
      Walk([&](int32_t* v, int* pos) { return textAttachedSymbol(p.arrays, p.texts, 0, v, pos); });
  // On a note the stored code 18 is replaced by one chosen from the text's type: 12 gives 12, 6
  // gives 20 and 21 gives 27. Reference 2 is already used and 3 starts with the marker, so both
  // are skipped.
  EXPECT_EQ(onNote, (Got{{12, 0}, {20, 1}, {27, 4096}}));
  EXPECT_EQ(onSym, (Got{{18, 0}, {18, 1}, {18, 4096}}));
}

TEST(Attachment, StemColumnsAndSharedStems) {
  Page p;
  note* n = p.notes.data();
  n[0].x1 = 100, n[0].x2 = 110, n[0].type = 7, n[0].tailLen[0] = 3;  // whole note
  n[1].x1 = 100, n[1].x2 = 110, n[1].type = 3, n[1].tailLen[1] = 3, n[1].tailRight = 1,
  n[1].tailX[1][0] = 2;
  n[2] = n[1];
  n[2].tailRight = 0, n[2].tailLen[0] = 3, n[2].tailX[0][0] = 2;
  // Stem columns count from the head's box widened by 8 px a side: a right stem is at x2 + 8 -
  // tailX, here 116, and a left one at x1 - 8 + tailX, here 94. A whole note has no stem, whatever
  // its tailLen says, and answers x1.
  EXPECT_EQ(NoteTailX(n, 0, 2), 100);
  EXPECT_EQ(NoteTailX(n, 1, 2), 110 + 8 - 2);
  EXPECT_EQ(NoteTailX(n, 2, 2), 100 - 8 + 2);
  n[3] = n[2];
  n[3].tailLen[0] = 0;
  EXPECT_EQ(NoteTailX(n, 3, 2), 100) << "a stub is no stem";

  EXPECT_TRUE(CompatibleTails(n, 0, 1, 5));
  EXPECT_TRUE(TailNoteOverlap(n, 0, 1, 5));
  // Both stems are on the left, so the shift of the head is the distance between the stems. The
  // tolerance 5 is exclusive: 4 passes and 5 fails, on either side.
  struct Case {
    int shiftB;
    bool compatible;
  } cases[] = {{4, true}, {5, false}, {-5, false}};
  for (const Case& c : cases) {
    n[3] = n[2];
    n[3].x1 = int16_t(n[2].x1 + c.shiftB);
    n[3].x2 = int16_t(n[2].x2 + c.shiftB);
    EXPECT_EQ(CompatibleTails(n, 2, 3, 5), c.compatible) << c.shiftB;
  }
  // Stem on the right (1) against one on the left: b must stand right of a.
  n[3] = n[2];
  EXPECT_FALSE(CompatibleTails(n, 1, 3, 5));
  n[3].x1 = 105;
  EXPECT_TRUE(CompatibleTails(n, 1, 3, 5));
}

TEST(Attachment, StemsReachingIntoTheSameRows) {
  Page p;
  note* n = p.notes.data();
  n[0].type = 3, n[0].y1 = 100, n[0].y2 = 110, n[0].tailLen[0] = 3;  // up: rows 65-100
  n[1].type = 3, n[1].tailDown = 1, n[1].tailLen[2] = 3;              // down
  struct Case {
    int top;
    // With its top at 50 the second head ends at row 60 and its stem runs down into rows 65-100.
    // At 190 the stem runs away from them.
    bool overlap;
  } cases[] = {{50, true}, {190, false}};
  for (const Case& c : cases) {
    n[1].y1 = int16_t(c.top);
    n[1].y2 = int16_t(c.top + 10);
    EXPECT_EQ(TailNoteOverlap(n, 0, 1, 5), c.overlap) << c.top;
  }
  // The head still stands at row 190 from the last case, so clearing the direction flag is all
  // that turns the answer from false to true.
  n[1].tailDown = 0;
  EXPECT_TRUE(TailNoteOverlap(n, 0, 1, 5)) << "same stem direction";
}

TEST(Attachment, JoinTestTolerancesBarlinesAndBeams) {
  Page p;
  note* n = p.notes.data();
  p.arrays.noteCount = 2;
  p.arrays.symbolCount = 0;
  n[0].x1 = 100, n[0].x2 = 110, n[0].type = 5, n[0].pos = 10;
  n[1].x2 = 0, n[1].type = 5, n[1].pos = 14;
  struct Case {
    int left;
    bool barline;
    // The first head ends at 110. A gap of 3 px gives 1, an overlap of 5 px gives 2, and a gap of
    // 10 px is too wide. The barline at 111-112 splits a pair that would otherwise pass.
    int want;
  } cases[] = {{113, false, 1}, {105, false, 2}, {113, true, 0}, {120, false, 0}};
  for (const Case& c : cases) {
    n[1].x1 = int16_t(c.left);
    n[1].x2 = int16_t(c.left + 10);
    p.arrays.symbolCount = c.barline ? 1 : 0;
    p.symbols[0].code = 48, p.symbols[0].x1 = 111, p.symbols[0].x2 = 112;
    EXPECT_EQ(compatibleSametimeOverlap(p.arrays, 0, 1, 1, false), c.want) << c.left;
  }

  // Beamed eighths side by side whose stems meet at column 110.
  p.arrays.symbolCount = 0;
  // Both notes are cleared, since the boxes, types and positions of the cases above would
  // otherwise carry over.
  n[0] = note{}, n[1] = note{};
  n[0].x1 = 100, n[0].x2 = 110, n[0].type = 3, n[0].tailRight = 1, n[0].tailLen[1] = 3,
  n[0].tailX[1][0] = 4;
  n[1].x1 = 110, n[1].x2 = 120, n[1].type = 3, n[1].tailLen[0] = 3, n[1].tailX[0][0] = 4;
  // A beamed note does not join an unbeamed one after it, nor an unbeamed note one that starts a
  // beam. An unbeamed note before one further along in a beam still gives 2.
  struct Beams {
    int aBeamed, aStart, bBeamed, bStart, want;
  } beams[] = {{1, 1, 1, 1, 2}, {1, 0, 0, 0, 0}, {0, 0, 1, 1, 0}, {0, 0, 1, 0, 2},
               {0, 0, 0, 0, 2}};
  for (const Beams& c : beams) {
    n[0].beamed = uint8_t(c.aBeamed), n[0].beamRight = uint8_t(c.aStart);
    n[1].beamed = uint8_t(c.bBeamed), n[1].beamRight = uint8_t(c.bStart);
    EXPECT_EQ(compatibleSametimeOverlap(p.arrays, 0, 1, 1, false), c.want)
        << c.aBeamed << c.aStart << c.bBeamed << c.bStart;
  }
}
