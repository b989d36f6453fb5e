// The warnings with their show-again boxes, the resolution and PDF
// password questions, the about box and the scan dialog's opener.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Code/Unicode/Utils/UniPrintf.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "host/Dialog.h"
#include "host/ResourceFolder.h"
#include "host/Window.h"
#include "imageinput/OpenDialogs.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Progress.h"
#include "imageinput/Scanning.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/ImageList.h"
#include "platform/Msgs.h"
#include "platform/TextBytes.h"
#include "platform/WindowLayer.h"
#include "reading/StaveFinding.h"
#include "reading/task/CopyPage.h"
#include "reading/task/ReadingTask.h"
#include "rendering/BadTiming.h"
#include "ui/AppDispatch.h"
#include "ui/Choices.h"
#include "ui/DialogBoxes.h"
#include "ui/Dialogs.h"
#include "ui/DocumentWindows.h"
#include "ui/Help.h"

namespace {

// Both are message numbers handed to Msgs_Report, not dialogs; the constants below them are dialog
// resource numbers.
constexpr int kRefusedResolution = 567;
constexpr int kMissingHelpPage = 586;
constexpr int kAboutDialog = 128;
constexpr int kScanDialog = 137;
constexpr int kDpiDialog = 150;
constexpr int kPasswordDialogNumber = 182;

// Empty until SetWarningHelpOpener fills it; while empty, OpenHelpPage hands the path to OpenHTML
// instead.
std::function<void(const char16_t*)> g_helpOpener;

std::u16string Lookup(int number) {
  // One unit longer than the limit passed on and zeroed first, so the text stays terminated even
  // if the lookup fills all 512 units, and it is empty if nothing is written.
  char16_t text[513] = {};
  Msgs_Lookup(int16_t(number), text, 512);
  return text;
}

// A help page of the resource folder, through the desktop's handler for
// it; a missing page gets a message and nothing is started.
void OpenHelpPage(const char* leaf) {
  const std::string folder = host::ResourceFolder(leaf);
  // An empty folder gives an empty path, not "/" plus the leaf, so the test below can treat it as
  // a missing page.
  const std::string posix = folder.empty() ? "" : folder + "/" + leaf;
  struct stat st;
  char16_t path[kMaxPathUnits] = {};
  // The order matters: stat only sees a non-empty path, and the conversion that fills the
  // program's own form of the path runs only once the page is known to exist.
  if (posix.empty() || stat(posix.c_str(), &st) != 0 || !File_ProgramPath(posix, path, kMaxPathUnits)) {
    Msgs_Report(0, kMissingHelpPage);
    return;
  }
  if (g_helpOpener) g_helpOpener(path);
  else OpenHTML(path);
}

// The warnings: dialog, flag, whether it has two buttons, the help page
// item 1 opens (null none).
struct Warning {
  int dialog;
  // Points at the setting itself, so a click on the box takes effect at once and nothing has to be
  // copied back when the dialog ends.
  bool* flag;
  bool twoButtons;
  const char* help;
};

// One row for each warning that RunWarning can show. A new warning needs a row here, or Run
// answers false and RunWarningByNumber answers 0 without showing anything.
const Warning kWarnings[] = {
    {148, &ShowBWWarning, false, nullptr},
    {168, &ShowTWAINWarning, false, nullptr},
    {164, &ShowBTWarning, true, nullptr},
    {169, &ShowAccuracyWarning, true, kHelpScanTipsFile},
    {184, &ShowHandwrittenWarning, true, kHelpHandwritingFile},
    {178, &ShowBadStavesWarning, true, kHelpScanTipsFile},
    {161, &ShowScannedPageWarning, false, nullptr},
    {180, &ShowPercussionStavesWarning, false, nullptr},
    {181, &ShowTigerScanWarning, false, nullptr},
};

const Warning* WarningOf(int dialog) {
  for (const Warning& w : kWarnings)
    if (w.dialog == dialog) return &w;
  return nullptr;
}

// Runs a warning: items 1 (and 2 with two buttons) end it; the show-again
// box writes the flag at once. Answers the ending item (0 without its
// description).
int RunWarning(const Warning& w, const char16_t* text = nullptr) {
  // The box follows the buttons in the item list: item 3 after two buttons, item 2 after one.
  const int box = w.twoButtons ? 3 : 2;
  // The cancel item is the second button where there is one. With one button it is item 1, because
  // item 2 is then the show-again box and a cancel would hit that instead of ending the dialog.
  warningDlg = MakeModalDialog(w.dialog, w.twoButtons ? 2 : 1);
  const DialogRef d = warningDlg;
  if (!d) return 0;
  // The box starts ticked whatever the flag holds. The flag is only written when the box is hit,
  // so a user who leaves it alone leaves the setting as it was.
  CheckButton(d, box, true);
  SetControlFont(d, box, 3, 0);
  if (text) UniSetDlgItemText(d, 8, text);
  MakeStaticTextControls(d);
  const int end = RunModalDialog(d, [&](int item) {
    if (item == box) {
      // A display's check box has turned itself; a scripted hit turns it.
      if (!host::TheDialogBackend()) ToggleCheck(d, box);
      *w.flag = IsDlgButtonChecked(d, box) != 0;
      // False keeps the dialog running: changing the box is not an answer.
      return false;
    }
    return item == 1 || (w.twoButtons && item == 2);
  });
  // The dialog is disposed of before the help page opens, so the page does not come up while a
  // modal dialog is still in place.
  EndModalDialog(&warningDlg);
  if (end == 1 && w.help) OpenHelpPage(w.help);
  return end;
}

// True only when item 1 ended the dialog. The second button, an unknown number and a dialog that
// could not be made all give false, so callers cannot tell these apart.
bool Run(int dialog, const char16_t* text = nullptr) {
  const Warning* w = WarningOf(dialog);
  return w && RunWarning(*w, text) == 1;
}

// ---- Resolution ----

std::u16string FileTitle() {
  return Lookup(605) + std::u16string(Str_LeafName(scannedFile)) + Lookup(606);
}

// The field's text as a resolution: at most 5 digits; -1 for anything else.
int FieldResolution(const std::u16string& text) {
  // The length limit also keeps the sum below from overflowing, as five digits reach 99999 at
  // most. A sign or a blank is refused too, while leading zeros pass: "00300" gives 300.
  if (text.empty() || text.size() > 5) return -1;
  int value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// Item 7 is the field for a free resolution. Its whole text is selected when it is enabled, so the
// first digit typed replaces the proposed number.
void EnableField(DialogRef d, bool on) {
  EnableControlYesNo(GetDlgItem(d, 7), on);
  if (on) SelectEditText(d, 7, 0, 0x7FFF);
}

// ---- About box ----

std::string g_version = TM_VERSION;
std::string g_buildDate = TM_BUILD_DATE;
// Loaded at the first drawing and then kept; if loading fails it stays null and each later drawing
// tries again.
std::unique_ptr<Picture> g_aboutPicture;

void DrawAbout(host::Dialog* d) {
  host::Port* port = d->port;
  if (!port) return;
  // The mutex is taken only if it exists and the update lock is not already held. The decision is
  // kept in a local so that the Signal at the end matches this Wait even if the flag changes
  // meanwhile.
  const bool lock = GlobalDCMutex && !g_UpdateLockHeld;
  if (lock) GlobalDCMutex->Wait();
  // The text calls below are given no port, so the shared GlobalDC is pointed at the dialog for
  // the length of the drawing and put back before the mutex is released.
  host::Port* saved = GlobalDC;
  GlobalDC = port;
  port->SetBackColour(0xF6F5F4);
  port->EraseRect({0, 0, port->Width(), port->Height()});
  if (!g_aboutPicture) g_aboutPicture = GetPicture(158);
  // The picture is copied pixel for pixel from the top left of item 1 and cut off at the item's
  // right and bottom edges; it is never scaled. Without the item or the picture only the texts are
  // drawn.
  if (host::DialogItem* frame = d->Item(1); frame && g_aboutPicture) {
    const Picture& p = *g_aboutPicture;
    for (int y = 0; y < p.height && frame->rect.top + y < frame->rect.bottom; ++y)
      for (int x = 0; x < p.width && frame->rect.left + x < frame->rect.right; ++x)
        port->SetPixel(frame->rect.left + x, frame->rect.top + y, p.pixels[size_t(y * p.width + x)]);
    port->Changed(frame->rect);
  }
  // The leading byte is the length of the name, nine letters, as a Pascal string needs; it must
  // change along with the name.
  static const unsigned char kHelvetica[] = "\x09Helvetica";
  int16_t family = GetFontFromPString(kHelvetica);
  // A negative family number means the font was not found, and family 0 is used instead.
  Font_SetFont(family < 0 ? 0 : family, 0, 9);
  SetTextColor(port, WimpColour[7]);
  const std::u16string version = Lookup(561) + u" " + platform::BytesToUtf16(g_version) + u" (" +
                                 Lookup(552) + u")" + Lookup(614) + platform::BytesToUtf16(g_buildDate);
  Font_TextOut(32, 250, version.c_str());
  const std::u16string notice = platform::BytesToUtf16(std::string(
                                    "Copyright the Tallowmere developers")) +
                                u". " + Lookup(580);
  Font_TextOut(32, 266, notice.c_str());
  GlobalDC = saved;
  SetFont(2);
  DarkDialogColor();
  if (lock) GlobalDCMutex->Signal();
}

}  // namespace

// Passing an empty function brings back OpenHTML.
void SetWarningHelpOpener(std::function<void(const char16_t*)> opener) { g_helpOpener = std::move(opener); }

void ShowBWWarningDialog() { Run(148); }
void ShowTWAINWarningModalDlg() { Run(168); }
// The text replaces that of item 8; null leaves the text from the dialog's description.
bool ShowBTWarningDialog(const char16_t* text) { return Run(164, text); }
// True means item 1 was chosen, and by then RunWarning has already asked for the help page named
// in the table row, so the caller need not open it.
bool ShowAccuracyWarningModalDlg() { return Run(169); }
bool ShowHandwrittenWarningModalDlg() { return Run(184); }
bool ShowBadStavesWarningModalDlg() { return Run(178); }
void ShowScannedPageWarningModalDlg() { Run(161); }
void ShowPercussionStavesWarningModalDlg() { Run(180); }
void ShowTigerScanWarningModalDlg() { Run(181); }

int RunWarningByNumber(int dialog, bool* flag) {
  const Warning* w = WarningOf(dialog);
  if (!w) return 0;
  // Dialog 164 is the one whose text is supplied from outside, and this entry has no text
  // argument, so the shared string is used.
  const int end = RunWarning(*w, dialog == 164 ? btwarning_str : nullptr);
  // Reports the setting as it stands after the run, also when the dialog could not be made and the
  // answer is 0. For an unknown number the caller's flag is left untouched.
  if (flag) *flag = *w->flag;
  return end;
}

void ShowDpiModalDialog() {
  // A resolution under 150 is taken as unusable and becomes 300, so 72 is proposed as 300. This
  // changes the record itself, and the change stays even if the answer is refused later.
  if (openScan.dpi < 150) openScan.dpi = 300;
  const int dpi = openScan.dpi;
  // Escape gives item 2, a text, which ends nothing.
  dpiDlg = MakeModalDialog(kDpiDialog, 2);
  const DialogRef d = dpiDlg;
  if (!d) return;
  if (host::Window* w = HostWindow(d)) {
    const std::u16string title = FileTitle();
    w->SetTitle(UnicodeToUTF8(title.c_str()));
  }
  // Four either side of a standard value counts as that value: 203 selects item 3, while 205
  // selects item 6 and leaves the field open.
  const int radio = dpi >= 196 && dpi <= 204   ? 3
                    : dpi >= 296 && dpi <= 304 ? 4
                    : dpi >= 396 && dpi <= 404 ? 5
                                               : 6;
  CheckRadioButton(d, 3, 6, radio);
  char16_t shown[16];
  _Uni_sprintf(shown, 16, u"%d", dpi);
  UniSetDlgItemText(d, 7, shown);
  for (int item : {3, 4, 5, 7}) SetControlFont(d, item, 3, 0);
  EnableField(d, radio == 6);
  // The answer opening files was given is what the user types.
  int answer = 0;
  // A waiting answer is put into the same controls a user would set, so the reading and the range
  // check further down treat both alike.
  if (imageinput::TakeDpiAnswer(&answer)) {
    // Here the match is exact, unlike the tolerance above: an answer of 203 must go through item 6
    // and the field, because item 3 would turn it into 200.
    const int pick = answer == 200 ? 3 : answer == 300 ? 4 : answer == 400 ? 5 : 6;
    CheckRadioButton(d, 3, 6, pick);
    EnableField(d, pick == 6);
    _Uni_sprintf(shown, 16, u"%d", answer);
    UniSetDlgItemText(d, 7, shown);
  }
  RunModalDialog(d, [&](int item) {
    if (item >= 3 && item <= 6) {
      CheckRadioButton(d, 3, 6, item);
      EnableField(d, item == 6);
    } else if (item == 7 && !IsDlgButtonChecked(d, 6)) {
      // A hit on the field while a fixed resolution is selected moves the choice to item 6;
      // otherwise the number in the field would be ignored when the answer is read.
      CheckRadioButton(d, 3, 6, 6);
      EnableField(d, true);
    }
    return item == 1;
  });
  // 300 stands for item 4, which therefore needs no test of its own. A fixed choice gives its
  // round number, so a page proposed at 203 and simply confirmed becomes 200.
  int value = 300;
  if (IsDlgButtonChecked(d, 3)) value = 200;
  else if (IsDlgButtonChecked(d, 5)) value = 400;
  else if (IsDlgButtonChecked(d, 6)) {
    char16_t typed[64] = {};
    UniGetDlgItemText(d, 7, typed, 63);
    value = FieldResolution(typed);
  }
  std::fprintf(stderr, "resolution dialog: proposed %d, answered %d\n", dpi, value);
  // The radio buttons and the field have to be read before this, as their controls go with the
  // dialog.
  EndModalDialog(&dpiDlg);
  // A refused value never reaches the page's record.
  if (value < 0 || value > 600 || (value < 150 && !PreviewMode)) {
    // Accepted values run from 150 to 600, or from 0 to 600 in preview mode. An empty or
    // non-numeric field arrives as -1 and is refused too. After a refusal the opened image is not
    // taken.
    Msgs_Report(0, kRefusedResolution);
    return;
  }
  if (PreviewMode) previewDpi = value;
  openScan.dpi = value;
  // Comes last because it takes no arguments: the resolution must already be in openScan.
  imageinput::TakeOpenedImage();
}

void ShowPDFPasswordModalDialog() {
  // Cleared before anything can fail, so a dialog that cannot be made leaves no password from an
  // earlier document.
  g_PDFPassword[0] = 0;
  pdfpasswordDlg = MakeModalDialog(kPasswordDialogNumber, 1);
  const DialogRef d = pdfpasswordDlg;
  if (!d) return;
  if (host::Control* field = GetDlgItem(d, 3)) {
    // Set before any text goes into the field, and the change is announced so that the field is
    // redrawn as a secret one.
    field->secret = true;
    host::DialogChanged(field->owner, field);
  }
  UniSetDlgItemText(d, 3, u"");
  SetControlFont(d, 3, 3, 1);
  SelectEditText(d, 3, 0, 0x7FFF);
  std::u16string typed;
  if (imageinput::TakePasswordAnswer(&typed)) UniSetDlgItemText(d, 3, typed.c_str());
  // Item 1 is the only item that ends it. RunModalDialog can also stop on an item of 0 or below,
  // and the field is read in that case as well.
  RunModalDialog(d, [](int item) { return item == 1; });
  UniGetDlgItemText(d, 3, g_PDFPassword, 256);
  // Forces an end at the last unit of the 256 asked for, so at most 255 units of a password count.
  g_PDFPassword[255] = 0;
  // Only whether one was typed is logged, never the password.
  std::fprintf(stderr, "PDF password dialog: %s\n", g_PDFPassword[0] ? "answered" : "no password");
  EndModalDialog(&pdfpasswordDlg);
}

// Only stores the texts; an about box already on screen shows them at its next update.
void SetAboutTexts(const std::string& version, const std::string& buildDate) {
  g_version = version;
  g_buildDate = buildDate;
}

int AboutDlgProc(host::Window* target, host::Event& e) {
  // The handler answers only for the window now held in aboutDlg, so an event for another window,
  // or one arriving after closing, is passed on.
  if (!target || target->Id() != aboutDlg) return host::kEventNotHandled;
  host::Dialog* d = DialogRecord(aboutDlg);
  if (!d) return host::kEventNotHandled;
  if (e.Class() == host::kWindowClass && e.Kind() == kDialogInitialise) {
    CentreDialog(aboutDlg);
    FW_ShowWindow(aboutDlg);
    return 1;
  }
  if (e.Class() == host::kWindowClass && e.Kind() == host::kWindowUpdate) {
    DrawAbout(d);
    return host::kEventNoErr;
  }
  if (e.Class() == host::kMouseClass && e.Kind() == host::kMouseDown) {
    // A press anywhere in the window closes it, which is why the click is not passed to
    // DialogEvent and its item search.
    CloseModelessDialog(&aboutDlg);
    return host::kEventNoErr;
  }
  return host::kEventNotHandled;
}

void OpenAboutDlg() {
  // The row for this dialog must stay in DialogTable, as its events are read through the pointer
  // without a test.
  const DialogUse* use = DialogUseOf(kAboutDialog);
  OpenModelessDialog(&aboutDlg, kAboutDialog, use->events, AboutDlgProc);
}

namespace {

int ScanDlgProc(host::Window* target, host::Event& e) {
  if (!target || target->Id() != scanDlg) return host::kEventNotHandled;
  if (e.Class() == host::kWindowClass && e.Kind() == kDialogInitialise) {
    // The scan module's own set-up runs the settings; it answers whether
    // the dialog is still wanted.
    ScanDlgInit();
    // OpenModelessDialog is called with needReady for this dialog, so an answer of 0 makes it skip
    // the redraw and the selection; OpenScanDlg then closes the window.
    return ScanDialog().open ? 1 : 0;
  }
  DialogActions actions;
  actions.ok = [] { ScanDlgScan(); };
  actions.cancel = [] { ScanDlgCancel(); };
  actions.item = [](int item) {
    if (item == 3) ScanDlgPreview();
    else ScanDlgItem(item);
  };
  const int answer = DialogEvent(scanDlg, e, actions);
  // Checked after every event, so an action only has to mark the scan dialog as no longer open. If
  // the action has already closed the window, the handle is 0 and the call does nothing.
  if (!ScanDialog().open) CloseModelessDialog(&scanDlg);
  return answer;
}

}  // namespace

void OpenScanDlg() {
  const DialogUse* use = DialogUseOf(kScanDialog);
  OpenModelessDialog(&scanDlg, kScanDialog, use->events, ScanDlgProc, true);
  // A dialog whose set-up found it unusable (or that already ran) goes.
  if (scanDlg && !ScanDialog().open) CloseModelessDialog(&scanDlg);
}

// Has to run before the hooks set here are first used: opening, progress, reading and command code
// reach these dialogs through them and not by direct calls.
void InstallDialogBoxes() {
  g_ProgressDialogHooks.open = OpenProgressDialogText;
  g_ProgressDialogHooks.update = UpdateProgressDialogValue;
  g_ProgressDialogHooks.close = CloseProgressDialogNow;
  g_ProgressDialogHooks.bwWarning = ShowBWWarningDialog;
  g_OpenDialogHooks.dpi = ShowDpiModalDialog;
  g_OpenDialogHooks.password = ShowPDFPasswordModalDialog;
  ShowBTWarningModalDlg = ShowBTWarningDialog;
  // The lambda drops the bool answer of the warning.
  g_ReaderHooks.ShowHandwrittenWarningModalDlg = [] { ShowHandwrittenWarningModalDlg(); };
  AppCommandHooksInUse().OpenAboutDlg = OpenAboutDlg;
  RouteDialogItemHits();
}
