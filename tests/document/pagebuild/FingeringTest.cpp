/*
 * Checks that the finger digits attached to a chord's notes are gathered into one fingering item.
 * Each digit is a short text reached through a note's attachment; the writer packs the digits,
 * marks the texts used and returns the box around them. Without a digit it writes nothing and
 * answers false.
 */
#include "document/pagebuild/Fingering.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pagebuild;

namespace {

struct Chord {
  std::vector<note> notes = std::vector<note>(2, note{});
  std::vector<text16> shorts = std::vector<text16>(12, text16{});
  PageArrays page;
  PageTexts texts;
  int box[4] = {};
  Chord() {
    page.notes = notes.data();
    page.noteCount = 2;
    texts.shorts = shorts.data();
    texts.shortCount = 12;
  }
  // A finger digit `d` at row `y` on member m; text type 16 reads as code 31.
  void Finger(int m, int k, char16_t d, int y) {
    // `k` is both the text's slot and the attachment's value, so each call needs its own `k`. It
    // also sets the column, 10 px a step.
    shorts[size_t(k)].text[0] = d;
    shorts[size_t(k)].type = 16;
    shorts[size_t(k)].left = int16_t(10 * k), shorts[size_t(k)].right = int16_t(10 * k + 5);
    shorts[size_t(k)].top = int16_t(y), shorts[size_t(k)].bottom = int16_t(y + 4);
    note& n = notes[size_t(m)];
    n.items[n.nItems++] = appenditure{0, 0, 0, 0, 20, 0, 0, 0, k, 0, 0};
  }
};

}  // namespace

TEST(Fingering, DigitsLowestOnThePageFirst) {
  Chord c;
  c.Finger(0, 0, u'5', 100);
  c.Finger(0, 1, u'3', 120);
  c.Finger(1, 2, u'1', 140);
  itemcodec::ItemEncoder enc(5);
  const int members[] = {0, 1};
  ASSERT_TRUE(WriteFingering(enc, c.page, c.texts, members, 2, c.box));
  // Digits are packed two to a byte, low half first. From the lowest row up they are 1, 3 and 5,
  // giving 0x31 and 0x05, and the unused places stay 0.
  EXPECT_EQ(enc.Bytes(), (std::vector<uint8_t>{0x7f, 5, 0, 0x31, 0x05, 0, 0, 0}));
  // The box is left, right, top, bottom: the last text ends at 10 * 2 + 5 = 25, and its row 140
  // plus 4 gives 144.
  EXPECT_EQ(std::vector<int>(c.box, c.box + 4), (std::vector<int>{0, 25, 100, 144}));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(c.shorts[size_t(k)].type, kTextUsed);
}

TEST(Fingering, TenAtMostAndOnlyFingerNumbers) {
  const int members[] = {0, 1};
  for (bool firstIsLetter : {false, true}) {
    SCOPED_TRACE(firstIsLetter);
    Chord c;
    // Five bytes hold ten digits, so one of the eleven must stay behind with its type unchanged.
    // When the first text is a letter it takes no place, and the eleventh digit fits.
    for (int k = 0; k < 11; ++k) c.Finger(k < 6 ? 0 : 1, k, u'1', 100);
    if (firstIsLetter) c.shorts[0].text[0] = u'x';
    itemcodec::ItemEncoder enc(5);
    ASSERT_TRUE(WriteFingering(enc, c.page, c.texts, members, 2, c.box));
    EXPECT_EQ(c.shorts[0].type, firstIsLetter ? 16 : kTextUsed);
    EXPECT_EQ(c.shorts[10].type, firstIsLetter ? kTextUsed : 16) << "the eleventh digit";
  }

  Chord none;
  itemcodec::ItemEncoder empty(5);
  EXPECT_FALSE(WriteFingering(empty, none.page, none.texts, members, 2, none.box));
  EXPECT_TRUE(empty.Bytes().empty());
}
