// The own-drawn bars and the keypad palette on a real X server: the three
// bars in each button state and the five keypad pages in both layouts
// against their goldens, the keypad keys as GDK names them, and a real
// press on the scan button's arrow opening its pop-up at once.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/Events.h"
#include "host/Keys.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "host/gtk/Display.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/ImageList.h"
#include "platform/Menu.h"
#include "platform/NullEvents.h"
#include "platform/WindowLayer.h"
#include "support/core/RunTool.h"
#include "ui/DocumentWindows.h"
#include "ui/KeypadPalette.h"
#include "ui/MenuBarView.h"
#include "ui/Startup.h"
#include "ui/Toolbars.h"
#include "ui/WindowAnswers.h"
#include "ui/WindowStandIns.h"
#include "ScreenShots.h"
#include "support/ui/CloseWindows.h"

namespace {

// Sets the program's button tables, page counters and keypad flags directly, forces a redraw and
// compares what reached the screen with stored pictures; the key tables are checked without a
// window. Window numbers, hooks and layout flags are globals shared between the tests, so the
// fixture restores them, and the picture tests also close their windows between rounds. Only the
// last test sends real pointer input, and it depends on a nested menu loop that a timer ends with
// a key.
const std::string kGoldens = std::string(TM_TEST_DATA) + "/ui/";

// Waits for xdotool to finish and then handles the events it caused, so the caller can check the
// result at once. If an event opens a pop-up, the call lasts until that pop-up is dismissed.
void XDo(const std::vector<std::string>& args) {
  testsupport::RunProgram("/usr/bin/xdotool", args);
  host::gtk::Settle();
}

// One display serves the suite; the menus, hooks and front state are set up for each test.
class ToolbarsOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::MarkMainThread();
    std::string why;
    started_ = host::gtk::StartDisplay(&why);
    if (!started_) std::fprintf(stderr, "no display: %s\n", why.c_str());
    GFX_Setup();
    Screen_CacheModeInfo();  // the main toolbar spans the screen
  }
  static void TearDownTestSuite() { host::gtk::StopDisplay(); }
  void SetUp() override {
    ASSERT_TRUE(started_);
    std::string error;
    // Loaded for each test, because TearDown disposes of the menus.
    ASSERT_TRUE(LoadMenuResources(std::string(TM_SOURCE_DIR) + "/resources/menus.tsv", &error)) << error;
    InstallWindowHooks();
    Event_Initialise();
    host::SetFrontProcess(true);
    viewToolbar_ = ViewToolbar;
    ViewToolbar = true;
  }
  // Every window gone, as before the test.
  static void CloseDocumentWindows() {
    testsupport::CloseEveryWindow();
    // With the numbers back at their start values, a later check for a number above 9 passes only
    // if a new window was made.
    outputWin = 1;
    scannedWin = 2;
    mainWin = outimageWin = outputBar = scannedBar = paletteWin = detailWin = 0;
    detailToolWin.window = paletteToolWin.window = 0;
    host::gtk::Settle();
  }
  void TearDown() override {
    // The command hook may hold a reference to a vector of the finished test, so it goes before
    // the windows close and the loop runs again.
    ToolbarHooksInUse().command = nullptr;
    ToolbarHooksInUse().popUp = nullptr;
    ViewToolbar = viewToolbar_;
    testsupport::CloseEveryWindow();
    outputWin = 1;
    scannedWin = 2;
    mainWin = outimageWin = outputBar = scannedBar = paletteWin = detailWin = 0;
    detailToolWin.window = paletteToolWin.window = 0;
    WindowLayerHooksInUse() = WindowLayerHooks{};
    NullEventHooksInUse() = NullEventHooks{};
    TBover = -1;
    TBwin = 0;
    ButtonDown = nextButtonDown = -1;
    UseQ4KeyPad = false;
    SetKeypadLayoutQ4(false);
    // Follows the return to the standard layout, in the order the keypad test uses: flags first,
    // then the set-up.
    GFX_Setup();
    CavVoice = CurrCavGrid = -1;
    for (bool& on : CavButtOn) on = false;
    Menu_DisposeAll();
    host::gtk::Settle();
  }
  // The buttons of a bar window's port, up to its last button.
  static host::PortRect BarArea(WindowRef w, const OWNTB* bar, int n) {
    const host::PortRect c = HostWindow(w)->Content();
    // A last button at 200 with width 24 gives 228. Cutting here keeps the picture's width
    // independent of the window's, which matters for the bar that spans the screen. The bar needs
    // at least one button.
    const int right = bar[n - 1].left + bar[n - 1].width + 4;
    return {c.left, c.top, c.left + right, c.top + 26};
  }
  static void Redraw(WindowRef w) {
    // Invalidating only marks the window; the Settle after it paints, and without that a
    // screenshot could show the previous look.
    HostWindow(w)->InvalidateAll();
    host::gtk::Settle();
  }
  static bool started_;
  bool viewToolbar_ = false;
};
bool ToolbarsOnX::started_ = false;

TEST_F(ToolbarsOnX, TheKeypadKeysAsGdkNamesThemReachTheirButtons) {
  // Several names share a button because GDK names a keypad key differently with Num Lock on or
  // off: KP_7 and KP_Home both lead to 14.
  struct Key {
    unsigned keyval;
    int button;
  } const keys[] = {
      {GDK_KEY_Clear, 10},  {GDK_KEY_KP_Divide, 12},  {GDK_KEY_KP_Enter, 25}, {GDK_KEY_KP_Equal, 11},
      {GDK_KEY_F8, 0},      {GDK_KEY_F9, 1},          {GDK_KEY_F10, 2},       {GDK_KEY_F11, 3},
      {GDK_KEY_F12, 4},     {GDK_KEY_KP_Decimal, 27}, {GDK_KEY_KP_Delete, 27}, {GDK_KEY_KP_Multiply, 13},
      {GDK_KEY_KP_Add, 21}, {GDK_KEY_KP_Subtract, 17}, {GDK_KEY_KP_0, 26},    {GDK_KEY_KP_Insert, 26},
      {GDK_KEY_KP_1, 22},   {GDK_KEY_KP_End, 22},     {GDK_KEY_KP_2, 23},     {GDK_KEY_KP_3, 24},
      {GDK_KEY_KP_4, 18},   {GDK_KEY_KP_Left, 18},    {GDK_KEY_KP_5, 19},     {GDK_KEY_KP_Begin, 19},
      {GDK_KEY_KP_6, 20},   {GDK_KEY_KP_7, 14},       {GDK_KEY_KP_Home, 14},  {GDK_KEY_KP_8, 15},
      {GDK_KEY_KP_Up, 15},  {GDK_KEY_KP_9, 16},       {GDK_KEY_KP_Page_Up, 16},
  };
  for (const Key& k : keys)
    EXPECT_EQ(k.button, CavButtonOfKey(host::gtk::VirtualKeyOfKeyval(k.keyval), 0)) << std::hex << k.keyval;
  // A letter is not recognised by its name and gives -1.
  EXPECT_EQ(-1, host::gtk::VirtualKeyOfKeyval(GDK_KEY_a));
  // Alt with 1-4 and Ctrl with '.' come by their keys' places.
  GdkKeymap* map = gdk_keymap_get_for_display(gdk_display_get_default());
  // Here the modifier decides the button: Option with 1 to 4 gives 5 to 8.
  const struct {
    unsigned keyval;
    uint32_t modifiers;
    int button;
  } placed[] = {{GDK_KEY_1, host::kModOption, 5}, {GDK_KEY_2, host::kModOption, 6}, {GDK_KEY_3, host::kModOption, 7},
                {GDK_KEY_4, host::kModOption, 8}, {GDK_KEY_period, host::kModCommand, 10}};
  for (const auto& p : placed) {
    GdkKeymapKey* found = nullptr;
    gint n = 0;
    // The count is checked before the first entry is read. GDK allocates the array, so the keycode
    // is taken out before g_free.
    ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(map, p.keyval, &found, &n) && n > 0);
    const int key = host::gtk::VirtualKeyOfX(found[0].keycode);
    g_free(found);
    EXPECT_EQ(p.button, CavButtonOfKey(key, p.modifiers)) << p.keyval;
  }
}

TEST_F(ToolbarsOnX, TheThreeBarsInEachStateMatchTheirGoldens) {
  // Holds pointers, since the window numbers and counts are read only after make has run.
  struct Bar {
    const char* name;
    WindowRef* window;
    OWNTB* bar;
    int* count;
    void (*make)();
  } const bars[] = {{"main", &mainWin, mainTB, &mainTBn, SetUpMainToolbar},
                    {"scanned", &scannedBar, scannedTB, &scannedTBn, [] { CreateScanned(); }},
                    {"score", &outputBar, outputTB, &outputTBn, CreateOutput}};
  // Page 2 of 3, and no partner programs: the bar the score window shows.
  NumPages = 3;
  CurrentPage = 2;
  const auto partners = WindowLinksInUse().partnerInstalled;
  // Fixed to none, so that the pictures do not depend on what is installed on the machine; the
  // earlier function is put back at the end.
  WindowLinksInUse().partnerInstalled = [](int) { return false; };
  for (const Bar& b : bars) {
    b.make();
    host::gtk::Settle();
    const WindowRef window = *b.window;
    const int count = *b.count;
    ASSERT_GT(window, 9) << b.name;
    ASSERT_TRUE(HostWindow(window)->Visible()) << b.name;
    // The states as the bar was made. The loop below overwrites the live ones, so the test for 4
    // and 5 must look here: a button made with 4 keeps it in all five pictures.
    std::vector<int> kept(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) kept[size_t(i)] = b.bar[i].state;
    for (int state : {0, 1, 2, 3, 6}) {
      for (int i = 0; i < count; ++i)
        if (kept[size_t(i)] != 4 && kept[size_t(i)] != 5) b.bar[i].state = state;
      Redraw(window);
      // The score bar in state 6 is compared with toolbar-score-6.png.
      const std::string golden = kGoldens + "toolbar-" + b.name + "-" + std::to_string(state) + ".png";
      const long changed = uitest::DifferFromGolden(BarArea(window, b.bar, count), golden);
      EXPECT_GE(changed, 0) << golden;
      EXPECT_LE(changed, 20) << golden;
    }
    // The bar tables outlive their windows, so the states are put back.
    for (int i = 0; i < count; ++i) b.bar[i].state = kept[size_t(i)];
    CloseDocumentWindows();
  }
  NumPages = CurrentPage = 0;
  WindowLinksInUse().partnerInstalled = partners;
}

TEST_F(ToolbarsOnX, TheFiveKeypadPagesInBothLayoutsMatchTheirGoldens) {
  for (bool q4 : {false, true}) {
    // The flags are set before the graphics and the palette are made, so each pass is built wholly
    // under one layout.
    UseQ4KeyPad = q4;
    SetKeypadLayoutQ4(q4);
    GFX_Setup();
    // Assigning new lists frees those of the pass before. The second list has cells twice as wide.
    CavPalette = std::make_unique<GuiImageList>(18, 18);
    CavPalette->AddBitmap(GetPicture(138).get());
    CavPaletteW = std::make_unique<GuiImageList>(36, 18);
    CavPaletteW->AddBitmap(GetPicture(139).get());
    CreateOutput();
    ASSERT_GT(paletteWin, 9);
    createKeypad();
    CavVoice = CurrCavGrid = -1;
    // The buttons keep their values between passes, so all are switched off before the chosen ones
    // go on.
    for (bool& on : CavButtOn) on = false;
    // A dotted quarter with a sharp and staccatissimo, starting a beam.
    for (int code : {0, 5, 13, 32, 61, 128}) CavButtOn[code] = true;
    FW_ShowWindow(paletteWin);
    // Clear of the score window's bar and strip.
    HostWindow(paletteWin)->MoveTo(700, 420);
    // The picture is cut from the whole screen, so a window lying over the palette would show in
    // it.
    host::BringToFront(HostWindow(paletteWin));
    host::gtk::Settle();
    for (int page = 0; page < 5; ++page) {
      // Runs once per layout but lasts for pages 3 to 5; the next pass sets CavVoice back to -1.
      // The two voice buttons are changed to agree with it.
      if (page == 2) {
        CavVoice = 1;  // the keys of voice 2's look
        paletteTB[kCavVoices].state = 0;
        paletteTB[kCavVoices + 1].state = 6;
      }
      ShowCavPal(page);
      Redraw(paletteWin);
      const std::string golden =
          kGoldens + "keypad-" + (q4 ? "q4" : "standard") + "-" + std::to_string(page + 1) + ".png";
      const long changed = uitest::DifferFromGolden(HostWindow(paletteWin)->Content(), golden);
      EXPECT_GE(changed, 0) << golden;
      EXPECT_LE(changed, 20) << golden;
    }
    CloseDocumentWindows();
  }
  // Released only after the palette window that draws from them has closed.
  CavPalette.reset();
  CavPaletteW.reset();
}

// What the pop-up's own loop saw, 300 ms after it began.
struct PopUpSeen {
  // Both start false, so a timer that never runs fails the test.
  bool shown = false;
  bool buttonHeld = false;
};

TEST_F(ToolbarsOnX, ARealPressOnTheScanArrowOpensItsPopUpAtOnce) {
  InstallMenuBarView();
  SetUpMainToolbar();
  ASSERT_GT(mainWin, 9);
  host::gtk::Settle();
  // Static because GLib takes a plain function pointer, and so the callback cannot capture;
  // cleared below in case the test is repeated in one process.
  static PopUpSeen seen;
  seen = PopUpSeen{};
  static int opened = 0;
  opened = 0;
  std::vector<uint32_t> commands;
  ToolbarHooksInUse().command = [&commands](uint32_t c) { commands.push_back(c); };
  ToolbarHooksInUse().popUp = [](int menu, int left, int top) -> int32_t {
    ++opened;
    // Set before the menu opens, because PopUpMenuSelect returns only after the menu is dismissed.
    // The callback then runs inside the menu's own loop.
    g_timeout_add(300, [](gpointer) -> gboolean {
      int l = 0, t = 0, r = 0, b = 0;
      seen.shown = host::gtk::MenuBarItemBounds(230, 1, &l, &t, &r, &b);
      GdkDisplay* d = gdk_display_get_default();
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
      GdkModifierType mask = GdkModifierType(0);
      // Asks for the pointer's current state, which shows whether the button is still down while
      // the menu is open.
      gdk_device_get_state(pointer, gdk_get_default_root_window(), nullptr, &mask);
      seen.buttonHeld = (mask & GDK_BUTTON1_MASK) != 0;
      // Not XDo, which would turn the loop again from inside this callback; the menu's loop takes
      // the key once the callback returns.
      testsupport::RunProgram("/usr/bin/xdotool", {"key", "Escape"});
      return G_SOURCE_REMOVE;
    }, nullptr);
    // The hook gets left before top, while this call takes top first.
    return PopUpMenuSelect(Menu_GetResource(int16_t(menu)), int16_t(top), int16_t(left), 1);
  };
  const host::PortRect bar = HostWindow(mainWin)->Content();
  const OWNTB arrow = mainTB[1];
  XDo({"mousemove", std::to_string(bar.left + arrow.left + 4), std::to_string(bar.top + arrow.top + 8)});
  EXPECT_EQ(1, TBover);
  // Pointing at the arrow lights the scan button with it.
  EXPECT_EQ((std::vector<int>{1, 1}), (std::vector<int>{mainTB[0].state, mainTB[1].state}));
  host::SetFrontProcess(true);
  // Returns after the timer's Escape has closed the menu, so the checks below run before any
  // release and prove that the press alone opened it.
  XDo({"mousedown", "1"});
  EXPECT_EQ(1, opened);
  EXPECT_TRUE(seen.shown);
  EXPECT_TRUE(seen.buttonHeld);
  XDo({"mouseup", "1"});
  // The release must not open the menu a second time.
  EXPECT_EQ(1, opened);
  EXPECT_TRUE(commands.empty());  // dismissed
  ToolbarHooksInUse().popUp = nullptr;
}

}  // namespace
