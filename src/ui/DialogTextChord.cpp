// The text dialog and the chord-diagram editor: both edit the item the
// editor holds in its edit block and hand it back with an amend.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniPrintf.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/pagebuild/ChordDiagramItem.h"
#include "export/InstrumentTable.h"
#include "host/Dialog.h"
#include "host/Port.h"
#include "host/Window.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/WindowLayer.h"
#include "ui/Dialogs.h"
#include "ui/ObjectDialogs.h"

namespace {

// Runs two modeless editors on the same pattern. On initialise a handler decodes the edit block
// into controls and file-level working state; later events change only those. OK collects the
// values, closes the window, encodes them into the block and calls the editor's hooks to amend and
// redraw, while Cancel just closes. The score version decides the byte layout, so reading and
// writing must use the same rules for it. The public functions hold the conversions between kinds,
// pop-up entries, bytes and clicks that the handlers rely on.
constexpr int kTextDialog = 156, kTextItems = 159, kChordDialog = 179;
// The limit includes the style marks that WriteTextItem puts in front, so a bold italic text has
// room for 158 units of words.
constexpr int kMostTextUnits = 160;

// The messages of the playback meanings.
constexpr int kMsgNone = 589, kMsgPlain = 588, kMsgArticulation = 590, kMsgCopyright = 591;
constexpr int kMsgTitle = 599, kMsgPageText = 598, kMsgDefaultTempo = 600;
constexpr int kMsgTempoStart = 1292, kMsgTempoEnd = 587, kMsgVolumeUp = 593, kMsgVolumeDown = 594;
constexpr int kMsgDynamicStart = 595, kMsgValueEnd = 596, kMsgSwing = 584, kMsgProgram = 585;
constexpr int kMsgTranspose = 592, kMsgSpeed = 597;
constexpr int kMsgToCoda = 1293, kMsgRepeat = 1220, kMsgNoJump = 1221, kMsgCoda = 1222, kMsgFine = 1223;
constexpr int kMsgJump = 1224, kMsgEndings = 1294, kMsgSeparator = 624;

std::u16string Message(int number) {
  char16_t text[257] = {};
  UniLoadString(nullptr, unsigned(number), text, 257);
  return text;
}

void Record(const std::string& call) { ObjectDialogCalls().push_back(call); }

int ItemVersion() { return int(CurrentScoreVersion.load()); }

// Null when no editor hook is installed or the hook has no block; the handlers then show defaults
// and OK writes nothing.
uint8_t* EditItem() { return g_ObjectDialogEditor.editBlock ? g_ObjectDialogEditor.editBlock() : nullptr; }
bool Placing() { return g_ObjectDialogEditor.placing && g_ObjectDialogEditor.placing(); }

// The edit block must be fully written before this call. The amend comes first so that the redraw
// follows the changed item; either hook may be absent.
void Apply() {
  Record("updateEditor(amend)");
  if (g_ObjectDialogEditor.applyEditBlock) g_ObjectDialogEditor.applyEditBlock();
  if (g_ObjectDialogEditor.redrawScore) g_ObjectDialogEditor.redrawScore();
}

// Folds only A to Z, in copies of both strings, and other letters must match exactly. It finds the
// word inside longer ones too, so "To" is found in "Story".
bool ContainsNoCase(const std::u16string& text, const char16_t* word) {
  std::u16string a = text, b = word;
  auto lower = [](std::u16string& s) {
    for (char16_t& c : s)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  };
  lower(a);
  lower(b);
  return a.find(b) != std::u16string::npos;
}

std::u16string Framed(int before, int value, int after) {
  char16_t text[512] = {};
  _Uni_sprintf(text, 512, u"%s%d%s", Message(before).c_str(), value, Message(after).c_str());
  return text;
}

// Gives the byte where the words begin. Versions above 2 have a two-byte length and so start one
// later, and kind 12 has one extra byte before its words. In version 3 that makes 5 for kind 21, 6
// for kind 12 and 7 for a page text.
int TextStart(bool relative, int kind, int version) {
  const int lift = version > 2 ? 1 : 0;
  if (!relative) return 6 + lift;
  return 4 + lift + (kind == 12 ? 1 : 0);
}

void Paint(DialogRef dialog) {
  host::Dialog* d = DialogRecord(dialog);
  if (!d || !d->port) return;
  // The port in use before is restored at the end, since painting can come between other drawing
  // that depends on GlobalDC.
  host::Port* saved = GlobalDC;
  GlobalDC = d->port;
  d->port->SetBackColour(0xF6F5F4);
  d->port->EraseRect({0, 0, d->port->Width(), d->port->Height()});
  DrawDefaultBorder(dialog, 1);
  DrawDialogBorder(dialog);
  GlobalDC = saved;
}

// ---- The text dialog ----

int texttype = 0;
// Filled from the item on opening and written back by TextOK. The value of relative also fixes
// which family of kinds the pop-up offers, so an edit cannot turn a relative text into a page
// text.
bool relative = false, bold = false, italic = false, underline = false;
// The pop-up's entry on opening: OK keeps the item's kind unless the user
// chose another entry (kinds 9, 10 and 12 have no entry of their own).
int openingEntry = 0;

// Pop-up entries count from 1 and table positions from 0. Kind 9 has style position 7 and opens
// clamped to entry 6; without the first test, an untouched OK would read that entry as kind 0.
// Selecting another entry and then returning to 6 also gives the original kind back.
int KindShown() {
  host::Control* c = GetDlgItem(texteditDlg, 3);
  const int entry = c ? c->value : 0;
  if (entry == openingEntry && TextStyleItem(texttype) >= 6) return texttype;
  return TextComboItem(relative, entry - 1);
}

void ShowMeaning() {
  char16_t words[256] = {};
  UniGetDlgItemText(texteditDlg, 4, words, 256);
  std::u16string text = words;
  // Cut to the stored limit before it is interpreted, so that a very long text is not judged by
  // its far end.
  if (text.size() > size_t(kMostTextUnits)) text.resize(kMostTextUnits);
  std::u16string meaning;
  getMIDIEffect(relative, KindShown(), text.c_str(), &meaning);
  UniSetDlgItemText(texteditDlg, 6, meaning.c_str());
}

void TextCancel() { CloseModelessDialog(&texteditDlg); }

// Reads the field and the pop-up before closing, because the controls go with the window. The
// window closes even when there is no item to write.
void TextOK() {
  uint8_t* item = EditItem();
  char16_t words[256] = {};
  UniGetDlgItemText(texteditDlg, 4, words, 256);
  const int kind = KindShown();
  CloseModelessDialog(&texteditDlg);
  if (!item) return;
  WriteTextItem(item, ItemVersion(), kind, bold, italic, underline, words);
  Record("SetTextEditBlock(" + std::to_string(kind) + ")");
  Apply();
}

// ---- The chord diagram ----

guitarframe guitarFrame{};
constexpr int kDiagram = 8;

host::PortRect DiagramRect() {
  host::Dialog* d = DialogRecord(chorddiagramDlg);
  host::DialogItem* it = d ? d->Item(kDiagram) : nullptr;
  return it ? it->rect : host::PortRect{};
}

// Decides whether the diagram is drawn in black on white and whether clicks on it or on the arrows
// change anything.
bool GridShown() { return IsDlgButtonChecked(chorddiagramDlg, 7) != 0; }

// Must run after any change to the two check boxes: item 6 governs the three pop-ups, and item 7
// the diagram and its arrows.
void setEnabledChordDiagramControls() {
  const bool name = IsDlgButtonChecked(chorddiagramDlg, 6) != 0;
  for (int item : {3, 4, 5}) EnableControlYesNo(GetDlgItem(chorddiagramDlg, item), name);
  for (int item : {8, 9}) EnableControlYesNo(GetDlgItem(chorddiagramDlg, item), GridShown());
}

void redrawChordDiagram() {
  if (host::Window* w = HostWindow(chorddiagramDlg)) w->InvalidateAll();
}

// Truncates each edge after adding the size, so a bar of whole thickness keeps it at fractional
// places: x 10.6 with w 4 paints from 10 to 14.
void Bar(host::Port& port, double x, double y, double w, double h) {
  port.PaintRect({int(x), int(y), int(x + w), int(y + h)});
}

// Every measure derives from f, a tenth of the width. At width 120, f is 12: the strings start at
// 12, 24 and so on to 72 from the left, and the cross lines at 21 to 81 from the top.
// ChordDiagramClick uses the same unit, so a change of proportions here needs a matching one
// there.
void drawChordDiagram(host::Port& port, const host::PortRect& r, const guitarframe& frame, bool enabled) {
  const int w = r.right - r.left;
  const double f = ChordFretHeight(w);
  const host::Rgb ink = enabled ? 0x000000 : 0x8B8E8F;
  if (enabled) {
    port.SetForeColour(0xFFFFFF);
    port.PaintRect(r);
  }
  port.SetForeColour(0x000000);
  port.SetPenSize(1);
  port.FrameRect({r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
  port.SetForeColour(ink);
  const double x0 = r.left, y0 = r.top;
  // The extra 4 carries each line across the full thickness of the last string.
  for (int i = 0; i < 6; ++i) Bar(port, x0 + f, y0 + 1.75 * f + i * f, 5 * f + 4, 4);
  for (int j = 0; j < 6; ++j) {
    const double sx = x0 + f + j * f;
    Bar(port, sx, y0 + 1.75 * f, 4, 5 * f);
    const double cx = sx + 2;
    const int v = frame.strings[j];
    // A string value of 0 draws a ring above the grid, 1 to 6 a filled dot in that row, and
    // anything else, normally 7, a cross.
    if (v == 0) {
      const double rad = 2 * f / 5, cy = y0 + f - 4;
      port.SetPenSize(2);
      port.FrameOval({int(cx - rad), int(cy - rad), int(cx + rad), int(cy + rad)});
      port.SetPenSize(1);
    } else if (v >= 1 && v <= 6) {
      // Row 1 lies just below the top line, hence v - 1. With f at 12, value 2 puts the centre at
      // 21 + 12 + 6 - 2 = 37, with a radius of 4.
      const double rad = 2 * f / 6, cy = y0 + 1.75 * f + (v - 1) * f + f / 2 - 2;
      port.PaintOval({int(cx - rad), int(cy - rad), int(cx + rad), int(cy + rad)});
    } else {
      const double half = 2 * f / 5, cy = y0 + 1.25 * f;
      port.SetPenSize(2);
      port.MoveTo(int(cx - half), int(cy - half));
      port.LineTo(int(cx + half), int(cy + half));
      port.MoveTo(int(cx + half), int(cy - half));
      port.LineTo(int(cx - half), int(cy + half));
      port.SetPenSize(1);
    }
  }
  // A first fret of 0 means no label. The upper bound also keeps the text short: "15fr" and its
  // ending zero take 5 of the 8 bytes.
  if (frame.firstFret != 0 && frame.firstFret <= 15) {
    cairo_t* cr = port.Context();
    if (cr) {
      char label[8];
      std::snprintf(label, sizeof label, "%dfr", int(frame.firstFret));
      // Font, size and colour are set on the port's own cairo context, so save and restore keep
      // them out of later drawing.
      cairo_save(cr);
      cairo_select_font_face(cr, "Times", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr, double(4 * w / 30));
      const double grey = enabled ? 0.0 : 0.55;
      cairo_set_source_rgb(cr, grey, grey, grey);
      cairo_move_to(cr, int(x0 + 6 * f + f / 2 + 1), int(y0 + 2.75 * f));
      cairo_show_text(cr, label);
      cairo_restore(cr);
      // The label went straight to cairo, past the port's own drawing calls, so the port has to be
      // told which area changed.
      port.Changed(r);
    }
  }
}

// Nothing needs undoing: clicks changed only guitarFrame, which is loaded afresh from the item at
// the next opening.
void ChordCancel() { CloseModelessDialog(&chorddiagramDlg); }

// Check boxes and pop-ups are read before the window closes. guitarFrame is file-level state and
// outlives it, so it can be written afterwards.
void ChordOK() {
  uint8_t* item = EditItem();
  const bool name = IsDlgButtonChecked(chorddiagramDlg, 6) != 0, grid = GridShown();
  int values[3] = {};
  for (int i = 0; i < 3; ++i)
    if (host::Control* c = GetDlgItem(chorddiagramDlg, 3 + i)) values[i] = c->value;
  CloseModelessDialog(&chorddiagramDlg);
  if (!item) return;
  const int version = ItemVersion();
  const int32_t room = item ? getnumbytes(item) : 0;
  // Pop-up entries count from 1 and the block's values from 0, the reverse of the step taken on
  // opening.
  pagebuild::SetGuitarChordBlockText(item, room, version, name, values[0] - 1, values[1] - 1, values[2] - 1);
  pagebuild::SetGuitarChordBlockSymbol(item, room, version, grid, guitarFrame);
  Record("SetGuitarChordBlock(" + std::to_string(values[0] - 1) + ", " + std::to_string(values[1] - 1) + ", " +
         std::to_string(values[2] - 1) + ")");
  Apply();
}

// The check boxes are switched here, so the states read are those before the click. With both set,
// a click on 6 clears it and the next sets it again; with only 6 set, a click on 6 changes
// nothing.
void ChordItem(int item) {
  if (item == 6 || item == 7) {
    const int other = item == 6 ? 7 : 6;
    const bool on = IsDlgButtonChecked(chorddiagramDlg, item) != 0;
    const bool partner = IsDlgButtonChecked(chorddiagramDlg, other) != 0;
    // At least one of the two stays set.
    if (!on) CheckButton(chorddiagramDlg, item, true);
    else if (partner) CheckButton(chorddiagramDlg, item, false);
    setEnabledChordDiagramControls();
    redrawChordDiagram();
  } else if (item == 9) {
    // Handled by the arrows' halves in the handler.
  }
}

// Answers true for a press inside the arrows' rectangle even when the grid is off, so that the
// press goes no further; false lets the handler pass it on.
bool ChordArrows(host::Event& e) {
  host::Dialog* d = DialogRecord(chorddiagramDlg);
  host::DialogItem* it = d ? d->Item(9) : nullptr;
  host::PortPoint p{};
  if (!it || !e.Get(host::kParamLocal, &p)) return false;
  const host::PortRect& r = it->rect;
  if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return false;
  if (!GridShown()) return true;
  const int before = guitarFrame.firstFret;
  // The upper half raises the fret and the lower half lowers it, held within 0 to 15. For a
  // rectangle from 100 to 120 the middle is 110: a press at 109 adds one, and at 110 takes one
  // away.
  const int now = std::max(0, std::min(15, before + (p.y < (r.top + r.bottom) / 2 ? 1 : -1)));
  guitarFrame.firstFret = uint8_t(now);
  if (it->control) it->control->value = now;
  if (now != before) redrawChordDiagram();
  return true;
}

}  // namespace

// ---- Texts ----

bool RelativeText(int kind) {
  switch (kind) {
    case 0: case 1: case 4: case 9: case 10: case 12: case 21: case 22: case 23: return true;
    default: return false;
  }
}

// Positions 0 to 5 are the inverse of TextComboItem: kind 25 gives 1, and page position 1 gives 25
// back. Kinds 9, 10 and 12 get numbers past the pop-up's end, which KindShown uses to recognise
// them. Unlisted kinds fall to 0.
int TextStyleItem(int kind) {
  switch (kind) {
    case 21: case 5: return 0;
    case 22: case 25: return 1;
    case 23: case 6: return 2;
    case 1: case 7: return 3;
    case 4: case 8: return 4;
    case 0: case 17: return 5;
    case 9: return 7;
    case 10: return 8;
    case 12: return 9;
    default: return 0;
  }
}

int TextComboItem(bool rel, int position) {
  // The order must match the two runs of caption messages loaded in TextEditDlgProc and the
  // positions in TextStyleItem.
  static const int kRelative[6] = {21, 22, 23, 1, 4, 0};
  static const int kPage[6] = {5, 25, 6, 7, 8, 17};
  if (position < 0 || position > 5) return 0;
  return rel ? kRelative[position] : kPage[position];
}

// Chooses a description from the kind first and from the words only where the kind depends on
// them. The result is true in every case, and out may be null.
bool getMIDIEffect(bool rel, int kind, const char16_t* text, std::u16string* out) {
  const std::u16string t = text ? text : u"";
  std::u16string s;
  int effect = 0, value = 0;
  if (rel) {
    switch (kind) {
      case 1: s = Message(kMsgArticulation); break;
      case 9: s = Message(ContainsNoCase(t, u"To") ? kMsgToCoda : kMsgRepeat); break;
      case 10:
        // The tests run in order, so words holding both "coda" and "fine" get the coda message.
        s = t.empty() ? Message(kMsgNoJump)
            : ContainsNoCase(t, u"coda") ? Message(kMsgCoda)
            : ContainsNoCase(t, u"fine") ? Message(kMsgFine)
                                         : Message(kMsgJump);
        break;
      case 12: {
        int values[8] = {};
        // Takes at most 8 numbers. Values 1 and 3 give the opening message, then 1, the separator
        // and 3; with no numbers the opening message stands alone.
        const int n = integersInString(t.c_str(), values, 8);
        s = Message(kMsgEndings);
        for (int i = 0; i < n; ++i) {
          char16_t number[16];
          _Uni_sprintf(number, 16, u"%d", values[i]);
          if (i) s += Message(kMsgSeparator);
          s += number;
        }
        break;
      }
      case 21:
        // A refused text is given effect 0, so the switch ends at the message for no effect
        // whatever the call left in the variable.
        if (!interpretMusicText(t.c_str(), &effect, &value)) effect = 0;
        switch (effect) {
          case 1: s = Framed(kMsgDynamicStart, value, kMsgValueEnd); break;
          // The sign selects the message and is then dropped from the number: -10 shows the
          // volume-down words with 10.
          case 2: s = Framed(value >= 0 ? kMsgVolumeUp : kMsgVolumeDown, std::abs(value), kMsgValueEnd); break;
          case 3: s = Message(kMsgSwing); break;
          case 4: s = Framed(kMsgTranspose, value, kMsgValueEnd); break;
          case 7:
            // -1 selects the default message instead of a name. Other values are looked up one
            // higher, so 0 asks for string 1, and a null name leaves the message without one.
            if (value == -1) {
              s = Message(kMsgDefaultTempo);
            } else {
              s = Message(kMsgProgram);
              const char16_t* name = getMIDIString(value + 1);
              if (name) s += name;
            }
            break;
          default: s = Message(kMsgNone); break;
        }
        break;
      case 23:
        // The tempo search runs only when the first reading fails. A text read successfully with
        // an effect other than 5 or 6 therefore gets the plain message.
        if (interpretMusicText(t.c_str(), &effect, &value)) {
          if (effect == 5) s = Framed(kMsgTempoStart, value, kMsgTempoEnd);
          else if (effect == 6) s = Framed(kMsgSpeed, value, kMsgValueEnd);
          else s = Message(kMsgPlain);
        } else if (retrieveTempo(t.c_str(), &value)) {
          s = Framed(kMsgTempoStart, value, kMsgTempoEnd);
        } else {
          s = Message(kMsgPlain);
        }
        break;
      case 0: case 4: case 22: s = Message(kMsgNone); break;
      default: s = Message(kMsgPlain); break;
    }
  } else {
    switch (kind) {
      case 5: s = Message(kMsgTitle); break;
      case 6: case 7: case 17: case 25: s = Message(kMsgPageText); break;
      case 8: s = Message(kMsgCopyright); break;
      default: s = Message(kMsgPlain); break;
    }
  }
  if (s.size() > 256) s.resize(256);
  if (out) *out = s;
  return true;
}

// Decodes an item without changing it. The three flags must be valid pointers and are cleared
// first, so they are false even when the item is refused.
std::u16string TextItemWords(const uint8_t* item, int version, bool* b, bool* i, bool* u) {
  *b = *i = *u = false;
  // The low three bits must be 7, and the upper five hold the kind: a first byte of 175 is 21 * 8
  // + 7, a text of kind 21.
  if (!item || (item[0] & 7) != 7) return u"";
  const int kind = item[0] >> 3;
  const int total = getnumbytes(item);
  const int start = TextStart(RelativeText(kind), kind, version);
  std::u16string words;
  if (version > 2) {
    // Units are stored low byte first; an odd byte left at the end is skipped.
    for (int at = start; at + 1 < total; at += 2) words += char16_t(item[at] | (item[at + 1] << 8));
  } else {
    for (int at = start; at < total; ++at) words += char16_t(item[at]);
  }
  size_t k = 0;
  // Each mark is taken once and only in the order 13, 15, 17, the order WriteTextItem uses. With
  // 15 before 13, the 13 would stay in the words.
  if (k < words.size() && words[k] == 13) *b = true, ++k;
  if (k < words.size() && words[k] == 15) *i = true, ++k;
  if (k < words.size() && words[k] == 17) *u = true, ++k;
  return words.substr(k);
}

// Writes in place and is given no size, so the block must have room for the longest result: 7 + 2
// * 160 = 327 bytes in versions above 2.
void WriteTextItem(uint8_t* item, int version, int kind, bool b, bool i, bool u, const std::u16string& words) {
  if (!item) return;
  const bool rel = RelativeText(kind);
  const int oldKind = item[0] >> 3;
  // Kind 12 has a byte just before its words. It is set to 1 only when the item becomes kind 12;
  // an item already of that kind keeps its own value. This needs the old kind, read before the
  // first byte is overwritten.
  if (kind == 12 && oldKind != 12) item[version > 2 ? 5 : 4] = 1;
  item[0] = uint8_t((item[0] & 7) | (kind << 3));
  std::u16string text;
  if (b) text += char16_t(13);
  if (i) text += char16_t(15);
  if (u) text += char16_t(17);
  text += words;
  if (text.size() > size_t(kMostTextUnits)) text.resize(kMostTextUnits);
  // Uses the new kind, so an item leaving kind 12 has its words placed one byte earlier.
  const int start = TextStart(rel, kind, version);
  const int units = int(text.size());
  if (version > 2) {
    for (int k = 0; k < units; ++k) {
      item[start + 2 * k] = uint8_t(text[size_t(k)] & 0xFF);
      item[start + 2 * k + 1] = uint8_t(text[size_t(k)] >> 8);
    }
    // The length leaves out the first byte and the length's own two bytes. Four units of kind 21
    // start at 5 and end at 13, which stores 10.
    const int length = start + 2 * units - 3;
    item[1] = uint8_t(length & 0xFF);
    item[2] = uint8_t(length >> 8);
  } else {
    for (int k = 0; k < units; ++k) {
      const char16_t c = text[size_t(k)];
      // Older versions have one byte per unit, so a character from 256 up is stored as a question
      // mark.
      item[start + k] = uint8_t(c < 256 ? c : '?');
    }
    // Here the length is a single byte, so only 2 is taken off. The longest text gives 6 + 160 - 2
    // = 164, which fits.
    item[1] = uint8_t(start + units - 2);
  }
}

int TextEditDlgProc(host::Window* target, host::Event& e) {
  if (!target || !texteditDlg || target->Id() != texteditDlg) return host::kEventNotHandled;
  if (e.Class() == host::kWindowClass && e.Kind() == kDialogInitialise) {
    SetEditTextControls(texteditDlg, kTextItems);
    MouseDialog(texteditDlg);
    const uint8_t* item = EditItem();
    texttype = item ? item[0] >> 3 : 0;
    relative = RelativeText(texttype);
    if (host::Control* c = GetDlgItem(texteditDlg, 3)) {
      c->menu.clear();
      for (int k = 0; k < 6; ++k) {
        const std::u16string caption = Message(relative ? 396 + k : 1229 + k);
        c->menu.push_back(UnicodeToUTF8(caption.c_str()));
      }
      c->minimum = 1;
      c->maximum = 6;
      // Kinds 9, 10 and 12 would land past the last entry and are held at 6. The clamped value is
      // remembered so that KindShown can tell an untouched pop-up.
      c->value = std::min(6, TextStyleItem(texttype) + 1);
      openingEntry = c->value;
      host::DialogChanged(c->owner, nullptr);
    }
    const std::u16string words = TextItemWords(item, ItemVersion(), &bold, &italic, &underline);
    UniSetDlgItemText(texteditDlg, 4, words.c_str());
    SetControlFont(texteditDlg, 4, 3, 1);
    if (host::Dialog* d = DialogRecord(texteditDlg)) d->focus = GetDlgItem(texteditDlg, 4);
    FW_ShowWindow(texteditDlg);
    SelectEditText(texteditDlg, 4, 0, 0x7FFF);
    // Reads both the pop-up and the field, so it has to come after they are filled.
    ShowMeaning();
    if (Placing())
      if (host::Control* c = GetDlgItem(texteditDlg, 2)) {
        c->visible = false;
        host::DialogChanged(c->owner, c);
      }
    return 1;
  }
  if (e.Class() == host::kWindowClass && e.Kind() == host::kWindowUpdate) {
    Paint(texteditDlg);
    return host::kEventNoErr;
  }
  // Releasing a key refreshes the meaning and ends here; the other keyboard events go on to
  // DialogEvent.
  if (e.Class() == host::kKeyboardClass && e.Kind() == host::kKeyUp) {
    ShowMeaning();
    return host::kEventNoErr;
  }
  DialogActions a;
  a.ok = TextOK;
  a.cancel = TextCancel;
  a.item = [](int item) {
    if (item == 3) ShowMeaning();
  };
  a.tabs = true;
  return DialogEvent(texteditDlg, e, a);
}

void ShowTextEditDlg() {
  const DialogUse* use = DialogUseOf(kTextDialog);
  if (use) OpenModelessDialog(&texteditDlg, kTextDialog, use->events, TextEditDlgProc);
}

// ---- Chord diagrams ----

double ChordFretHeight(int width) { return 3.0 * width / (5.0 * 6); }

// Takes x and y from the diagram's corner. At width 120 a click at 14, 27 gives string int(6 / 12)
// = 0 and row int(20 / 12) = 1, so the first string gets value 1. A click outside the six strings
// or the rows 0 to 5 changes nothing and returns false.
bool ChordDiagramClick(guitarframe* frame, int width, int x, int y) {
  const double f = ChordFretHeight(width);
  if (!frame || f <= 0) return false;
  const int string = int((x - 2 - (f - f / 2)) / f);
  const int row = int((y + 2 - 0.75 * f) / f);
  if (string < 0 || string > 5 || row < 0 || row > 5) return false;
  uint8_t& v = frame->strings[string];
  // Row 0 is the space above the grid: a cross becomes a ring, and a ring or a dot becomes a
  // cross.
  if (row == 0) v = v == 7 ? 0 : 7;
  else v = uint8_t(row);
  return true;
}

// Hands out the working copy itself, so a change made through the reference is what OK will write.
guitarframe& ChordDialogFrame() { return guitarFrame; }

int ChordDiagramDlgProc(host::Window* target, host::Event& e) {
  if (!target || !chorddiagramDlg || target->Id() != chorddiagramDlg) return host::kEventNotHandled;
  host::Dialog* d = DialogRecord(chorddiagramDlg);
  if (!d) return host::kEventNotHandled;
  if (e.Class() == host::kWindowClass && e.Kind() == kDialogInitialise) {
    SetEditTextControls(chorddiagramDlg, kChordDialog);
    MouseDialog(chorddiagramDlg);
    const uint8_t* item = EditItem();
    const int version = ItemVersion();
    const int32_t room = item ? getnumbytes(item) : 0;
    const int values[3] = {item ? pagebuild::GuitarChordBlockKey(item, room, version) : 0,
                           item ? pagebuild::GuitarChordBlockType(item, room, version) : 0,
                           item ? pagebuild::GuitarChordBlockBass(item, room, version) : 0};
    const int counts[3] = {17, 49, 17};
    // The first and third pop-ups share one run of captions, 1040 to 1056; the second continues
    // from 1057 to 1105.
    const int firsts[3] = {1040, 1057, 1040};
    for (int k = 0; k < 3; ++k)
      if (host::Control* c = GetDlgItem(chorddiagramDlg, 3 + k)) {
        c->menu.clear();
        for (int n = 0; n < counts[k]; ++n) c->menu.push_back(UnicodeToUTF8(Message(firsts[k] + n).c_str()));
        c->minimum = 1;
        c->maximum = counts[k];
        // Stored values count from 0 and entries from 1. A value outside the list is held at the
        // nearest end.
        c->value = std::max(1, std::min(counts[k], values[k] + 1));
        host::DialogChanged(c->owner, nullptr);
      }
    FW_ShowWindow(chorddiagramDlg);
    const bool name = item ? pagebuild::GuitarChordBlockDisplayText(item, room, version) != 0 : true;
    bool grid = item ? pagebuild::GuitarChordBlockDisplaySymbol(item, room, version) != 0 : true;
    CheckButton(chorddiagramDlg, 6, name);
    // An item with neither part shown opens with the diagram on, which establishes the rule
    // ChordItem keeps afterwards.
    CheckButton(chorddiagramDlg, 7, grid || !name);
    // Cleared first, so nothing from an earlier opening remains when there is no item.
    guitarFrame = guitarframe{};
    if (item) pagebuild::GuitarChordBlockSymbol(item, room, version, &guitarFrame);
    // Brings stored data into the range the editor can draw and change: a fret above 15 becomes 0,
    // and string values above 7 become 7, the cross.
    if (guitarFrame.firstFret > 15) guitarFrame.firstFret = 0;
    for (uint8_t& s : guitarFrame.strings) s = std::min<uint8_t>(s, 7);
    if (host::Control* c = GetDlgItem(chorddiagramDlg, 9)) {
      c->minimum = 0;
      c->maximum = 15;
      c->value = guitarFrame.firstFret;
    }
    setEnabledChordDiagramControls();
    if (Placing())
      if (host::Control* c = GetDlgItem(chorddiagramDlg, 2)) {
        c->visible = false;
        host::DialogChanged(c->owner, c);
      }
    return 1;
  }
  if (e.Class() == host::kWindowClass && e.Kind() == host::kWindowUpdate) {
    // Erases the whole port, so the diagram must be drawn after it.
    Paint(chorddiagramDlg);
    if (d->port) drawChordDiagram(*d->port, DiagramRect(), guitarFrame, GridShown());
    return host::kEventNoErr;
  }
  if (e.Class() == host::kMouseClass && e.Kind() == host::kMouseDown) {
    host::PortPoint p{};
    const host::PortRect r = DiagramRect();
    // Leaves out the outermost pixels of the rectangle. A press inside is used up here even when
    // the grid is off or no string was hit.
    if (e.Get(host::kParamLocal, &p) && p.x > r.left && p.x < r.right - 1 && p.y > r.top && p.y < r.bottom - 1) {
      if (GridShown() && ChordDiagramClick(&guitarFrame, r.right - r.left, p.x - r.left, p.y - r.top))
        redrawChordDiagram();
      return host::kEventNoErr;
    }
    // Presses that the arrows do not claim, such as those on the check boxes, continue to
    // DialogEvent.
    if (ChordArrows(e)) return host::kEventNoErr;
  }
  DialogActions a;
  a.ok = ChordOK;
  a.cancel = ChordCancel;
  a.item = ChordItem;
  a.tabs = true;
  return DialogEvent(chorddiagramDlg, e, a);
}

void ShowChordDiagramDlg() {
  const DialogUse* use = DialogUseOf(kChordDialog);
  if (use) OpenModelessDialog(&chorddiagramDlg, kChordDialog, use->events, ChordDiagramDlgProc);
}



