// tallowmere-tool dialog prefs|quickprefs STAGE|list|zoom|texttypes: the
// preferences dialog (or the quick preferences of a stage), the scanned-
// pages list, the zoom and the text-types dialogs run headless with
// scripted clicks.
//
// --clicks: what the user does, in turn, comma-separated:
//   N          a click on item N (in the preferences: item N of the pane)
//   tab:N      a click on row N of the preferences' tab list
//   ok, cancel OK (Return) and Cancel (Escape)
//   type:TEXT  TEXT typed into the field (the auto-save period, the zoom)
//   rows:A+B   the list's rows A and B selected (rows: none)
//   double:R   a double click on the list's row R
//   up, down   the zoom's arrows; key:30 and key:31 the arrow characters
//   pick:P     the language pop-up's entry P (1 the first)
// --scans: the fixture page store of the list, each scan's status (0-4),
// with "+" for a scan marked to be read next ("0,3+,4").
// --answers: the answers of the questions asked (1 OK, 2 Cancel).
// --file: the preferences file the choices are read from and stored in
// (default: an empty one of its own, removed afterwards).
//
// Prints whether the dialog is still open and: the stored choices
// (preferences), the scan list, the zoom taken, or the text types and the
// language.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/UniString.h"
#include "ToolCommand.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "host/Dialog.h"
#include "host/Window.h"
#include "pagetext/TextTypes.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/Preferences.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "document/pagebuild/PageBuilder.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"
#include "ui/Choices.h"
#include "ui/DialogBoxes.h"
#include "ui/Dialogs.h"
#include "ui/PrefsDialogs.h"
#include "ui/WindowStandIns.h"

namespace {

// Keeps empty pieces: "a,,b" gives three, a separator at the end adds an empty last one, and an
// empty text gives one empty piece, never none. Callers have to skip or refuse the empty ones
// themselves.
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = text.find(by, at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// Takes digits only, nine at most, so the largest value, 999999999, fits an int and no sign gets
// through. That is why callers check row and item numbers against the upper bound alone. On
// failure *out keeps its old value.
bool Whole(const std::string& s, int* out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  *out = std::atoi(s.c_str());
  return true;
}

// The preferences and the quick preferences share one handle. It is read from the globals on each
// call, so 0 tells that the dialog has closed in the meantime.
DialogRef Shown(const std::string& name) {
  if (name == "list") return listDlg;
  if (name == "zoom") return zoomDlg;
  if (name == "texttypes") return texttypesDlg;
  return prefsDlg;
}

void Send(DialogRef d, host::Event& e) {
  if (host::Window* w = HostWindow(d)) host::SendEvent(w, e);
}

// Clicks the middle of the item, or of the rectangle `at` when only a part of the item is meant,
// as with the zoom's arrows. An item the dialog does not have is passed over silently, so steps
// check for it first where they need a message.
void ClickAt(DialogRef d, int item, const host::PortRect* at = nullptr) {
  host::Dialog* rec = DialogRecord(d);
  host::DialogItem* it = rec ? rec->Item(item) : nullptr;
  if (!it) return;
  const host::PortRect r = at ? *at : it->rect;
  host::Event e(host::kMouseClass, host::kMouseDown);
  e.Set(host::kParamLocal, host::PortPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  Send(d, e);
}

// Send looks the window up separately for each of the two events, so when the key-down closes the
// dialog and its window is gone, the key-up is simply dropped.
void Key(DialogRef d, uint32_t ch) {
  host::Event e(host::kKeyboardClass, host::kKeyDown);
  e.Set(host::kParamChar, ch);
  e.Set(host::kParamModifiers, uint32_t(0));
  Send(d, e);
  host::Event up(host::kKeyboardClass, host::kKeyUp);
  up.Set(host::kParamChar, ch);
  Send(d, up);
}

// One scripted step; false with the reason for a step the dialog cannot take.
bool Step(const std::string& name, const std::string& step, std::string* why) {
  // Looked up anew for each step, because the step before may have closed the dialog: in "ok,3"
  // the 3 is refused if the Return closed it.
  const DialogRef d = Shown(name);
  if (!d) {
    *why = "the dialog is closed before \"" + step + "\"";
    return false;
  }
  int n = 0;
  if (step == "ok") return Key(d, 13), true;
  if (step == "cancel") return Key(d, 27), true;
  // TEXT cannot hold a comma, since the clicks were already split at commas.
  if (step.rfind("type:", 0) == 0) {
    const std::u16string text = AnsiToUnicode(step.substr(5).c_str());
    // A pane's items are numbered after the origNPrefItems items that come first, so this is item
    // 10 of the pane. It is the auto-save field only while pane 3 is shown, hence the check below.
    const int field = name == "zoom" ? 8 : origNPrefItems + 10;
    if (name != "zoom" && currPrefsPane != 3) {
      *why = "the auto-save period is on tab 3";
      return false;
    }
    UniSetDlgItemText(d, field, text.c_str());
    // The text was put in without any typing, so one key-up without a character follows to give
    // the dialog a key event to act on.
    host::Event up(host::kKeyboardClass, host::kKeyUp);
    Send(d, up);
    return true;
  }
  // Rows count from 0. The click always lands in the middle of the list, whatever row is wanted,
  // so the row has to be set before it.
  if (step.rfind("tab:", 0) == 0 && Whole(step.substr(4), &n)) {
    host::Control* list = GetDlgItem(d, 3);
    if (!list || n >= list->rows) {
      *why = "no tab " + step.substr(4);
      return false;
    }
    list->selRow = n;
    ClickAt(d, 3);
    return true;
  }
  if (step.rfind("rows:", 0) == 0 || step.rfind("double:", 0) == 0) {
    host::Control* list = ListDlgList();
    if (!list) {
      *why = "rows belong to the list";
      return false;
    }
    // Only the two prefixes tested above get here, so the first letter tells them apart; they are
    // 7 and 5 characters long.
    const bool twice = step[0] == 'd';
    list->selectedRows.assign(size_t(list->rows), 0);
    list->selRow = -1;
    for (const std::string& r : Split(step.substr(twice ? 7 : 5), '+')) {
      // "rows:" with nothing after it arrives as one empty piece; skipping it leaves the selection
      // cleared, which is how a script selects no rows.
      if (r.empty()) continue;
      if (!Whole(r, &n) || n >= list->rows) {
        *why = "no row " + r;
        return false;
      }
      list->selectedRows[size_t(n)] = 1;
      // selRow is the first row named, not the lowest: "rows:4+2" marks both rows and leaves
      // selRow at 4.
      if (list->selRow < 0) list->selRow = n;
    }
    // The event carries no click count, so a double click is told by raising the list's
    // activations before the single click is sent.
    if (twice) ++list->activations;
    ClickAt(d, 9);
    return true;
  }
  // Both arrows are one item, so the click goes to the middle of its upper or lower half: with top
  // 100 and bottom 120, up lands at 105 and down at 115.
  if ((step == "up" || step == "down") && name == "zoom") {
    host::Dialog* rec = DialogRecord(d);
    host::PortRect r = rec->Item(10)->rect;
    const int mid = (r.top + r.bottom) / 2;
    if (step == "up") r.bottom = mid;
    else r.top = mid;
    ClickAt(d, 10, &r);
    return true;
  }
  if (step.rfind("key:", 0) == 0 && Whole(step.substr(4), &n)) return Key(d, uint32_t(n)), true;
  // Entries count from 1, unlike rows. In the other dialogs this step falls through and ends as
  // unknown.
  if (step.rfind("pick:", 0) == 0 && Whole(step.substr(5), &n) && name == "texttypes") {
    host::Control* popup = GetDlgItem(d, 20);
    if (!popup || n < 1 || n > int(popup->menu.size())) {
      *why = "no language entry " + step.substr(5);
      return false;
    }
    popup->value = n;
    ClickAt(d, 20);
    return true;
  }
  if (Whole(step, &n)) {
    // Scripts number the items within the pane; with an origNPrefItems of 12, step "3" would click
    // item 15.
    const int item = name == "prefs" || name == "quickprefs" ? origNPrefItems + n : n;
    host::Control* c = GetDlgItem(d, item);
    // A dimmed or hidden control is refused, so a script cannot do what a user at the screen could
    // not.
    if (!c || !c->active || !c->visible) {
      *why = "item " + step + " cannot be clicked now";
      return false;
    }
    ClickAt(d, item);
    return true;
  }
  *why = "unknown step \"" + step + "\"";
  return false;
}

std::string U8(const char16_t* t) { return tool::Utf8Text(t); }

// Reads back what is stored, not the program's variables. A key without a stored value prints as
// null, which differs from a stored empty text; a misspelt key would also just show null.
std::string ChoicesJson() {
  static const char* const kKeys[] = {"Auto rotate", "Auto Read Always", "Scanning interface",
                                      "Faster automatic scan 2", "Selected scanner",
                                      "Read slurs, hairpins and ties", "Move output scan",
                                      "Output Drag Mode", "Automatic page margins", "Splash screen",
                                      "Use Q4 Keypad", "Auto save period", "Read in one voice only",
                                      "Quick Prefs", "Instrument language"};
  tool::Json out;
  for (const char* key : kKeys) {
    std::string stored;
    const std::u16string k = AnsiToUnicode(key);
    out.Raw(key, Prefs_StoredValue(k.c_str(), &stored) ? tool::Json::Quote(stored) : "null");
  }
  return out.Text();
}

// These are the live settings, so they can be compared with the stored choices that ChoicesJson
// gives.
std::string ReadingJson() {
  return tool::Json()
      .Bool("ReadText", ReadText)
      .Bool("AdvancedCorrection", AdvancedCorrection)
      .Bool("ReadArticulation", ReadArticulation)
      .Bool("ReadGuitarFrames", ReadGuitarFrames)
      .Bool("ReadSmallNotes", ReadSmallNotes)
      .Bool("handwritten", g_ReadUsingHNP.load())
      .Text();
}

std::string TypesJson() {
  std::string t = "[";
  for (int i = 0; i < 16; ++i) t += std::string(i ? "," : "") + (ReadTextType[i] ? "1" : "0");
  std::string w = "[";
  for (int i = 0; i < 16; ++i) w += std::string(i ? "," : "") + (ReadTextTypeT[i] ? "1" : "0");
  return tool::Json().Raw("ReadTextType", t + "]").Raw("ReadTextTypeT", w + "]").Text();
}

// Lists the table as it stands after the steps, so a scan whose status or mark was changed by a
// click shows the new value.
std::string ScansJson() {
  std::string s = "[";
  for (int i = 0; i < nScans; ++i)
    s += (i ? "," : "") + tool::Json()
                              .Str("name", U8(ScanList[i].scanName))
                              .Int("status", ScanList[i].status)
                              .Bool("next", ScanList[i].flags & SCANFLAG_READ_NEXT)
                              .Text();
  return s + "]";
}

}  // namespace

int PrefsDialogsCommand(const tool::Args& args) {
  const std::string name = args[0];
  size_t first = 1;
  int stage = 0;
  if (name == "quickprefs") {
    if (args.size() < 2 || !Whole(args[1], &stage) || stage < 1) return tool::ToolUsage("quickprefs takes a stage of 1 or more");
    first = 2;
  }
  std::string clicks, scans, file, text;
  // Tells an empty --text from none at all: the first gives a zoom of 0, the second the default of
  // 50.
  bool hasText = false;
  for (size_t i = first; i < args.size(); ++i) {
    if (args[i] == "--clicks" && i + 1 < args.size()) clicks = args[++i];
    else if (args[i] == "--scans" && i + 1 < args.size()) scans = args[++i];
    else if (args[i] == "--file" && i + 1 < args.size()) file = args[++i];
    else if (args[i] == "--text" && i + 1 < args.size()) text = args[++i], hasText = true;
    else if (args[i] == "--answers" && i + 1 < args.size()) {
      if (!host::SetScriptedAnswersFromText(args[++i])) return tool::ToolUsage("--answers takes item numbers");
    } else if (args[i] == "--shot" && i + 1 < args.size()) {
      return tool::ToolFail("these dialogs' items are the display's: no shot");
    } else {
      return tool::ToolUsage("unexpected word " + args[i]);
    }
  }
  // A private folder for the page store and, unless one is named, the
  // preferences.
  char tmpl[] = "/tmp/tm-dialog-XXXXXX";
  // mkdtemp writes the folder's final name over the X's, so tmpl has to be a writable array.
  if (!mkdtemp(tmpl)) return tool::ToolFail("cannot make a private folder");
  const std::string work = tmpl;
  // Removes the folder on every return from here on. The error_code form keeps the destructor from
  // throwing when something cannot be deleted.
  struct Remove {
    std::string path;
    ~Remove() {
      std::error_code e;
      std::filesystem::remove_all(path, e);
    }
  } removeWork{work};
  // Has to come before the two loads below, so that they read this file. A file named with --file
  // lies outside the private folder and is kept.
  Prefs_UseFile(file.empty() ? work + "/preferences" : file);
  GFX_Setup();
  InstallDialogBoxes();
  RouteDialogItemHits();
  // The questions take the --answers in turn (then their default).
  host::SetAlertBackend([](const host::AlertRequest& r) {
    int item = 0;
    return host::TakeScriptedAnswer(&item) ? item : r.defaultItem;
  });
  loadGChoices();
  loadChoices();
  std::vector<std::string> notes;
  // The hooks below capture nothing, so they reach the local notes through this static pointer.
  // They may run only while this call is active.
  static std::vector<std::string>* s_notes = nullptr;
  s_notes = &notes;
  PrefsLinks().note = [](int m) { s_notes->push_back(std::to_string(m)); };
  PrefsLinks().twainselect = [] { return s_notes->push_back("twainselect"), 0; };
  PrefsLinks().readManuscript = [](int) { return s_notes->push_back("read"), 0; };
  PrefsLinks().openWebPage = [](const char16_t*) { s_notes->push_back("webpage"); };
  PrefsLinks().displayScanned = [](int scan) { s_notes->push_back("show " + std::to_string(scan)); };
  // Unlike the other hooks, this one also passes the question on, because the dialog needs an
  // answer; the note is logged first.
  PrefsLinks().ask = [](int m) {
    s_notes->push_back("ask " + std::to_string(m));
    return Msgs_ReportErrorR(m);
  };

  // Whatever is still open goes when the command ends, also on a failure.
  struct CloseAll {
    // Declared after notes and removeWork, so it is destroyed before them: dialogs are disposed of
    // while the log and the folder still exist.
    ~CloseAll() {
      for (DialogRef* d : {&prefsDlg, &listDlg, &zoomDlg, &texttypesDlg})
        if (*d) FW_DisposeDialog(*d), *d = 0;
    }
  } closeAll;
  if (name == "list") {
    char16_t programPath[kMaxPathUnits + 1];
    std::filesystem::create_directories(work + "/ZodedUrura_v5");
    if (!File_ProgramPath(work, programPath, kMaxPathUnits + 1)) return tool::ToolFail("no page store folder");
    // Copies a fixed 261 units whatever the path's length, so programPath must be at least that
    // long; the last unit is then set to 0 to end the text.
    std::copy(programPath, programPath + 261, ZodedUruraPath);
    ZodedUruraPath[260] = 0;
    nScans = 0;
    for (const std::string& s : Split(scans.empty() ? "0,3,4" : scans, ',')) {
      int status = 0;
      const bool next = !s.empty() && s.back() == '+';
      // "3+" becomes status 3 with the mark set. A lone "+" or an empty piece, as after a comma at
      // the end, is refused.
      if (!Whole(next ? s.substr(0, s.size() - 1) : s, &status) || status > 4 || nScans >= kMaxScans)
        return tool::ToolUsage("--scans takes statuses 0-4, each with + for read next");
      ScanRecord& r = ScanList[nScans];
      r = ScanRecord();
      r.scanId = int16_t(nScans + 1);
      r.globalId = nScans + 1;
      r.status = uint8_t(status);
      r.flags = next ? uint32_t(SCANFLAG_READ_NEXT) : 0u;
      const std::u16string scanName = AnsiToUnicode(("Scan " + std::to_string(nScans + 1)).c_str());
      // copy writes no terminating zero; the name relies on the record having been reset just
      // above.
      scanName.copy(r.scanName, scanName.size());
      ++nScans;
    }
    currScan = 0;
    OpenListDlg();
  } else if (name == "zoom") {
    scannedZoom = hasText ? std::atoi(text.c_str()) : 50;
    OpenZoomDlg();
  } else if (name == "texttypes") {
    OpenTextTypesDlg();
  } else if (name == "quickprefs") {
    if (!OpenQuickPrefs(stage, false)) return tool::ToolFail("the quick preferences of stage " + args[1] + " are refused");
  } else {
    OpenPreferencesDlg();
  }
  // Checked before the steps, so a dialog that never opened is not reported as closed by the
  // script.
  if (!Shown(name)) return tool::ToolFail("the dialog did not open");
  std::string why;
  // Without this test an empty list would still give one empty step, which Step refuses as
  // unknown.
  if (!clicks.empty())
    for (const std::string& step : Split(clicks, ','))
      if (!Step(name, step, &why)) return tool::ToolFail(why);

  tool::Json out;
  out.Bool("ok", true).Str("dialog", name).Bool("open", Shown(name) != 0);
  std::string said = "[";
  // Gathered before the dialog is closed below, so calls made by that closing are not in the
  // output.
  for (size_t i = 0; i < notes.size(); ++i) said += (i ? "," : "") + tool::Json::Quote(notes[i]);
  out.Raw("calls", said + "]");
  if (name == "prefs" || name == "quickprefs") {
    out.Int("tabs", PrefsTabCount()).Int("pane", prefsDlg ? currPrefsPane : -1).Int("stage", QuickPrefsStage);
    out.Raw("stored", ChoicesJson()).Raw("reading", ReadingJson()).Raw("text", TypesJson());
    // Comes after the stored choices were read, so the output shows what the script did and not
    // what the cancelling does.
    if (prefsDlg) PreferencesDlgCancel();
  } else if (name == "list") {
    out.Raw("scans", ScansJson()).Int("currScan", currScan);
    if (listDlg) ListDlgCancel();
  } else if (name == "zoom") {
    char16_t field[256] = {};
    if (zoomDlg) UniGetDlgItemText(zoomDlg, 8, field, 256);
    out.Int("zoom", scannedZoom).Str("field", U8(field));
    if (zoomDlg) ZoomDlgCancel();
  } else {
    std::string langs = "[";
    for (int i = 0; i < TextTypesLanguageCount(); ++i)
      langs += std::string(i ? "," : "") + std::to_string(TextTypesLanguageAt(i));
    out.Raw("languages", langs + "]").Int("Language", Language).Raw("text", TypesJson());
    // This dialog is ended with OK where the others are cancelled; the text types were already put
    // into the output, so the OK does not alter what is printed.
    if (texttypesDlg) TexttypesDlgOK();
  }
  out.Print();
  return 0;
}
