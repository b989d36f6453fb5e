/*
 * Runs tables of inputs through free functions that turn mouse presses and key presses into
 * integer codes, and through two helpers for menu text and zoom. The functions mostly take their
 * state as arguments, so a row can be read by itself. DoubleClickState is the exception, since it
 * remembers the last press between calls. TranslateKeycode is another, since it reads the
 * modifiers from the simulated keyboard, where the plain table passes them to
 * TranslateKeycodeWith.
 */
#include "ui/ClickKeys.h"

#include <gtest/gtest.h>

#include <string>

#include "host/Keys.h"

namespace {

// Both limits are exclusive: under 50 cs and under 8 pixels on each axis by itself. In the
// wrapping row, unsigned subtraction gives 0x10 - 0xFFFFFFF0 = 0x20, so the presses are 32 cs
// apart.
TEST(DoubleClick, PressesWithinTimeAndDistanceTable) {
  struct Case {
    uint32_t t1, t2;
    int x2, y2;
    bool isDouble;
  } cases[] = {
      {100, 149, 107, 207, true},   // 49 cs, 7 px: a double click
      {100, 149, 93, 193, true},    // -7 px either way
      {100, 150, 100, 200, false},  // 50 cs
      {100, 120, 108, 200, false},  // 8 px in x
      {100, 120, 100, 192, false},  // 8 px in y
      // The 32-bit centisecond clock wraps between the presses.
      {0xFFFFFFF0u, 0x10u, 100, 200, true},
  };
  for (const Case& c : cases) {
    DoubleClickState s;
    EXPECT_FALSE(s.Press(c.t1, 100, 200));
    EXPECT_EQ(c.isDouble, s.Press(c.t2, c.x2, c.y2)) << c.t1 << " " << c.t2 << " " << c.x2 << "," << c.y2;
  }
}

// A double click does not clear the state, so the press at 50 pairs with the one at 30. After
// Forget the press at 60 is single although only 10 cs have passed.
TEST(DoubleClick, AThirdQuickPressIsADoubleClickAgain) {
  DoubleClickState s;
  EXPECT_FALSE(s.Press(10, 5, 5));
  EXPECT_TRUE(s.Press(30, 5, 5));
  EXPECT_TRUE(s.Press(50, 5, 5));
  s.Forget();
  EXPECT_FALSE(s.Press(60, 5, 5));
}

// The double-click code is the single-click code divided by 256: 1024 becomes 4, and with Option
// 256 becomes 1. Control turns button 1 into code 2 in the score window only; elsewhere it stays
// 1024. Buttons 3 and 5 give the same 256 as an Option click.
TEST(ClickCodes, ButtonsAndModifiersTable) {
  struct Case {
    int button;
    bool isDouble, option, control, scoreWindow;
    int32_t code;
  } cases[] = {
      {1, false, false, false, true, 1024}, {1, true, false, false, true, 4},
      {1, true, true, false, true, 1},      {1, false, true, false, true, 256},
      {3, false, false, false, true, 256},  {2, false, false, false, false, 2},
      {1, false, false, true, true, 2},     {1, false, false, true, false, 1024},
      {5, false, false, false, true, 256},
  };
  for (const Case& c : cases) {
    ClickModifiers m;
    m.option = c.option;
    m.control = c.control;
    EXPECT_EQ(c.code, ClickCodeFor(c.button, c.isDouble, m, c.scoreWindow)) << c.button << c.isDouble;
  }
}

TEST(ClickBlocks, YCountsDownwardsFromTheTop) {
  // The row is negated on the way in, so 10 pixels down is stored as -10. The icon -1 is passed
  // through as given.
  event_pollblock b = MakeClickBlock(42, 3, 10, kClickSingle, -1);
  EXPECT_EQ(3, b.data[kClickX]);
  EXPECT_EQ(-10, b.data[kClickY]);
  EXPECT_EQ(1024, b.data[kClickButtons]);
  EXPECT_EQ(42, b.data[kClickWindow]);
  EXPECT_EQ(-1, b.data[kClickIcon]);
  EXPECT_EQ(0, b.type);
}

// Command adds 128 to the digit (129 for 1), Shift gives 181 and both together 261. Control turns
// a letter into its place in the alphabet, and on the function and cursor keys it adds 32, as in
// 401 to 433. Plain letters come out as capitals.
TEST(KeyCodes, TranslationTable) {
  struct Case {
    int virtualKey, character;
    bool command, shift, control, option;
    int32_t code;
  } cases[] = {
      {22, '6', false, false, false, false, '6'},
      {23, '5', false, false, false, false, '5'},
      {18, '1', true, false, false, false, 129},
      {18, '!', false, true, false, false, 181},
      {18, '!', true, true, false, false, 261},
      {0, 'a', false, false, true, false, 1},
      {6, 'z', false, false, true, false, 26},
      {0, 'a', false, false, false, false, 'A'},
      {122, 0, false, true, false, false, 401},
      {122, 0, false, true, true, false, 433},
      {115, 0, false, false, true, false, 62},
      {19, 0xAA, false, false, false, true, 50},  // Option-2: the character above 127 is not used
      {49, 0xA0, false, false, false, true, 32},  // Option-Space
      {121, 0, false, false, false, false, 414},
      {116, 0, false, false, false, false, 415},
      {36, 13, false, false, false, false, 13},
      {76, 3, false, false, false, false, 13},
      {127, 'q', false, false, false, false, 'Q'},  // past the table: the character
      {10, 0xE9, false, false, false, false, 0xE9},
  };
  for (const Case& c : cases) {
    // The key goes in the high byte and the character in the low one, so the character must stay
    // below 256 or it would change the key. Key 18 with '1' is 18 * 256 + 49 = 4657.
    KeyModifiers m{c.command, c.shift, c.control, c.option};
    EXPECT_EQ(c.code, TranslateKeycodeWith(c.virtualKey * 256 + c.character, m))
        << "virtual key " << c.virtualKey << " character " << c.character;
  }
}

// Here the modifiers come from the simulated key states, so each key is released again before the
// next check. The last line proves the release: 62 falls back to 30.
TEST(KeyCodes, ModifiersAreReadFromTheKeyboard) {
  host::SetKeyDown(55, true);  // Command
  EXPECT_EQ(129, TranslateKeycode(18 * 256 + '1'));
  host::SetKeyDown(55, false);
  host::SetKeyDown(59, true);  // Control
  EXPECT_EQ(62, TranslateKeycode(115 * 256));
  host::SetKeyDown(59, false);
  EXPECT_EQ(30, TranslateKeycode(115 * 256));
}

// 0xFF is the last character kept; anything above gives 0 instead of being cut to its low byte.
TEST(KeyCodes, ACharacterAboveAByteIsNone) {
  EXPECT_EQ(0x41, KeyCharacterByte(0x41));
  EXPECT_EQ(0xFF, KeyCharacterByte(0xFF));
  // U+0142 would have arrived as 'B' from its low byte.
  EXPECT_EQ(0, KeyCharacterByte(0x142));
  EXPECT_EQ(0, KeyCharacterByte(0x1F600));
}

// A doubled ampersand is not an escape for a literal one: both go, which leaves the two spaces
// around them. The text is shortened in place, and a null pointer is accepted.
TEST(RemoveAmpersands, RemovesEveryOne) {
  char16_t text[32] = u"&Save && &Quit&";
  RemoveAmpersands(text);
  EXPECT_EQ(std::u16string(u"Save  Quit"), std::u16string(text));
  char16_t empty[1] = {0};
  RemoveAmpersands(empty);
  EXPECT_EQ(0, empty[0]);
  RemoveAmpersands(nullptr);
}

// The shape of the page against the screen picks the side. 1440/900 is 1.6, so a 4000 x 1000 page
// is limited by its width and gets 35, while 2400 x 3300 is limited by its height and gets 25.
TEST(FittingZoom, FitsTheWiderSideAndKeepsWithoutSizes) {
  // A tall page on a wide screen fits its height: (900*100 - 4800) / 3300.
  EXPECT_EQ((900 * 100 - 4800) / 3300, FittingZoom(1440, 900, 2400, 3300, 1, 1, 77));
  // A wide page fits its width: (1440*100 - 2600) / 4000.
  EXPECT_EQ((1440 * 100 - 2600) / 4000, FittingZoom(1440, 900, 4000, 1000, 1, 1, 77));
  // Held within 1 and 999.
  EXPECT_EQ(999, FittingZoom(1440, 900, 2, 2, 1, 1, 77));
  EXPECT_EQ(1, FittingZoom(100, 60, 30000, 30000, 1, 1, 77));
  // Any size 0 keeps the zoom.
  for (int i = 0; i < 6; ++i) {
    // Each of the six sizes is zeroed in turn with the others valid, so one missing size is enough
    // to keep 77.
    int v[6] = {1440, 900, 2400, 3300, 1, 1};
    v[i] = 0;
    EXPECT_EQ(77, FittingZoom(v[0], v[1], v[2], v[3], v[4], v[5], 77)) << i;
  }
}

}  // namespace
