/*
 * Checks the dialog layer from its resource table up to drawing, key handling and alerts. The
 * fixture writes the program's table and two dialogs of its own, 900 and 901, into one temporary
 * file and loads that, so the tests can open either kind. Much of the layer works through globals:
 * item calls answer only for a dialog that a program global names, so a test opens a dialog,
 * stores its handle there and then calls. Whatever a test changes in globals, observers or
 * backends has to be put back, by the test or by TearDown, before the next one runs.
 */
#include "platform/DialogKit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/Alert.h"
#include "host/Screen.h"
#include "host/Theme.h"
#include "host/Thread.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/NullEvents.h"
#include "platform/Pointer.h"
#include "platform/TempFolder.h"
#include "platform/WindowLayer.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Two dialogs of the tests' own beside the program's: a preferences-like
// dialog (2 own items, then one pane of check boxes at 3-13) and a dialog
// with every item kind.
const char kTestDialogs[] =
    "dialog\t900\t300\t300\tPrefs\tmodeless\t1\t2\n"
    "item\t1\t4\t200,260,280,280\tbutton\t0\tOK\n"
    "item\t2\t4\t100,260,180,280\tbutton\t0\tCancel\n"
    "item\t3\t4\t10,10,150,30\tcheck\t0\ta\n"
    "item\t4\t4\t10,30,150,50\tcheck\t0\tb\n"
    "item\t5\t4\t10,50,150,70\tcheck\t0\tc\n"
    "item\t6\t4\t10,70,150,90\tcheck\t0\td\n"
    "item\t7\t4\t10,90,150,110\tcheck\t0\te\n"
    "item\t8\t4\t10,110,150,130\tcheck\t0\tf\n"
    "item\t9\t4\t10,130,150,150\tcheck\t0\tg\n"
    "item\t10\t4\t10,150,150,170\tcheck\t0\th\n"
    "item\t11\t4\t10,170,150,190\tcheck\t0\ti\n"
    "item\t12\t4\t10,190,150,210\tcheck\t0\tj\n"
    "item\t13\t4\t10,210,150,230\tcheck\t0\tk\n"
    "dialog\t901\t300\t200\tEvery item\tmodal\t1\t2\n"
    "item\t1\t4\t200,160,280,180\tbutton\t0\tOK\n"
    "item\t2\t4\t100,160,180,180\tbutton\t0\tCancel\n"
    "item\t3\t4\t10,10,80,30\tradio\t0\tone\n"
    "item\t4\t4\t90,10,160,30\tradio\t0\ttwo\n"
    "item\t5\t4\t170,10,240,30\tradio\t0\tthree\n"
    "item\t6\t8\t10,40,200,60\t-\t0\tStatic\n"
    "item\t7\t7\t10,70,200,90\tedit\t912\tsixsix\n"
    "item\t8\t4\t10,100,200,150\tuser\t0\t\n"
    "item\t9\t16\t210,40,290,60\t-\t0\told\n"
    "item\t10\t7\t210,70,290,90\tedit\t272\t\n";

// The globals and the loaded table outlive a test, so SetUp and TearDown work as a pair. A failed
// assertion in SetUp keeps the test body from running on a missing table.
class DialogKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    host::SetMainScreen(host::ScreenInfo{});
    GFX_Setup();
    // The test dialogs are appended as text, so the program's file has to end with a line feed for
    // the first of them to start a line of its own.
    std::string text = ReadAll(std::string(TM_RESOURCES) + "/dialogs.tsv") + kTestDialogs;
    std::string path = dir_.Path("dialogs.tsv");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded below.
    std::ofstream(path) << text;
    std::string error;
    ASSERT_TRUE(LoadDialogResources(path, &error)) << error;
    // The observer holds this fixture's address, so TearDown has to remove it before the fixture
    // is gone.
    host::SetAlertObserver([this](const host::AlertRequest& r, int) { alerts_.push_back(r.text); });
  }
  void TearDown() override {
    // Only dialogs stored in one of these six globals are disposed here. A test that opens one
    // without such a global must dispose it itself.
    for (DialogRef* d : {&prefsDlg, &listDlg, &zoomDlg, &dpiDlg, &scannameDlg, &pdfpasswordDlg}) {
      if (*d) FW_DisposeDialog(*d);
      *d = 0;
    }
    outputBar = 0;
    usingSysX = true;
    host::SetAlertObserver(nullptr);
    std::string error;
    LoadDialogResources(std::string(TM_RESOURCES) + "/dialogs.tsv", &error);
  }
  // The handle goes into the global as well as to the caller, since the item calls look a dialog
  // up among the globals. A failed creation is recorded but does not stop the test.
  DialogRef Open(int id, DialogRef* global) {
    DialogRef d = 0;
    EXPECT_EQ(FW_GetNewDialog(&d, int16_t(id), nullptr, nullptr, true), noErr);
    *global = d;
    return d;
  }
  std::u16string ItemText(DialogRef d, int item, int max = 256) {
    // One zeroed unit more than the call is told of, so the text still ends when max units are
    // filled.
    std::vector<char16_t> buf(size_t(max) + 1, 0);
    UniGetDlgItemText(d, item, buf.data(), max);
    return buf.data();
  }
  TempFolder dir_;
  std::vector<std::string> alerts_;
};

TEST(DialogTable, TheProgramsTableLoadsAndBadLinesAreRefusedByFileAndLine) {
  std::map<int, DialogResource> table;
  std::string error;
  ASSERT_TRUE(ParseDialogResources(ReadAll(std::string(TM_RESOURCES) + "/dialogs.tsv"), "dialogs.tsv",
                                   &table, &error))
      << error;
  for (int id : {128, 129, 130, 131, 132, 167}) EXPECT_TRUE(table.count(id)) << id;
  // The caution alert shares its number with an item list.
  ASSERT_TRUE(table.count(130 + kAlertKey));
  // Adding kAlertKey gives alert 130 a key of its own, so it can stand in the map beside item list
  // 130.
  EXPECT_EQ(table[130 + kAlertKey].cancelItem, 2);
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"item\t1\t4\t0,0,1,1\tbutton\t0\tx\n", "t.tsv:1: an item before any dialog"},
      {"dialog\t200\t100\t50\tT\tmodal\t1\t0\nitem\t1\t4\t10,10,120,30\tbutton\t0\tOK\n",
       "t.tsv:2: item 1 lies outside its dialog"},
      {"dialog\t200\t100\t50\tT\tmodal\t1\t0\nitem\t2\t4\t1,1,9,9\tbutton\t0\tOK\n",
       "t.tsv:2: item numbers run from 1 without gaps"},
      {"dialog\t200\t100\t50\tT\tmodal\t1\t0\nitem\t1\t5\t1,1,9,9\tbutton\t0\tOK\n",
       "t.tsv:2: item kind is 4, 7, 8 or 16"},
      {"dialog\t200\t100\t50\tT\tmodal\t1\t0\nitem\t1\t8\t1,1,9,9\tbutton\t0\tOK\n",
       "t.tsv:2: kinds 4 and 7 name a control, kinds 8 and 16 take -"},
      {"dialog\t200\t100\t50\tT\tsideways\t1\t0\n", "t.tsv:1: unknown form \"sideways\""},
      {"dialog\t200\t100\t50\tT\tmodal\t3\t0\nitem\t1\t4\t1,1,9,9\tbutton\t0\tOK\n",
       "t.tsv:0: dialog 200: default or cancel item it does not have"},
  };
  for (const Case& c : cases) {
    // Parsing starts from a filled table, to show that a refused text adds nothing, not even the
    // good dialog line that stood before the bad item.
    std::map<int, DialogResource> out = table;
    EXPECT_FALSE(ParseDialogResources(c.text, "t.tsv", &out, &error)) << c.text;
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(out.size(), table.size());
  }
}

TEST_F(DialogKitTest, UnknownDialogNumbersAnswerParamErr) {
  // Starts with a value other than 0, so the check below shows that a failed call clears the
  // handle.
  DialogRef d = 77;
  EXPECT_EQ(FW_GetNewDialog(&d, 999, nullptr, nullptr, true), paramErr);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(FW_GetNewDialog(&d, 167, nullptr, nullptr, true), paramErr);  // an item list only
}

TEST_F(DialogKitTest, ItemCallsOnTheProgramsDialogsOnly) {
  DialogRef d = Open(901, &listDlg);
  CheckRadioButton(d, 3, 5, 4);
  EXPECT_EQ(std::vector<int>({IsDlgButtonChecked(d, 3), IsDlgButtonChecked(d, 4), IsDlgButtonChecked(d, 5)}),
            std::vector<int>({0, 1, 0}));
  ToggleCheck(d, 3);
  EXPECT_EQ(IsDlgButtonChecked(d, 3), 1);
  EXPECT_EQ(GetDlgItem(d, 6), nullptr);   // a static item has no control
  EXPECT_EQ(GetDlgItem(d, 99), nullptr);  // nor an item it does not have
  EXPECT_EQ(IsDlgButtonChecked(d, 6), 0);
  Rect r;
  GetDialogItemRect(d, 4, &r);
  EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({90, 10, 160, 30}));
  _EnableControl(nullptr);
  EnableControlYesNo(nullptr, false);
  SetControlText(nullptr, u"x");

  // The same dialog not named by the program's globals is left alone.
  listDlg = 0;
  CheckButton(d, 5, true);
  EXPECT_EQ(GetDlgItem(d, 5), nullptr);
  // The fields of Rect run top, left, bottom, right, so left is the second value, 2.
  Rect untouched{1, 2, 3, 4};
  GetDialogItemRect(d, 4, &untouched);
  EXPECT_EQ(untouched.left, 2);
  // TearDown can no longer find this dialog, as listDlg was cleared above.
  FW_DisposeDialog(d);
}

TEST_F(DialogKitTest, PreferencesIconsGoToTheTableAndTheShownPane) {
  DialogRef d = Open(900, &prefsDlg);
  // Two items come before the pane, so item n of a pane is dialog item 2 + n.
  origNPrefItems = 2;
  for (int16_t& v : prefChecked) v = 0;
  // The table index is pane * 64 + item, and a control changes only for the shown pane. Icon 16 is
  // item 2 of pane 0: index 2, control 2 + 2 = 4. Icon 38 is item 4: index 4, control 6. Icon 1 is
  // item 2 of pane 1: index 66 and no control.
  struct Case {
    int icon, pane, value;
    int tableIndex, controlItem, controlValue;  // controlItem 0: no control changes
  } cases[] = {
      {16, 0, 1, 2, 4, 2},    // item 2 of a pane shows 2
      {38, 0, 1, 4, 6, 1},
      {1, 1, 1, 64 + 2, 0, 0},  // pane 1 is not shown: the table only
  };
  for (const Case& c : cases) {
    currPrefsPane = 0;
    // The controls are cleared for each case, or the mark left by the case before would show up in
    // the check of all eleven items.
    for (int i = 3; i <= 13; ++i) CheckButton(d, i, false);
    Icon_SetSelect(d, c.icon, c.value);
    EXPECT_EQ(prefChecked[c.tableIndex], c.value) << c.icon;
    EXPECT_EQ(Icon_GetSelect(d, c.icon), c.value) << c.icon;
    for (int i = 3; i <= 13; ++i)
      EXPECT_EQ(GetDlgItem(d, i)->value, i == c.controlItem ? c.controlValue : 0) << c.icon << " item " << i;
  }
  EXPECT_EQ(Icon_GetSelect(d, 37), 0);
  // Reading icon 37 raised this alert. The count of one also shows that the cases above raised
  // none.
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], "Icon_SetSelect() - cannot update text field with an integer value");
  EXPECT_EQ(Icon_GetSelect(d, 99), 0);
  // Both start at 0, which is a real pane number, so the checks prove that an unknown icon sets
  // them to -1.
  int pane = 0, kind = 0;
  EXPECT_EQ(GetPrefsIcon(99, &pane, &kind), -1);
  EXPECT_EQ(pane, -1);
  EXPECT_EQ(kind, -1);
  Icon_Shade(d, 38);
  EXPECT_EQ(GetDlgItem(d, 6)->highlight, 255);
}

TEST_F(DialogKitTest, ZoomAndOutputBarTextsAndWindowsNotYetMade) {
  DialogRef z = Open(152, &zoomDlg);
  Icon_SetText(z, 5, u"250");
  EXPECT_EQ(ItemText(z, 8), u"250");
  EXPECT_EQ(Icon_GetInteger(z, 5), 250);
  Icon_SetText(z, 6, u"999");  // only icon 5 takes text
  EXPECT_EQ(ItemText(z, 8), u"250");
  Icon_SetText(5, 5, u"1");  // a window value below 10 is not a window
  EXPECT_EQ(ItemText(z, 8), u"250");
  // Left unset on purpose: the call has to write the terminator itself even when the icon has no
  // text.
  char16_t out[256];
  Icon_GetText(z, 6, out);
  EXPECT_EQ(std::u16string(out), u"");
}

TEST_F(DialogKitTest, TextsInAndOut) {
  DialogRef d = Open(901, &listDlg);
  // Max 4 gives three letters.
  char16_t four[4];
  GetControlText(GetDlgItem(d, 7), four, 4);
  EXPECT_EQ(std::u16string(four), u"six");
  // A plain edit item keeps at most 255 bytes, cut at a character.
  std::u16string longText(200, u'\u00e9');  // 400 bytes of UTF-8
  UniSetDlgItemText(d, 9, longText.c_str());
  // The letter takes two bytes and the limit of 255 is odd, so 127 letters, 254 bytes, are kept
  // and the last byte stays unused.
  EXPECT_EQ(ItemText(d, 9, 512), std::u16string(127, u'\u00e9'));
  // A byte-kept control takes 511 bytes, cut at a character.
  std::u16string longer(300, u'\u00e9');
  SetControlText(GetDlgItem(d, 10), longer.c_str());
  EXPECT_EQ(GetDlgItem(d, 10)->text.size(), 510u);
  EXPECT_EQ(TagName(GetDlgItem(d, 10)), uint32_t(kTagText));
  EXPECT_EQ(PartName(GetDlgItem(d, 10)), 5);
  EXPECT_EQ(TagName(GetDlgItem(d, 7)), uint32_t(kTagCFString));
  // A replaced static item still takes its text; the hidden item keeps its name.
  MakeStaticTextControls(d);
  std::u16string name = ItemText(d, 6);
  UniSetDlgItemText(d, 6, u"Gr\u00fc\u00dfe");
  EXPECT_EQ(ItemText(d, 6), name);
  host::Dialog* rec = DialogRecord(d);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->controls.back()->text, "Gr\xc3\xbc\xc3\x9f" "e");
  EXPECT_EQ(rec->controls.back()->reference, 288u);
  EXPECT_GT(rec->Item(6)->rect.left, 8192);
  // The caret selects the whole text of an item.
  caret_block caret{d, 7, 0, 0, 0, 0};
  Wimp_SetCaretPosition(&caret);
  EXPECT_EQ(rec->focus, GetDlgItem(d, 7));
  // The end of the selection is a number past any length used here, not the length of the text,
  // which is six letters.
  EXPECT_EQ(GetDlgItem(d, 7)->selEnd, 32767);
}

TEST_F(DialogKitTest, EditControlsAreTakenInFromTheItemList) {
  DialogRef d = Open(901, &listDlg);
  // The ten items of dialog 901 give way to the two of list 167, and the first control gets the
  // focus. With two controls, a second tab comes back to the first.
  host::Control* root = SetEditTextControls(d, 167);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(SetEditTextControls(d, 167), nullptr);  // once only
  host::Dialog* rec = DialogRecord(d);
  EXPECT_EQ(rec->ItemCount(), 2);
  EXPECT_TRUE(GetDlgItem(d, 1)->embedded);
  EXPECT_EQ(rec->focus, GetDlgItem(d, 1));
  DialogTab(d, false);
  EXPECT_EQ(rec->focus, GetDlgItem(d, 2));
  DialogTab(d, false);
  EXPECT_EQ(rec->focus, GetDlgItem(d, 1));
}

TEST_F(DialogKitTest, StylesFollowTheTable) {
  // face is a set of bits, 1 for bold and 2 for italic. Style 34 is Times only for a control, and
  // style 2 changes its font with usingSysX. Numbers outside the table, 9 and -3, fall back to the
  // plain system font of the mode.
  struct Case {
    bool sysX;
    int style;
    bool control;
    const char* family;
    int size, face;
  } cases[] = {
      {true, 1, false, "Lucida Grande", 13, 1}, {true, 2, true, "Lucida Grande", 11, 0},
      {false, 2, true, "Geneva", 10, 1},        {true, 4, false, "Geneva", 10, 2},
      {true, 34, true, "Times", 13, 1},          {true, 34, false, "Lucida Grande", 13, 0},
      {true, 9, false, "Lucida Grande", 13, 0},  {false, -3, true, "Geneva", 12, 0},
  };
  for (const Case& c : cases) {
    usingSysX = c.sysX;
    DialogStyle s = DialogStyleOf(c.style, c.control);
    EXPECT_EQ(std::string(s.family), c.family) << c.style;
    EXPECT_EQ(s.size, c.size) << c.style;
    EXPECT_EQ(s.face, c.face) << c.style;
  }
  // The size of 11 expected below holds only in this mode, and the last case left the flag false.
  usingSysX = true;
  DialogRef d = Open(901, &listDlg);
  EXPECT_EQ(SetControlFont(d, 7, 2, 0), 0);
  EXPECT_EQ(GetDlgItem(d, 7)->fontSize, 11);
  EXPECT_EQ(GetDlgItem(d, 7)->fontFlags, 0x47u);
  EXPECT_EQ(SetControlFont(d, 6, 2, 0), 0);  // no control: nothing
  EXPECT_EQ(SetControlFont(nullptr, 2, 0), 0);
}

TEST_F(DialogKitTest, ListKeysMoveTheSelectionWithinTheRows) {
  DialogRef d = Open(901, &listDlg);
  host::Control* list = CreateList(d, 8, 1, 0, true);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->bounds.right, 185);
  EXPECT_EQ(GetDlgItem(d, 8), list);  // in the user item's place, where it shows
  EXPECT_EQ(HandleListKey(d, list, 0x7D, 0), 0);  // nothing selected
  LAddRow(list, 3);
  LSelect(list, 2, 0);
  // 0x7D is the down arrow and 0x7E the up arrow. The cases build on each other, starting at row 2
  // of rows 0 to 2: down at the last row and up at row 0 answer 0 and leave the selection alone.
  // An answer of 1 means that it moved.
  struct Case {
    int key, answer, row;
  } cases[] = {{0x7D, 0, 2}, {0x7E, 1, 1}, {0x7E, 1, 0}, {0x7E, 0, 0}, {0x7D, 1, 1}, {0x20, 0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(HandleListKey(d, list, c.key, 0), c.answer) << c.key;
    EXPECT_EQ(list->selRow, c.row);
  }
  EXPECT_EQ(HandleListKey(d, nullptr, 0x7D, 0), 0);
}

TEST_F(DialogKitTest, ModalFilterKeys) {
  DialogRef question = 0;
  ASSERT_EQ(FW_GetNewAlert(&question, 130), noErr);
  warningDlg = question;
  DialogRef warning = 0;
  ASSERT_EQ(FW_GetNewDialog(&warning, 171, nullptr, nullptr, true), noErr);
  // 13 is Return and 3 is Enter, which give the default item; 27 is Escape, which gives the cancel
  // item. A period counts as cancel only with the command key. For keys left alone, Tab among
  // them, the item number must stay 0.
  struct Case {
    DialogRef dialog;
    int charCode;
    uint32_t modifiers;
    bool handled;
    int item;
  } cases[] = {
      {question, 13, 0, true, 1},  {question, 3, 0, true, 1},    {question, 27, 0, true, 2},
      {question, '.', host::kModCommand, true, 2}, {question, '.', 0, false, 0},
      {question, 9, 0, false, 0},  {question, 'a', 0, false, 0},
      // Item 2 of a one-button warning is its check box: Escape is OK.
      {warning, 27, 0, true, 1},   {warning, '.', host::kModCommand, true, 1},
  };
  for (const Case& c : cases) {
    ModalEvent e;
    e.kind = ModalEvent::Key;
    e.window = c.dialog;
    e.charCode = c.charCode;
    e.modifiers = c.modifiers;
    int item = 0;
    EXPECT_EQ(ModalEventFilter(c.dialog, e, &item), c.handled) << c.charCode;
    EXPECT_EQ(item, c.item) << c.charCode;
  }
  // Neither dialog is in a global that TearDown goes through, so both are disposed here, and
  // warningDlg is cleared so that it does not keep a dead handle.
  FW_DisposeDialog(warning);
  FW_DisposeDialog(question);
  warningDlg = 0;
}

TEST_F(DialogKitTest, EditFramesOnlyInTheThreeDialogs) {
  struct Case {
    int id;
    DialogRef* global;
    int frameItem;
  } cases[] = {{150, &dpiDlg, 7}, {151, &scannameDlg, 3}, {182, &pdfpasswordDlg, 3}, {152, &zoomDlg, 0}};
  for (const Case& c : cases) {
    DialogRef d = Open(c.id, c.global);
    EXPECT_EQ(EditFrameItem(d), c.frameItem) << c.id;
    host::Dialog* rec = DialogRecord(d);
    // A white ground makes whatever the activation draws visible as a pixel of another colour.
    rec->port->SetBackColour(0xFFFFFF);
    rec->port->EraseRect({0, 0, rec->port->Width(), rec->port->Height()});
    ModalEvent e;
    e.kind = ModalEvent::Activate;
    e.window = d;
    // Activation draws the frame but still answers false, so the event is not used up. The item
    // pointer may be null here.
    EXPECT_FALSE(ModalEventFilter(d, e, nullptr));
    host::PortRect r = c.frameItem ? rec->Item(c.frameItem)->rect : rec->Item(8)->rect;
    // The frame lies 2 pixels outside the item.
    EXPECT_EQ(rec->port->Pixel(r.left - 2, (r.top + r.bottom) / 2) != 0xFFFFFF, c.frameItem != 0) << c.id;
  }
}

// With a display theme the frames are the theme's parts, in the places and
// order the dialogs' code asks for: the focus ring after its frame, only when
// focused; the list header's band above the view.
TEST_F(DialogKitTest, ThemeDrawingAsksTheThemeForEachPart) {
  struct Drawn {
    host::ThemePart part;
    host::PortRect r;
    bool active;
  };
  std::vector<Drawn> drawn;
  host::SetThemeDrawer([&](host::Port&, host::ThemePart part, const host::PortRect& r, bool active) {
    drawn.push_back({part, r, active});
    return true;
  });
  DialogRef d = Open(901, &listDlg);
  host::Dialog* rec = DialogRecord(d);
  host::Port* const was = GlobalDC;
  // DrawFrame is given neither dialog nor port, so the current port has to be this dialog's.
  GlobalDC = rec->port;
  host::Control* list = CreateList(d, 8, 1, 0, true);
  using P = host::ThemePart;
  // The expected boxes follow from the items of dialog 901. Item 7 is 10,70,200,90: its frame lies
  // 2 outside, 8,68,202,92, and the focus ring 4 outside, 6,66,204,94. The list frame goes round
  // the whole item 8, not the narrower list. Its header is 20 high and ends at 99, one above the
  // item's top of 100.
  struct Case {
    std::function<void()> draw;
    std::vector<Drawn> want;
  } cases[] = {
      {[&] { DrawFrame(10, 20, 100, 60); }, {{P::Separator, {10, 20, 100, 28}, true}}},
      {[&] { usingSysX = false; DrawFrame(10, 20, 100, 60); usingSysX = true; },
       {{P::PrimaryGroup, {10, 20, 100, 60}, true}}},
      {[&] { DrawFrame2(d, 6); }, {{P::SecondaryGroup, {10, 40, 200, 60}, true}}},
      {[&] { DrawSepLine(d, 6); }, {{P::Separator, {10, 40, 200, 60}, true}}},
      {[&] { DrawDialogBorder(d); }, {{P::DialogFrame, {-1, -1, 301, 201}, true}}},
      {[&] { DrawTextBorder(d, GetDlgItem(d, 7), 1); },
       {{P::EditTextFrame, {8, 68, 202, 92}, true}, {P::FocusRing, {6, 66, 204, 94}, true}}},
      {[&] { DrawTextBorder(d, GetDlgItem(d, 7), 0); }, {{P::EditTextFrame, {8, 68, 202, 92}, true}}},
      {[&] { list->active = false; DrawListBorder(list, false, 0); list->active = true; },
       {{P::ListBoxFrame, {8, 98, 202, 152}, false}}},
      {[&] { DrawListHeader(list); }, {{P::ListHeader, {9, 79, 201, 99}, true}}},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    // Drops what opening the dialog, making the list or the case before may have drawn.
    drawn.clear();
    cases[i].draw();
    ASSERT_EQ(drawn.size(), cases[i].want.size()) << "case " << i;
    for (size_t k = 0; k < drawn.size(); ++k) {
      EXPECT_EQ(drawn[k].part, cases[i].want[k].part) << "case " << i;
      EXPECT_EQ((std::vector<int>{drawn[k].r.left, drawn[k].r.top, drawn[k].r.right, drawn[k].r.bottom}),
                (std::vector<int>{cases[i].want[k].r.left, cases[i].want[k].r.top, cases[i].want[k].r.right,
                                  cases[i].want[k].r.bottom}))
          << "case " << i;
      EXPECT_EQ(drawn[k].active, cases[i].want[k].active) << "case " << i;
    }
  }
  GlobalDC = was;
  // The drawer writes into the local vector, so it must be gone before this function returns and
  // TearDown disposes the dialog.
  host::SetThemeDrawer(nullptr);
}

TEST_F(DialogKitTest, MembershipTests) {
  DialogRef d = Open(901, &listDlg);
  EXPECT_TRUE(oneOfMyDialogs(d));
  EXPECT_TRUE(oneOfMyWindows(d));
  EXPECT_TRUE(oneOfMyModelessDialogs(d));
  EXPECT_FALSE(oneOfMyDialogs(5));
  EXPECT_FALSE(oneOfMyWindows(0));
  DialogRef other = 0;
  ASSERT_EQ(FW_GetNewDialog(&other, 901, nullptr, nullptr, true), noErr);
  // This dialog comes from the same resource as d. What makes a dialog the program's own is the
  // global that holds it, not its number.
  EXPECT_FALSE(oneOfMyDialogs(other));
  EXPECT_FALSE(oneOfMyWindows(other));
  FW_DisposeDialog(other);
}

TEST_F(DialogKitTest, AlertsRunAsTheirDialogsWithScriptedHits) {
  InstallDialogAlerts();
  host::SetScriptedItemHits({2});
  // The script holds one hit. The first alert uses it up, and the second answers with its default
  // item, 1.
  EXPECT_EQ(host::RunAlert({130, host::AlertKind::Caution, "Go on?", {"OK", "Cancel"}, 1, 2}), 2);
  EXPECT_EQ(host::RunAlert({130, host::AlertKind::Caution, "Go on?", {"OK", "Cancel"}, 1, 2}), 1);
  host::SetAlertBackend(nullptr);
}

}  // namespace

namespace {

TEST_F(DialogKitTest, AnAlertEndsTheDragAndShowsTheArrowFirst) {
  DragTesting = Dragging = true;
  GFX_SetPtr(ptr_hand);
  // Starts true so that the test fails if the backend is never called. Both values are taken at
  // the moment of the alert, since afterwards they would not show the order.
  bool draggingWhenShown = true;
  CCrsrHandle pointerWhenShown = -2;
  host::SetAlertBackend([&](const host::AlertRequest&) {
    draggingWhenShown = DragTesting || Dragging;
    pointerWhenShown = CurrentPtr();
    return 1;
  });
  Msgs_Report(0, 515);
  host::SetAlertBackend(nullptr);
  EXPECT_FALSE(draggingWhenShown);
  EXPECT_EQ(pointerWhenShown, ptr_default);
}

}  // namespace
