// tallowmere-tool dialog: opens one of the program's small dialogs as the
// program would and says how it ended.
//
//   dialog NAME [--answers LIST] [--text VALUE] [--shot OUT.png]
//
// NAME: progress, about, dpi, password, or a warning: bw, twain, bt,
// accuracy, handwritten, badstaves, scannedpage, percussion, tigerscan; or
// prefs, quickprefs STAGE, list, zoom, texttypes (with --clicks, --scans and
// --file: see cmd_dialog_prefs.cpp); or an object or instrument dialog on a
// score document (--doc: see cmd_dialog_objects.cpp).
// --answers: the items clicked in turn ("2,1"), as alerts take them.
// --text: what is typed: the resolution for dpi (opened on 300 dpi unless
// the text starts with "open:", "open:250" opening on 250 and typing
// nothing), the password for password, the percentage for progress.
// --shot: the dialog's drawing as a PNG picture (the program's own
// drawing; buttons and fields are the display's).
//
// Prints the ending item, the show-again flag (warnings), and the value
// taken (the resolution, the bar's value, whether a password was typed;
// never the password).
#include <algorithm>
#include <cstdlib>
#include <string>

#include "ToolCommand.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "host/Alert.h"
#include "host/Dialog.h"
#include "host/Window.h"
#include "imageinput/OpenDialogs.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Progress.h"
#include "platform/DialogKit.h"
#include "platform/Gfx.h"
#include "platform/WindowLayer.h"
#include "rendering/BadTiming.h"
#include "ui/DialogBoxes.h"

int PrefsDialogsCommand(const tool::Args& args);
int ObjectDialogsCommand(const tool::Args& args);
bool ObjectDialogNamed(const std::string& name);

namespace {

const char kUsage[] =
    "dialog NAME [STAGE] [--answers LIST] [--text VALUE] [--clicks LIST] [--scans LIST] [--file PATH] "
    "[--shot OUT.png] [--doc IN.opt [--select PAGE,STAVE,ITEM] [--stave S] [--out OUT.opt]]";

const struct {
  const char* name;
  int dialog;
} kWarnings[] = {{"bw", 148},         {"twain", 168},       {"bt", 164},
                 {"accuracy", 169},   {"handwritten", 184}, {"badstaves", 178},
                 {"scannedpage", 161}, {"percussion", 180}, {"tigerscan", 181}};

bool Shoot(int window, const std::string& path) {
  host::Window* w = HostWindow(window);
  return w && w->ThePort().WritePng(path);
}

int DialogCommand(const tool::Args& args) {
  if (args.empty()) return tool::ToolUsage("a dialog name");
  const std::string name = args[0];
  if (name == "prefs" || name == "quickprefs" || name == "list" || name == "zoom" || name == "texttypes")
    return PrefsDialogsCommand(args);
  if (ObjectDialogNamed(name)) return ObjectDialogsCommand(args);
  std::string text, shot;
  bool hasText = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--answers" && i + 1 < args.size()) {
      if (!host::SetScriptedAnswersFromText(args[++i])) return tool::ToolUsage("--answers takes item numbers");
    } else if (args[i] == "--text" && i + 1 < args.size()) {
      text = args[++i];
      hasText = true;
    } else if (args[i] == "--shot" && i + 1 < args.size()) {
      shot = args[++i];
    } else {
      return tool::ToolUsage("unexpected word " + args[i]);
    }
  }
  GFX_Setup();
  InstallDialogBoxes();
  imageinput::ProgressRecord().quiet = true;
  tool::Json out;
  out.Bool("ok", true).Str("dialog", name);
  bool shotTaken = shot.empty();

  for (const auto& w : kWarnings) {
    if (name != w.name) continue;
    if (w.dialog == 164) {
      const std::u16string pages = AnsiToUnicode(hasText ? text.c_str() : "1, 2");
      pages.copy(btwarning_str, std::min<size_t>(pages.size(), 255));
      btwarning_str[std::min<size_t>(pages.size(), 255)] = 0;
    }
    SetWarningHelpOpener([](const char16_t*) {});
    bool flag = true;
    const int item = RunWarningByNumber(w.dialog, &flag);
    out.Int("item", item).Bool("show_again", flag);
    if (!shot.empty()) return tool::ToolFail("a warning's buttons and text are the display's: no shot");
    out.Print();
    return 0;
  }
  if (name == "progress") {
    const int percent = hasText ? std::atoi(text.c_str()) : 0;
    OpenProgressDialog(int16_t(742), false, true);
    UpdateProgressDialog(percent);
    out.Int("value", ProgressValue());
    if (!shot.empty()) shotTaken = Shoot(progressDlg, shot);
    CloseProgressDialog();
  } else if (name == "about") {
    OpenAboutDlg();
    out.Bool("open", aboutDlg != 0);
    if (host::Window* w = HostWindow(aboutDlg)) {
      w->InvalidateAll();
      Window_UpdateNow(aboutDlg);
    }
    if (!shot.empty()) shotTaken = Shoot(aboutDlg, shot);
    if (aboutDlg) FW_DisposeDialog(aboutDlg);
    aboutDlg = 0;
  } else if (name == "dpi") {
    openScan.dpi = 300;
    if (hasText && text.rfind("open:", 0) == 0) {
      openScan.dpi = std::atoi(text.c_str() + 5);
    } else if (hasText) {
      imageinput::SetDpiDialogAnswers({std::atoi(text.c_str())});
    }
    const std::u16string leaf = u"page.tif";
    leaf.copy(scannedFile, leaf.size());
    scannedFile[leaf.size()] = 0;
    bool taken = false;
    static bool* s_taken = nullptr;
    s_taken = &taken;
    g_OpenQueueLinks.setDpi = [] { *s_taken = true; };
    const int before = openScan.dpi;
    ShowDpiModalDlg();
    out.Int("item", 1).Int("proposed", before < 150 ? 300 : before).Int("value", openScan.dpi).Bool("taken", taken);
  } else if (name == "password") {
    if (hasText) {
      static std::string s_typed;
      s_typed = text;
      imageinput::SetPasswordSource([] { return std::u16string(AnsiToUnicode(s_typed.c_str())); });
    }
    ShowPDFPasswordModalDlg();
    out.Int("item", 1).Bool("answered", g_PDFPassword[0] != 0);
  } else {
    return tool::ToolUsage("unknown dialog " + name);
  }
  if (!shotTaken) return tool::ToolFail("the picture could not be written: " + shot);
  out.Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND("dialog", kUsage, DialogCommand);
