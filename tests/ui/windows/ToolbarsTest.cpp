// The own-drawn bars and the keypad palette, headless: layout, hit tests,
// joined groups, the menu arrow, releases, tips, and the keypad's pages,
// clicks and keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Alert.h"
#include "host/Clock.h"
#include "host/Keys.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "platform/Gfx.h"
#include "platform/ImageList.h"
#include "platform/Menu.h"
#include "platform/Msgs.h"
#include "platform/NullEvents.h"
#include "ui/DocumentWindows.h"
#include "ui/KeypadPalette.h"
#include "ui/Startup.h"
#include "ui/Toolbars.h"
#include "ui/WindowChoices.h"
#include "ui/WindowStandIns.h"
#include "support/ui/CloseWindows.h"

namespace {

// Filled by the hooks that SetUp installs: commands sent, menus opened, and button numbers handed
// to doCavEdit. A test reads them to tell what a click or key ran.
std::vector<uint32_t> g_commands;
std::vector<int> g_popUps, g_edits;
int g_selection = 0;

// Outgoing calls are replaced by recorders, and tests pass points straight to CheckButtons and
// PressButton. The last argument of CheckButtons is 1 for a hover and 2 for a press. Results are
// read from the states in the OWNTB arrays: 0 plain, 1 hover, 2 pressed, 3 greyed, 4 separator, 5
// caption, 6 lit.
class Toolbars : public ::testing::Test {
 protected:
  // Reset replaces both hook tables with empty ones, so the recorders must go in after it. A
  // failed ASSERT here, as when menus.tsv can't be loaded, skips the test body, but TearDown still
  // runs.
  void SetUp() override {
    host::MarkMainThread();
    host::SetMainScreen(host::ScreenInfo{});
    GFX_Setup();
    host::SetAlertObserver([](const host::AlertRequest&, int) {});
    std::string error;
    ASSERT_TRUE(LoadMenuResources(std::string(TM_RESOURCES) + "/menus.tsv", &error)) << error;
    Reset();
    ToolbarHooksInUse().command = [](uint32_t c) { g_commands.push_back(c); };
    // Notes the menu number and returns 0 at once, so a press on a menu arrow doesn't wait for a
    // choice.
    ToolbarHooksInUse().popUp = [](int menu, int, int) {
      g_popUps.push_back(menu);
      return 0;
    };
    KeypadPaletteHooks& pal = KeypadPaletteHooksInUse();
    // Keeps the button number and drops the first argument. Although this returns false, the tests
    // below expect the key's light to change.
    pal.doCavEdit = [](int, int n) {
      g_edits.push_back(n);
      return false;
    };
    pal.selection = [] { return g_selection; };
    InstallWindowCreators();
  }
  // Runs the same Reset, so that windows, hooks and held keys don't reach the next test. The alert
  // observer is not part of Reset and is taken out by hand.
  void TearDown() override {
    Reset();
    host::SetAlertObserver(nullptr);
  }
  // Windows are closed first, while the hooks and window globals still hold what the test left;
  // then the globals are overwritten. They outlive a single test, so any further global that a
  // test changes needs its start value here too.
  void Reset() {
    testsupport::CloseEveryWindow();
    outputWin = 1;
    scannedWin = 2;
    mainWin = outimageWin = viewpagesPane = outputBar = scannedBar = paletteWin = detailWin = 0;
    detailToolWin = paletteToolWin = FloatingToolWindow{};
    ToolbarHooksInUse() = ToolbarHooks{};
    KeypadPaletteHooksInUse() = KeypadPaletteHooks{};
    WindowLinksInUse() = WindowLinks{};
    NullEventHooksInUse() = NullEventHooks{};
    BeforeAutoRepeat = false;
    AutoRepeat = 0;
    // Here and in ButtonDown and nextButtonDown, -1 stands for no button, since 0 is a valid
    // index.
    TBover = -1;
    TBwin = 0;
    ButtonDown = nextButtonDown = -1;
    host::ReleaseAllKeys();
    host::SetFrontProcess(true);
    PreviewMode = false;
    UseQ4KeyPad = false;
    NumPages = CurrentPage = 0;
    CavVoice = CurrCavGrid = -1;
    for (bool& on : CavButtOn) on = false;
    g_commands.clear();
    g_popUps.clear();
    g_edits.clear();
    g_selection = 0;
    Menu_DisposeAll();
    GlobalDC = nullptr;
  }
  // Measured at run time, so the expected widths follow the font in use and not fixed figures.
  static int Caption(int id) { return stringFromIDWidth(id); }
  // A press and its release at (x, y) of a bar window.
  static void Click(WindowRef w, int x, int y) {
    // The press leaves the button it hit in nextButtonDown. Copying that to ButtonDown is up to
    // the caller, as is clearing it after the release; without the copy PressButton would find
    // nothing held.
    CheckButtons(w, x, y, 2);
    ButtonDown = nextButtonDown;
    PressButton(w, x, y);
    ButtonDown = -1;
  }
  // Both ends count: from 0 to 2 gives three values.
  static std::vector<int> States(const OWNTB* bar, int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(bar[i].state);
    return out;
  }
  // The palette's page 1 after the score window was made.
  static void MakePalette() {
    NumPages = CurrentPage = 1;  // with no page the tabs and voices are greyed
    CreateOutput();
    // A failed ASSERT returns from this helper, not from the test that called it, so the test
    // would go on without ShowCavPal having run.
    ASSERT_GT(paletteWin, 9);
    ASSERT_EQ(28, paletteTBn);
    ShowCavPal(0);
  }
};

TEST_F(Toolbars, TheBarsLeftsAndWidthsFollowTheirGapsWidthsAndMeasuredCaptions) {
  SetUpMainToolbar();
  ASSERT_EQ(9, mainTBn);
  // A captioned button is a fixed part plus the measured text plus 5 pixels: a caption of 30
  // pixels gives 26 + 30 + 5 = 61.
  const int scan = 26 + Caption(357) + 5, pdf = 27 + Caption(1251) + 5;
  ASSERT_GT(Caption(357), 0);
  struct Want {
    int left, width, state;
  };
  // Each left edge is the one before plus its width and 1 pixel, with further gaps around
  // separators. With captions of 30 and 20 pixels, scan is 61 and pdf 52, so the edges run 4, 66,
  // 80, 133, 163, 167, 195, 225, 229.
  const int L1 = 4 + scan + 1, L2 = L1 + 13 + 1, L3 = L2 + pdf + 1, L4 = L3 + 27 + 2 + 1;
  const int L5 = L4 + 0 + 2 + 1 + 1, L6 = L5 + 27 + 1, L7 = L6 + 27 + 2 + 1, L8 = L7 + 2 + 1 + 1;
  // Entries 4 and 7 are separators, with state 4 and width 0; the room they take comes from the
  // gaps added before and after them.
  const Want main[9] = {{4, scan, 0},  {L1, 13, 0}, {L2, pdf, 0}, {L3, 27, 0}, {L4, 0, 4},
                        {L5, 27, 0}, {L6, 27, 0}, {L7, 0, 4},  {L8, 27, 0}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(main[i].left, mainTB[i].left) << "button " << i;
    EXPECT_EQ(main[i].width, mainTB[i].width) << "button " << i;
    EXPECT_EQ(main[i].state, mainTB[i].state) << "button " << i;
    EXPECT_EQ(2, mainTB[i].top);
    EXPECT_EQ(21, mainTB[i].height);
  }
  EXPECT_EQ(std::u16string(u"Scan"), std::u16string(mainTB[0].label));
  EXPECT_EQ(23710, mainTB[0].command);
  EXPECT_EQ(kMenuArrowIcon, mainTB[1].icon);
  // The score window's bar: two captions, then the page buttons.
  CreateOutput();
  // The captions are followed by gaps of 37 and 25 pixels. With page = 40 and of = 20, the second
  // caption starts at 6 + 40 + 37 + 1 = 84 and the first button at 84 + 20 + 25 + 1 = 130.
  const int page = Caption(158) + 5, of = Caption(159) + 5;
  EXPECT_EQ(6, outputTB[0].left);
  EXPECT_EQ(page, outputTB[0].width);
  EXPECT_EQ(5, outputTB[0].state);
  EXPECT_EQ(6 + page + 37 + 1, outputTB[1].left);
  EXPECT_EQ(of, outputTB[1].width);
  EXPECT_EQ(outputTB[1].left + of + 25 + 1, outputTB[2].left);
  EXPECT_EQ(19, outputTB[2].code);
  EXPECT_EQ(20, outputTB[3].code);
  EXPECT_EQ(27 + Caption(754) + 5, outputTB[12].width);  // transpose, with its caption
  // A code not in the table gives a plain button.
  OWNTB bar[32];
  int n = 0;
  // The entry is added and n goes from 0 to 1 even though the code is unknown.
  AddToOwnToolBarNew(bar, &n, 3, 22, 22, 33, 1, 1, 1);
  EXPECT_EQ(1, n);
  EXPECT_EQ(27, bar[0].width);
  EXPECT_EQ(0, bar[0].command);
  EXPECT_EQ(0, bar[0].icon);
}

TEST_F(Toolbars, SeparatorsCaptionsAndGreyedButtonsAreNeverHitNorLit) {
  NumPages = 3;
  CurrentPage = 1;
  CreateOutput();
  SetTBStatus(outputTB, 2, true);  // no page back on page 1
  struct Case {
    int button;
  } const cases[] = {{0}, {1}, {2}, {4}};  // a caption, the page field, greyed, a separator
  for (const Case& c : cases) {
    const OWNTB b = outputTB[c.button];
    // The whole bar is compared, so lighting a neighbour in place of the dead button fails as
    // well.
    const std::vector<int> before = States(outputTB, 0, outputTBn - 1);
    CheckButtons(outputBar, b.left + b.width / 2, b.top + 5, 1);
    EXPECT_EQ(-1, TBover) << "button " << c.button;
    CheckButtons(outputBar, b.left + b.width / 2, b.top + 5, 2);
    EXPECT_EQ(-1, nextButtonDown) << "button " << c.button;
    // ButtonDown is still -1 from Reset, so this is a release with nothing held.
    PressButton(outputBar, b.left + b.width / 2, b.top + 5);
    EXPECT_EQ(before, States(outputTB, 0, outputTBn - 1)) << "button " << c.button;
  }
  EXPECT_TRUE(g_commands.empty());
}

TEST_F(Toolbars, AJoinedPairLightsAsOneAndItsArrowOpensThePopUpOnThePress) {
  SetUpMainToolbar();
  const OWNTB scan = mainTB[0], arrow = mainTB[1], pdf = mainTB[2];
  CheckButtons(mainWin, scan.left + 3, 8, 1);
  EXPECT_EQ((std::vector<int>{1, 1, 0}), States(mainTB, 0, 2));
  CheckButtons(mainWin, arrow.left + 3, 8, 1);
  EXPECT_EQ((std::vector<int>{1, 1, 0}), States(mainTB, 0, 2));
  // Both halves are lit, but TBover names the one under the pointer.
  EXPECT_EQ(1, TBover);
  CheckButtons(mainWin, pdf.left + 3, 8, 1);
  EXPECT_EQ((std::vector<int>{0, 0, 1}), States(mainTB, 0, 2));
  // The press on the arrow opens menu 230 at once (its items carry their
  // own commands); the release does nothing more.
  CheckButtons(mainWin, arrow.left + 3, 8, 1);
  CheckButtons(mainWin, arrow.left + 3, 8, 2);
  EXPECT_EQ((std::vector<int>{230}), g_popUps);
  ButtonDown = nextButtonDown;
  PressButton(mainWin, arrow.left + 3, 8);
  EXPECT_EQ((std::vector<int>{230}), g_popUps);
  EXPECT_TRUE(g_commands.empty());
  // The pair goes plain on the release although the pointer is still over the arrow.
  EXPECT_EQ((std::vector<int>{0, 0}), States(mainTB, 0, 1));
  MenuRef menu = Menu_GetResource(230);
  ASSERT_NE(nullptr, menu);
  ASSERT_EQ(3u, menu->items.size());
  EXPECT_EQ(53000u, menu->items[0].command);
  EXPECT_EQ(53002u, menu->items[2].command);
}

TEST_F(Toolbars, AReleaseOffThePressedButtonRunsNothing) {
  SetUpMainToolbar();
  const OWNTB open = mainTB[3], prefs = mainTB[5];
  CheckButtons(mainWin, open.left + 3, 8, 2);
  // This marks the button as held, which makes the next move a drag and not a plain hover.
  ButtonDown = nextButtonDown;
  EXPECT_EQ(2, mainTB[3].state);
  CheckButtons(mainWin, prefs.left + 3, 8, 1);  // dragged off: the held one shows hover
  EXPECT_EQ(1, mainTB[3].state);
  // While one button is held, the one under the pointer stays plain.
  EXPECT_EQ(0, mainTB[5].state);
  PressButton(mainWin, prefs.left + 3, 8);
  ButtonDown = -1;
  EXPECT_TRUE(g_commands.empty());
  // A press and release on the same button do send its command, so the silence above came from
  // where the release fell.
  Click(mainWin, open.left + 3, 8);
  EXPECT_EQ((std::vector<uint32_t>{23701}), g_commands);
  EXPECT_EQ(0, mainTB[3].state);
}

TEST_F(Toolbars, TheHoveredButtonsTipIsTheBarWindowsToolTip) {
  SetUpMainToolbar();
  CheckButtons(mainWin, mainTB[0].left + 3, 8, 1);
  EXPECT_EQ("Scans pages", HostWindow(mainWin)->ToolTip());
  CheckButtons(mainWin, mainTB[5].left + 3, 8, 1);
  EXPECT_EQ("Preferences", HostWindow(mainWin)->ToolTip());
  LeaveToolbars(mainWin);
  EXPECT_EQ("", HostWindow(mainWin)->ToolTip());
  // Starts with a letter, so that the empty result shows a terminator was written.
  char16_t text[300] = {u'x'};
  getToolHelp(mainWin, text, 0);
  EXPECT_EQ(0, text[0]);
  getToolHelp(mainWin, text, 1249);
  EXPECT_EQ(std::u16string(u"Turns the scan a quarter turn clockwise"), std::u16string(text));
  CreateOutput();
  ShowCavPal(0);
  getCavToolTipW(text, 19);
  EXPECT_EQ(std::u16string(u"Half note"), std::u16string(text));
  ShowCavPal(1);
  getCavToolTipW(text, 11);  // greyed on this page
  // The buffer still held the half note's text, so a greyed button has to clear it and not merely
  // return.
  EXPECT_EQ(0, text[0]);
}

TEST_F(Toolbars, AQuarterWithADotLightsKeysFourAndDotAndTheTabsOfPagesOneAndTwo) {
  MakePalette();
  // CavButtOn is indexed by code and paletteTB by button: code 0 lights button 18 and code 5
  // lights button 27.
  CavButtOn[0] = CavButtOn[5] = true;
  ShowCavPal(0);
  for (int i = kCavGrid + 1; i < 28; ++i)
    EXPECT_EQ(i == 18 || i == 27 ? 6 : 0, paletteTB[i].state) << "button " << i;
  EXPECT_EQ(6, paletteTB[0].state);
  // keypadSelected also answers for a page that isn't shown: page 1 counts as selected while page
  // 0 is on screen.
  const bool lit[5] = {true, true, false, false, false};
  for (int t = 0; t < 5; ++t) EXPECT_EQ(lit[t], keypadSelected(t)) << "page " << t;
  // The second tab is drawn in its Light look, the third in its Grey one.
  host::Port& port = HostWindow(paletteWin)->ThePort();
  GuiImageList* light = ImageListNamed("Tab2_Light");
  GuiImageList* grey = ImageListNamed("Tab3_Grey");
  ASSERT_TRUE(light && light->Count() == 1 && grey && grey->Count() == 1);
  int sameLight = 0, sameGrey = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 20; ++x) {
      sameLight += port.Pixel(paletteTB[1].left + x, paletteTB[1].top + y) == light->Pixel(0, x, y);
      sameGrey += port.Pixel(paletteTB[2].left + x, paletteTB[2].top + y) == grey->Pixel(0, x, y);
    }
  // Of the 20 x 18 = 360 pixels compared, at least 301 must match, which lets up to 59 differ.
  EXPECT_GT(sameLight, 300);
  EXPECT_GT(sameGrey, 300);
}

TEST_F(Toolbars, PlusWrapsAfterTheLastPageAndMinusAlwaysGoesToTheFirst) {
  MakePalette();
  // Pages run from 0 to 4, so plus takes 4 back to 0, while minus takes 2 to 0 and not to 1.
  struct Case {
    int from, button, to;
  } const cases[] = {{0, kCavPlus, 1}, {3, kCavPlus, 4}, {4, kCavPlus, 0}, {2, kCavMinus, 0}, {0, kCavMinus, 0}};
  for (const Case& c : cases) {
    ShowCavPal(c.from);
    Click(paletteWin, paletteTB[c.button].left + 5, paletteTB[c.button].top + 5);
    EXPECT_EQ(c.to, CurrCavGrid) << c.from << " " << c.button;
    // The clicked button springs back to plain; what stays lit is the tab, whose button number
    // equals the page.
    EXPECT_EQ(0, paletteTB[c.button].state);
    EXPECT_EQ(6, paletteTB[c.to].state);
  }
  EXPECT_TRUE(g_edits.empty());
}

TEST_F(Toolbars, AKeyOfGroupNineIsGreyedToClicksAndKeys) {
  MakePalette();
  ShowCavPal(1);
  EXPECT_EQ(3, paletteTB[11].state);  // key = on page 2
  Click(paletteWin, paletteTB[11].left + 5, paletteTB[11].top + 5);
  // Key 81 maps to button 11, so the click and the key meet the same greyed button; false says the
  // key was not taken.
  EXPECT_FALSE(KeyCavPal(81, 0));
  EXPECT_EQ(3, paletteTB[11].state);
  EXPECT_TRUE(g_edits.empty());
  ShowCavPal(0);
  EXPECT_EQ(0, paletteTB[11].state);  // available on page 1
}

TEST_F(Toolbars, AValueKeyReleasesTheOtherValuesAndTheMultiBarRestButNotTheRest) {
  MakePalette();
  g_selection = 1;
  // Code 128 is the rest and 134 the multi-bar rest. Lit beside the quarter note, they show which
  // codes a new value clears.
  CavButtOn[0] = CavButtOn[128] = CavButtOn[134] = true;
  CavButtOn[5] = true;
  ShowCavPal(0);
  ASSERT_EQ(6, paletteTB[18].state);
  EXPECT_TRUE(KeyCavPal(87, 0));  // keypad 5: a half note
  EXPECT_EQ(6, paletteTB[19].state);
  EXPECT_EQ(0, paletteTB[18].state);
  EXPECT_TRUE(CavButtOn[3]);
  EXPECT_FALSE(CavButtOn[0]);
  EXPECT_FALSE(CavButtOn[134]);
  EXPECT_TRUE(CavButtOn[128]);
  EXPECT_TRUE(CavButtOn[5]);  // dots are a group of their own
  // The hook gets the button number, 19, and not the code, 3.
  EXPECT_EQ((std::vector<int>{19}), g_edits);
  // The multi-bar rest key takes the rest code with it.
  ShowCavPal(1);
  CavButtOn[128] = true;
  Click(paletteWin, paletteTB[26].left + 5, paletteTB[26].top + 5);
  EXPECT_TRUE(CavButtOn[134]);
  EXPECT_FALSE(CavButtOn[128]);
}

TEST_F(Toolbars, OptionWithOneToFourChoosesTheVoiceAndTheKeysMapToTheirButtons) {
  MakePalette();
  // Reset left the voice at -1; making and showing the palette has chosen voice 0.
  EXPECT_EQ(0, CavVoice);
  EXPECT_TRUE(KeyCavPal(20, host::kModOption));
  EXPECT_EQ(2, CavVoice);
  // Voices 0 to 3 sit on buttons 5 to 8, so voice 2 lights button 7 and leaves the other three
  // plain.
  EXPECT_EQ((std::vector<int>{0, 0, 6, 0}), States(paletteTB, 5, 8));
  EXPECT_TRUE(KeyCavPal(21, host::kModOption));
  EXPECT_EQ(3, CavVoice);
  // While an object is dragged the keys are not the keypad's.
  KeypadPaletteHooksInUse().dragging = [] { return true; };
  EXPECT_FALSE(KeyCavPal(19, host::kModOption));
  EXPECT_FALSE(KeyCavPal(53, 0));
  EXPECT_EQ(3, CavVoice);
  KeypadPaletteHooksInUse().dragging = nullptr;
  EXPECT_EQ(6, paletteTB[8].state);
  EXPECT_EQ(0, paletteTB[7].state);
  // A button of -1 means the key has none. Modifiers count: 87 alone is button 19 but has none
  // with Shift, 75 gives 12 either way, and 18 and 47 need Option and Command.
  struct Key {
    int key;
    uint32_t modifiers;
    int button;
  } const keys[] = {{18, host::kModOption, 5}, {19, host::kModOption, 6}, {47, host::kModCommand, 10},
                    {71, 0, 10},  {75, 0, 12},  {76, 0, 25},  {81, 0, 11},  {100, 0, 0}, {101, 0, 1},
                    {109, 0, 2},  {103, 0, 3},  {111, 0, 4},  {65, 0, 27},  {67, 0, 13}, {69, 0, 21},
                    {78, 0, 17},  {82, 0, 26},  {83, 0, 22},  {84, 0, 23},  {85, 0, 24}, {86, 0, 18},
                    {87, 0, 19},  {88, 0, 20},  {89, 0, 14},  {91, 0, 15},  {92, 0, 16},
                    {75, host::kModShift, 12}, {87, host::kModShift, -1}, {18, 0, -1}, {47, 0, -1}};
  for (const Key& k : keys) EXPECT_EQ(k.button, CavButtonOfKey(k.key, k.modifiers)) << "key " << k.key;
}

}  // namespace
