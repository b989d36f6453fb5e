// The note value finder: its slant tables, the beam count of a block, the
// analysis of a search's blocks, the transfer into the notes, and the
// driver on small drawn pages (one five-line stave, spacing 20 px, so
// hg = 10, SlightShift 3 and smSlightShift 2).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "document/PageRecord.h"
#include "platform/ReadingState.h"
#include "recognition/LineTemplates.h"
#include "recognition/NoteList.h"
#include "recognition/NoteValueEvidence.h"
#include "recognition/NoteValues.h"

namespace {

TEST(NoteValueSlants, TablesFollowTheRoundingRule) {
  createLineData();
  for (int a = 0; a < kBeamSlants; ++a) {
    EXPECT_EQ(beamLinex[a][0], 0);
    EXPECT_EQ(beamLiney[a][0], 0);
    EXPECT_EQ(beamGradient[a], -beamGradient[28 - a]) << a;  // antisymmetric about the level slant
  }
  for (int j = 0; j < 14; ++j) {
    EXPECT_EQ(beamLinex[kLevelSlant][j], j);
    EXPECT_EQ(beamLiney[kLevelSlant][j], 0);
    EXPECT_EQ(beamLinex[15][j], j);                 // 4 degrees: x 0..13,
    EXPECT_EQ(beamLiney[15][j], j < 8 ? 0 : 1);     // y eight zeros then ones
    EXPECT_EQ(beamLiney[13][j], -beamLiney[15][j]);
  }
  const struct { int index, gradient; } gradients[] = {{0, -2364}, {13, -286}, {14, 0}, {15, 286}, {20, 1021}, {28, 2364}};
  for (const auto& g : gradients) EXPECT_EQ(beamGradient[g.index], g.gradient) << g.index;
  const int x30[14] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11}, y30[14] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7};
  for (int j = 0; j < 14; ++j) {
    EXPECT_EQ(beamLinex[28][j], x30[j]);
    EXPECT_EQ(beamLiney[28][j], y30[j]);
    EXPECT_EQ(beamLinex[0][j], x30[j]);
    EXPECT_EQ(beamLiney[0][j], -y30[j]);
  }
  const int x38[7] = {0, 1, 2, 2, 3, 4, 5}, y38[7] = {0, 1, 1, 2, 2, 3, 4};
  const int x62[7] = {0, 0, 1, 1, 2, 2, 3}, y62[7] = {0, 1, 2, 3, 4, 4, 5};
  for (int j = 0; j < 7; ++j) {
    EXPECT_EQ(flagupLinex[0][j], x38[j]);
    EXPECT_EQ(flagupLiney[0][j], y38[j]);
    EXPECT_EQ(flagupLinex[7][j], x62[j]);
    EXPECT_EQ(flagupLiney[7][j], y62[j]);
    for (int f = 0; f < kFlagSlants; ++f) {
      EXPECT_EQ(flagdownLinex[f][j], flagupLinex[f][j]);
      EXPECT_EQ(flagdownLiney[f][j], -flagupLiney[f][j]);
    }
  }
  const int before = beamGradient[20];
  createLineData();
  EXPECT_EQ(beamGradient[20], before);
}

TEST(NoteValueEvidence, BeamsPerBlockThickness) {
  const float hg = 10.0f;
  const struct { int thickness, small, beams; } cases[] = {
      {0, 0, 0}, {1, 0, 1}, {25, 0, 1}, {26, 0, 2}, {50, 0, 2}, {55, 0, 3}, {70, 0, 4},
      {16, 0, 1}, {16, 1, 2},  // a small head counts with 0.6 hg
  };
  for (const auto& c : cases) EXPECT_EQ(calcnbeams(c.thickness, hg, c.small), c.beams) << c.thickness << " " << c.small;
  EXPECT_EQ(chooseNotetails(nullptr, nullptr, nullptr, nullptr, 0), nullptr);
}

// A search record as an upward search from row 300 would leave it.
struct Search {
  std::unique_ptr<beamflagdata> bfd{new beamflagdata()};
  Search() { bfd->refRow = 300; }
  void Long(int a, int top, int bottom, int length) {
    const int k = bfd->lbCount[a]++;
    bfd->lbTop[a][k] = int16_t(top);
    bfd->lbBottom[a][k] = int16_t(bottom);
    bfd->lbLength[a][k] = length;
  }
  void Stub(int a, int top, int bottom) {
    const int k = bfd->stubCount[a]++;
    bfd->stubTop[a][k] = int16_t(top);
    bfd->stubBottom[a][k] = int16_t(bottom);
  }
  void Flag(int a, int top, int bottom) {
    const int k = bfd->flagCount[a]++;
    bfd->flagTop[a][k] = int16_t(top);
    bfd->flagBottom[a][k] = int16_t(bottom);
  }
  notebfdata Analyse(int side, note* n = nullptr) {
    notebfdata rec;
    std::memset(&rec, 0xA5, sizeof rec);  // whatever was there before
    note local{};
    FNVanalysedata(bfd.get(), side, &rec, 10.0f, n ? n : &local, 3, 2);
    return rec;
  }
};

TEST(NoteValueEvidence, AnalysisOfBlocks) {
  {
    Search s;
    note n{};
    n.beamTop = n.beamBottom = 7;
    const notebfdata r = s.Analyse(1, &n);
    EXPECT_EQ(r.side[1].markCount, 0);
    EXPECT_FALSE(SideHasBeams(r, 1) || SideCrossStave(r, 1));
    EXPECT_EQ(n.beamTop, 0);
    EXPECT_EQ(n.beamBottom, 0);
  }
  {  // A flag alone is a flag; with a long beam the beam wins.
    Search s;
    s.Flag(3, 40, 52);
    notebfdata r = s.Analyse(1);
    EXPECT_EQ(r.side[1].markCount, 1);
    EXPECT_FALSE(SideHasBeams(r, 1));
    EXPECT_EQ(r.side[1].top[0], 300 - 52);
    EXPECT_EQ(r.side[1].bottom[0], 300 - 40 + 30);  // a space and a half below the flag block
    EXPECT_EQ(r.side[1].length[0], 21);
    s.Long(kLevelSlant, 60, 66, 120);
    r = s.Analyse(1);
    EXPECT_TRUE(SideHasBeams(r, 1));
    EXPECT_EQ(r.side[1].markCount, 1);
    EXPECT_EQ(r.side[1].top[0], 300 - 66);
    EXPECT_EQ(r.side[1].bottom[0], 300 - 60);
    EXPECT_EQ(r.side[1].gradient, 0);
  }
  {  // A block twelve spaces thick gives at most five beams; stubs at most ten lines.
    Search s;
    s.Long(kLevelSlant, 10, 250, 150);
    for (int k = 0; k < 8; ++k) s.Stub(3, 10 + 40 * k, 40 + 40 * k);  // two lines each
    const notebfdata r = s.Analyse(0);
    EXPECT_EQ(r.side[0].markCount, 5);
    EXPECT_EQ(r.side[0].stubLines, 10);
  }
  {  // A second long-beam group a space beyond the first ends the walk.
    Search s;
    s.Long(16, 50, 56, 100);
    s.Long(16, 80, 86, 100);
    const notebfdata r = s.Analyse(0);
    EXPECT_EQ(r.side[0].markCount, 1);
    EXPECT_EQ(r.side[0].bottom[0], 300 - 50);
    EXPECT_EQ(r.side[0].gradient, beamGradient[16]);
  }
  {  // Two beams half a space apart, and a stub just inside them adds one.
    Search s;
    s.Long(kLevelSlant, 50, 56, 100);
    s.Long(kLevelSlant, 61, 67, 100);
    s.Stub(kLevelSlant, 39, 45);
    const notebfdata r = s.Analyse(1);
    EXPECT_EQ(r.side[1].markCount, 3);
    EXPECT_EQ(r.side[1].length[2], 12);
  }
}

note Head(int stave, int pos, int type) {
  note n{};
  n.x1 = 100;
  n.x2 = 124;
  n.y1 = 150;
  n.y2 = 170;
  n.stave = int16_t(stave);
  n.pos = int16_t(pos);
  n.type = type;
  return n;
}
void GiveStem(note* n, int k, int len) {
  n->tailLen[k] = int16_t(len);
  n->tailX[k][0] = 14;
  n->tailX[k][1] = uint8_t(len + 1);
}

struct Arrays {
  std::vector<notebfdata> a, b, c, d;
  explicit Arrays(int n) : a(size_t(n)), b(size_t(n)), c(size_t(n)), d(size_t(n)) {}
  notebfdata* A() { return a.data(); }
};

void Marks(notebfdata* r, int left, int right, bool beams) {
  r->side[0].markCount = uint8_t(left);
  r->side[1].markCount = uint8_t(right);
  r->sideFlags = 0;
  if (beams && left) r->sideFlags |= kBfLeftBeams;
  if (beams && right) r->sideFlags |= kBfRightBeams;
}

TEST(NoteValueTransfer, Cases) {
  {  // Heads without stems are discarded, filled or open.
    note notes[2] = {Head(0, 16, 5), Head(0, 20, 6)};
    int count = 2;
    Arrays ev(4);
    FNVtransferdata(notes, &count, ev.a.data(), ev.b.data(), ev.c.data(), ev.d.data());
    EXPECT_EQ(notes[0].dodgy, 100);
    EXPECT_EQ(notes[1].dodgy, 100);
  }
  {  // A lone head with stems up-right and down-left becomes two voices.
    note notes[3] = {Head(0, 16, 5)};
    GiveStem(&notes[0], 1, 3);
    GiveStem(&notes[0], 2, 3);
    int count = 1;
    Arrays ev(3);
    Marks(&ev.c[0], 0, 1, false);  // a flag on the down stem
    FNVtransferdata(notes, &count, ev.a.data(), ev.b.data(), ev.c.data(), ev.d.data());
    ASSERT_EQ(count, 2);
    EXPECT_EQ(notes[0].tailDown, 1);
    EXPECT_EQ(notes[0].layer, 1);
    EXPECT_EQ(notes[0].tailRight, 0);
    EXPECT_EQ(notes[0].type, 4);
    EXPECT_EQ(notes[1].tailDown, 0);
    EXPECT_EQ(notes[1].tailRight, 1);
    EXPECT_EQ(notes[1].type, 5);
    EXPECT_EQ(notes[1].x1, notes[0].x1);
    EXPECT_EQ(notes[1].pos, notes[0].pos);
  }
  {  // With more than 4,094 notes nothing splits: the up stem wins.
    std::vector<note> many(kNoteCapacity);
    for (int i = 0; i < 4095; ++i) many[size_t(i)] = Head(0, 16, 7);
    many[0] = Head(0, 16, 5);
    GiveStem(&many[0], 1, 3);
    GiveStem(&many[0], 2, 3);
    int count = 4095;
    Arrays ev(kNoteCapacity);
    FNVtransferdata(many.data(), &count, ev.a.data(), ev.b.data(), ev.c.data(), ev.d.data());
    EXPECT_EQ(count, 4095);
    EXPECT_EQ(many[0].tailDown, 0);
    EXPECT_EQ(many[0].tailRight, 1);
  }
  {  // The same head under a chord neighbour keeps one stem: no split.
    note notes[3] = {Head(0, 16, 5), Head(0, 18, 5)};
    GiveStem(&notes[0], 1, 3);
    GiveStem(&notes[0], 2, 3);
    int count = 2;
    Arrays ev(3);
    FNVtransferdata(notes, &count, ev.a.data(), ev.b.data(), ev.c.data(), ev.d.data());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(notes[0].tailDown, 1);  // the head above takes the up stem
  }
  const struct { const char* what; int left, right; bool beams; int type, beamRight, beamed; } values[] = {
      {"three beams give a semiquaver", 0, 3, true, 3, 1, 1},
      {"marks on both sides: left decides", 1, 2, true, 3, 0, 1},
      {"marks on the right only", 0, 1, true, 4, 1, 1},
      {"a flag", 0, 1, false, 4, 1, 0},
      {"nothing", 0, 0, false, 5, 0, 0},
  };
  for (const auto& v : values) {
    note notes[1] = {Head(0, 16, 5)};
    GiveStem(&notes[0], 1, 3);
    int count = 1;
    Arrays ev(2);
    Marks(&ev.b[0], v.left, v.right, v.beams);
    FNVtransferdata(notes, &count, ev.a.data(), ev.b.data(), ev.c.data(), ev.d.data());
    EXPECT_EQ(notes[0].type, v.type) << v.what;
    EXPECT_EQ(notes[0].beamRight, v.beamRight) << v.what;
    EXPECT_EQ(notes[0].beamed, v.beamed) << v.what;
    EXPECT_EQ(notes[0].dodgy, v.beamed && v.type < 5 ? -4096 : 0) << v.what;
  }
  {  // Engine heads: a small beamed one keeps its value; a normal one is re-valued.
    note notes[2] = {Head(0, 16, 3), Head(0, 20, 3)};
    for (note& n : notes) {
      n.bonus = 100;
      n.beamed = 1;
      GiveStem(&n, 1, 3);
    }
    notes[0].small = 1;
    int count = 2;
    Arrays ev(2);
    Marks(&ev.b[1], 0, 1, true);
    FNVtransferdata(notes, &count, ev.a.data(), ev.b.data(), ev.c.data(), ev.d.data());
    EXPECT_EQ(notes[0].type, 3);
    EXPECT_EQ(notes[1].type, 4);
  }
}

// A drawn page of one stave (rows 100-180, spacing 20) for the searches.
struct Page {
  static constexpr int kWords = 10, kRows = 320;
  std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(kWords * 4 * kRows), 0);
  stave st[1] = {};
  Page() {
    st[0].xst = 10;
    st[0].xen = 310;
    st[0].y1 = 100;
    st[0].y2 = 180;
    st[0].yend = 100;
    st[0].ymid = 100;
    st[0].nlines = 5;
    st[0].thick = 2;
    st[0].ingroup = 1;
    readScan.dpi = 300;
  }
  void Set(int x, int y) {
    if (x >= 0 && x < kWords * 32 && y >= 0 && y < kRows) bits[size_t(y * kWords * 4 + x / 8)] |= uint8_t(1u << (x & 7));
  }
  void Box(int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) Set(x, y);
  }
  // A filled head at x with its top at y, width 24, height 20.
  note Head(int x, int y, int pos) {
    Box(x, y + 3, x + 23, y + 17);
    note n = ::Head(0, pos, 5);
    n.x1 = int16_t(x);
    n.x2 = int16_t(x + 24);
    n.y1 = int16_t(y);
    n.y2 = int16_t(y + 20);
    return n;
  }
  // A stem for stem k of n, reaching `spaces` spaces beyond the head.
  void Stem(note* n, int k, int spaces) {
    const int x = (k == 0 || k == 2) ? n->x1 : n->x2 - 2;
    if (k < 2) Box(x, n->y1 - spaces * 20, x + 1, n->y1 + 10);
    else Box(x, n->y1 + 10, x + 1, n->y2 + spaces * 20);
    n->tailLen[k] = int16_t(spaces);
    n->tailX[k][0] = uint8_t((k == 0 || k == 2) ? x - n->x1 + 12 : n->x2 - x + 12);
    n->tailX[k][1] = uint8_t(spaces + 1);
  }
  // A 45-degree flag down from the top of stem column x at row y, on the
  // right (dir 1) or the left (-1).
  void FlagAt(int x, int y, int dir) {
    for (int d = 0; d < 22; ++d) Box(x + dir * d - (dir < 0 ? 1 : 0), y + d, x + dir * d + (dir > 0 ? 1 : 0), y + d + 11);
  }
  bool Run(note* notes, int* count, bool handwritten = false) {
    int nStaves = 1, nSymbols = 0;
    symbol symbols[1];
    return FindNoteValues(reinterpret_cast<const char*>(bits.data()), kWords - 1, kRows - 1, st, &nStaves, notes,
                          count, symbols, &nSymbols, 0, nullptr, 0, nullptr, 0, handwritten);
  }
};

TEST(NoteValueFinder, FlagsAreSoughtRightOfTheStemOnly) {
  // The same stroke right of the stem is a flag, left of it nothing, and
  // right of it where another note's accidental was read, nothing either.
  const struct { int dir; bool accidental; int type; } cases[] = {{1, false, 4}, {-1, false, 5}, {1, true, 5}};
  for (const auto& c : cases) {
    Page p;
    note notes[4] = {p.Head(100, 150, 14), p.Head(200, 150, 14)};
    p.Stem(&notes[0], c.dir > 0 ? 1 : 0, 4);
    const int stemX = c.dir > 0 ? 122 : 100;
    p.FlagAt(stemX, 70, c.dir);
    if (c.accidental) {
      notes[1].items[0] = appenditure{130, 150, 65, 100, kItemFlat, 0, 0, 0, 0, 100, 0};
      notes[1].nItems = 1;
    }
    int count = 2;
    ASSERT_TRUE(p.Run(notes, &count));
    EXPECT_EQ(notes[0].type, c.type) << c.dir << c.accidental;
    EXPECT_EQ(notes[0].beamed, 0);
    EXPECT_EQ(notes[0].tailDown, 0);
  }
}

TEST(NoteValueFinder, InkBesideTheMiddleOfAStemIsNoFlag) {
  // A head of the chord that the head finder missed touches the stem three
  // spaces below its end: no flag. A flag at the end is one.
  const struct { int row; int type; } cases[] = {{110, 5}, {50, 4}};
  for (const auto& c : cases) {
    Page p;
    note notes[4] = {p.Head(100, 150, 14)};
    p.Stem(&notes[0], 1, 5);
    if (c.row == 50) p.FlagAt(122, c.row, 1);
    else p.Box(123, c.row + 3, 146, c.row + 17);
    int count = 1;
    ASSERT_TRUE(p.Run(notes, &count));
    EXPECT_EQ(notes[0].type, c.type) << c.row;
    EXPECT_EQ(notes[0].beamed, 0) << c.row;
  }
}

TEST(NoteValueFinder, BeamedPairAndStemlessHead) {
  Page p;
  note notes[6] = {p.Head(60, 150, 14), p.Head(200, 150, 14), p.Head(260, 150, 14)};
  p.Stem(&notes[0], 1, 4);
  p.Stem(&notes[1], 1, 4);
  p.Box(82, 70, 223, 77);  // one level beam joining the two stems' tops
  int count = 3;
  ASSERT_TRUE(p.Run(notes, &count));
  ASSERT_EQ(count, 3);
  EXPECT_EQ(notes[0].type, 4);
  EXPECT_EQ(notes[0].beamed, 1);
  EXPECT_EQ(notes[0].beamRight, 1);
  EXPECT_EQ(notes[1].type, 4);
  EXPECT_EQ(notes[1].beamed, 1);
  EXPECT_EQ(notes[1].beamRight, 0);
  EXPECT_EQ(notes[2].dodgy, 100);  // no stem: not searched, discarded
}

TEST(NoteValueFinder, BeamedPairsFarAndClose) {
  // The beam of a close pair is barely longer than a head is wide (heavy
  // strokes widen the head by a pixel): it still joins the two stems.
  for (int apart : {140, 27}) {
    Page p;
    note notes[4] = {p.Head(60, 150, 14), p.Head(60 + apart, 150, 14)};
    p.Stem(&notes[0], 1, 4);
    p.Stem(&notes[1], 1, 4);
    p.Box(82, 70, 60 + apart + 23, 77);
    int count = 2;
    ASSERT_TRUE(p.Run(notes, &count));
    ASSERT_EQ(count, 2);
    for (const note& n : {notes[0], notes[1]}) {
      EXPECT_EQ(n.type, 4) << apart;
      EXPECT_EQ(n.beamed, 1) << apart;
    }
  }
}

TEST(NoteValueFinder, AStemMeasuredShortStillReachesItsBeam) {
  // Both stems reach the beam four spaces above the heads; the head finder
  // measured them shorter. The walk up the stem finds the beam all the same.
  for (int measured : {4, 3, 2}) {
    Page p;
    note notes[4] = {p.Head(60, 150, 14), p.Head(200, 150, 14)};
    p.Stem(&notes[0], 1, 4);
    p.Stem(&notes[1], 1, 4);
    p.Box(82, 70, 223, 77);
    notes[0].tailLen[1] = notes[1].tailLen[1] = int16_t(measured);
    int count = 2;
    ASSERT_TRUE(p.Run(notes, &count));
    ASSERT_EQ(count, 2);
    for (const note& n : {notes[0], notes[1]}) {
      EXPECT_EQ(n.type, 4) << measured;
      EXPECT_EQ(n.beamed, 1) << measured;
    }
  }
}

TEST(NoteValueFinder, EngineSwitchHandwritingAndNoMemory) {
  Page p;
  note notes[2] = {p.Head(100, 150, 14)};
  p.Stem(&notes[0], 1, 4);
  p.FlagAt(122, 70, 1);
  const note before = notes[0];
  int count = 1;
  g_UseVardenBeamsFlags = true;
  EXPECT_TRUE(p.Run(notes, &count));
  g_UseVardenBeamsFlags = false;
  EXPECT_TRUE(p.Run(notes, &count, true));
  g_FailValueAllocation = 3;
  EXPECT_FALSE(p.Run(notes, &count));
  g_FailValueAllocation = 0;
  EXPECT_EQ(std::memcmp(&before, &notes[0], sizeof before), 0);
}

TEST(NoteValueFinder, SearchFromTheFurthestHeadOfAChord) {
  // A second: the upward search starts above the upper head, the downward
  // one below the lower head.
  Page p;
  note notes[2] = {p.Head(100, 150, 14), p.Head(100, 140, 15)};
  int count = 2;
  int y = notes[0].y1;
  skipNotes(notes[0].x1, notes[0].x2, 0, &y, true, p.st, 1, notes, &count, 0);
  EXPECT_EQ(y, 140);
  y = notes[1].y1;
  skipNotes(notes[1].x1, notes[1].x2, 0, &y, false, p.st, 1, notes, &count, 1);
  EXPECT_EQ(y, 150 + 20);
}

}  // namespace

namespace {

// A white page of the given size with ink rows drawn by `ink(row)` over
// columns 100..299: a band of level lines leaving a stem at column 100.
struct Stripes {
  static constexpr int width = 320;
  int height;
  std::vector<uint8_t> bits;
  template <typename Ink>
  Stripes(int h, Ink ink) : height(h), bits(size_t(width / 8 * h), 0) {
    for (int y = 0; y < h; ++y)
      if (ink(y))
        for (int x = 100; x < 300; ++x) bits[size_t(y * width / 8 + x / 8)] |= uint8_t(1u << (x & 7));
  }
  PageBits View() const { return PageBits{bits.data(), width / 8, width, height}; }
};

TEST(NoteValueScans, BlockTablesStopAtTheirSize) {
  createLineData();
  std::unique_ptr<beamflagdata> bfd(new beamflagdata());
  // 600 one-row lines two rows apart: 256 blocks are kept of each slant
  // that sees them.
  const Stripes many(1300, [](int y) { return y >= 50 && y < 1250 && y % 2 == 0; });
  EXPECT_TRUE(FNVgetdataLB(many.View(), bfd.get(), 100, 3, 1260, 40, -1, 10, 3));
  EXPECT_EQ(bfd->lbCount[kLevelSlant], kSlantBlocks);
  EXPECT_EQ(bfd->lbTop[kLevelSlant][0], 1260 - 1248);
  // A solid block of 300 rows is more than one block may hold: the scan
  // fails at the first slant that runs through it, recording nothing more.
  const Stripes solid(400, [](int y) { return y >= 30 && y < 330; });
  EXPECT_FALSE(FNVgetdataLB(solid.View(), bfd.get(), 100, 3, 390, 10, -1, 10, 3));
  EXPECT_EQ(bfd->lbCount[0], 0);
}

TEST(NoteValueFinder, AStopLeavesTheValues) {
  Page p;
  note notes[2] = {p.Head(100, 150, 14)};
  p.Stem(&notes[0], 1, 4);
  p.FlagAt(122, 70, 1);
  int count = 1;
  StopReading.store(true);
  EXPECT_FALSE(p.Run(notes, &count));
  StopReading.store(false);
  EXPECT_EQ(notes[0].type, 5);
  EXPECT_EQ(count, 1);
}

}  // namespace

namespace {

TEST(NoteValueScans, ShortLongBeamsStayOnlyWhenLongOrReachingAStem) {
  // hg 10, so G = 20: a level block longer than 2G stays whatever it
  // reaches, a slanted one needs more than 3G; shorter ones must reach the
  // stem of another chord.
  createLineData();
  Page p;
  ValueStave vs = ValueStaveOf(p.st, 1, 0);
  note notes[2] = {p.Head(100, 150, 14), p.Head(160, 150, 14)};
  p.Stem(&notes[0], 1, 4);
  const struct { int slant, length; bool neighbour, stays; } cases[] = {
      {kLevelSlant, 30, false, false}, {kLevelSlant, 50, false, true}, {16, 50, false, false},
      {16, 70, false, true},           {kLevelSlant, 30, true, true},
  };
  for (const auto& c : cases) {
    std::unique_ptr<beamflagdata> bfd(new beamflagdata());
    bfd->refRow = 140;
    bfd->lbCount[c.slant] = 1;
    bfd->lbTop[c.slant][0] = 60;
    bfd->lbBottom[c.slant][0] = 66;
    bfd->lbLength[c.slant][0] = c.length;
    note others[2] = {notes[0], notes[1]};
    if (c.neighbour) {
      others[1].x1 = 125;  // a chord whose up stem stands where the line ends
      others[1].x2 = 149;
      p.Stem(&others[1], 1, 4);
    }
    FNVdeleteshortlongbeams(bfd.get(), 3, others, 2, vs, 122, 0);
    EXPECT_EQ(bfd->lbCount[c.slant], c.stays ? 1 : 0) << c.slant << " " << c.length << " " << c.neighbour;
  }
}

}  // namespace
