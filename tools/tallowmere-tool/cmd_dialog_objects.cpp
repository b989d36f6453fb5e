// tallowmere-tool dialog NAME --doc IN.opt [--page N] [--select PAGE,STAVE,ITEM]
// [--answers LIST] [--out OUT.opt]: one of the score window's object or
// instrument dialogs, run headless on a score document as the program runs
// it, with the editor behind it.
//
// NAME: clef, symbol, keysig, timesig, tuplet, multirest, fingering, text,
// chord, transpose, inst (the stave of --stave S, or the next one with
// --stave 0), instsetup.
// --select PAGE,STAVE,ITEM: page PAGE is shown and the ITEM-th object
// (from 0) of stave STAVE (its slot: 1 the first music stave, 0 the page
// texts) on it is selected; else page 1 (or --page N) with nothing selected.
// --answers: what the user does, in turn, comma-separated:
//   ok, cancel          Return and Escape
//   N                   a click on item N
//   type:TEXT           TEXT typed into the dialog's field (replacing it)
//   type21:TEXT         the same into the time signature's denominator
//   pick:ITEM:V         pop-up ITEM set to entry V (1 the first), clicked
//   row:R, double:R     the list's row R clicked, or double-clicked (the
//                       instrument dialog: row:L:R, list 5 or 6)
//   rows:A+B            the set-up list's rows A and B selected
//   grid:X:Y            a click in the chord diagram, X and Y from its corner
//   up:ITEM, down:ITEM  the upper or lower half of the arrows ITEM
//   key:C               the character C typed
// --out: the score is saved there after the answers.
//
// Prints the dialog's state after the answers (open or not), the editor
// calls the dialog made, the beeps, the edit block (hex) and the staves.
#include <cstdlib>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "DocumentSession.h"
#include "ToolBox.h"
#include "ToolCommand.h"
#include "ToolScoreWindow.h"
#include "app/ObjectDialogWiring.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "document/StaveChannels.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/Selection.h"
#include "host/Alert.h"
#include "host/Dialog.h"
#include "host/Feedback.h"
#include "host/Window.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/WindowLayer.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/OutimageHeight.h"
#include "rendering/PassDrawing.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "ui/Choices.h"
#include "ui/Dialogs.h"
#include "ui/ObjectDialogs.h"
#include "ui/Startup.h"

int ObjectDialogsCommand(const tool::Args& args);

namespace {

struct Named {
  const char* name;
  DialogRef* handle;
  void (*open)();
  int field;  // the edit field "type:" writes into (0 none)
};

const Named kDialogs[] = {
    {"clef", &clefDlg, OpenClefDlg, 0},           {"symbol", &symbolDlg, OpenSymbolDlg, 0},
    {"keysig", &keysigDlg, OpenKeysigDlg, 9},     {"timesig", &timesigDlg, OpenTimesigDlg, 20},
    {"tuplet", &tupletDlg, OpenTupletDlg, 3},     {"multirest", &mrestDlg, OpenMultirestDlg, 4},
    {"fingering", &fingeringDlg, ShowFingeringDlg, 0}, {"text", &texteditDlg, ShowTextEditDlg, 4},
    {"chord", &chorddiagramDlg, ShowChordDiagramDlg, 0}, {"transpose", &transposeDlg, OpenTransposeDlg, 0},
    {"inst", &instDlg, OpenInstDlg, 11},          {"instsetup", &instsetupDlg, OpenInstSetupDlg, 0},
};

bool IsObjectDialog(const std::string& name) {
  for (const Named& n : kDialogs)
    if (name == n.name) return true;
  return false;
}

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

bool Whole(const std::string& s, int* out) { return tool::ParseNumber(s, out); }

void Send(DialogRef d, host::Event& e) {
  if (host::Window* w = HostWindow(d)) host::SendEvent(w, e);
}

void ClickPoint(DialogRef d, int x, int y) {
  host::Event e(host::kMouseClass, host::kMouseDown);
  e.Set(host::kParamLocal, host::PortPoint{x, y});
  Send(d, e);
}

void Click(DialogRef d, const host::PortRect& r) { ClickPoint(d, (r.left + r.right) / 2, (r.top + r.bottom) / 2); }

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

host::DialogItem* ItemOf(DialogRef d, int item) {
  host::Dialog* rec = DialogRecord(d);
  return rec ? rec->Item(item) : nullptr;
}

// The dialog's list for a row step: the instrument dialog names its list.
host::Control* ListOf(DialogRef d, int item) {
  if (item) return GetDlgItem(d, item);
  host::Dialog* rec = DialogRecord(d);
  for (int n = 1; rec && n <= rec->ItemCount(); ++n)
    if (rec->Item(n)->control && rec->Item(n)->control->type == host::ControlType::List) return rec->Item(n)->control;
  return nullptr;
}

bool Step(const Named& chosen, const std::string& step, std::string* why) {
  // The set-up dialog's Change and Add open the instrument dialog: the
  // steps then go to it until it closes.
  const Named& named = chosen.handle == &instsetupDlg && instDlg ? kDialogs[10] : chosen;
  const DialogRef d = *named.handle;
  if (!d) {
    *why = "the dialog is closed before \"" + step + "\"";
    return false;
  }
  int n = 0;
  if (step == "ok") return Key(d, 13), true;
  if (step == "cancel") return Key(d, 27), true;
  const std::vector<std::string> w = Split(step, ':');
  if ((w[0] == "type" || w[0] == "type21") && w.size() >= 2) {
    const int field = w[0] == "type21" ? 21 : named.field;
    if (!field) {
      *why = "this dialog has no field to type into";
      return false;
    }
    const std::u16string text = AnsiToUnicode(step.substr(w[0].size() + 1).c_str());
    UniSetDlgItemText(d, field, text.c_str());
    // The key event the dialogs read their fields on.
    host::Event down(host::kKeyboardClass, host::kKeyDown);
    down.Set(host::kParamChar, uint32_t(0));
    Send(d, down);
    host::Event up(host::kKeyboardClass, host::kKeyUp);
    Send(d, up);
    return true;
  }
  if (w[0] == "pick" && w.size() == 3 && Whole(w[1], &n)) {
    int v = 0;
    host::Control* c = GetDlgItem(d, n);
    if (!c || !Whole(w[2], &v) || v < 1 || v > int(c->menu.size())) {
      *why = "no entry " + w[2] + " in pop-up " + w[1];
      return false;
    }
    c->value = v;
    Click(d, ItemOf(d, n)->rect);
    return true;
  }
  if ((w[0] == "row" || w[0] == "double") && (w.size() == 2 || w.size() == 3)) {
    int item = 0, row = 0;
    if (w.size() == 3 && !Whole(w[1], &item)) item = -1;
    host::Control* list = item >= 0 ? ListOf(d, item) : nullptr;
    if (!list || !Whole(w.back(), &row) || row < 0 || row >= list->rows) {
      *why = "no row " + w.back();
      return false;
    }
    list->selRow = row;
    list->selectedRows.assign(size_t(list->rows), 0);
    list->selectedRows[size_t(row)] = 1;
    if (w[0] == "double") ++list->activations;
    Click(d, list->bounds);
    return true;
  }
  if (w[0] == "rows" && w.size() == 2) {
    host::Control* list = ListOf(d, 0);
    if (!list) return *why = "no list", false;
    list->selectedRows.assign(size_t(list->rows), 0);
    list->selRow = -1;
    for (const std::string& r : Split(w[1], '+')) {
      if (!Whole(r, &n) || n < 0 || n >= list->rows) return *why = "no row " + r, false;
      list->selectedRows[size_t(n)] = 1;
      if (list->selRow < 0) list->selRow = n;
    }
    Click(d, list->bounds);
    return true;
  }
  if (w[0] == "grid" && w.size() == 3) {
    int x = 0, y = 0;
    host::DialogItem* it = ItemOf(d, 8);
    if (!it || !Whole(w[1], &x) || !Whole(w[2], &y)) return *why = "grid takes X:Y", false;
    ClickPoint(d, it->rect.left + x, it->rect.top + y);
    return true;
  }
  if ((w[0] == "up" || w[0] == "down") && w.size() == 2 && Whole(w[1], &n)) {
    host::DialogItem* it = ItemOf(d, n);
    if (!it) return *why = "no item " + w[1], false;
    host::PortRect r = it->rect;
    const int mid = (r.top + r.bottom) / 2;
    if (w[0] == "up") r.bottom = mid;
    else r.top = mid;
    Click(d, r);
    return true;
  }
  if (w[0] == "key" && w.size() == 2 && Whole(w[1], &n)) return Key(d, uint32_t(n)), true;
  if (Whole(step, &n)) {
    host::DialogItem* it = ItemOf(d, n);
    if (!it || (it->control && (!it->control->active || !it->control->visible))) {
      *why = "item " + step + " cannot be clicked now";
      return false;
    }
    Click(d, it->rect);
    return true;
  }
  *why = "unknown step \"" + step + "\"";
  return false;
}

std::string StavesJson() {
  std::string s = "[";
  for (int k = 1; k < ScoreSlotCount(); ++k)
    s += (k > 1 ? "," : "") + tool::Json::Quote(UnicodeToUTF8(StaveListName(k).c_str()));
  return s + "]";
}

// The dialogs left open go when the command ends, whichever way it ends.
struct OpenDialogsGo {
  OpenDialogsGo() = default;
  OpenDialogsGo(const OpenDialogsGo&) = delete;
  OpenDialogsGo& operator=(const OpenDialogsGo&) = delete;
  ~OpenDialogsGo() {
    for (const Named& n : kDialogs)
      if (*n.handle) {
        FW_DisposeDialog(*n.handle);
        *n.handle = 0;
      }
  }
};

std::string CallsJson() {
  std::string s = "[";
  for (size_t i = 0; i < ObjectDialogCalls().size(); ++i)
    s += (i ? "," : "") + tool::Json::Quote(ObjectDialogCalls()[i]);
  return s + "]";
}

}  // namespace

int ObjectDialogsCommand(const tool::Args& args) {
  const std::string name = args[0];
  const Named* named = nullptr;
  for (const Named& n : kDialogs)
    if (name == n.name) named = &n;
  if (!named) return tool::ToolUsage("unknown dialog " + name);
  std::string in, out, select, answers;
  int page = 1, stave = -1;
  for (size_t i = 1; i < args.size(); ++i) {
    const bool more = i + 1 < args.size();
    if (args[i] == "--doc" && more) in = args[++i];
    else if (args[i] == "--out" && more) out = args[++i];
    else if (args[i] == "--select" && more) select = args[++i];
    else if (args[i] == "--answers" && more) answers = args[++i];
    else if (args[i] == "--page" && more && Whole(args[i + 1], &page) && page >= 1) ++i;
    else if (args[i] == "--stave" && more && Whole(args[i + 1], &stave) && stave >= 0) ++i;
    else return tool::ToolUsage("unexpected word " + args[i]);
  }
  if (in.empty()) return tool::ToolUsage("--doc IN.opt is needed");
  int selPage = 0, selStave = 0, selItem = 0;
  if (!select.empty()) {
    const std::vector<std::string> p = Split(select, ',');
    if (p.size() != 3 || !Whole(p[0], &selPage) || !Whole(p[1], &selStave) || !Whole(p[2], &selItem) ||
        selPage < 1 || selStave < 0 || selItem < 0)
      return tool::ToolUsage("--select takes PAGE,STAVE,ITEM");
    page = selPage;
  }
  tool::DocumentSession session;
  std::string error;
  if (!session.OpenDocument(in, out.empty() ? in : out, &error)) return tool::ToolFail(error);
  if (page > NumPages)
    return tool::ToolFail("page " + std::to_string(page) + ": the score has " + std::to_string(NumPages) + " pages");
  tool::SetUpScoreEditor();
  InstallObjectDialogHooks();
  SetFlashWait([](int) {});
  tool::ShowPage(page);
  LayOutShownPage();
  if (!select.empty()) {
    int found = -1;
    for (int k = 0, seen = 0; k < ndrawn && found < 0; ++k)
      if (drawndata[k].stave == selStave && seen++ == selItem) found = k;
    if (found < 0) return tool::ToolFail("--select " + select + ": no such object on the page");
    clearSelection();
    selrectn = found;
    if (!seteditBlock()) return tool::ToolFail("--select " + select + ": the object cannot be edited");
    currStave = drawndata[found].dstave >= 0 ? int(drawndata[found].dstave) : -2;
  }
  if (stave >= 0) currInst = stave == 0 ? ScoreSlotCount() - 1 : stave - 1;
  const unsigned beepsBefore = host::BeepsSoFar();
  ObjectDialogCalls().clear();
  const OpenDialogsGo dialogsGo;
  named->open();
  const bool opened = *named->handle != 0;
  for (const std::string& step : answers.empty() ? std::vector<std::string>() : Split(answers, ',')) {
    std::string why;
    if (!Step(*named, step, &why)) return tool::ToolFail(why);
  }
  tool::Json j;
  j.Bool("ok", true).Str("dialog", name).Bool("opened", opened).Bool("open", *named->handle != 0);
  j.Raw("calls", CallsJson()).Int("beeps", int(host::BeepsSoFar() - beepsBefore));
  if (editBlock && editrectn >= 0) j.Str("block", tool::Hex(editBlock, getnumbytes(editBlock)));
  j.Int("staves", ScoreSlotCount()).Raw("names", StavesJson());
  if (!out.empty()) {
    if (!session.Save(&error)) return tool::ToolFail(error);
    j.Str("saved", out);
  }
  j.Print();
  return 0;
}

bool ObjectDialogNamed(const std::string& name) { return IsObjectDialog(name); }
