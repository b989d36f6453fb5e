#include <gtest/gtest.h>

#include <vector>

#include "recognition/AppendOverlaps.h"

namespace {

note Head(int x1, int pos, int type = 5, int stave = 0) {
  note n{};
  n.x1 = int16_t(x1);
  n.x2 = int16_t(x1 + 12);
  n.pos = int16_t(pos);
  n.y1 = int16_t(200 - pos * 5);  // a gap of 10 rows
  n.y2 = int16_t(n.y1 + 10);
  n.type = type;
  n.stave = int16_t(stave);
  n.gap = 10;
  return n;
}

appenditure Item(int code, int x1, int x2, int y1, int y2, int stave = 0) {
  appenditure a{};
  a.code = int16_t(code);
  a.x1 = int16_t(x1);
  a.x2 = int16_t(x2);
  a.y1 = int16_t(y1);
  a.y2 = int16_t(y2);
  a.stave = int16_t(stave);
  return a;
}

void Attach(note* n, const appenditure& a) { n->items[n->nItems++] = a; }

TEST(AppendOverlaps, RemoveAppendMovesTheLaterItemsDown) {
  note n = Head(100, 16);
  for (int c : {128, 129, 130}) Attach(&n, Item(c, 0, 5, 0, 5));
  removeAppend(&n, 0, 1);
  ASSERT_EQ(n.nItems, 2);
  EXPECT_EQ(n.items[0].code, 128);
  EXPECT_EQ(n.items[1].code, 130);
  removeAppend(&n, 0, 5);  // no such item: nothing changes
  EXPECT_EQ(n.nItems, 2);
}

// The heads of the table stand after an accidental-bearing note (or before
// it, to check that the scan keeps its place); the expected survivors are
// listed by x1.
TEST(AppendOverlaps, HeadsUnderAnAccidentalGoUnlessFromTheEngine) {
  const struct {
    const char* what;
    int x1, stave, bonus, code;
    bool stays;
  } cases[] = {
      {"application head under the sharp", 70, 0, 0, 129, false},
      {"engine head under the sharp", 70, 0, 100, 129, true},
      {"head of another stave", 70, 1, 0, 129, true},
      {"under a dot, not an accidental", 70, 0, 0, 32, true},
      {"head clear of the sharp", 40, 0, 0, 129, true},
  };
  for (const auto& c : cases) {
    std::vector<note> notes(3);
    notes[0] = Head(c.x1, 16, 5, c.stave);
    notes[0].bonus = int16_t(c.bonus);
    notes[1] = Head(100, 16);
    Attach(&notes[1], Item(c.code, 68, 80, 115, 140));
    notes[2] = Head(140, 16);
    Attach(&notes[2], Item(c.code, 68, 80, 115, 140));  // the same ink claimed again
    int count = 3;
    removeNoteheadAppendOverlaps(notes.data(), &count);
    EXPECT_EQ(count, c.stays ? 3 : 2) << c.what;
    EXPECT_EQ(notes[count - 1].x1, 140) << c.what;
  }
}

TEST(AppendOverlaps, HeadsWhereTheDotStands) {
  // Dotted crotchet at x 100..112; its dot place starts at 117.
  const struct {
    const char* what;
    int type, small;
    bool mate;  // another head at the suspect's pos ends near its left edge
    bool stays;
  } cases[] = {
      {"semibreve", 7, 0, false, false},
      {"small crotchet", 5, 1, false, false},
      {"crotchet", 5, 0, false, true},
      {"minim alone", 6, 0, false, true},
      {"minim with a mate", 6, 0, true, false},
  };
  for (const auto& c : cases) {
    std::vector<note> notes(3);
    int count = 0;
    notes[count] = Head(100, 16);
    notes[count++].dots = 1;
    notes[count] = Head(118, 17, c.type);
    notes[count++].small = uint8_t(c.small);
    if (c.mate) notes[count++] = Head(102, 17);  // ends 2 left of the suspect's x1
    const int before = count;
    removeNoteheadAppendOverlaps(notes.data(), &count);
    EXPECT_EQ(count, c.stays ? before : before - 1) << c.what;
  }
}

}  // namespace
