// The object and instrument dialogs on a real X server: what the clef and
// symbol lists, a chord diagram and the instrument lists in their three
// languages look like (goldens), and real keys through XTest in the
// key-signature and text dialogs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "document/InstrumentFiles.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "host/Alert.h"
#include "host/Dialog.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "host/gtk/Display.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/ImageList.h"
#include "platform/WindowLayer.h"
#include "rendering/MusicFont.h"
#include "support/core/RunTool.h"
#include "ui/Choices.h"
#include "ui/DialogBoxes.h"
#include "ui/Dialogs.h"
#include "ui/ObjectDialogs.h"
#include "ui/Startup.h"
#include "ScreenShots.h"

#include <glib.h>
#include <gtk/gtk.h>

namespace {

const std::string kGoldens = std::string(TM_TEST_DATA) + "/ui/";
// The number of pixels that may differ from a golden before a test fails.
constexpr long kChangedBudget = 40;

void XDo(const std::vector<std::string>& args) { testsupport::RunProgram("/usr/bin/xdotool", args); }

// Turns the loop four times with 0.1 s between, because events sent by xdotool come through the X
// server and may arrive after a single turn has found nothing to do.
void Settle() {
  for (int i = 0; i < 3; ++i) {
    host::gtk::Settle();
    g_usleep(100000);
  }
  host::gtk::Settle();
}

// A real click at the middle of a dialog item.
void ClickItem(DialogRef d, int item) {
  // Item rectangles are relative to the window's content, while xdotool wants screen points. With
  // content at 100 and an item from 20 to 60, the click goes to 140.
  const host::PortRect c = HostWindow(d)->Content();
  const host::PortRect& r = DialogRecord(d)->Item(item)->rect;
  XDo({"mousemove", std::to_string(c.left + (r.left + r.right) / 2), std::to_string(c.top + (r.top + r.bottom) / 2)});
  Settle();
  XDo({"click", "1"});
  Settle();
}

void ExpectGolden(DialogRef d, const std::string& golden) {
  Settle();
  if (host::Window* w = HostWindow(d)) {
    // Redraws the whole window first, so the picture shows the dialog's present state and not what
    // earlier partial updates left.
    w->InvalidateAll();
    Window_UpdateNow(d);
  }
  Settle();
  // A negative answer means that nothing could be compared. It would pass the upper limit, hence
  // the separate check that it is at least 0.
  const long changed = uitest::DifferFromGolden(HostWindow(d)->Content(), kGoldens + golden);
  EXPECT_GE(changed, 0) << golden << ": no screenshot, or not its size";
  EXPECT_LE(changed, kChangedBudget) << golden;
}

// A text item of format 5: a relative dynamic "pp"; and a chord diagram
// with its grid and name shown.
std::vector<uint8_t> g_block;
void TextBlock() {
  // The first byte packs 7 in its low three bits and 21 in the five above: 168 + 7 = 175. The text
  // starts at byte 5, two bytes a character with the low one first.
  g_block = {uint8_t(7 | 21 << 3), 6, 0, 0, 0, 'p', 0, 'p', 0};
  // The zeros after the text end it, and the spare room takes what the text dialog writes back.
  g_block.resize(1024, 0);
}
void ChordBlock() {
  g_block = {uint8_t(7 | 14 << 3), 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  g_block.resize(1024, 0);
}

class ObjectDialogsOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::MarkMainThread();
    std::string why;
    started_ = host::gtk::StartDisplay(&why);
    // A blinking cursor would be in some screenshots and missing from others.
    if (started_) g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
    GFX_Setup();
    InstallDialogAlerts();
    InstallDialogBoxes();
    RouteDialogItemHits();
    // Replaces the wait of a button's flash with nothing, so the tests do not sit through it.
    SetFlashWait([](int) {});
    CMusicFont::RegisterFont();
    CMusicFont::InitSymbols();
    Clefs = std::make_unique<GuiImageList>(23, 58);
    const std::unique_ptr<Picture> strip = GetPicture(129);
    Clefs->AddBitmap(strip.get());
    char16_t resources[kMaxPathUnits + 1];
    if (File_ProgramPath(ResStrings_Folder(), resources, kMaxPathUnits + 1)) LoadInstrumentFiles(resources);
  }
  static void TearDownTestSuite() {
    SetFlashWait(nullptr);
    host::SetAlertBackend(nullptr);
    host::SetDialogKeyFilter(nullptr);
    // Released while the display is still up.
    Clefs.reset();
    host::gtk::StopDisplay();
  }
  void SetUp() override {
    ASSERT_TRUE(started_);
    ObjectDialogCalls().clear();
    g_ObjectDialogEditor = ObjectDialogEditor();
    // Hands out the test's own bytes, so what a dialog writes can be read back from `g_block`. The
    // block has to be filled before the dialog opens.
    g_ObjectDialogEditor.editBlock = [] { return g_block.empty() ? nullptr : g_block.data(); };
    // Matches the blocks above, which are laid out in format 5.
    CurrentScoreVersion = 5;
    instLang = 0;
    // Parks the pointer at a fixed place, so that where the last test clicked has no effect on
    // this one.
    XDo({"mousemove", "700", "400"});
    Settle();
  }
  void TearDown() override {
    // Also reached when an ASSERT ends a test early with its dialog still open.
    CloseObjectDialogs();
    g_ObjectDialogEditor = ObjectDialogEditor();
    Settle();
  }
  static bool started_;
};
bool ObjectDialogsOnX::started_ = false;

TEST_F(ObjectDialogsOnX, TheDrawnListsAndTheChordDiagramMatchTheirGoldens) {
  OpenClefDlg();
  ASSERT_NE(clefDlg, 0);
  ExpectGolden(clefDlg, "clef-dialog.png");
  CloseObjectDialogs();
  Settle();
  OpenSymbolDlg();
  ASSERT_NE(symbolDlg, 0);
  ExpectGolden(symbolDlg, "symbol-dialog.png");
  ChordBlock();
  ShowChordDiagramDlg();
  ASSERT_NE(chorddiagramDlg, 0);
  ExpectGolden(chorddiagramDlg, "chord-diagram.png");
}

TEST_F(ObjectDialogsOnX, TheInstrumentListsInThreeLanguages) {
  openScan.nScoreStaves = 2;
  currInst = 0;
  OpenInstDlg();
  ASSERT_NE(instDlg, 0);
  const char* names[] = {"inst-english.png", "inst-german.png", "inst-italian.png"};
  for (int radio : {7, 8, 9}) {
    host::DialogItem* it = DialogRecord(instDlg)->Item(radio);
    host::Event click(host::kMouseClass, host::kMouseDown);
    // Sent straight to the window, so the point is in the window's own coordinates and needs no
    // offset to the screen.
    click.Set(host::kParamLocal, host::PortPoint{(it->rect.left + it->rect.right) / 2, (it->rect.top + it->rect.bottom) / 2});
    host::SendEvent(HostWindow(instDlg), click);
    // Radio items 7, 8 and 9 pick names 0, 1 and 2; item 8, for example, is compared with
    // inst-german.png.
    ExpectGolden(instDlg, names[radio - 7]);
  }
}

TEST_F(ObjectDialogsOnX, RealKeysInTheKeySignatureAndTextDialogs) {
  OpenKeysigDlg();
  ASSERT_NE(keysigDlg, 0);
  Settle();
  ClickItem(keysigDlg, 9);
  // Selects what the field holds, so that the typed number replaces it and is not added to it.
  XDo({"key", "ctrl+a"});
  XDo({"type", "2"});
  XDo({"key", "Tab"});
  Settle();
  XDo({"key", "Return"});
  Settle();
  EXPECT_EQ(keysigDlg, 0);
  ASSERT_FALSE(ObjectDialogCalls().empty());
  EXPECT_EQ(ObjectDialogCalls().back(), "CreateKeysig(5)") << "two flats";
  OpenKeysigDlg();
  Settle();
  ClickItem(keysigDlg, 9);
  XDo({"key", "Escape"});
  Settle();
  EXPECT_EQ(keysigDlg, 0);
  // Still the one call from the first dialog, so the second opening added none.
  EXPECT_EQ(ObjectDialogCalls().size(), 1u) << "Escape creates nothing";

  TextBlock();
  ShowTextEditDlg();
  ASSERT_NE(texteditDlg, 0);
  Settle();
  ClickItem(texteditDlg, 4);
  XDo({"key", "ctrl+a"});
  XDo({"type", "ff"});
  Settle();
  XDo({"key", "Return"});
  Settle();
  EXPECT_EQ(texteditDlg, 0);
  bool b, i, u;
  EXPECT_EQ(TextItemWords(g_block.data(), 5, &b, &i, &u), u"ff");
  // Puts "pp" back, since the first dialog has changed the same block to "ff".
  TextBlock();
  ShowTextEditDlg();
  Settle();
  ClickItem(texteditDlg, 4);
  XDo({"type", "zz"});
  XDo({"key", "Escape"});
  Settle();
  EXPECT_EQ(texteditDlg, 0);
  EXPECT_EQ(TextItemWords(g_block.data(), 5, &b, &i, &u), u"pp") << "Escape writes nothing";
}

}  // namespace
