/*
 * Checks small platform services against the simulated host: clock, keyboard, menus, hourglass,
 * beep and screen figures. A test sets up host state, calls the platform function, then reads its
 * result or the host's own record of the effect. The clock, key map, front-process flag and main
 * screen outlive a test, so a test that changes them puts them back before it ends.
 */
#include <gtest/gtest.h>

#include "host/Clock.h"
#include "host/Feedback.h"
#include "host/Keys.h"
#include "host/Screen.h"
#include "platform/Hourglass.h"
#include "platform/Kbd.h"
#include "platform/Menu.h"
#include "platform/Time.h"

namespace {

TEST(Time, CentisecondsFromTheSixtyFourBitClockComparedByDifference) {
  uint64_t us = 5000000;
  host::SetClockForTesting([&] { return us; });
  uint32_t a = Time_Monotonic();
  us += 1000000;
  EXPECT_EQ(Time_Elapsed(a, Time_Monotonic()), 100);
  // The 32-bit centisecond count wraps after about 497 days; differences
  // stay right across it.
  us = (uint64_t(1) << 32) * 10000 - 20000;  // two centiseconds before the wrap
  // The count is microseconds / 10000 cut to 32 bits: 2^32 - 2 here, and 50000 microseconds later
  // 2^32 + 3, which reads as 3.
  uint32_t before = Time_Monotonic();
  EXPECT_EQ(before, 0xFFFFFFFEu);
  us += 50000;
  uint32_t after = Time_Monotonic();
  EXPECT_EQ(after, 3u);
  EXPECT_EQ(Time_Elapsed(before, after), 5);
  EXPECT_TRUE(Time_Reached(after, before + 5));
  EXPECT_FALSE(Time_Reached(after, before + 6));
  host::SetClockForTesting(nullptr);
}

TEST(Kbd, KeyMapBitsAndTheEscapeTest) {
  host::ReleaseAllKeys();
  EXPECT_FALSE(Kbd_EscapePressed());
  host::SetKeyDown(KEY_ESCAPE, true);
  EXPECT_TRUE(Kbd_KeyDown(KEY_ESCAPE));
  EXPECT_EQ(host::CurrentKeyMap()[6], 1u << 5);
  EXPECT_TRUE(Kbd_EscapePressed());
  host::SetFrontProcess(false);
  EXPECT_FALSE(Kbd_EscapePressed()) << "another program is in front";
  host::SetFrontProcess(true);
  host::ReleaseAllKeys();
  host::SetKeyDown(KEY_COMMAND, true);
  EXPECT_FALSE(Kbd_EscapePressed());
  host::SetKeyDown(KEY_PERIOD, true);
  EXPECT_TRUE(Kbd_EscapePressed());
  host::ReleaseAllKeys();
  EXPECT_FALSE(Kbd_KeyDown(128));
  EXPECT_FALSE(Kbd_KeyDown(-1));
}

TEST(Menus, CommandNumbersNameItemsOrWholeMenus) {
  MenuRef m = UniNewMenu(129, u"Edit");
  UniAppendMenu(m, u"Cut", 12901);
  UniAppendMenu(m, u"", 12902);
  UniAppendMenu(m, u"Paste", 12903);
  // Position 0 puts Undo ahead of the three appended items, so the one with empty text moves from
  // index 1 to index 2.
  UniInsertMenu(m, u"Undo", 0, 12900);
  ASSERT_EQ(m->items.size(), 4u);
  EXPECT_EQ(m->items[0].text, u"Undo");
  EXPECT_TRUE(m->items[2].separator);
  EXPECT_EQ(m->items[2].command, 12902u);

  EnableMenuItem(12903, false);
  EXPECT_FALSE(m->items[2].enabled);
  EXPECT_TRUE(m->items[1].enabled);
  // 129 alone names the menu and changes its own flag; an item number is the menu number * 100
  // plus the item's own, as in 12903.
  EnableMenuItem(129, false);
  EXPECT_FALSE(m->enabled);
  EnableMenuItem(12999, false);  // no such item
  EnableMenuItem(13001, false);  // no such menu
  Menu_Dispose(129);
  EXPECT_EQ(Menu_Find(129), nullptr);
}

TEST(Feedback, HourglassBeepAndScreenFigures) {
  Hourglass_On();
  EXPECT_TRUE(host::WaitPointerShown());
  Hourglass_Off();
  EXPECT_FALSE(host::WaitPointerShown());
  // The counter is never reset here, so the check is on the difference.
  unsigned beeps = host::BeepsSoFar();
  Sound_SysBeep();
  EXPECT_EQ(host::BeepsSoFar(), beeps + 1);
  host::SetMainScreen({800, 600, 4});
  EXPECT_EQ(Screen_CacheModeInfo(), 0);
  EXPECT_EQ(screen_size[0], 800);
  EXPECT_EQ(screen_bpp, 4);
  EXPECT_EQ(screen_mode, 27);
  host::SetMainScreen(host::ScreenInfo{});
}

}  // namespace
