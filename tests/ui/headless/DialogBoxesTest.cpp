// The shared dialog pattern and the small dialogs on dialog records: a
// test backend stands in for the display and plays the user inside each
// modal run.
#include "ui/DialogBoxes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "host/Alert.h"
#include "host/Dialog.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "imageinput/OpenDialogs.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Progress.h"
#include "imageinput/Scanning.h"
#include "platform/DialogKit.h"
#include "platform/Gfx.h"
#include "platform/ImageList.h"
#include "platform/Msgs.h"
#include "platform/Preferences.h"
#include "platform/WindowLayer.h"
#include "reading/StaveFinding.h"
#include "reading/task/CopyPage.h"
#include "reading/task/ReadingTask.h"
#include "rendering/BadTiming.h"
#include "support/core/TempFolder.h"
#include "ui/Choices.h"
#include "ui/Dialogs.h"

namespace {

// Plays the user: each modal run calls `run` with the dialog as it stands.
class UserBackend : public host::DialogBackend {
 public:
  // Returns the number of the item that ends the run. Left empty, the dialog's default item ends
  // it at once, so no test waits for a person.
  std::function<int(host::Dialog*)> run;
  void Created(host::Dialog*) override {}
  void Changed(host::Dialog*, host::Control*) override {}
  void Shown(host::Dialog*, bool) override {}
  void Disposed(host::Dialog*) override {}
  int RunModal(host::Dialog* d) override { return run ? run(d) : d->defaultItem; }
};

class DialogBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    GFX_Setup();
    InstallDialogBoxes();
    // Drops clicks that an earlier test left unused.
    host::SetScriptedAnswers({});
    host::SetAlertObserver([this](const host::AlertRequest& r, int) { alerts_.push_back(r.text); });
    SetWarningHelpOpener([this](const char16_t* path) { opened_.push_back(path); });
    imageinput::ProgressRecord().quiet = true;
    // Counts how often a resolution is taken. The counter is static so that the lambda needs no
    // capture.
    g_OpenQueueLinks.setDpi = [] { ++s_taken; };
    s_taken = 0;
    PreviewMode = false;
    g_OpeningPDF = false;
  }
  // The observer and the help opener capture this object and the backend is its member, so all
  // three are detached before it is destroyed. Dialogs a failed test left open are closed too,
  // since their references are globals that the next test would find set.
  void TearDown() override {
    host::SetDialogBackend(nullptr);
    host::SetAlertObserver(nullptr);
    SetWarningHelpOpener(nullptr);
    CloseProgressDialog();
    if (aboutDlg) FW_DisposeDialog(aboutDlg);
    aboutDlg = 0;
    g_OpenQueueLinks.setDpi = nullptr;
    g_ProgressDialogHooks = ProgressDialogHooks();
    g_OpenDialogHooks = OpenDialogHooks();
  }
  static int s_taken;
  std::vector<std::string> alerts_;
  std::vector<std::u16string> opened_;
  UserBackend user_;
};
int DialogBoxes::s_taken = 0;

// Narrows to ASCII and puts a question mark for any other unit, so expected strings such as
// "Rotating?" stand for a title ending in one non-ASCII character. At most 299 units are asked
// for, which leaves a terminating zero in the cleared buffer.
std::string Text(DialogRef d, int item) {
  char16_t out[300] = {};
  UniGetDlgItemText(d, item, out, 299);
  std::string s;
  for (const char16_t* c = out; *c; ++c) s += char(*c < 128 ? *c : '?');
  return s;
}

TEST(DialogPlaces, CentredAndUnderTheMouse) {
  const host::PortRect area{260, 51, 1440, 900};
  const host::PortPoint c = CentredPlace(area, 400, 112);
  // With the numbers worked out, x is 260 + 774 / 2 = 647 and y is 51 + 731 / 3 = 294: centred
  // across, but only a third of the spare height down.
  EXPECT_EQ(c.x, 260 + (1180 - 400 - 6) / 2);
  EXPECT_EQ(c.y, 51 + (849 - 112 - 6) / 3);
  const host::PortRect screen{0, 25, 1440, 900};
  struct Case {
    int x, y, w, h, left, top;
  } cases[] = {
      {700, 400, 200, 100, 600, 350},  // centred on the pointer
      {5, 30, 200, 100, 2, 27},        // near the top-left corner: 2 pixels inside
      {1439, 899, 200, 100, 1238, 798},
      {700, 400, 2000, 1000, -562, -102},  // larger than the screen: flush right and bottom
  };
  // The dialog is centred on the pointer and then kept 2 pixels inside the screen. For the pointer
  // at 1439, 899 the limits are 1440 - 2 - 200 = 1238 and 900 - 2 - 100 = 798. When the dialog is
  // too large for both edges, the right and bottom limits win: 1440 - 2 - 2000 = -562.
  for (const Case& k : cases) {
    const host::PortPoint p = MousePlace(screen, k.x, k.y, k.w, k.h);
    EXPECT_EQ(p.x, k.left) << k.x;
    EXPECT_EQ(p.y, k.top) << k.y;
  }
}

TEST(DialogTable, EveryOpenerHasItsDialogAndTheModalOnesNoHandler) {
  EXPECT_EQ(DialogUseOf(138)->handler, std::string("ProgressDlgProc"));
  EXPECT_EQ(DialogUseOf(147)->place, 'M');
  EXPECT_EQ(DialogUseOf(999), nullptr);
  // A modal dialog has an empty event list and a modeless one must have events; an entry that
  // breaks this fails under its opener's name.
  for (const DialogUse& u : DialogTable()) EXPECT_EQ(u.modal, u.events.empty()) << u.opener;
  // The descriptions this program has.
  for (int id : {128, 137, 138, 148, 150, 161, 164, 168, 169, 178, 180, 181, 182, 184})
    EXPECT_NE(FindDialogResource(id), nullptr) << id;
  // The note alert keeps its number beside the about box.
  ASSERT_NE(FindAlertResource(128), nullptr);
  // Alerts and dialogs are looked up separately, so the number 128 can name one of each.
  EXPECT_EQ(FindAlertResource(128)->form, DialogForm::Alert);
  EXPECT_EQ(FindDialogResource(128)->form, DialogForm::Modeless);
}

TEST_F(DialogBoxes, ProgressKeepsItsNoteAndPlaceAndIgnoresCallsWhileClosed) {
  UpdateProgressDialog(40);  // closed: nothing
  CloseProgressDialog();
  EXPECT_EQ(progressDlg, 0);
  const std::u16string leaf = u"page one.tif";
  leaf.copy(scannedFile, leaf.size());
  // std::u16string::copy writes no terminator, so the zero is added by hand.
  scannedFile[leaf.size()] = 0;
  // The second argument chooses between the file line and "Please wait."; the third asks for the
  // note about Esc.
  OpenProgressDialog(u"Finding staves", false, true);
  ASSERT_NE(progressDlg, 0);
  EXPECT_EQ(Text(progressDlg, 1), "Finding staves?");
  EXPECT_EQ(Text(progressDlg, 3), "Please wait.");
  EXPECT_EQ(Text(progressDlg, 4), "Press Esc to stop.");
  const host::PortRect place = HostWindow(progressDlg)->Content();
  UpdateProgressDialog(50);
  EXPECT_EQ(ProgressValue(), 50);
  // The bar is drawn at once: its left half filled, its right half not.
  host::Port& port = HostWindow(progressDlg)->ThePort();
  host::DialogItem* bar = DialogRecord(progressDlg)->Item(2);
  // Samples a row at mid-height, 40 pixels in from either end, which keeps clear of the border and
  // of the halfway edge at 50 percent.
  const int y = (bar->rect.top + bar->rect.bottom) / 2;
  EXPECT_EQ(port.Pixel(bar->rect.left + 40, y), host::Rgb(0x3584E4));
  EXPECT_EQ(port.Pixel(bar->rect.right - 40, y), host::Rgb(0xFFFFFF));
  // A nested step changes the title and the file line, not the note or place.
  OpenProgressDialog(u"Rotating", true, false);
  EXPECT_EQ(Text(progressDlg, 1), "Rotating?");
  EXPECT_EQ(Text(progressDlg, 3), "Working on ?page one.tif?");
  EXPECT_EQ(Text(progressDlg, 4), "Press Esc to stop.");
  EXPECT_EQ(HostWindow(progressDlg)->Content().left, place.left);
  EXPECT_EQ(HostWindow(progressDlg)->Content().top, place.top);
  EXPECT_EQ(ProgressValue(), 50);
  CloseProgressDialog();
  EXPECT_EQ(progressDlg, 0);
  // This overload takes a message number instead of text. After a real close nothing is carried
  // over: the value is 0 again and the note is empty.
  OpenProgressDialog(int16_t(742), false, false);
  EXPECT_EQ(ProgressValue(), 0);
  EXPECT_EQ(Text(progressDlg, 4), "");
}

// The nine warnings: scripted clicks, the ending item, the flag and the
// help page opened.
TEST_F(DialogBoxes, WarningsEndOnTheirButtonsAndTheBoxWritesTheFlag) {
  // `clicks` are the items pressed in turn and `item` is the one that ends the dialog. The check
  // box is item 2, or item 3 where item 2 is a second button. Clicks {2, 1} clear the flag, {2, 2,
  // 1} clear it and set it again, and an empty list ends on the default item 1.
  struct Case {
    int dialog;
    bool* flag;
    std::vector<int> clicks;
    int item;
    bool flagAfter;
    bool help;
  } cases[] = {
      {148, &ShowBWWarning, {2, 1}, 1, false, false},
      {168, &ShowTWAINWarning, {}, 1, true, false},
      {161, &ShowScannedPageWarning, {2, 2, 1}, 1, true, false},
      {180, &ShowPercussionStavesWarning, {2, 1}, 1, false, false},
      {181, &ShowTigerScanWarning, {1}, 1, true, false},
      {164, &ShowBTWarning, {3, 2}, 2, false, false},
      {169, &ShowAccuracyWarning, {1}, 1, true, true},
      {178, &ShowBadStavesWarning, {3, 1}, 1, false, true},
      {184, &ShowHandwrittenWarning, {2}, 2, true, false},
  };
  for (const Case& c : cases) {
    *c.flag = true;
    opened_.clear();
    host::SetScriptedAnswers(c.clicks);
    // The state of the box comes back through this pointer as well as in the global flag, and the
    // two must agree.
    bool flag = true;
    EXPECT_EQ(RunWarningByNumber(c.dialog, &flag), c.item) << c.dialog;
    EXPECT_EQ(flag, c.flagAfter) << c.dialog;
    EXPECT_EQ(*c.flag, c.flagAfter) << c.dialog;
    // Help belongs to item 1 of certain warnings: 178 opens its page on 1, while 184 ended with 2
    // opens none.
    EXPECT_EQ(opened_.size(), c.help ? 1u : 0u) << c.dialog;
    EXPECT_EQ(warningDlg, 0);
  }
  // Only item 1 answers true.
  host::SetScriptedAnswers({2});
  EXPECT_FALSE(ShowAccuracyWarningModalDlg());
  host::SetScriptedAnswers({1});
  EXPECT_TRUE(ShowBadStavesWarningModalDlg());
  const std::u16string page = opened_.back();
  // Compares only the last 14 characters, the separator and the leaf name, because the folder in
  // front depends on where the resources are.
  EXPECT_EQ(page.substr(page.size() - 14), u":ScanTipsL.htm");
}

TEST_F(DialogBoxes, AMissingHelpPageGivesAMessageAndOpensNothing) {
  // The descriptions and messages are read from the real folder first.
  FindDialogResource(169);
  char16_t message[8];
  // The text itself is not used; the lookup is made so that the messages are loaded while the real
  // folder is still set.
  Msgs_Lookup(586, message, 7);
  testsupport::TempFolder empty("tm-help");
  const char* was = std::getenv("TALLOWMERE_RESOURCES");
  const std::string saved = was ? was : "";
  setenv("TALLOWMERE_RESOURCES", empty.Path().c_str(), 1);
  host::SetScriptedAnswers({1});
  const bool answer = ShowHandwrittenWarningModalDlg();
  // Put back before the checks, because a failing ASSERT_EQ leaves the test at once and would keep
  // the empty folder set for later tests.
  setenv("TALLOWMERE_RESOURCES", saved.c_str(), 1);
  // The answer reports the button pressed, not whether the page could be opened.
  EXPECT_TRUE(answer);
  EXPECT_TRUE(opened_.empty());
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("help page is missing"), std::string::npos);
}

TEST_F(DialogBoxes, AnUncheckedWarningStaysHiddenAfterARestart) {
  testsupport::TempFolder dir("tm-prefs");
  Prefs_UseFile(dir.Path("preferences"));
  ShowBWWarning = true;
  host::SetScriptedAnswers({2, 1});
  ShowBWWarningModalDlg();
  EXPECT_FALSE(ShowBWWarning);
  // Carries the global flags into the preferences, which the next call writes to the file;
  // loadGChoices goes the other way.
  updateGChoices();
  ASSERT_TRUE(Prefs_Synchronise());
  // Set to the opposite of the stored value, so that only a real load from the file can make it
  // false again.
  ShowBWWarning = true;
  Prefs_UseFile(dir.Path("preferences"));
  loadGChoices();
  EXPECT_FALSE(ShowBWWarning);
  std::string stored;
  EXPECT_TRUE(Prefs_StoredValue(u"Show BWWarning dialog", &stored));
  EXPECT_EQ(stored, "False");
  // Leaves the temporary file before its folder is removed at the end of the test.
  Prefs_UseFile("");
  ShowBWWarning = true;
}

TEST_F(DialogBoxes, ResolutionOpensOnItsButtonAndRefusesOutOfRangeValues) {
  // Items 3, 4 and 5 are the buttons for 200, 300 and 400 dpi, and 6 is the custom one with field
  // 7. A start of 299 or 201 opens on the nearest button and is taken as 300 or 200, while 250
  // opens on custom. Typed values show the limits: 100 passes only in preview, 601 in neither
  // mode, and "000300" is refused although the number it spells is within range.
  struct Case {
    int start;
    bool preview;
    const char* typed;  // null: OK as opened
    int checked;        // the button the dialog opens on
    int dpi;            // the page's resolution after
    bool taken;
  } cases[] = {
      {299, false, nullptr, 4, 300, true},  {250, false, nullptr, 6, 250, true},
      {201, false, nullptr, 3, 200, true},  {100, false, nullptr, 4, 300, true},
      {250, false, "100", 6, 250, false},   {250, true, "100", 6, 100, true},
      {250, false, "601", 6, 250, false},   {250, true, "601", 6, 250, false},
      {250, false, "", 6, 250, false},      {250, false, "3x0", 6, 250, false},
      {250, false, "000300", 6, 250, false}, {250, false, "450", 6, 450, true},
  };
  for (const Case& c : cases) {
    openScan.dpi = c.start;
    PreviewMode = c.preview;
    // A value none of the cases ends on, so the check after a preview run shows that it was really
    // replaced.
    previewDpi = 50;
    s_taken = 0;
    alerts_.clear();
    int checked = 0;
    bool fieldOn = false;
    // Runs inside the modal loop. It notes the checked button and the state of the field first,
    // because the typing below changes both.
    user_.run = [&](host::Dialog* d) {
      for (int item = 3; item <= 6; ++item)
        if (IsDlgButtonChecked(d->window, item)) checked = item;
      // Highlight 255 marks a disabled control; the field should be enabled only when the dialog
      // opens on the custom button.
      fieldOn = GetDlgItem(d->window, 7)->highlight != 255;
      if (c.typed) {
        CheckRadioButton(d->window, 3, 6, 6);
        std::u16string typed(c.typed, c.typed + std::char_traits<char>::length(c.typed));
        UniSetDlgItemText(d->window, 7, typed.c_str());
      }
      return 1;
    };
    // The backend is attached for this one run, because its callback refers to locals of this pass
    // of the loop.
    host::SetDialogBackend(&user_);
    ShowDpiModalDlg();
    host::SetDialogBackend(nullptr);
    EXPECT_EQ(checked, c.checked) << c.start;
    EXPECT_EQ(fieldOn, c.checked == 6) << c.start;
    EXPECT_EQ(openScan.dpi, c.dpi) << c.start << " " << (c.typed ? c.typed : "-");
    EXPECT_EQ(s_taken, c.taken ? 1 : 0) << c.start << " " << (c.typed ? c.typed : "-");
    // A refused value gives exactly one alert, takes no page and leaves openScan.dpi as it was,
    // yet the dialog still closes.
    EXPECT_EQ(alerts_.size(), c.taken ? 0u : 1u) << (c.typed ? c.typed : "-");
    if (c.preview && c.taken) {
      EXPECT_EQ(previewDpi, c.dpi);
    }
    EXPECT_EQ(dpiDlg, 0);
  }
  PreviewMode = false;
}

TEST_F(DialogBoxes, ResolutionClicksMoveTheButtonsAndEscapeEndsNothing) {
  openScan.dpi = 300;
  // The field (7) selects the custom button; item 2 is a text: nothing.
  host::SetScriptedAnswers({7, 2, 5, 1});
  ShowDpiModalDlg();
  EXPECT_EQ(openScan.dpi, 400);
  EXPECT_EQ(s_taken, 1);
}

TEST_F(DialogBoxes, PasswordIsTypedHiddenAndNeverLogged) {
  bool hidden = false;
  user_.run = [&](host::Dialog* d) {
    // Read while the dialog is open, as the control is gone once the call returns.
    hidden = GetDlgItem(d->window, 3)->secret;
    UniSetDlgItemText(d->window, 3, u"se(cr)et");
    return 1;
  };
  host::SetDialogBackend(&user_);
  // Captures only what is written to stderr during the call, and ends before the checks print
  // anything themselves.
  testing::internal::CaptureStderr();
  ShowPDFPasswordModalDlg();
  const std::string log = testing::internal::GetCapturedStderr();
  host::SetDialogBackend(nullptr);
  EXPECT_TRUE(hidden);
  EXPECT_EQ(std::u16string(g_PDFPassword), u"se(cr)et");
  EXPECT_EQ(log.find("se(cr)et"), std::string::npos) << log;
  EXPECT_EQ(pdfpasswordDlg, 0);
  // Headless, the given password is what is typed; nothing given: none.
  imageinput::SetPasswordSource([] { return std::u16string(u"given"); });
  ShowPDFPasswordModalDlg();
  EXPECT_EQ(std::u16string(g_PDFPassword), u"given");
  // Without a source the next run must also wipe the earlier password, or "given" would be tried
  // on another document.
  imageinput::SetPasswordSource(nullptr);
  ShowPDFPasswordModalDlg();
  EXPECT_EQ(g_PDFPassword[0], 0);
}

TEST_F(DialogBoxes, OneAboutBoxClosedByAClick) {
  OpenAboutDlg();
  const DialogRef first = aboutDlg;
  ASSERT_NE(first, 0);
  // Opening again must keep the same dialog; a second one would overwrite the only reference to
  // the first.
  OpenAboutDlg();
  EXPECT_EQ(aboutDlg, first);
  host::Event click(host::kMouseClass, host::kMouseDown);
  // The point is in the window's own coordinates, not the screen's.
  click.Set(host::kParamLocal, host::PortPoint{300, 270});
  host::SendEvent(HostWindow(aboutDlg), click);
  EXPECT_EQ(aboutDlg, 0);
}

// A modeless dialog of the table: the pattern's keys, clicks and close box.
TEST_F(DialogBoxes, ModelessKeysFlashThenActAndTheCloseBoxCancels) {
  std::vector<std::string> done;
  int inits = 0;
  std::vector<int> flashedHighlight;
  // Takes the place of the real pause of 133000 microseconds. It is called while the button is
  // drawn pressed, the one moment when highlight 10 can be seen.
  SetFlashWait([&](int us) {
    EXPECT_EQ(us, 133000);
    // The item shown pressed while the flash waits.
    host::Dialog* d = DialogRecord(zoomDlg);
    for (int item = 1; d && item <= 2; ++item)
      if (d->Item(item)->control->highlight == 10) flashedHighlight.push_back(item);
  });
  DialogActions actions;
  actions.ok = [&] { done.push_back("ok"); };
  actions.cancel = [&] { done.push_back("cancel"); };
  actions.item = [&](int item) { done.push_back("item " + std::to_string(item)); };
  actions.tabs = true;
  // Counts the initialise event itself and passes everything else to the shared DialogEvent.
  // zoomDlg is read at each event, not when the lambda is made, because the dialog does not exist
  // yet at that point.
  auto handler = [&](host::Window*, host::Event& e) {
    if (e.Class() == host::kWindowClass && e.Kind() == kDialogInitialise) return ++inits, 1;
    return DialogEvent(zoomDlg, e, actions);
  };
  const DialogUse* use = DialogUseOf(152);
  ASSERT_TRUE(OpenModelessDialog(&zoomDlg, 152, use->events, handler));
  // Returns false because the dialog is already open; the reference stays valid and no second
  // window is made.
  EXPECT_FALSE(OpenModelessDialog(&zoomDlg, 152, use->events, handler));
  EXPECT_EQ(inits, 1);  // a second opening is not initialised again
  // Return (13) and Enter (3) act as item 1; Esc (27) and Command with a full stop act as item 2.
  // Other keys such as x are reported as not handled, so that they can go elsewhere.
  auto key = [&](uint32_t ch, uint32_t mods) {
    host::Event e(host::kKeyboardClass, host::kKeyDown);
    e.Set(host::kParamChar, ch);
    e.Set(host::kParamModifiers, mods);
    return host::SendEvent(HostWindow(zoomDlg), e);
  };
  EXPECT_EQ(key(13, 0), host::kEventNoErr);
  EXPECT_EQ(key(27, 0), host::kEventNoErr);
  EXPECT_EQ(key('.', host::kModCommand), host::kEventNoErr);
  EXPECT_EQ(key(3, 0), host::kEventNoErr);
  EXPECT_EQ(key('x', 0), host::kEventNotHandled);
  EXPECT_EQ(done, (std::vector<std::string>{"ok", "cancel", "cancel", "ok"}));
  // One flash for each handled key, in the same order as the actions; x flashes nothing.
  EXPECT_EQ(flashedHighlight, (std::vector<int>{1, 2, 2, 1}));
  // A button the display reports pressed is a click on its item.
  host::ReportItemHit(DialogRecord(zoomDlg), 3);
  EXPECT_EQ(done.back(), "item 3");
  host::Event close(host::kWindowClass, host::kWindowClose);
  // Closing runs the cancel action only. That action just makes a note here, so the dialog stays
  // open until CloseModelessDialog below.
  host::SendEvent(HostWindow(zoomDlg), close);
  EXPECT_EQ(done.back(), "cancel");
  // The replacement captures locals of this test, so it must not outlive it.
  SetFlashWait(nullptr);
  CloseModelessDialog(&zoomDlg);
  EXPECT_EQ(zoomDlg, 0);
}

TEST_F(DialogBoxes, ObjectDialogsHearTheCloseWhenTheScoreWindowGoes) {
  bool closed = false;
  auto handler = [&](host::Window*, host::Event& e) {
    if (e.Class() == host::kWindowClass && e.Kind() == host::kWindowClose) {
      closed = true;
      // The dialog is closed by its own handler, during the event, so the sender must not rely on
      // the window once the event has been sent.
      CloseModelessDialog(&clefDlg);
      return 0;
    }
    return host::kEventNotHandled;
  };
  // Uses dialog 152 with the event list of entry 147; the handler needs only the close event.
  ASSERT_TRUE(OpenModelessDialog(&clefDlg, 152, DialogUseOf(147)->events, handler));
  CloseObjectDialogs();
  EXPECT_TRUE(closed);
  EXPECT_EQ(clefDlg, 0);
}

TEST_F(DialogBoxes, AScanDialogItsOwnSetUpRefusesIsNotLeftOpen) {
  const int was = g_ScanningInterface;
  g_ScanningInterface = 2;  // TWAIN: no source manager here
  OpenScanDlg();
  // Restored straight after the call, before a failing check can leave the test.
  g_ScanningInterface = was;
  g_UsingTWAIN = false;
  EXPECT_EQ(scanDlg, 0);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("TWAIN"), std::string::npos) << alerts_[0];
}

TEST_F(DialogBoxes, NullAndMissingDialogsDoNothing) {
  EXPECT_EQ(MakeModalDialog(999, 2), 0);
  // The callback would end a real run at its first item; with no dialog there is nothing to run
  // and the result is 0.
  EXPECT_EQ(RunModalDialog(0, [](int) { return true; }), 0);
  DialogRef none = 0;
  EXPECT_FALSE(OpenModelessDialog(&none, 999, {}, nullptr));
  EXPECT_EQ(none, 0);
  // An arbitrary value that must survive, showing that a refused click does not write to its
  // output.
  int item = 77;
  Point p;
  EXPECT_FALSE(ListBoxClick(&item, 0, p));
  EXPECT_EQ(item, 77);
  // These two calls have no result to check; the test is that they return on a null dialog.
  CentreDialog(0);
  MouseDialog(0);
  EXPECT_EQ(RunWarningByNumber(555, nullptr), 0);
}

// Pixels are stored row by row, so the one at x, y has the index y * width + x. The sizes are
// widened before they are multiplied.
Picture Solid(int width, int height, host::Rgb colour) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(size_t(width) * size_t(height), colour);
  return p;
}

TEST(GuiImageListOnSurfaces, StripsScaleKeepTheKeyAndDrawThroughTheirMasks) {
  GuiImageList list(18, 18);
  // 100 / 18 rounds down to 5 images, so the strip is scaled to 5 * 18 = 90 pixels wide. A strip
  // of 17 makes no whole image and is refused with -1.
  Picture strip = Solid(100, 18, 0x102030);
  for (int y = 0; y < 18; ++y) strip.pixels[size_t(y) * 100 + 99] = 0xFF00FF;  // the last column: magenta
  EXPECT_EQ(list.AddBitmap(&strip), 0);
  EXPECT_EQ(list.Count(), 5);
  Picture narrow = Solid(17, 18, 0);
  EXPECT_EQ(list.AddBitmap(&narrow), -1);
  EXPECT_EQ(list.AddBitmap(nullptr), -1);
  Picture more = Solid(36, 18, 0x00FF00);
  // The result is the index of the first image added: 5 were there, and 36 / 18 adds two more,
  // making 0 to 6 the valid indices.
  EXPECT_EQ(list.AddBitmap(&more), 5);
  int w = 0, h = 0;
  list.BitmapSize(&w, &h);
  EXPECT_EQ(w, 18);
  EXPECT_EQ(h, 18);
  // Nearest neighbour: the magenta column lands exactly on image 4's edge.
  EXPECT_EQ(list.Pixel(4, 17, 5), host::Rgb(0xFF00FF));
  EXPECT_EQ(list.Pixel(4, 16, 5), host::Rgb(0x102030));
  host::Port port(60, 40);
  port.SetBackColour(0xABCDEF);
  port.EraseRect({0, 0, 60, 40});
  // The list draws into whatever GlobalDC points at. It is put back at the end, because the port
  // is a local.
  host::Port* saved = GlobalDC;
  GlobalDC = &port;
  list.Draw(4, 0, 0);
  EXPECT_EQ(port.Pixel(16, 5), host::Rgb(0x102030));
  EXPECT_EQ(port.Pixel(17, 5), host::Rgb(0xABCDEF));  // magenta shows the background
  // Image 5 is stretched from 18 by 18 to 36 by 9, covering x 20 to 55 and y 0 to 8. The probes
  // below test its last pixel and the one just under it.
  list.Draw(5, 20, 0, 36, 9);
  EXPECT_EQ(port.Pixel(55, 8), host::Rgb(0x00FF00));
  EXPECT_EQ(port.Pixel(55, 9), host::Rgb(0xABCDEF));
  list.Draw(7, 0, 20);  // past the count: nothing
  EXPECT_EQ(port.Pixel(5, 25), host::Rgb(0xABCDEF));
  // A mask picture is stored negative: its black shows the image.
  GuiImageList masked(2, 2);
  Picture image = Solid(2, 2, 0x000000);
  Picture mask = Solid(2, 2, 0x000000);
  // Index 1 is x = 1, y = 0, the only white pixel of the mask. Drawn at 40, 30 it lands on 41, 30,
  // where the background must remain.
  mask.pixels[1] = 0xFFFFFF;
  EXPECT_EQ(masked.AddMaskedBitmap(&image, &mask), 0);
  EXPECT_TRUE(masked.HasMask(0));
  masked.DrawMasked(0, 40, 30);
  EXPECT_EQ(port.Pixel(40, 30), host::Rgb(0x000000));
  EXPECT_EQ(port.Pixel(41, 30), host::Rgb(0xABCDEF));
  GlobalDC = saved;
}

}  // namespace
