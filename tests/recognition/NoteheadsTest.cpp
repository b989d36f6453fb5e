// The notehead finder, the note reader and the sorting passes on small
// drawn staves: Emmentaler heads on drawn lines, stems as bars.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Onebpp.h"
#include "LineFreePage.h"
#include "platform/ReadingState.h"
#include "recognition/NoteList.h"
#include "recognition/NoteReader.h"
#include "recognition/NoteSorting.h"
#include "recognition/NoteheadFinder.h"

namespace {

using symboltest::LineFreePage;

constexpr int kGap = 20, kTop = 100;

// A stave with its lines drawn, two pixels thick.
struct StavePage : LineFreePage {
  explicit StavePage(int lines = 5) : LineFreePage(700, 320, 40, 660, kTop, lines, kGap) {
    for (int l = 0; l < lines; ++l) page.fill(kTop + l * kGap, 40, kTop + l * kGap + 2, 660);
    SetNoteImageSize(page.width, page.height);
    notes.resize(kNoteCapacity);
  }
  // A head glyph ("noteheads.s0" semibreve, "s1" open, "s2" filled) at
  // `scale` of the stave's size, its ink starting at column x, centred on
  // row cy; its ink box in box.
  void Glyph(const char* name, int x, int cy, double scale = 1.0, int* box = nullptr) {
    static pagegen::GlyphSource glyphs;
    pagegen::GreyImage g;
    std::string error;
    ASSERT_TRUE(glyphs.Draw("emmentaler-20.otf", name, 4.0 * kGap * scale, 0, &g, &error)) << error;
    int b[4];
    ASSERT_TRUE(pagegen::InkGlyph(g, cy, x, &page, b));
    if (box) std::copy(b, b + 4, box);
  }
  void Stem(int x, int y0, int y1) { page.fill(std::min(y0, y1), x, std::max(y0, y1), x + 2); }
  // Row of notehead position f + 1 (f odd a space, even a line).
  int Centre(int f) const { return GetNHStaveYL(staves, staveCount, 0, 300, f + 1, &readScan); }
  bool Read(int x, int f, NoteResult* results) {
    NoteBuffers buffers;
    EXPECT_TRUE(AllocateNoteBuffers(&buffers));
    for (int k = 0; k < kNoteClasses; ++k) results[k] = NoteResult{};
    minNoteWidth = kGap * 4 / 5;
    const int top = GetNHStaveYL(staves, staveCount, 0, x, f, &readScan);
    const int bottom = GetNHStaveYL(staves, staveCount, 0, x, f + 2, &readScan);
    bool any = false;
    for (int dx = 0; dx < kGap / 2; dx += 2)
      any |= ReadNote(page.data(), x + dx, top, bottom, kGap, page.words * 4, 2, f, false, 2, results, buffers, staves,
                      staveCount, 0, false, false);
    FreeNoteBuffers(&buffers);
    return any;
  }
};

note Head(int type, int pos, int x1, int x2, int certainty, int stave = 0) {
  note n{};
  n.type = type;
  n.pos = int16_t(pos);
  n.x1 = int16_t(x1);
  n.x2 = int16_t(x2);
  n.y1 = int16_t(200 - pos * 10);
  n.y2 = int16_t(n.y1 + 20);
  n.certainty = int16_t(certainty);
  n.stave = int16_t(stave);
  n.gap = kGap;
  n.bonus = 6;
  return n;
}

TEST(NoteReader, HeadsAreReadWithinTheirLimits) {
  InitialiseRecognitionData(TM_RESOURCES);
  struct Case {
    const char* what;
    const char* glyph;
    double scale;
    bool filled, open;
  };
  const Case cases[] = {
      {"an open head in a space", "noteheads.s1", 1.0, false, true},
      {"a filled head in a space, its open reading suppressed", "noteheads.s2", 1.0, true, false},
      {"a semibreve: wider than 1.75 gaps", "noteheads.s0", 1.0, false, false},
      {"under 0.7 of a gap high", "noteheads.s1", 0.55, false, false},
  };
  for (const Case& c : cases) {
    StavePage p;
    const int f = 13;  // the space below the second line
    p.Glyph(c.glyph, 300, p.Centre(f), c.scale);
    NoteResult r[kNoteClasses];
    p.Read(298, f, r);
    EXPECT_EQ(r[0].certainty > 89, c.filled) << c.what << ": " << r[0].certainty;
    EXPECT_EQ(r[1].certainty > 89, c.open) << c.what << ": " << r[1].certainty;
  }
}

TEST(NoteReader, RefusesSkippedWindowsAndPlainStaveLines) {
  StavePage p;
  NoteResult r[kNoteClasses] = {};
  NoteBuffers buffers;
  ASSERT_TRUE(AllocateNoteBuffers(&buffers));
  EXPECT_FALSE(ReadNote(p.page.data(), 300, p.Centre(12) - 10, p.Centre(12) + 10, kGap, p.page.words * 4, 2, 12, true,
                        2, r, buffers, p.staves, 1, 0, false, false));
  // Nothing but a stave line through the window.
  ReadNote(p.page.data(), 300, p.Centre(12) - 10, p.Centre(12) + 10, kGap, p.page.words * 4, 2, 12, false, 2, r,
           buffers, p.staves, 1, 0, false, false);
  for (const NoteResult& k : r) EXPECT_EQ(k.certainty, 0);
  FreeNoteBuffers(&buffers);
}

TEST(NoteReader, PositionTests) {
  StavePage five;
  EXPECT_TRUE(lineAboveNotePos(five.staves, 0, 13));
  EXPECT_TRUE(lineThroughNotePos(five.staves, 0, 12));
  StavePage one(1);
  EXPECT_TRUE(lineAboveNotePos(one.staves, 0, 11));
  EXPECT_FALSE(lineAboveNotePos(one.staves, 0, 15));
  EXPECT_TRUE(lineBelowNotePos(one.staves, 0, 9));
  EXPECT_TRUE(lineThroughNotePos(one.staves, 0, 10));
  NoteResult r{};
  r.certainty = 95;
  r.x1 = 10;
  r.x2 = 30;
  EXPECT_TRUE(betterResult(96, 5, &r));
  EXPECT_TRUE(betterResult(95, 21, &r));
  EXPECT_FALSE(betterResult(95, 20, &r));
}

TEST(NoteSorting, GradesDoubtFromCertainty) {
  struct Case {
    int type, certainty, dodgy;  // dodgy 99: deleted
  };
  const Case cases[] = {{5, 91, 99}, {8, 86, 5}, {7, 100, 5}, {5, 96, 0}, {5, 93, 3}, {6, 100, -5}, {8, 85, 99}};
  for (const Case& c : cases) {
    std::vector<note> notes{Head(c.type, 16, 100, 126, c.certainty)};
    int count = 1;
    calcDodgys(notes.data(), &count, 86, 90);
    if (c.dodgy == 99) {
      EXPECT_EQ(count, 0) << c.type << " " << c.certainty;
    } else {
      ASSERT_EQ(count, 1);
      EXPECT_EQ(notes[0].dodgy, c.dodgy) << c.type << " " << c.certainty;
    }
  }
}

TEST(NoteSorting, OneReadingOfEachHeadSurvives) {
  struct Case {
    const char* what;
    std::vector<note> heads;
    std::vector<int> kept;  // positions left, in order
  };
  const Case cases[] = {
      {"a column at 12, 13, 14", {Head(6, 12, 200, 226, 100), Head(6, 13, 201, 227, 100), Head(6, 14, 200, 226, 100)},
       {12, 14}},
      {"a semibreve and a crotchet at one place", {Head(7, 16, 200, 234, 100), Head(5, 16, 202, 226, 98)}, {16, 16}},
      {"neighbouring readings of one blob", {Head(5, 16, 200, 226, 96), Head(5, 17, 201, 226, 99)}, {17}},
  };
  for (const Case& c : cases) {
    StavePage p;
    std::vector<note> notes = c.heads;
    notes.resize(16);
    int count = int(c.heads.size());
    sortoutNotes(p.page.data(), p.page.words - 1, notes.data(), &count, p.staves, 1, 0, 0, kGap / 2.0f, 0);
    std::vector<int> kept;
    for (int i = 0; i < count; ++i) kept.push_back(notes[i].pos);
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

TEST(NoteSorting, StemsAreMeasuredFromTheHeadsSide) {
  struct Case {
    const char* what;
    int gapAt;  // rows of white cut into the stem from its start (0 none)
    int length;
    int tail, run;  // up-right tailLen and run byte
  };
  const Case cases[] = {
      {"a clean stem up", 0, 80, 3, 4},
      {"broken at its first step", 10, 80, 3, 1},
      {"too short to count", 0, 12, 0, 1},
  };
  for (const Case& c : cases) {
    StavePage p;
    const int cy = p.Centre(13);
    int box[4];
    p.Glyph("noteheads.s2", 287, cy, 1.0, box);
    // The stem stands just inside the head's right edge.
    p.Stem(box[2] - 2, cy - c.length, cy);
    for (int r = cy - 10 - c.gapAt; r < cy - 10 && c.gapAt; ++r)
      for (int x = 300; x < 320; ++x) p.page.set(r, x, 0);
    std::vector<note> notes{Head(5, 19, box[0], box[2] - 1, 100)};
    notes[0].y1 = int16_t(cy - 10);
    notes[0].y2 = int16_t(cy + 10);
    int count = 1;
    setTailData(p.page.data(), p.page.words - 1, notes.data(), &count, 0, p.staves, 1, 0, 0, kGap / 2.0f);
    EXPECT_EQ(notes[0].tailLen[1], c.tail) << c.what;
    if (c.tail) {
      EXPECT_EQ(notes[0].tailX[1][1], c.run) << c.what;
    }
    EXPECT_EQ(notes[0].tailLen[0] + notes[0].tailLen[2] + notes[0].tailLen[3], 0) << c.what;
  }
}

TEST(NoteheadFinder, AnOpenHeadWithNoStemInItsColumnIsNoMinim) {
  enum Stem { kNone, kRight };
  struct Case {
    const char* what;
    const char* glyph;
    Stem stem;
    bool second;  // a second head a position away, touching the first's right side
    std::vector<int> kept;  // positions of the open heads left
  };
  const Case cases[] = {
      {"a semibreve alone", "noteheads.s0", kNone, false, {}},
      {"a minim with its stem", "noteheads.s1", kRight, false, {17}},
      // Its middle column crosses the slit of its hole: still a minim's head.
      {"a minim whose stem was not drawn", "noteheads.s1", kNone, false, {17}},
      // The box over the two reads as a doubtful open head.
      {"two semibreves in a second", "noteheads.s0", kNone, true, {}},
  };
  for (const Case& c : cases) {
    StavePage p;
    const int f = c.second ? 12 : 13, cy = p.Centre(f);
    int box[4], other[4];
    p.Glyph(c.glyph, 300, cy, 1.0, box);
    if (c.second) p.Glyph(c.glyph, box[2], p.Centre(f + 1), 1.0, other);
    if (c.stem == kRight) p.Stem(box[2] - 2, cy - 3 * kGap - kGap / 2, cy);
    ASSERT_TRUE(FindNoteheads(p.image(), p.rowWords(), p.rows(), p.staves, &p.staveCount, 0, p.notes.data(),
                              &p.noteCount, 0, 0));
    std::vector<int> kept;
    for (int i = 0; i < p.noteCount; ++i)
      if (p.notes[i].dodgy <= 5 && p.notes[i].type == 6) kept.push_back(p.notes[i].pos);
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

// The box over the two crotchets of a second on one stem reads as an open
// head; the stem it crosses is theirs.
TEST(NoteSorting, AnOpenHeadOverTheStemmedCrotchetsOfASecondGoes) {
  StavePage p;
  p.Stem(225, 60, 165);
  std::vector<note> notes{Head(5, 5, 200, 226, 100), Head(5, 6, 226, 252, 100), Head(6, 5, 213, 239, 98)};
  notes.resize(16);
  int count = 3;
  sortoutNotes(p.page.data(), p.page.words - 1, notes.data(), &count, p.staves, 1, 0, 0, kGap / 2.0f, 0);
  std::vector<int> types;
  for (int i = 0; i < count; ++i) types.push_back(notes[i].type);
  EXPECT_EQ(types, (std::vector<int>{5, 5}));
}

// A sure open reading with no stem: kept on a ring of its own size, not
// inside a wider head's outline that runs on beyond its side.
TEST(NoteSorting, ASureStemlessOpenHeadInsideAWiderOutlineGoes) {
  struct Case {
    const char* what;
    const char* glyph;
    int left, rows;  // columns inside the glyph's ink at its left, rows at its top and bottom
    int kept;
  };
  const Case cases[] = {{"a minim's ring", "noteheads.s1", 0, 0, 1}, {"inside a semibreve", "noteheads.s0", 5, 0, 0}};
  for (const Case& c : cases) {
    StavePage p;
    int box[4];
    p.Glyph(c.glyph, 300, 160, 1.0, box);
    std::vector<note> notes{Head(6, 5, box[0] + c.left, box[2], 100)};
    notes[0].y1 = int16_t(box[1] + c.rows);
    notes[0].y2 = int16_t(box[3] - 1 - c.rows);
    notes.resize(16);
    int count = 1;
    sortoutNotes(p.page.data(), p.page.words - 1, notes.data(), &count, p.staves, 1, 0, 0, kGap / 2.0f, 0);
    EXPECT_EQ(count, c.kept) << c.what;
  }
}

TEST(NoteheadFinder, ReadsFiveLineAndLedgerHeadsAndLeavesTablatureAlone) {
  {
    StavePage p;
    p.Glyph("noteheads.s1", 250, p.Centre(13));
    // On the second ledger line above, with both ledger lines drawn.
    for (int l = 1; l <= 2; ++l) p.page.fill(kTop - l * kGap, 400, kTop - l * kGap + 2, 445);
    p.Glyph("noteheads.s1", 408, kTop - 2 * kGap + 1);
    ASSERT_TRUE(FindNoteheads(p.image(), p.rowWords(), p.rows(), p.staves, &p.staveCount, 0, p.notes.data(),
                              &p.noteCount, 0, 0));
    std::vector<int> pos;
    for (int i = 0; i < p.noteCount; ++i)
      if (p.notes[i].dodgy <= 5) pos.push_back(p.notes[i].pos * 10 + p.notes[i].type % 10);
    EXPECT_EQ(pos, (std::vector<int>{246, 176})) << "the ledger head, then the head in the stave";
  }
  for (int lines : {6, 4}) {
    StavePage tab(lines);
    tab.Glyph("noteheads.s1", 250, tab.Centre(13));
    EXPECT_TRUE(FindNoteheads(tab.image(), tab.rowWords(), tab.rows(), tab.staves, &tab.staveCount, 0,
                              tab.notes.data(), &tab.noteCount, 0, 0));
    EXPECT_EQ(tab.noteCount, 0);
  }
}

// A percussion stave is the engine's; without the engine's model it gets no
// heads and the read goes on.
TEST(NoteheadFinder, PercussionStavesWithoutTheEngineGetNothingAndGoOn) {
  StavePage p(1);
  p.Glyph("noteheads.s2", 250, kTop);
  EXPECT_TRUE(FindNoteheads(p.image(), p.rowWords(), p.rows(), p.staves, &p.staveCount, 0, p.notes.data(),
                            &p.noteCount, 0, 0));
  EXPECT_EQ(p.noteCount, 0);
}

TEST(NoteheadFinder, NoBuffersAndAFullArray) {
  StavePage p;
  g_FailNoteBuffers = true;
  EXPECT_FALSE(FindNoteheads(p.image(), p.rowWords(), p.rows(), p.staves, &p.staveCount, 0, p.notes.data(),
                             &p.noteCount, 0, 0));
  g_FailNoteBuffers = false;
  EXPECT_EQ(p.noteCount, 0);
  // Heads of another stave fill the list to its last place: the search ends
  // early and still succeeds.
  for (int x = 100; x < 600; x += 30) p.Glyph("noteheads.s1", x, p.Centre(13));
  std::vector<note> full(kNoteCapacity);
  for (int i = 0; i < kNoteLimit - 2; ++i) full[size_t(i)] = Head(6, 16, i, i + 20, 100, 3);
  int count = kNoteLimit - 2;
  EXPECT_TRUE(FindNoteheads(p.image(), p.rowWords(), p.rows(), p.staves, &p.staveCount, 0, full.data(), &count, 0, 0));
  EXPECT_LE(count, kNoteLimit - 1);
}

}  // namespace

namespace {

// A stop asked for meanwhile ends the stave's search: what was found is
// tidied, and the answer is false.
TEST(NoteheadFinder, AStopEndsTheSearch) {
  StavePage p;
  p.Glyph("noteheads.s1", 250, p.Centre(13));
  StopReading.store(true);
  EXPECT_FALSE(FindNoteheads(p.image(), p.rowWords(), p.rows(), p.staves, &p.staveCount, 0, p.notes.data(),
                             &p.noteCount, 0, 0));
  StopReading.store(false);
  EXPECT_LE(p.noteCount, 1);
}

// Without the notation network no filled head is read, and nothing fails.
TEST(NoteReader, NoNetworkNoFilledHeads) {
  InitialiseRecognitionData(TM_RESOURCES);
  const int blocks = nCharBlocks;
  nCharBlocks = 0;
  StavePage p;
  p.Glyph("noteheads.s2", 300, p.Centre(13));
  NoteResult r[kNoteClasses];
  p.Read(298, 13, r);
  nCharBlocks = blocks;
  EXPECT_EQ(r[0].certainty, 0);
}

}  // namespace

namespace {

void IgnoreCheck(const char*, int) {}

// A window over a head the engine has read is never read again.
TEST(NoteReader, WhatTheEngineReadIsNotReadAgain) {
  StavePage p;
  const int cy = p.Centre(13);
  int box[4];
  p.Glyph("noteheads.s1", 300, cy, 1.0, box);
  NoteResult r[kNoteClasses];
  EXPECT_TRUE(p.Read(298, 13, r));
  EXPECT_GT(r[1].certainty, 89);
  // The engine's model of the same stave, holding that head.
  environ_setinsisthandler(IgnoreCheck);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.page.data(), p.page.width, p.page.height, 0), nullptr);
  stavelinemodel* m = newstavelinemodel();
  initlinemodelhiresposns(m);
  m->noflines = 5;
  m->left = 40;
  m->right = 660;
  m->systemnum = 0;
  m->spacing = kGap * 1024;
  for (int k = 0; k < 5; ++k)
    for (int c = 0; c < p.page.width; ++c) m->rposns[k][c] = (kTop + k * kGap) * 1024;
  keepnewstavelinemodel();
  findscal_setdominant(kGap * 1024);
  lnheadpt_init();
  mscript_makeemptyscore("engine");
  mscript_addpage("page.tif");
  mscript_addemptybar(0, 0);
  MScriptChord chord;
  mscrptio_filldefaultchord(&chord);
  chord.notes[0].shape = Minim;
  chord.notes[0].notehead = MusicObjectIndex{MOC_NOTEHEAD, findhead_storehead(FINDHEAD_OPEN, box[0], box[2], cy, 0)};
  chord.notes[0].accidental = chord.notes[0].accidental2 = MusicObjectIndex{-1, -1};
  mscript_addbarchords(0, 0, &chord, 1);
  EXPECT_FALSE(p.Read(298, 13, r));
  for (const NoteResult& k : r) EXPECT_EQ(k.certainty, 0);
  mscript_tidyup();
  findhead_tidyup();
  lnheadpt_tidyup();
  findstav_tidyup();
  onebpp_tidyup();
  environ_setinsisthandler(nullptr);
}

}  // namespace
