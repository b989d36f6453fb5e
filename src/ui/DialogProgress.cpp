// The progress dialog: one modeless window that every long step on the
// main thread shares. The work does not return to the event loop while it
// runs, so every change is drawn at once: the dialog's pending update is
// sent straight to its handler and the port shown (Window_UpdateNow), with
// no input handled in between.
#include <string>

#include "Code/Unicode/Utils/UniString.h"
#include "document/PageStoreLinks.h"
#include "host/Dialog.h"
#include "host/Window.h"
#include "platform/DialogKit.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/Msgs.h"
#include "platform/File.h"
#include "platform/TextBytes.h"
#include "platform/WindowLayer.h"
#include "ui/DialogBoxes.h"
#include "ui/Dialogs.h"

namespace {

// Shows the advance of a long step as texts and a bar running from 0 to 100. Opening creates the
// window or brings the existing one forward; later calls change item texts or the control's value
// and then draw, which leads through the window's own handler into the painting code. The window
// reference and the cached bar control are shared state, and updates do nothing until both are
// set. Closing drops both and ends the hourglass.
constexpr int kProgressDialog = 138;
constexpr host::Rgb kBackground = 0xF6F5F4;

host::Control* progressControl = nullptr;

std::u16string Lookup(int number) {
  // One unit more than the limit passed on, and zero-filled, so the text ends in a zero even when
  // the message fills the limit.
  char16_t text[513] = {};
  Msgs_Lookup(int16_t(number), text, 512);
  return text;
}

// Changes the stored text and the control's copy but draws nothing; callers follow with DrawNow. A
// closed dialog or an unknown item is ignored.
void SetItem(int item, const std::u16string& text) {
  if (!progressDlg) return;
  host::Dialog* d = DialogRecord(progressDlg);
  if (host::DialogItem* it = d ? d->Item(item) : nullptr) {
    it->text = UnicodeToUTF8(text.c_str());
    if (it->control) it->control->text = it->text;
  }
}

// Draws the dialog now: its update goes straight to the handler, and the
// port is shown without the loop running.
void DrawNow() {
  if (host::Window* w = HostWindow(progressDlg)) {
    w->InvalidateAll();
    Window_UpdateNow(progressDlg);
  }
}

void DrawLine(const host::DialogItem& it) {
  if (it.text.empty()) return;
  std::u16string text = platform::BytesToUtf16(it.text);
  Font_TextOut(it.rect.left, it.rect.top + 13, text.c_str());
}

void Draw(host::Dialog* d) {
  host::Port* port = d->port;
  if (!port) return;
  // GlobalDC is shared by the drawing calls, so the port that the interrupted step was using must
  // be put back at the end.
  host::Port* saved = GlobalDC;
  GlobalDC = port;
  port->SetBackColour(kBackground);
  port->EraseRect({0, 0, port->Width(), port->Height()});
  SetFont(2);
  SetTextColor(port, RGB(0, 0, 0));
  for (int item : {1, 3, 4})
    if (host::DialogItem* it = d->Item(item)) DrawLine(*it);
  if (host::DialogItem* bar = d->Item(2)) {
    const host::PortRect r = bar->rect;
    const int value = progressControl ? progressControl->value : 0;
    port->SetForeColour(0xFFFFFF);
    port->PaintRect(r);
    port->SetForeColour(0x3584E4);
    // Multiplying before dividing keeps the fraction in whole numbers: a bar 200 wide at value 25
    // is filled for 50. The frame comes afterwards so that it lies over the fill's edges.
    port->PaintRect({r.left, r.top, r.left + (r.right - r.left) * value / 100, r.bottom});
    port->SetForeColour(0x8B8E8F);
    port->SetPenSize(1);
    port->FrameRect(r);
  }
  DrawDialogBorder(progressDlg);
  GlobalDC = saved;
}

}  // namespace

int ProgressDlgProc(host::Window* target, host::Event& e) {
  if (!target || target->Id() != progressDlg || e.Class() != host::kWindowClass)
    return host::kEventNotHandled;
  host::Dialog* d = DialogRecord(progressDlg);
  if (!d) return host::kEventNotHandled;
  switch (e.Kind()) {
    case kDialogInitialise:
      CentreDialog(progressDlg);
      SetItem(1, u"");
      SetItem(3, Lookup(741));
      MakeStaticTextControls(progressDlg);
      progressControl = GetDlgItem(progressDlg, 2);
      if (progressControl) {
        // The same range that the clamp in UpdateProgressDialogValue keeps and that the division
        // by 100 in Draw relies on.
        progressControl->minimum = 0;
        progressControl->maximum = 100;
        progressControl->value = 0;
      }
      FW_ShowWindow(progressDlg);
      return 1;
    case host::kWindowUpdate:
      Draw(d);
      return host::kEventNoErr;
    case host::kWindowActivated:
    case host::kWindowDeactivated:
      GetDC(progressDlg);
      return host::kEventNoErr;
    default: return host::kEventNotHandled;
  }
}

void OpenProgressDlg() {
  // A second opening reuses the window and leaves the bar at its last value.
  if (progressDlg) {
    FW_ShowWindow(progressDlg);
    FW_SelectWindow(progressDlg);
    return;
  }
  const DialogUse* use = DialogUseOf(kProgressDialog);
  if (!OpenModelessDialog(&progressDlg, kProgressDialog, use->events, ProgressDlgProc)) return;
  DrawNow();
}

void OpenProgressDialogText(const char16_t* title, bool fileLine, bool note) {
  if (!progressDlg) {
    // The parameter text must be in place while the dialog is being created, and is emptied
    // afterwards so that it does not linger for a later one.
    ParamText(note ? Lookup(1183) : u"");
    OpenProgressDlg();
    ParamText(u"");
    if (!progressDlg) return;
  }
  // The title and its ending (at most 8 units).
  std::u16string ending = Lookup(616).substr(0, 8);
  SetItem(1, std::u16string(title ? title : u"") + ending);
  // Without a file line, item 3 keeps its earlier text, which is the opening message or the
  // previous file's name.
  if (fileLine) {
    std::u16string leaf = Str_LeafName(scannedFile);
    if (leaf.size() > 260) leaf.resize(260);
    SetItem(3, Lookup(605) + leaf + Lookup(606));
  }
  DrawNow();
}

void UpdateProgressDialogValue(int percent) {
  if (!progressDlg || !progressControl) return;
  // Out-of-range percentages stop at the ends: -5 becomes 0 and 130 becomes 100.
  progressControl->value = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  DrawNow();
}

void CloseProgressDialogNow() {
  if (!progressDlg) return;
  // The cached pointer belongs to the window's controls, so it is dropped before the window goes.
  progressControl = nullptr;
  CloseModelessDialog(&progressDlg);
  Hourglass_Off();
}

int ProgressValue() { return progressDlg && progressControl ? progressControl->value : 0; }

std::u16string ProgressItemText(int item) {
  host::Dialog* d = progressDlg ? DialogRecord(progressDlg) : nullptr;
  host::DialogItem* it = d ? d->Item(item) : nullptr;
  return it ? platform::BytesToUtf16(it->text) : u"";
}
