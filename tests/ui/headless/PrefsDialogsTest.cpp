// The preferences dialog, the quick preferences, the scanned-pages list and
// the zoom and text-types dialogs on dialog records: clicks and keys are
// sent to their handlers as the display would send them.
#include "ui/PrefsDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/UniString.h"
#include "document/Backup.h"
#include "document/PageStoreLinks.h"
#include "document/StaveChannels.h"
#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "host/Dialog.h"
#include "host/Feedback.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "imageinput/Scanning.h"
#include "pagetext/DirectionWords.h"
#include "pagetext/TextTypes.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/Preferences.h"
#include "platform/ReadingState.h"
#include "platform/WorkFolder.h"
#include "reading/rhythm/Voices.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"
#include "support/core/TempFolder.h"
#include "ui/Choices.h"
#include "ui/DialogBoxes.h"
#include "ui/Dialogs.h"
#include "ui/WindowStandIns.h"

namespace {

// A file that cannot be opened gives an empty string, so a search for a key in it fails just as it
// does in a file that lacks the key.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void Send(DialogRef d, host::Event& e) { host::SendEvent(HostWindow(d), e); }

// Only the point is sent, the middle of the item's rectangle, so the dialog itself has to find
// which item was hit. A missing item ends this helper but not the calling test, because a gtest
// assertion returns only from the function it stands in.
void Click(DialogRef d, int item) {
  host::DialogItem* it = DialogRecord(d)->Item(item);
  ASSERT_NE(it, nullptr) << item;
  host::Event e(host::kMouseClass, host::kMouseDown);
  e.Set(host::kParamLocal, host::PortPoint{(it->rect.left + it->rect.right) / 2, (it->rect.top + it->rect.bottom) / 2});
  Send(d, e);
}

void ClickAt(DialogRef d, int x, int y) {
  host::Event e(host::kMouseClass, host::kMouseDown);
  e.Set(host::kParamLocal, host::PortPoint{x, y});
  Send(d, e);
}

// Sends the press and then the release. `code` is for keys that are told apart by key code and not
// by character; the release carries the character alone.
void Key(DialogRef d, uint32_t ch, int code = 0) {
  host::Event e(host::kKeyboardClass, host::kKeyDown);
  e.Set(host::kParamChar, ch);
  e.Set(host::kParamModifiers, uint32_t(0));
  e.Set(host::kParamKeyCode, code);
  Send(d, e);
  host::Event up(host::kKeyboardClass, host::kKeyUp);
  up.Set(host::kParamChar, ch);
  Send(d, up);
}

// Puts the text straight into the item and sends only a release without a character, so the dialog
// is told that a key was used but gets nothing to insert or to take as a command.
void Type(DialogRef d, int item, const char* text) {
  UniSetDlgItemText(d, item, AnsiToUnicode(text));
  host::Event up(host::kKeyboardClass, host::kKeyUp);
  Send(d, up);
}

// The buffer starts zeroed and is one unit longer than the limit passed, so the conversion to
// UTF-8 finds an end even for a text that fills it.
std::string Text(DialogRef d, int item) {
  char16_t out[300] = {};
  UniGetDlgItemText(d, item, out, 299);
  return UnicodeToUTF8(out);
}

// Items of a pane follow the dialog's own, so pane item 2 is dialog item origNPrefItems + 2. The
// control is looked up at each call, so no pointer is held over a pane switch, which changes the
// item list.
host::Control* Pane(int item) { return GetDlgItem(prefsDlg, origNPrefItems + item); }

class PrefsDialogs : public ::testing::Test {
 protected:
  // The dialogs work on globals, so every test starts by setting them afresh. The preferences file
  // and the configuration folder are pointed into the temporary folder before the choices are
  // loaded.
  void SetUp() override {
    host::MarkMainThread();
    setenv("XDG_CONFIG_HOME", dir_.Path(".config").c_str(), 1);
    file_ = dir_.Path("preferences");
    Prefs_UseFile(file_);
    host::SetMainScreen(host::ScreenInfo{});
    GFX_Setup();
    InstallDialogBoxes();
    // A wait that returns at once, so the tests spend no time in it.
    SetFlashWait([](int) {});
    host::SetScriptedAnswers({});
    // This recorder and the links below hold `this`, so TearDown has to take them out before the
    // fixture is destroyed.
    host::SetAlertObserver([this](const host::AlertRequest& r, int) { alerts_.push_back(r.text); });
    // No scanner plug-in: the scanner pop-up offers none.
    SetImageAcquisitionLibPath(dir_.Path("no-plugin.so"));
    loadGChoices();
    loadChoices();
    QuickPrefsStage = 0;
    ReadingThread = 0;
    StopReading = false;
    PrefsLinks() = PrefsDialogLinks();
    PrefsLinks().note = [this](int m) { notes_.push_back(m); };
    // The comma counts the call first and then gives 0 as the link's result; readManuscript below
    // does the same with the page it records.
    PrefsLinks().twainselect = [this] { return ++twainSelects_, 0; };
    PrefsLinks().readManuscript = [this](int page) { return reads_.push_back(page), 0; };
    PrefsLinks().displayScanned = [this](int scan) { shown_.push_back(scan); };
  }
  void TearDown() override {
    // Closes whatever a test left open, also after an assertion ended it early. The comma keeps
    // the disposal and the clearing under the one `if`, so a closed dialog leaves no stale
    // reference for the next test.
    for (DialogRef* d : {&prefsDlg, &listDlg, &zoomDlg, &texttypesDlg})
      if (*d) FW_DisposeDialog(*d), *d = 0;
    PrefsLinks() = PrefsDialogLinks();
    SetFlashWait(nullptr);
    host::SetAlertObserver(nullptr);
    ReadingThread = 0;
    QuickPrefsStage = 0;
    SetImageAcquisitionLibPath("");
    Prefs_UseFile("");
  }
  testsupport::TempFolder dir_{"tm-prefsdlg"};
  std::string file_;
  std::vector<int> notes_, reads_, shown_;
  std::vector<std::string> alerts_;
  int twainSelects_ = 0;
};

// ---- Preferences ----

TEST_F(PrefsDialogs, OpensWithFourTabsAndASecondOpeningKeepsTheValues) {
  OpenPreferencesDlg();
  ASSERT_NE(prefsDlg, 0);
  EXPECT_EQ(PrefsTabCount(), 4);
  EXPECT_EQ(currPrefsPane, 0);  // no document window in front
  host::Control* tabs = GetDlgItem(prefsDlg, 3);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->rows, 4);
  EXPECT_EQ(tabs->cells[1], "Reading");
  EXPECT_EQ(Pane(2)->value, AutoRotate ? 1 : 0);
  // The dialog's unconfirmed check marks are indexed by pane * 64 + item: item 2 of pane 0 is 2,
  // and item 2 of pane 1 would be 66. A click flips the mark here, while AutoRotate itself waits
  // for OK.
  const bool was = prefChecked[0 * 64 + 2];
  Click(prefsDlg, origNPrefItems + 2);
  EXPECT_NE(bool(prefChecked[2]), was);
  const DialogRef first = prefsDlg;
  OpenPreferencesDlg();
  EXPECT_EQ(prefsDlg, first);
  EXPECT_NE(bool(prefChecked[2]), was);  // brought to the front, not opened afresh
}

// Changes made on two panes have to outlive switching away, because the items of one pane give way
// to those of the next. The test changes pane 1, goes to pane 3 and back, and then confirms from
// pane 3.
TEST_F(PrefsDialogs, SwitchingPanesKeepsTheUnconfirmedChanges) {
  ReadSlursTies = false;
  OpenPreferencesDlg();
  // The display would set the chosen row before the handler runs, so the test sets it by hand and
  // then clicks the tab item. A click alone would find the old row still selected.
  GetDlgItem(prefsDlg, 3)->selRow = 1;
  Click(prefsDlg, 3);
  ASSERT_EQ(currPrefsPane, 1);
  Click(prefsDlg, origNPrefItems + 4);  // articulation
  Click(prefsDlg, origNPrefItems + 2);  // slurs: its note, the mixed state
  EXPECT_EQ(notes_, std::vector<int>{555});
  // Value 2 is the mixed state, neither 0 for off nor 1 for on. One click from off leads to it,
  // and after Return ReadSlursTies is true, so mixed is stored as on.
  EXPECT_EQ(Pane(2)->value, 2);
  GetDlgItem(prefsDlg, 3)->selRow = 3;
  Click(prefsDlg, 3);
  ASSERT_EQ(currPrefsPane, 3);
  EXPECT_EQ(DialogRecord(prefsDlg)->ItemCount(), origNPrefItems + 12);
  // The typed text has no control to live in once pane 1 is shown, so it must be saved on leaving
  // and put back on return. It reaches g_AutoSavePeriod only with OK.
  Type(prefsDlg, origNPrefItems + 10, "12");
  GetDlgItem(prefsDlg, 3)->selRow = 1;
  Click(prefsDlg, 3);
  ASSERT_EQ(currPrefsPane, 1);
  EXPECT_EQ(Pane(4)->value, 1);
  EXPECT_EQ(Pane(2)->value, 2);
  GetDlgItem(prefsDlg, 3)->selRow = 3;
  Click(prefsDlg, 3);
  EXPECT_EQ(Text(prefsDlg, origNPrefItems + 10), "12");
  // A click that leaves no tab selected selects the shown one again.
  GetDlgItem(prefsDlg, 3)->selRow = -1;
  Click(prefsDlg, 3);
  EXPECT_EQ(GetDlgItem(prefsDlg, 3)->selRow, 3);
  EXPECT_EQ(currPrefsPane, 3);
  // Return is pressed with pane 3 on show, yet the two changes from pane 1 must be stored too. OK
  // therefore has to work from the kept values and not from the visible controls.
  Key(prefsDlg, 13);
  EXPECT_EQ(prefsDlg, 0);
  EXPECT_TRUE(ReadArticulation);
  EXPECT_TRUE(ReadSlursTies);
  EXPECT_EQ(g_AutoSavePeriod, 12);
}

TEST_F(PrefsDialogs, OkStoresEveryKeyAndLeavesOneVoiceAndQuickPrefsAlone) {
  // Neither option is touched in the dialog, so both must come out as they went in. They are still
  // written to the file with the rest, which the last two keys in the list below check.
  OneVoice = true;
  QuickPrefs = false;
  AutoRotate = true;
  OpenPreferencesDlg();
  Click(prefsDlg, origNPrefItems + 2);  // auto rotate off
  Click(prefsDlg, 1);
  EXPECT_EQ(prefsDlg, 0);
  EXPECT_TRUE(OneVoice);
  EXPECT_FALSE(QuickPrefs);
  EXPECT_FALSE(AutoRotate);
  const std::string stored = ReadAll(file_);
  // An entry that ends at its equals sign is checked for being present only. Those with a value
  // also fix how it is written: True or False for a switch, plain digits for the period.
  for (const char* line :
       {"Auto rotate=False", "Auto Read Always=", "Scanning interface=", "Faster automatic scan 2=",
        "Selected scanner=", "Read slurs, hairpins and ties=", "Move output scan=", "Output Drag Mode=",
        "Automatic page margins=", "Splash screen=True", "Use Q4 Keypad=", "Auto save period=5",
        "Read in one voice only=True", "Quick Prefs=False"})
    EXPECT_NE(stored.find(line), std::string::npos) << line << "\n" << stored;
}

TEST_F(PrefsDialogs, CancelLeavesEveryOptionAndTheLanguage) {
  Language = instLang = 0;
  const bool rotate = AutoRotate, margins = g_AutoPageMargins;
  OpenPreferencesDlg();
  Click(prefsDlg, origNPrefItems + 2);
  Click(prefsDlg, origNPrefItems + 4);
  // Both globals change while the preferences are open, so Cancel can restore them only from
  // values remembered on opening, here 0.
  Language = instLang = 3;  // chosen in the text types
  Key(prefsDlg, 27);
  EXPECT_EQ(prefsDlg, 0);
  EXPECT_EQ(AutoRotate, rotate);
  EXPECT_EQ(g_AutoPageMargins, margins);
  EXPECT_EQ(Language, 0);
  EXPECT_EQ(instLang, 0);
  EXPECT_EQ(ReadAll(file_).find("Auto rotate"), std::string::npos);  // nothing stored
}

// With scanning interface 1, pane item 11 is shown and the source button, item 10, is hidden.
// Choosing item 7 swaps the two and choosing item 6 swaps them back.
TEST_F(PrefsDialogs, TwainShowsTheSourceButtonWhichActsOnlyThen) {
  g_ScanningInterface = 1;
  OpenPreferencesDlg();
  ASSERT_EQ(currPrefsPane, 0);
  EXPECT_FALSE(Pane(10)->visible);
  EXPECT_TRUE(Pane(11)->visible);
  // Calls the handler directly, since hiding the button is not enough: the handler itself must
  // check the chosen interface before it opens the source selection.
  PrefTabDlgProc(10);  // the hidden button: nothing
  EXPECT_EQ(twainSelects_, 0);
  Click(prefsDlg, origNPrefItems + 7);
  EXPECT_TRUE(Pane(10)->visible);
  EXPECT_FALSE(Pane(11)->visible);
  Click(prefsDlg, origNPrefItems + 10);
  EXPECT_EQ(twainSelects_, 1);
  Click(prefsDlg, origNPrefItems + 6);
  PrefTabDlgProc(10);
  EXPECT_EQ(twainSelects_, 1);
  Key(prefsDlg, 13);
  // The last choice was item 6, which stands for interface 1, so the visit to item 7 leaves no
  // trace in what OK stores.
  EXPECT_EQ(g_ScanningInterface, 1);
}

// The two controls depend on each other in steps: item 8 is active while item 5 is chosen, and
// item 12 only while item 5 is chosen and item 8 is on. Item 8 starts on here, yet item 12 stays
// inactive until item 5 is chosen.
TEST_F(PrefsDialogs, TheAutomaticScanEnablesItsTwoControls) {
  g_ScanningInterface = 1;
  g_AutomaticScanFaster = true;
  OpenPreferencesDlg();
  EXPECT_FALSE(Pane(8)->active);
  EXPECT_FALSE(Pane(12)->active);
  Click(prefsDlg, origNPrefItems + 5);
  EXPECT_TRUE(Pane(8)->active);
  EXPECT_TRUE(Pane(12)->active);
  Click(prefsDlg, origNPrefItems + 8);  // faster off
  EXPECT_FALSE(Pane(12)->active);
  Click(prefsDlg, origNPrefItems + 8);
  EXPECT_TRUE(Pane(12)->active);
  Click(prefsDlg, origNPrefItems + 7);  // item 5 off
  EXPECT_FALSE(Pane(8)->active);
  EXPECT_FALSE(Pane(12)->active);
}

TEST_F(PrefsDialogs, AutoSaveTextsThatAreNoPositiveNumberBecomeFive) {
  // The number is far beyond an int. The expected period is INT32_MAX, so the conversion must stop
  // at the limit: it may neither wrap round nor fall back to five as a text without a positive
  // number does.
  const std::string longText(256, '7');
  const struct {
    std::string typed;
    int period;
  } cases[] = {{"0", 5}, {"abc", 5}, {"-3", 5}, {"30", 30}, {longText, INT32_MAX}};
  for (const auto& c : cases) {
    OpenPreferencesDlg();
    GetDlgItem(prefsDlg, 3)->selRow = 3;
    Click(prefsDlg, 3);
    Type(prefsDlg, origNPrefItems + 10, c.typed.c_str());
    Key(prefsDlg, 13);
    ASSERT_EQ(prefsDlg, 0);
    EXPECT_EQ(g_AutoSavePeriod, c.period) << c.typed;
  }
}

TEST_F(PrefsDialogs, QuickPreferencesShowOneTabThatDoesNotSwitch) {
  // A full opening comes first, so the quick form has to cut the tabs from four to one even after
  // the ordinary dialog has set them up.
  OpenPreferencesDlg();
  Key(prefsDlg, 27);
  // Stage 20 opens on the scanning pane and stage 1, further down, on the reading pane; the text
  // of the OK button changes with the stage. The second argument is kept in QuickPrefsThreaded.
  ASSERT_TRUE(OpenQuickPrefs(20, true));
  EXPECT_TRUE(QuickPrefsThreaded);
  EXPECT_EQ(QuickPrefsStage, 20);
  EXPECT_EQ(PrefsTabCount(), 1);
  EXPECT_EQ(currPrefsPane, 0);
  EXPECT_EQ(GetDlgItem(prefsDlg, 3)->cells[0], "Scanning");
  EXPECT_EQ(Text(prefsDlg, 1), "Continue");
  EXPECT_FALSE(SwitchPrefsPane(2));
  // A key with no character, only a key code. With a single tab it must leave the pane where it
  // is, as the direct switch above was refused.
  Key(prefsDlg, 0, 0x7D);
  EXPECT_EQ(currPrefsPane, 0);
  // A second stage is refused while this one runs.
  EXPECT_FALSE(OpenQuickPrefs(10, false));
  EXPECT_EQ(QuickPrefsStage, 20);
  Key(prefsDlg, 13);
  EXPECT_EQ(prefsDlg, 0);
  EXPECT_EQ(QuickPrefsStage, 0);
  // Below 10 only while quick preferences are on.
  QuickPrefs = false;
  EXPECT_FALSE(OpenQuickPrefs(1, false));
  EXPECT_EQ(prefsDlg, 0);
  QuickPrefs = true;
  ASSERT_TRUE(OpenQuickPrefs(1, false));
  EXPECT_EQ(currPrefsPane, 1);
  EXPECT_EQ(GetDlgItem(prefsDlg, 3)->cells[0], "Reading");
  EXPECT_EQ(Text(prefsDlg, 1), "Read Again");
  // Cancel clears stage 1 at once. After Return the stage is kept instead, which the next test
  // checks.
  Key(prefsDlg, 27);
  EXPECT_EQ(QuickPrefsStage, 0);
}

// Return at stage 1 asks for the current scan to be read again. When a read is already running it
// only asks that read to stop, so two reads never overlap here.
TEST_F(PrefsDialogs, StageOneReadsAgainOnlyWhenNoReadRuns) {
  currScan = 2;
  ASSERT_TRUE(OpenQuickPrefs(1, false));
  Key(prefsDlg, 13);
  EXPECT_EQ(reads_, std::vector<int>{2});
  EXPECT_EQ(QuickPrefsStage, 1);  // kept until the next read starts
  // Cleared by hand, because the recorded link starts no read that would clear it.
  QuickPrefsStage = 0;
  ASSERT_TRUE(OpenQuickPrefs(1, false));
  // A value other than 0 is what tells the dialog that a read runs; no thread is needed for the
  // test.
  ReadingThread = 1;  // a read is under way
  Key(prefsDlg, 13);
  EXPECT_TRUE(StopReading);
  EXPECT_EQ(reads_.size(), 1u);  // no second read
}

// The types dialog works on ReadTextTypeT, and only OK in the preferences carries that over to
// ReadTextType. The first pass cancels and the second confirms. In both, one click must give 1, so
// the cancelled choice of the first pass must not remain in the working copy.
TEST_F(PrefsDialogs, TextTypesTakeEffectOnlyOnPreferencesOk) {
  std::memset(ReadTextType, 0, sizeof ReadTextType);
  for (bool confirm : {false, true}) {
    OpenPreferencesDlg();
    GetDlgItem(prefsDlg, 3)->selRow = 1;
    Click(prefsDlg, 3);
    Click(prefsDlg, origNPrefItems + 5);  // read text: the types button is enabled
    ASSERT_TRUE(Pane(6)->active);
    Click(prefsDlg, origNPrefItems + 6);
    ASSERT_NE(texttypesDlg, 0);
    Click(texttypesDlg, 12);  // general texts
    EXPECT_EQ(ReadTextTypeT[kReadGeneralTexts], 1);
    EXPECT_EQ(ReadTextType[kReadGeneralTexts], 0);
    // The key goes to the preferences while the types dialog is still open, so its choices count
    // without having been confirmed there.
    Key(prefsDlg, confirm ? 13 : 27);
    EXPECT_EQ(texttypesDlg, 0);  // closed with the preferences
    EXPECT_EQ(ReadTextType[kReadGeneralTexts], confirm ? 1 : 0);
  }
}

TEST_F(PrefsDialogs, TheLanguagesAreSortedAndNoneLeavesAnEmptyPopUp) {
  OpenTextTypesDlg();
  ASSERT_NE(texttypesDlg, 0);
  host::Control* popup = GetDlgItem(texttypesDlg, 20);
  // The program's resources hold English's language data only.
  ASSERT_EQ(TextTypesLanguageCount(), 1);
  EXPECT_EQ(popup->menu, std::vector<std::string>{"English"});
  TexttypesDlgOK();
  // No language: an empty pop-up at 1, and choosing leaves Language.
  const char* was = std::getenv("TALLOWMERE_RESOURCES");
  // Copied before setenv, which may overwrite or free the text that getenv's pointer refers to.
  const std::string keep = was ? was : "";
  setenv("TALLOWMERE_RESOURCES", dir_.Path().c_str(), 1);
  // Languages found by the first opening would otherwise still be marked as available, and the
  // pop-up would not be empty.
  for (unsigned char& f : g_DRSLanguageAvailable) f = 0;
  Language = 4;
  OpenTextTypesDlg();
  // Put back before the assertion that follows, which could leave the test early and let later
  // tests look for their resources in the wrong folder.
  setenv("TALLOWMERE_RESOURCES", keep.c_str(), 1);
  ASSERT_NE(texttypesDlg, 0);
  popup = GetDlgItem(texttypesDlg, 20);
  EXPECT_TRUE(popup->menu.empty());
  EXPECT_EQ(popup->value, 1);
  // The pop-up stands at 1 but has no entry 1, so the choice must be dropped and not turned into a
  // language.
  Click(texttypesDlg, 20);
  EXPECT_EQ(Language, 4);
  Key(texttypesDlg, 13);
  EXPECT_EQ(texttypesDlg, 0);
}

// ---- The scanned-pages list ----

class ScanListDialog : public PrefsDialogs {
 protected:
  // Adds a page store folder to the temporary folder and points the global store path at it, once
  // the basic set-up has run.
  void SetUp() override {
    PrefsDialogs::SetUp();
    char16_t path[kMaxPathUnits + 1];
    std::filesystem::create_directories(dir_.Path("ZodedUrura_v5"));
    ASSERT_TRUE(File_ProgramPath(dir_.Path(), path, kMaxPathUnits + 1));
    // Units 0 to 260 are copied whatever the length of the path, and the zero written to unit 260
    // next makes sure that the global path ends inside its buffer.
    std::copy(path, path + 261, ZodedUruraPath);
    ZodedUruraPath[260] = 0;
  }
  // Makes one scan for each status, named after its starting position, so S3 starts at index 3 and
  // can be followed through moves. Ids count from 1. An open list does not learn of the change:
  // call this before OpenListDlg.
  void Fill(const std::vector<int>& statuses) {
    nScans = 0;
    for (int s : statuses) {
      ScanRecord& r = ScanList[nScans];
      r = ScanRecord();
      r.scanId = int16_t(nScans + 1);
      r.status = uint8_t(s);
      const std::u16string name = AnsiToUnicode(("S" + std::to_string(nScans)).c_str());
      // copy() writes no closing zero; the name ends because the record was made anew two lines
      // earlier.
      name.copy(r.scanName, name.size());
      ++nScans;
    }
    currScan = 0;
    nDodgyPages = 0;
  }
  // Each name is followed by a space, the last one too, so expected texts end in a space.
  std::string Names() {
    std::string out;
    for (int i = 0; i < nScans; ++i) out += std::string(UnicodeToUTF8(ScanList[i].scanName)) + " ";
    return out;
  }
  // Sets the selection as the display would and then clicks the list, so the dialog reads it and
  // updates its buttons. The list must be open. selRow becomes the first row given: Select({1, 2})
  // flags rows 1 and 2 and sets selRow to 1, while no rows at all leave it at -1.
  void Select(std::vector<int> rows) {
    host::Control* list = ListDlgList();
    list->selectedRows.assign(size_t(list->rows), 0);
    list->selRow = -1;
    for (int r : rows) {
      list->selectedRows[size_t(r)] = 1;
      if (list->selRow < 0) list->selRow = r;
    }
    Click(listDlg, 9);
  }
  bool Active(int item) { return GetDlgItem(listDlg, item)->active; }
};

TEST_F(ScanListDialog, RowsShowNameStatusAndMark) {
  // Statuses 0 to 4 have a text of their own; 7 is outside them and must give an empty cell. Cells
  // lie row after row, three to a row, so the mark of row 2 is cell 2 * 3 + 2 = 8.
  Fill({0, 1, 2, 3, 4, 7});
  ScanList[2].flags = SCANFLAG_READ_NEXT;
  OpenListDlg();
  host::Control* list = ListDlgList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->rows, 6);
  const char* status[] = {"Not read", "Being read", "In the open score", "Read into the score", "Score saved", ""};
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(list->cells[size_t(r * 3)], "S" + std::to_string(r));
    EXPECT_EQ(list->cells[size_t(r * 3 + 1)], status[r]);
    EXPECT_EQ(list->cells[size_t(r * 3 + 2)], r == 2 ? "Next" : "-");
  }
  EXPECT_EQ(list->selRow, 0);  // the current scan
}

TEST_F(ScanListDialog, MovesLandWhereTheirButtonsSayAndDownStopsAtTheLast) {
  Fill({0, 0, 0, 0, 0, 0});
  // Doubtful pages are positions in ScanList, here those of S3 and S1. Once S3 has moved to the
  // front, the entries must read 0 and 2 to mean the same scans, in the same order.
  DodgyPage[0] = 3;
  DodgyPage[1] = 1;
  nDodgyPages = 2;
  OpenListDlg();
  Select({3});
  // Four up from row 3 would be row -1, so the move stops at row 0. S0, the current scan, is
  // pushed to 1 and currScan goes with it.
  Click(listDlg, 5);  // up four
  EXPECT_EQ(Names(), "S3 S0 S1 S2 S4 S5 ");
  EXPECT_EQ(ListDlgList()->selRow, 0);
  EXPECT_EQ(currScan, 1);  // the shown scan followed its entry
  // The doubtful pages follow their scans.
  ASSERT_EQ(nDodgyPages, 2);
  EXPECT_EQ(DodgyPage[0], 0);
  EXPECT_EQ(DodgyPage[1], 2);
  Click(listDlg, 8);  // down one
  EXPECT_EQ(Names(), "S0 S3 S1 S2 S4 S5 ");
  Click(listDlg, 6);  // to the end
  EXPECT_EQ(Names(), "S0 S1 S2 S4 S5 S3 ");
  EXPECT_EQ(ListDlgList()->selRow, 5);
  for (int down : {6, 7, 8}) EXPECT_FALSE(Active(down)) << down;
  EXPECT_TRUE(Active(3));
  Click(listDlg, 3);  // to the top
  EXPECT_EQ(Names(), "S3 S0 S1 S2 S4 S5 ");
  for (int up : {3, 4, 5}) EXPECT_FALSE(Active(up)) << up;
  // With two rows selected there is no single scan to show or move, so those buttons go inactive;
  // removal still works.
  Select({1, 2});
  for (int move : {1, 3, 4, 5, 6, 7, 8}) EXPECT_FALSE(Active(move)) << move;
  EXPECT_TRUE(Active(12));
}

TEST_F(ScanListDialog, SelectionsMarksAndRemovalOfSeveral) {
  Fill({0, 3, 4, 2, 3, 1});
  OpenListDlg();
  Click(listDlg, 14);
  // Item 14 picks the rows with status 3 or 4, here 1, 2 and 4. Item 15 then picks the other three
  // and drops the first selection.
  EXPECT_EQ(ListDlgList()->selectedRows, (std::vector<char>{0, 1, 1, 0, 1, 0}));
  Click(listDlg, 15);
  EXPECT_EQ(ListDlgList()->selectedRows, (std::vector<char>{1, 0, 0, 1, 0, 1}));
  Click(listDlg, 10);
  EXPECT_TRUE(ScanList[3].flags & SCANFLAG_READ_NEXT);
  EXPECT_EQ(ListDlgList()->cells[3 * 3 + 2], "Next");
  Click(listDlg, 16);
  for (int item : {10, 11, 12, 16}) EXPECT_FALSE(Active(item)) << item;
  // Several selected: each removed once; unsaved ones ask first.
  host::SetScriptedAnswers({2});
  Select({0, 2, 5});
  Click(listDlg, 12);
  EXPECT_EQ(nScans, 6);  // cancelled
  // Answer 1 goes ahead where 2 cancelled. The rows are not selected again, so the cancelled
  // removal must have left the selection alone.
  host::SetScriptedAnswers({1});
  Click(listDlg, 12);
  EXPECT_EQ(Names(), "S1 S3 S4 ");
  EXPECT_EQ(ListDlgList()->rows, 3);
  // One alert for each press of the button and not for each scan: the second one removed three
  // scans at once.
  EXPECT_EQ(alerts_.size(), 2u);
  // Saved scans alone go without asking.
  Fill({4, 4, 0});
  // The list is closed and opened again because Fill replaced the scans behind the open dialog.
  ListDlgCancel();
  OpenListDlg();
  Select({0, 1});
  Click(listDlg, 12);
  EXPECT_EQ(Names(), "S2 ");
  EXPECT_EQ(alerts_.size(), 2u);
}

TEST_F(ScanListDialog, ADoubleClickShowsTheScanAndKeepsTheDialog) {
  Fill({0, 0, 0});
  OpenListDlg();
  Select({2});
  EXPECT_TRUE(shown_.empty());
  // A double click reaches the dialog as a higher activation count. Select's plain click left the
  // count alone, which is why nothing had been shown by then.
  ++ListDlgList()->activations;
  Click(listDlg, 9);
  EXPECT_EQ(shown_, std::vector<int>{2});
  EXPECT_NE(listDlg, 0);
  Key(listDlg, 13);  // Return shows too
  EXPECT_EQ(shown_, (std::vector<int>{2, 2}));
  EXPECT_NE(listDlg, 0);
  Key(listDlg, 27);
  EXPECT_EQ(listDlg, 0);
}

TEST_F(ScanListDialog, DuringAReadTheIndexFollowsAndTheReadScanStays) {
  // ReadingPage is a position, so each move and removal has to shift it to keep it on S2. The
  // moves give S4 S0 S1 S2 S3 and then S4 S0 S2 S1 S3, with S2 at 3 and then at 2.
  Fill({0, 0, 1, 0, 0});
  ReadingThread = 1;
  ReadingPage = 2;
  OpenListDlg();
  Select({4});
  Click(listDlg, 3);  // to the top: the read scan moves down one
  EXPECT_EQ(ReadingPage, 3);
  EXPECT_EQ(std::string(UnicodeToUTF8(ScanList[ReadingPage].scanName)), "S2");
  Select({3});
  Click(listDlg, 4);  // the read scan itself up one
  EXPECT_EQ(ReadingPage, 2);
  // Rows 0, 2 and 4 are now S4, S2 and S3. S2 is among those chosen but is being read, so it is
  // passed over; with S4 gone from before it, its position falls from 2 to 1.
  Select({0, 2, 4});
  host::SetScriptedAnswers({1});
  Click(listDlg, 12);
  // S4 and S3 go; S2, being read, stays.
  EXPECT_EQ(Names(), "S0 S2 S1 ");
  EXPECT_EQ(ReadingPage, 1);
  EXPECT_EQ(std::string(UnicodeToUTF8(ScanList[ReadingPage].scanName)), "S2");
}

TEST_F(ScanListDialog, AThousandAndTwentyFourScans) {
  std::vector<int> statuses(kMaxScans, 0);
  Fill(statuses);
  OpenListDlg();
  ASSERT_EQ(ListDlgList()->rows, kMaxScans);
  Select({kMaxScans - 1});
  Click(listDlg, 7);  // down four from the last: no move
  EXPECT_EQ(std::string(UnicodeToUTF8(ScanList[kMaxScans - 1].scanName)), "S1023");
  // Four up from position 1023 is 1019, which is kMaxScans - 5.
  Click(listDlg, 5);
  EXPECT_EQ(std::string(UnicodeToUTF8(ScanList[kMaxScans - 5].scanName)), "S1023");
}

// ---- Zoom ----

TEST_F(PrefsDialogs, ZoomTypedAndReturnAppliesAndStaysOpen) {
  scannedZoom = 50;
  OpenZoomDlg();
  ASSERT_NE(zoomDlg, 0);
  EXPECT_EQ(Text(zoomDlg, 8), "50");
  Type(zoomDlg, 8, "250");
  Key(zoomDlg, 13);
  EXPECT_EQ(scannedZoom, 250);
  EXPECT_NE(zoomDlg, 0);
  const struct {
    int item;
    const char* field;
  } presets[] = {{3, "50"}, {7, "100"}, {6, "25"}, {5, "200"}};
  for (const auto& p : presets) {
    Click(zoomDlg, p.item);
    EXPECT_EQ(Text(zoomDlg, 8), p.field) << p.item;
  }
  EXPECT_EQ(scannedZoom, 250);  // presets only fill the field
  // The field holds 200 from the last preset in the table, so the order of the table decides the
  // value applied here.
  Click(zoomDlg, 1);
  EXPECT_EQ(scannedZoom, 200);
  Key(zoomDlg, 27);
  EXPECT_EQ(zoomDlg, 0);
}

TEST_F(PrefsDialogs, ZoomFieldsOutsideOneTo999BeepUnapplied) {
  scannedZoom = 80;
  OpenZoomDlg();
  // The count runs on through the whole program, so only the difference belongs to this test: six
  // refused fields, one beep each. "12a" is among them, so leading digits do not make a number.
  const unsigned before = host::BeepsSoFar();
  for (const char* bad : {"0", "5000", "", "abc", "-5", "12a"}) {
    Type(zoomDlg, 8, bad);
    Key(zoomDlg, 13);
    EXPECT_EQ(scannedZoom, 80) << bad;
  }
  EXPECT_EQ(host::BeepsSoFar() - before, 6u);
  EXPECT_NE(zoomDlg, 0);
}

TEST_F(PrefsDialogs, ZoomArrowsAndArrowCharactersStopAtOneAnd999) {
  scannedZoom = 2;
  OpenZoomDlg();
  host::DialogItem* arrows = DialogRecord(zoomDlg)->Item(10);
  // Both arrows are one item, and the height of the click tells them apart: near the top raises
  // the field, near the bottom lowers it. Three clicks down from 2 reach 1 and stay there.
  const int x = (arrows->rect.left + arrows->rect.right) / 2;
  for (int i = 0; i < 3; ++i) ClickAt(zoomDlg, x, arrows->rect.bottom - 2);
  EXPECT_EQ(Text(zoomDlg, 8), "1");
  Type(zoomDlg, 8, "998");
  for (int i = 0; i < 3; ++i) ClickAt(zoomDlg, x, arrows->rect.top + 2);
  EXPECT_EQ(Text(zoomDlg, 8), "999");
  // Characters 30 and 31 do the same as the upper and lower arrow and keep to the same limits:
  // from 2, two times 31 gives 1, and one 30 gives 2 again.
  Key(zoomDlg, 30);
  EXPECT_EQ(Text(zoomDlg, 8), "999");
  Type(zoomDlg, 8, "2");
  Key(zoomDlg, 31);
  Key(zoomDlg, 31);
  EXPECT_EQ(Text(zoomDlg, 8), "1");
  Key(zoomDlg, 30);
  EXPECT_EQ(Text(zoomDlg, 8), "2");
  EXPECT_EQ(scannedZoom, 2);  // nothing applied yet
}

}  // namespace
