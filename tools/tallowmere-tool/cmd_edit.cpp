// tallowmere-tool edit IN.opt OUT.opt [--page N] --script FILE|-: opens a
// score document as export does, shows page N (1 unless given) with its
// page data, laid out as the score window lays it out (nothing is drawn),
// runs the editing script and saves the score to OUT.
//
// Script lines (blank lines and lines starting with '#' are skipped):
//   select N [notes I,J]   selects drawn object N (and those notes of it)
//   multi N,...            selects several drawn objects
//   caret DSTAVE X         nothing selected; the caret on drawn stave DSTAVE
//                          (-2 the page level) at document x X
//   hold|release KEY       holds or lets go of command, shift, option or
//                          control for the lines after it
//   drawn                  prints the drawn-object table as one JSON line
//                          (with each drawn stave's middle line, hit band
//                          and left and right x)
//   dump                   prints the editor's state as one JSON line (the
//                          page starts are one row a page, a column a slot;
//                          "menus" the pop-ups the clicks showed, "commands"
//                          the menu commands chosen in them, "stave_menu"
//                          the stave instrument menu's choices, "origin" the
//                          window pixel of the document's origin)
//   block HEX              the edit block becomes these bytes, as a dialog
//                          leaves it (one whole item, its length as its
//                          kind gives it)
//   store amend|add [voice] [nosnap] [noanchors] [thisstave]
//                          stores the edit block over the current item or
//                          as a new one (voice: the keypad's voice; nosnap:
//                          no undo snapshot; noanchors: anchors kept;
//                          thisstave: a key stays on its stave)
//   delete                 deletes the current item
//   pitches on|off         clef and key changes keep the sounding pitch
//   undo, redo             steps the undo ring
//   create NAME ARGS..., copy, paste, tuplet-brackets on|off
//                          make items, copy and paste (EditCreate.h)
//   menu CMD               the score window's menu command CMD as the menu
//                          gives it (24904 rests shown or hidden, 20301 and
//                          20302 chords against the stave above or below);
//                          a command that is not enabled is refused
//   split V                the keypad's voice becomes V (0-3) and the
//                          selected notes of the edited chord move into it:
//                          the others stay behind in a chord of their own,
//                          and the selected ones are stored over the edited
//                          chord in voice V (one undo step)
//   join                   the chords of one voice in the edit item's time
//                          slot become one
//   anchors [DSTAVE]       the slurs, pedal marks, ornaments and texts of
//                          drawn stave DSTAVE (else the edit item's) are
//                          anchored again (one undo step)
//   key CODE               the score window's key CODE (a program key code:
//                          397 Right, 413 Shift-Right, 51 the digit 3, ...)
//   wait CS                the clock moves on CS centiseconds
//   keypad CODE [toggle]   the keypad button showing CODE (0-255), with the
//                          lit buttons as they stand; toggle: only what the
//                          code names changes, as in a multi-selection
//   lit CODE,...           the keypad's lit buttons become these ("none":
//                          no button lit)
//   voice V                the keypad's voice button V (0-3) is pressed
//   drag X1 Y1 X2 Y2 [steps N] [hold T] [mode M] [command] [option]
//        [escape] [doc]    a drag in the score window (window units, rows
//                          downwards): a press at (X1, Y1), T ticks at rest
//                          (0 unless given), N moves (10 unless given) to
//                          (X2, Y2), one on each null tick (5 cs) of the
//                          virtual clock, and a release; the
//                          keys named are held for it, mode sets the
//                          drag-mode preference (0 unless given), escape
//                          presses Escape before the release; doc: the
//                          points are document points (x, depth) instead.
//                          Prints what the drag did as one JSON line.
//   scale ZOOM DPI         the score window's zoom (0.25 to 8) and the
//                          shown page's resolution (50 to 2,400 dpi, the
//                          strip's zoom following it, its page-image
//                          places scaled to it); the page is laid out again
//   click X Y CODE [command] [shift] [option] [control]
//                          the score window's click CODE (1024 single, 256
//                          Option, 4 double, 1 Option double, +2 the menu
//                          bit, 64 and 16 drag starts) at window pixel X, Y
//                          (from the content's top left, y downwards), with
//                          those keys held, after the pointer is tracked
//                          there; the instrument button under it is the
//                          click's icon
//   place                  placing mode for the edit block, as a tool bar's
//                          note or rest starts it (nothing selected)
//   answer K               the next pop-up menu chooses K: an item number of
//                          it, or a command number (menu x 100 + item) of it
//                          or of a submenu; 0 closes it with no choice
//   pointer X Y            the score window is made (as the program makes
//                          it, on the first of these window lines) and the
//                          pointer is tracked at its port position X, Y
//                          (negative: off the window)
//   leave                  the pointer leaves the score window
//   perform on|off         the performance view is entered or left
//   section next|prev      the view's next or previous section, else the
//                          next or previous page's first or last section;
//                          prints {"moved","page","section","sections"}
//   screen W H             the screen's size becomes W x H pixels
//   png WINDOW OUT.png     writes the backing surface of a window: score,
//                          strip, detail, keypad or performance
// The dump then also gives the tracking ("lpx", "lpy", "overinst") and
// the view ("perform", "sections", "section", "zoom", "scroll").
// After a store, a deletion, an undo step or any of the last four the page
// is laid out again, as the score window's next redraw does.
// A selection of an index the page has no drawn object for is refused
// (nothing selected; the refusal is in the dump's "messages"). A line the
// tool does not know stops the script: nothing is saved.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "DocumentSession.h"
#include "EditCreate.h"
#include "ToolBox.h"
#include "ToolCommand.h"
#include "ToolScoreWindow.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "document/UndoRing.h"
#include "editor/AfterEdit.h"
#include "editor/EditBlock.h"
#include "editor/EditChain.h"
#include "editor/KeyCommands.h"
#include "editor/Keypad.h"
#include "editor/ObjectDrags.h"
#include "editor/Editor.h"
#include "editor/RestVisibility.h"
#include "editor/ScoreClicks.h"
#include "editor/CutBuffer.h"
#include "editor/HitTests.h"
#include "editor/CreateItems.h"
#include "editor/Selection.h"
#include "editor/SelectionRedraw.h"
#include "editor/VoiceChange.h"
#include "host/Alert.h"
#include "host/Clock.h"
#include "host/Feedback.h"
#include "host/Keys.h"
#include "host/Window.h"
#include "platform/File.h"
#include "platform/Kbd.h"
#include "platform/NullEvents.h"
#include "platform/WindowLayer.h"
#include "rendering/DragSegments.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/OutimageHeight.h"
#include "rendering/PagePass.h"
#include "rendering/PassDrawing.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "ui/Choices.h"
#include "host/Screen.h"
#include "rendering/DetailDrawing.h"
#include "ui/DocumentWindows.h"
#include "ui/PerformanceView.h"
#include "ui/PointerTracking.h"
#include "ui/ScoreWindow.h"
#include "ui/ScoreDrags.h"
#include "rendering/StaffNames.h"
#include "document/StaveChannels.h"
#include "document/ManuscriptStore.h"

namespace {

const char kUsage[] = "edit IN.opt OUT.opt [--page N] --script FILE";

std::string IntList(const std::vector<int>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s + "]";
}

// Comma-separated whole numbers; false when any is not one.
bool ParseList(const std::string& text, std::vector<int>* out) {
  out->clear();
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    int v = 0;
    if (!tool::ParseNumber(part, &v)) return false;
    out->push_back(v);
  }
  return !out->empty() && text.back() != ',';
}

// An even number of hex digits, at least two.
bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
  out->clear();
  if (text.empty() || text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned v = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char c = text[k];
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return false;
      v = v * 16 + unsigned(d);
    }
    out->push_back(uint8_t(v));
  }
  return true;
}

struct Script {
  std::vector<std::string> messages;
  uint32_t held = 0;
  int slots = 0;
};

// The keypad's voice as `split` sets it.
int g_keypadVoice = 0;

// The clock the keys read: `wait` moves it on.
uint64_t g_clockUs = 1000000;

// The keys and the keypad: "" when the line was one of theirs and ran (or
// was refused with a message), "?" when it is not theirs.
std::string RunKeyLine(const std::vector<std::string>& w, Script* script) {
  const std::string& verb = w[0];
  if (verb == "key") {
    int code = 0;
    if (w.size() != 2 || !tool::ParseNumber(w[1], &code)) return "key needs a key code";
    outputKey(code);
    LayOutShownPage();
    return "";
  }
  if (verb == "wait") {
    int cs = 0;
    if (w.size() != 2 || !tool::ParseNumber(w[1], &cs) || cs < 0)
      return "wait needs centiseconds from 0";
    g_clockUs += uint64_t(cs) * 10000;
    return "";
  }
  if (verb == "keypad") {
    int code = 0;
    if (w.size() < 2 || w.size() > 3 || !tool::ParseNumber(w[1], &code) ||
        (w.size() == 3 && w[2] != "toggle"))
      return "keypad needs CODE and optionally toggle";
    if (code < 0 || code >= kCavCodes) {
      script->messages.push_back("keypad " + w[1] + ": button codes are 0 to 255");
      return "";
    }
    if (w.size() == 3) {
      g_UndoStorageRequired = true;
      applyEditing(true, false, code, true);
      g_UndoStorageRequired = false;
      LayOutShownPage();
      return "";
    }
    // The page that shows the code: the page shown first.
    int page = -1, k = -1;
    for (int step = 0; step < kCavPages && page < 0; ++step) {
      const int p = ((CurrCavGrid < 0 ? 0 : CurrCavGrid) + step) % kCavPages;
      for (int i = 1; i < CavGridSize; ++i)
        if (CavGrids[p][i].code == code && CavGrids[p][i].group != 9) {
          page = p;
          k = i;
          break;
        }
    }
    if (page < 0) {
      script->messages.push_back("keypad " + w[1] + ": no keypad page has that button");
      return "";
    }
    CurrCavGrid = page;
    DoCavEdit(page, k + 10);
    LayOutShownPage();
    return "";
  }
  if (verb == "lit") {
    std::vector<int> codes;
    if (w.size() != 2 || (w[1] != "none" && !ParseList(w[1], &codes)))
      return "lit needs CODE,... or none";
    for (int c : codes)
      if (c < 0 || c >= kCavCodes) {
        script->messages.push_back("lit " + std::to_string(c) + ": button codes are 0 to 255");
        return "";
      }
    std::fill(CavButtOn, CavButtOn + kCavCodes, false);
    for (int c : codes) CavButtOn[c] = true;
    return "";
  }
  if (verb == "voice") {
    int v = 0;
    if (w.size() != 2 || !tool::ParseNumber(w[1], &v) || v < 0 || v > 3)
      return "voice needs a voice from 0 to 3";
    SetCavPalVoice(v);
    DoCavEdit(CurrCavGrid < 0 ? 0 : CurrCavGrid, 5 + v);
    LayOutShownPage();
    return "";
  }
  return "?";
}

// The score window's menu commands that act on the selection, and whether
// the window enables them now.
bool MenuEnabled() {
  return NumPages > 0 && !ShownPage().uneditable && (editrectn >= 0 || nedmults != 0);
}

// The clicks: the pop-up menus shown (id, then each entry as "-" for a
// disabled one, "*" for a marked one, and its text), the answer the next
// one gives and the menu commands chosen.
struct ClickRecord {
  std::vector<std::string> menus;
  std::vector<int> commands, chosen;
  int answer = 0;
};
ClickRecord g_clicks;

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 63));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 63));
      out += char(0x80 | (c & 63));
    }
  }
  return out;
}

int32_t ToolPopUp(MenuRef menu, int, int) {
  std::string m = std::to_string(menu->id) + ":";
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    m += (i ? "|" : "") + std::string(item.enabled ? "" : "-") + (item.checked ? "*" : "") +
         (item.separator || item.text.empty() ? std::string("~") : Utf8(item.text));
  }
  g_clicks.menus.push_back(m);
  const int k = g_clicks.answer;
  g_clicks.answer = 0;
  if (k <= 0) return 0;
  if (k >= 12800) return ((k / 100) << 16) | (k % 100);
  return (int32_t(menu->id) << 16) | k;
}

// The pointer tracking of the score window at window pixel (mx, my): the
// object under it (a chord with a note under the pointer first, else the
// nearest box centre), the drawn stave under it and the cursor box.
void TrackPointer(int mx, int my) {
  SetScoreWindowOrigin();
  const int px = int(CScoreRenderer::WindowXToDocX(mx)), py = int(CScoreRenderer::WindowYToDocY(-my));
  int row = -1, best = 1 << 30;
  for (int j = 0; j < ndstaves && j < kDrawnStaveEntries; ++j)
    if (py >= dstavey1[j] && py <= dstavey2[j] && std::abs(py - dstavey[j]) < best)
      best = std::abs(py - dstavey[j]), row = j;
  int hit = -1, score = 1 << 30;
  bool onPage = false;
  for (int k = 0; k < ndrawn && k < kDrawnEntries; ++k) {
    const DrawnEntry& e = drawndata[k];
    if (px < e.x1 || px > e.x2 || py < e.y1 || py > e.y2) continue;
    const uint8_t* item = e.stave >= 0 && e.stave < kManSlots && manuscriptArea[e.stave]
                              ? manuscriptArea[e.stave] + e.offset
                              : nullptr;
    const bool page = e.stave == 0;
    if (item && (item[0] & 7) == 4 &&
        getNoteClicked(mx, -my, e.stave, staffDispForCrossStaffNotes(item, e.stave), item) >= 0) {
      hit = k, onPage = false;
      break;
    }
    const int d = std::abs(px - (e.x1 + e.x2) / 2) + std::abs(py - (e.y1 + e.y2) / 2);
    // Page-level objects only where no stave object is.
    if (hit < 0 || (onPage && !page) || (onPage == page && d < score)) hit = k, score = d, onPage = page;
  }
  selrectn = hit;
  overinst = -1;
  if (hit >= 0) {
    const DrawnEntry& e = drawndata[hit];
    crectx1 = e.x1, crectx2 = e.x2, crecty1 = e.y1, crecty2 = e.y2;
    if (hit == editrectn) editcrectx1 = e.x1, editcrecty1 = e.y1, editcrectx2 = e.x2, editcrecty2 = e.y2;
    row = onPage || e.dstave < 0 ? (onPage ? -2 : row) : int(e.dstave);
  } else {
    irectx1 = mx, irecty1 = py, irectx2 = irecty2 = -1;
    crectx1 = mx, crecty1 = my, crectx2 = crecty2 = -1;
  }
  currStave = row;
}

// The instrument button under window pixel (mx, my) as the click's icon.
int InstrumentIconAt(int mx, int my) {
  for (int i = 0; i < oninstbutts && i < kInstButtonTable; ++i) {
    const InstButtonRect& r = instbuttrect[i];
    if (mx >= r.left && mx < r.right && my >= r.top && my < r.bottom) return 4 + i;
  }
  return -1;
}

std::string DrawnLine() {
  std::string s = "[";
  for (int i = 0; i < ndrawn && i < kDrawnEntries; ++i) {
    const DrawnEntry& e = drawndata[i];
    int kind = -1;
    if (e.stave >= 0 && e.stave < kManSlots && e.offset >= 0 && e.offset < manuscriptPtr[e.stave])
      kind = manuscriptArea[e.stave][e.offset] & 7;
    tool::Json j;
    j.Int("index", i)
        .Int("kind", kind)
        .Raw("box", IntList({e.x1, e.x2, e.y1, e.y2}))
        .Int("slot", e.stave)
        .Int("offset", e.offset)
        .Int("dstave", e.dstave);
    s += (i ? "," : "") + j.Text();
  }
  std::string staves = "[";
  for (int k = 0; k < ndstaves && k < kDrawnStaveEntries; ++k)
    staves += (k ? "," : "") + IntList({dstavey[k], dstavey1[k], dstavey2[k], dstavexst[k], dstavexen[k]});
  tool::Json line;
  line.Int("ndrawn", ndrawn).Raw("drawn", s + "]").Raw("staves", staves + "]");
  return line.Text();
}

void AddPointerDumpFields(tool::Json* j);

std::string DumpLine(const Script& script) {
  SetScoreWindowOrigin();
  std::vector<int> multi, notes, lengths;
  for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i) multi.push_back(editmultn[i]);
  for (int i = 0; i < kSelectedNoteFlags; ++i)
    if (selectedNote[i]) notes.push_back(i);
  std::string crc = "[", pages = "[", rects = "[", messages = "[";
  for (int k = 0; k < script.slots; ++k) {
    lengths.push_back(manuscriptPtr[k]);
    char v[16];
    std::snprintf(v, sizeof v, "\"%08x\"", manuscriptArea[k] ? uint32_t(crc32(0, manuscriptArea[k], uInt(manuscriptPtr[k]))) : 0u);
    crc += (k ? "," : "") + std::string(v);
  }
  for (int p = 0; p < NumPages && p < kMaxPages; ++p) {
    std::vector<int> row;
    for (int k = 0; k < script.slots; ++k) row.push_back(PagePtr[p][k]);
    pages += (p ? "," : "") + IntList(row);
  }
  for (int i = 0; i < openScan.nObjRects && i < kMaxObjRects; ++i) {
    const ObjRect& r = openScan.objRects[i];
    rects += (i ? "," : "") + IntList({r.x1, r.x2, r.y1, r.y2});
  }
  for (size_t i = 0; i < script.messages.size(); ++i)
    messages += (i ? "," : "") + tool::Json::Quote(script.messages[i]);
  std::string held;
  const char* names[] = {"command", "shift", "option", "control"};
  const uint32_t bits[] = {host::kModCommand, host::kModShift, host::kModOption, host::kModControl};
  for (int i = 0; i < 4; ++i)
    if (script.held & bits[i]) held += std::string(held.empty() ? "" : ",") + "\"" + names[i] + "\"";
  tool::Json j;
  j.Int("ndrawn", ndrawn)
      .Int("editrectn", editrectn)
      .Int("selrectn", selrectn)
      .Raw("multi", IntList(multi))
      .Raw("notes", IntList(notes))
      .Str("block", editBlock ? tool::Hex(editBlock, EditBlockLength()) : "")
      .Int("OrigBytes", OrigBytes)
      .Bool("InsertBefore", InsertBefore)
      .Int("editMode", editMode)
      .Int("currStave", currStave)
      .Raw("lengths", IntList(lengths))
      .Raw("crc", crc + "]")
      .Raw("pagestarts", pages + "]")
      .Raw("rects", rects + "]")
      .Bool("can_undo", canUndo())
      .Bool("saved", outputSaved)
      .Raw("messages", messages + "]")
      .Raw("edited", IntList(EditedFlagCalls()))
      .Int("beeps", int(host::BeepsSoFar()))
      .Raw("held", "[" + held + "]");
  std::vector<int> lit;
  for (int c = 0; c < kCavCodes; ++c)
    if (CavButtOn[c]) lit.push_back(c);
  j.Raw("lit", IntList(lit)).Int("keypadVoice", CavVoice).Bool("placing", placeobject);
  tool::AddCreateDumpFields(&j);
  std::string menus = "[";
  for (size_t i = 0; i < g_clicks.menus.size(); ++i) menus += (i ? "," : "") + tool::Json::Quote(g_clicks.menus[i]);
  j.Raw("menus", menus + "]")
      .Raw("commands", IntList(g_clicks.commands))
      .Raw("stave_menu", IntList(g_clicks.chosen))
      .Int("DragClickLine", DragClickLine)
      .Raw("origin", IntList({int(CScoreRenderer::DocXToWindowX(0)), int(-CScoreRenderer::DocYToWindowY(0))}))
      .Bool("quick", g_QuickEdit);
  AddPointerDumpFields(&j);
  return j.Text();
}

// --- drag ---------------------------------------------------------------

// The drawn object under window point (x, row), the edit item first.
int HoverAt(int x, int row) {
  SetScoreWindowOrigin();
  const int px = int(CScoreRenderer::WindowXToDocX(x)), py = int(CScoreRenderer::WindowYToDocY(-row));
  auto inside = [&](int i) {
    const DrawnEntry& e = drawndata[i];
    return px >= e.x1 && px <= e.x2 && py >= e.y1 && py <= e.y2;
  };
  if (editrectn >= 0 && editrectn < ndrawn && inside(editrectn)) return editrectn;
  for (int i = 0; i < ndrawn && i < kDrawnEntries; ++i)
    if (inside(i)) return i;
  return -1;
}

void PointerTo(int x, int row) {
  CurrGCursorWin = outputWin;
  CurrCursorPos = POINT{x, row};
}

std::string RunDrag(const std::vector<std::string>& w, Script* script) {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0, steps = 10, hold = 0;
  bool command = false, option = false, escape = false, doc = false;
  if (w.size() < 5 || !tool::ParseNumber(w[1], &x1) || !tool::ParseNumber(w[2], &y1) ||
      !tool::ParseNumber(w[3], &x2) || !tool::ParseNumber(w[4], &y2))
    return "drag needs X1 Y1 X2 Y2, then steps N, command, option or escape";
  for (size_t i = 5; i < w.size(); ++i) {
    if (w[i] == "steps" && i + 1 < w.size() && tool::ParseNumber(w[i + 1], &steps) && steps >= 0 &&
        steps <= 10000) {
      ++i;
    } else if (w[i] == "hold" && i + 1 < w.size() && tool::ParseNumber(w[i + 1], &hold) && hold >= 0 &&
               hold <= 10000) {
      ++i;
    } else if (w[i] == "command") {
      command = true;
    } else if (w[i] == "option") {
      option = true;
    } else if (w[i] == "escape") {
      escape = true;
    } else if (w[i] == "doc") {
      doc = true;
    } else if (w[i] == "mode" && i + 1 < w.size() && tool::ParseNumber(w[i + 1], &OutputDragMode)) {
      ++i;
    } else {
      return "drag: \"" + w[i] + "\" is not steps N or hold T (0 to 10,000), mode M, command, option, escape or doc";
    }
  }
  if (doc) {
    // Document points (x, depth) to window points.
    SetScoreWindowOrigin();
    auto wx = [](int x) { return int(std::lround(CScoreRenderer::DocXToWindowX(x))); };
    auto wrow = [](int depth) { return int(std::lround(-CScoreRenderer::DocYToWindowY(-depth))); };
    x1 = wx(x1), x2 = wx(x2), y1 = wrow(y1), y2 = wrow(y2);
  }
  const bool heldCommand = Kbd_KeyDown(KEY_COMMAND), heldOption = Kbd_KeyDown(KEY_OPTION);
  if (command) host::SetKeyDown(KEY_COMMAND, true);
  if (option) host::SetKeyDown(KEY_OPTION, true);
  std::string kind = "none";
  bool claimed = false;
  // The press becomes a drag as the window layer decides; the score
  // window's click handler then starts it.
  NullEventHooksInUse().windowClicked = [&kind, &claimed](event_pollblock* block) {
    selrectn = HoverAt(block->data[0], -block->data[1]);
    ScoreDragBegin(block, selrectn >= 0 && selrectn == editrectn);
    kind = DragSel ? "band" : DraggingPage ? "page" : draggingObject ? "object" : "none";
    claimed = ObjectDragging;
  };
  PointerTo(x1, y1);
  selrectn = HoverAt(x1, y1);
  const int hover = selrectn;
  SetupDrag(outputWin, int16_t(x1), int16_t(y1), 1);
  for (int i = 0; i < hold; ++i) {
    g_clockUs += 50000;
    DragStarting(outputWin, x1, y1);
    Dispatch_Null(outputWin, -1);
  }
  for (int i = 1; i <= steps; ++i) {
    g_clockUs += 50000;
    const int x = x1 + (x2 - x1) * i / steps, row = y1 + (y2 - y1) * i / steps;
    PointerTo(x, row);
    DragStarting(outputWin, x, row);
    Dispatch_Null(outputWin, -1);
    if (draggingObject) LayOutShownPage();
  }
  const int16_t* b = g_DragBoundary;
  const std::string boundary = IntList({b[0], b[1], b[2], b[3]});
  const bool escaped = escape && ObjectDragEscape();
  EndDrag();
  LayOutShownPage();
  NullEventHooksInUse().windowClicked = nullptr;
  host::SetKeyDown(KEY_COMMAND, heldCommand);
  host::SetKeyDown(KEY_OPTION, heldOption);
  (void)script;
  tool::Json j;
  j.Str("drag", kind)
      .Int("hover", hover)
      .Bool("claimed", claimed)
      .Bool("escaped", escaped)
      .Int("line", DragClickLine)
      .Raw("boundary", boundary)
      .Bool("start", g_MovingObjectStart)
      .Bool("end", g_MovingObjectEnd)
      .Raw("band", IntList({Dragmx, Dragmy, int(Dragmx2), int(Dragmy2)}));
  std::cout << j.Text() << "\n";
  return "";
}

// --- pointer and performance view -------------------------------------

bool g_windowsMade = false;

bool Shown(WindowRef w) { return w > 9 && HostWindow(w) && HostWindow(w)->Visible(); }

// The score window and its companions as the program makes them, with the
// tracking wired as the program wires it; once.
void MakeWindows() {
  if (g_windowsMade) return;
  g_windowsMade = true;
  g_ScoreRendererLinks.forceRedraw = [](int window, int x0, int y0, int x1, int y1) {
    Window_ForceRedraw(window, x0, y0, x1, y1);
  };
  g_ScoreRendererLinks.forceWholeRedraw = [](int window) { Window_ForceWholeRedraw(window); };
  g_PointerTracking.noteUnder = [](int oy, int wy, int slot, const uint8_t* item) {
    return getNoteClicked(oy, wy, slot, staffDispForCrossStaffNotes(item, slot), item);
  };
  g_PointerTracking.editingNote = [] { return editBlock && (editBlock[0] & 7) == 4; };
  g_PointerTracking.editStave = [] { return editstave; };
  g_PointerTracking.setEditStave = [](int s) { editstave = s; };
  g_PointerTracking.setEditBox = [](int x1, int y1, int x2, int y2) {
    editcrectx1 = x1, editcrecty1 = y1, editcrectx2 = x2, editcrecty2 = y2;
  };
  g_WindowRedraw[static_cast<int>(RedrawWindow::Detail)] = RedrawDetailRect;
  tool::MakeScoreWindows();
  ResetPointerTracking();
  for (WindowRef w : {outputWin, outimageWin, detailWin})
    if (Shown(w)) {
      Window_ForceWholeRedraw(w);
      Window_UpdateNow(w);
    }
}

// The windows made go before the tool ends.
struct MadeWindowsGo {
  ~MadeWindowsGo() {
    tool::CloseScoreWindows();
    g_windowsMade = false;
  }
};

WindowRef WindowNamed(const std::string& name) {
  if (name == "score") return g_PerformanceMode ? origOutputWin : outputWin;
  if (name == "strip") return outimageWin;
  if (name == "detail") return detailWin;
  if (name == "keypad") return paletteWin;
  if (name == "performance") return performanceWin;
  return 0;
}

// Brings every shown window's surface up to date.
void UpdateWindows() {
  for (WindowRef w : {outputWin, outimageWin, detailWin, paletteWin})
    if (Shown(w)) Window_UpdateNow(w);
}

// "?" when the line is not one of these.
std::string RunPointerLine(const std::vector<std::string>& w) {
  const std::string& verb = w[0];
  if (verb == "screen") {
    int width = 0, height = 0;
    if (w.size() != 3 || !tool::ParseNumber(w[1], &width) || !tool::ParseNumber(w[2], &height) || width < 0 ||
        height < 0 || width > 16384 || height > 16384)
      return "screen needs a width and a height from 0 to 16,384";
    host::SetMainScreen(host::ScreenInfo{width, height, 32});
    return "";
  }
  if (verb == "pointer") {
    int x = 0, y = 0;
    if (w.size() != 3 || !tool::ParseNumber(w[1], &x) || !tool::ParseNumber(w[2], &y))
      return "pointer needs X and Y";
    MakeWindows();
    PointerAt(x, y);
    UpdateWindows();
    return "";
  }
  if (verb == "leave" && w.size() == 1) {
    MakeWindows();
    leaveOutputMarks(false);
    CurrGCursorWin = 0;
    CurrCursorPos = POINT{-1, -1};
    lpx = lpy = -1;
    UpdateWindows();
    return "";
  }
  if (verb == "perform") {
    if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return "perform needs on or off";
    MakeWindows();
    if (w[1] == "on") performanceModeOn();
    else performanceModeOff();
    UpdateWindows();
    if (Shown(performanceWin)) Window_UpdateNow(performanceWin);
    return "";
  }
  if (verb == "section") {
    if (w.size() != 2 || (w[1] != "next" && w[1] != "prev")) return "section needs next or prev";
    if (!g_PerformanceMode) return "section: the performance view is not on";
    const bool next = w[1] == "next";
    bool moved = setUpPerformanceParametersForCurrentPage(next ? 2 : -2);
    if (!moved && NumPages > 0 && (next ? CurrentPage < NumPages : CurrentPage > 1)) {
      CurrentPage += next ? 1 : -1;
      loadPageData(false, false);
      LayOutShownPage();
      ShownPage().dispWinSizeY = -1;
      setupNewPageForPerformance(next ? 1 : -1);
      moved = true;
    }
    if (Shown(performanceWin)) Window_UpdateNow(performanceWin);
    tool::Json j;
    j.Bool("moved", moved)
        .Int("page", CurrentPage)
        .Int("section", g_PerformanceCurrentSection)
        .Int("sections", g_PerformanceSectionsInPage);
    std::cout << j.Text() << "\n";
    return "";
  }
  if (verb == "png") {
    if (w.size() != 3) return "png needs a window (score, strip, detail, keypad or performance) and a file";
    const WindowRef win = WindowNamed(w[1]);
    if (!win && w[1] != "score" && w[1] != "strip" && w[1] != "detail" && w[1] != "keypad" &&
        w[1] != "performance")
      return "png: \"" + w[1] + "\" is not score, strip, detail, keypad or performance";
    MakeWindows();
    host::Window* h = HostWindow(WindowNamed(w[1]));
    if (!h) return "png: the " + w[1] + " window is not made";
    Window_UpdateNow(h->Id());
    if (!h->ThePort().WritePng(w[2])) return "png: cannot write " + w[2];
    return "";
  }
  return "?";
}

// The tracking and view fields of the dump.
void AddPointerDumpFields(tool::Json* j) {
  j->Int("lpx", lpx)
      .Int("lpy", lpy)
      .Int("overinst", overinst)
      .Bool("perform", g_PerformanceMode)
      .Int("sections", g_PerformanceSectionsInPage)
      .Int("section", g_PerformanceCurrentSection)
      .Int("zoom", int(std::lround(CScoreRenderer::GetAbsoluteZoomFactor() * 1000)))
      .Raw("scroll", IntList({outputHScroll, outputVScroll}));
}

// The zoom and the page's resolution a drag is made at.
std::string RunScale(const std::vector<std::string>& w) {
  double zoom = 0;
  int dpi = 0;
  char* end = nullptr;
  if (w.size() == 3) zoom = std::strtod(w[1].c_str(), &end);
  if (w.size() != 3 || !end || *end || !(zoom >= 0.25 && zoom <= 8) || !tool::ParseNumber(w[2], &dpi) ||
      dpi < 50 || dpi > 2400)
    return "scale needs ZOOM (0.25 to 8) and DPI (50 to 2,400)";
  CScoreRenderer::SetAbsoluteZoomFactor(zoom, false);
  // The same page scanned at the new resolution: its page-image places
  // scale with it.
  const double f = openScan.dpi > 0 ? double(dpi) / openScan.dpi : 1.0;
  auto scaled = [f](int16_t v) { return int16_t(std::clamp<long>(std::lround(v * f), -32768, 32767)); };
  for (int i = 0; i < openScan.nObjRects && i < kMaxObjRects; ++i) {
    ObjRect& r = openScan.objRects[i];
    if (r.x1 < 0) continue;
    r.x1 = scaled(r.x1), r.x2 = scaled(r.x2), r.y1 = scaled(r.y1), r.y2 = scaled(r.y2);
  }
  for (int i = 0; i < pagenstaves && i < kPageRecordStaves; ++i) {
    StaveData& t = pagestaves[i];
    t.left = scaled(t.left), t.top = scaled(t.top), t.right = scaled(t.right), t.bottom = scaled(t.bottom);
    t.midX = scaled(t.midX), t.midTop = scaled(t.midTop), t.rightTop = scaled(t.rightTop);
    t.lineGap *= f;
  }
  openScan.dpi = dpi;
  if (StaveSize > 0) ShownPage().outimageZoom = 1200.0 / (double(dpi) / 254.0 * StaveSize);
  LayOutShownPage();
  return "";
}

// Runs one line; "" when it ran, else what is wrong with it.
std::string RunLine(const std::vector<std::string>& w, Script* script) {
  const std::string& verb = w[0];
  bool created = false;
  const std::string creating = tool::RunCreateLine(w, &created);
  if (created) return creating;
  const std::string keyed = RunKeyLine(w, script);
  if (keyed != "?") return keyed;
  const std::string pointed = RunPointerLine(w);
  if (pointed != "?") return pointed;
  if (verb == "select") {
    int n = 0;
    std::vector<int> notes;
    if ((w.size() != 2 && w.size() != 4) || !tool::ParseNumber(w[1], &n) ||
        (w.size() == 4 && (w[2] != "notes" || !ParseList(w[3], &notes))))
      return "select needs N and optionally notes I,J";
    clearSelection();
    if (n < 0 || n >= ndrawn) {
      script->messages.push_back("select " + std::to_string(n) + ": the page has " +
                                 std::to_string(ndrawn) + " drawn objects");
      return "";
    }
    selrectn = n;
    if (!seteditBlock()) {
      script->messages.push_back("select " + std::to_string(n) + ": the object cannot be edited");
      return "";
    }
    currStave = drawndata[n].dstave >= 0 ? int(drawndata[n].dstave) : -2;
    for (int k : notes) {
      if (k < 0 || k >= kSelectedNoteFlags) {
        script->messages.push_back("note " + std::to_string(k) + ": notes are numbered 0 to 31");
        continue;
      }
      selectNoteInChord(k);
    }
    return "";
  }
  if (verb == "multi") {
    std::vector<int> list;
    if (w.size() != 2 || !ParseList(w[1], &list)) return "multi needs N,...";
    clearSelection();
    for (int n : list)
      if (n < 0 || n >= ndrawn || int(list.size()) > kMaxMultiSelect) {
        script->messages.push_back("multi " + std::to_string(n) + ": the page has " +
                                   std::to_string(ndrawn) + " drawn objects");
        return "";
      }
    for (int n : list) addMultiSelection(n);
    removeDeletedSelections();
    if (nedmults == 0 && editrectn >= 0) {
      selrectn = editrectn;
      seteditBlock();
    }
    return "";
  }
  if (verb == "caret") {
    int stave = 0, x = 0;
    if (w.size() != 3 || !tool::ParseNumber(w[1], &stave) || !tool::ParseNumber(w[2], &x))
      return "caret needs DSTAVE and X";
    clearSelection();
    currStave = stave;
    SetScoreWindowOrigin();
    crectx1 = irectx1 = int(CScoreRenderer::DocXToWindowX(x));
    const int y = stave >= 0 && stave < ndstaves ? dstavey[stave] : 0;
    crecty1 = int(CScoreRenderer::DocYToWindowY(-y));
    if (!seteditBlock())
      script->messages.push_back("caret " + std::to_string(stave) + " " + std::to_string(x) +
                                 ": no insertion point");
    return "";
  }
  if (verb == "hold" || verb == "release") {
    uint32_t bit = 0;
    if (w.size() == 2) {
      if (w[1] == "command") bit = host::kModCommand;
      else if (w[1] == "shift") bit = host::kModShift;
      else if (w[1] == "option") bit = host::kModOption;
      else if (w[1] == "control") bit = host::kModControl;
    }
    if (!bit) return verb + " needs command, shift, option or control";
    if (verb == "hold") script->held |= bit;
    else script->held &= ~bit;
    const int key = bit == host::kModCommand ? KEY_COMMAND
                    : bit == host::kModShift ? KEY_SHIFT
                    : bit == host::kModOption ? KEY_OPTION
                                              : KEY_CONTROL;
    host::SetKeyDown(key, verb == "hold");
    return "";
  }
  if (verb == "block") {
    std::vector<uint8_t> bytes;
    if (w.size() != 2 || !ParseHex(w[1], &bytes)) return "block needs the item's bytes in hex";
    const int kind = bytes[0] & 7;
    const int length = ItemLengthV(bytes.data(), CurrentScoreVersion.load());
    if (length != int(bytes.size()) || length > TemplateCapacity(kind)) {
      script->messages.push_back("block " + w[1] + ": a " + std::to_string(bytes.size()) +
                                 "-byte block for an item of " + std::to_string(length) +
                                 " bytes; the edit block is unchanged");
      return "";
    }
    editBlock = TemplateBlock(kind);
    std::copy(bytes.begin(), bytes.end(), editBlock);
    editMode = kind;
    return "";
  }
  if (verb == "store") {
    if (w.size() < 2 || (w[1] != "amend" && w[1] != "add"))
      return "store needs amend or add, then voice, nosnap, noanchors or thisstave";
    bool voice = false, snap = true, anchors = true, thisStave = false;
    for (size_t i = 2; i < w.size(); ++i) {
      if (w[i] == "voice") voice = true;
      else if (w[i] == "nosnap") snap = false;
      else if (w[i] == "noanchors") anchors = false;
      else if (w[i] == "thisstave") thisStave = true;
      else return "store: \"" + w[i] + "\" is not voice, nosnap, noanchors or thisstave";
    }
    if (editrectn < 0) script->messages.push_back("store: nothing is selected");
    updateEditor(w[1] == "amend", voice, snap, anchors, thisStave);
    LayOutShownPage();
    return "";
  }
  if (verb == "delete" && w.size() == 1) {
    if (editrectn < 0) script->messages.push_back("delete: nothing is selected");
    updateEditorDel(true, true);
    LayOutShownPage();
    return "";
  }
  if (verb == "pitches") {
    if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return "pitches needs on or off";
    g_MaintainNotePitches = w[1] == "on";
    return "";
  }
  if ((verb == "undo" || verb == "redo") && w.size() == 1) {
    if (verb == "undo") undoUndoBuffer();
    else redoUndoBuffer();
    LayOutShownPage();
    return "";
  }
  if (verb == "menu") {
    int command = 0;
    if (w.size() != 2 || !tool::ParseNumber(w[1], &command)) return "menu needs CMD";
    if (command != 24904 && command != 20301 && command != 20302) {
      script->messages.push_back("menu " + w[1] + ": not one of the editor's commands");
      return "";
    }
    if (!MenuEnabled()) {
      script->messages.push_back("menu " + w[1] + ": not enabled");
      return "";
    }
    if (command == 24904) ToggleNotesVisibility();
    else AdjustNotesStaff(command == 20301 ? -1 : 1);
    LayOutShownPage();
    return "";
  }
  if (verb == "split") {
    int voice = 0;
    if (w.size() != 2 || !tool::ParseNumber(w[1], &voice) || voice < 0 || voice > 3)
      return "split needs a voice from 0 to 3";
    g_keypadVoice = voice;
    CavVoice = voice;
    const uint8_t* item = editrectn >= 0 && editrectn < ndrawn
                              ? manuscriptArea[drawndata[editrectn].stave] + drawndata[editrectn].offset
                              : nullptr;
    if (!item || !editBlock || (item[0] & 7) != 4 || (editBlock[0] & 7) != 4) {
      script->messages.push_back("split: no chord is being edited");
      return "";
    }
    // One undo step: the new chord's store takes the snapshot, or, with
    // nothing split off, the store over the edited chord.
    g_UndoStorageRequired = true;
    handleNoteVoiceChange_NoteSplitting();
    updateEditor(true, true, g_UndoStorageRequired, true, false);
    g_UndoStorageRequired = false;
    LayOutShownPage();
    return "";
  }
  if (verb == "join" && w.size() == 1) {
    if (editrectn < 0) script->messages.push_back("join: nothing is selected");
    handleNoteVoiceChange_NoteJoining();
    LayOutShownPage();
    return "";
  }
  if (verb == "anchors") {
    int ds = editrectn >= 0 && editrectn < ndrawn ? int(drawndata[editrectn].dstave) : -1;
    if (w.size() > 2 || (w.size() == 2 && !tool::ParseNumber(w[1], &ds)))
      return "anchors needs a drawn stave or nothing";
    if (ds < 0 || ds >= ndstaves) {
      script->messages.push_back("anchors: no drawn stave " + std::to_string(ds));
      return "";
    }
    int slot = -1;
    for (int i = dstaveptr[ds]; i < ndrawn && slot < 0; ++i)
      if (drawndata[i].dstave == ds) slot = drawndata[i].stave;
    if (slot <= 0) {
      script->messages.push_back("anchors: drawn stave " + std::to_string(ds) + " holds no items");
      return "";
    }
    const int keep = editrectn;
    updateUndoBuffer();
    editrectn = keep;
    recalcSlursTiesText(slot, ds);
    storePageData(false, true, nullptr);
    EditorSetSaved(false);
    currUndoStored = false;
    LayOutShownPage();
    return "";
  }
  if (verb == "drag") return RunDrag(w, script);
  if (verb == "scale") return RunScale(w);
  if (verb == "place" && w.size() == 1) {
    clearSelection();
    PlaceObject();
    return "";
  }
  if (verb == "answer") {
    int k = 0;
    if (w.size() != 2 || !tool::ParseNumber(w[1], &k) || k < 0)
      return "answer needs an item or command number, or 0";
    g_clicks.answer = k;
    return "";
  }
  if (verb == "click") {
    int x = 0, y = 0, code = 0;
    if (w.size() < 4 || !tool::ParseNumber(w[1], &x) || !tool::ParseNumber(w[2], &y) ||
        !tool::ParseNumber(w[3], &code))
      return "click needs X Y CODE, then command, shift, option or control";
    std::vector<int> keys;
    for (size_t i = 4; i < w.size(); ++i) {
      if (w[i] == "command") keys.push_back(KEY_COMMAND);
      else if (w[i] == "shift") keys.push_back(KEY_SHIFT);
      else if (w[i] == "option") keys.push_back(KEY_OPTION);
      else if (w[i] == "control") keys.push_back(KEY_CONTROL);
      else return "click: \"" + w[i] + "\" is not command, shift, option or control";
    }
    for (int k : keys) host::SetKeyDown(k, true);
    TrackPointer(x, y);
    event_pollblock block;
    block.data[0] = x;
    block.data[1] = -y;
    block.data[2] = code;
    block.data[3] = 0;
    block.data[4] = InstrumentIconAt(x, y);
    ScoreWindowClicked(&block);
    for (int k : keys) host::SetKeyDown(k, (script->held & (k == KEY_COMMAND   ? host::kModCommand
                                                               : k == KEY_SHIFT ? host::kModShift
                                                               : k == KEY_OPTION ? host::kModOption
                                                                                 : host::kModControl)) != 0);
    LayOutShownPage();
    return "";
  }
  if (verb == "drawn" && w.size() == 1) {
    std::cout << DrawnLine() << "\n";
    return "";
  }
  if (verb == "dump" && w.size() == 1) {
    std::cout << DumpLine(*script) << "\n";
    return "";
  }
  return "unknown line \"" + verb + "\"";
}

int Edit(const tool::Args& args) {
  std::string in, out, scriptPath;
  int page = 1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--page") {
      if (i + 1 >= args.size() || !tool::ParseNumber(args[i + 1], &page) || page < 1)
        return tool::ToolUsage("--page needs a page number from 1");
      ++i;
    } else if (args[i] == "--script") {
      if (i + 1 >= args.size()) return tool::ToolUsage("--script needs a file or -");
      scriptPath = args[++i];
    } else if (in.empty()) {
      in = args[i];
    } else if (out.empty()) {
      out = args[i];
    } else {
      return tool::ToolUsage("one IN.opt and one OUT.opt are needed");
    }
  }
  if (in.empty() || out.empty()) return tool::ToolUsage("IN.opt and OUT.opt are needed");
  if (scriptPath.empty()) return tool::ToolUsage("--script FILE or - is needed");
  std::vector<std::string> lines;
  {
    std::ifstream file;
    if (scriptPath != "-") {
      file.open(scriptPath);
      if (!file) return tool::ToolFail(scriptPath + ": the script cannot be read");
    }
    std::istream& from = scriptPath == "-" ? std::cin : file;
    for (std::string line; std::getline(from, line);) lines.push_back(line);
  }

  // Made before the session, so that it outlives the session's listening.
  Script script;
  tool::DocumentSession session;
  std::string error;
  if (!session.OpenDocument(in, out, &error)) return tool::ToolFail(error);
  if (page > NumPages)
    return tool::ToolFail("--page " + std::to_string(page) + ": the score has " +
                          std::to_string(NumPages) + " pages");
  script.slots = openScan.nScoreStaves > 0 ? std::min(openScan.nScoreStaves, kPageSlots) : 1;
  session.onMessage = [&script](const std::string& text) { script.messages.push_back(text); };

  tool::SetUpScoreEditor();
  g_EditorWindows.keypadVoice = [] { return CavVoice >= 0 ? CavVoice : g_keypadVoice; };
  host::SetClockForTesting([] { return g_clockUs; });
  g_ScoreDragLinks.objectDragStart = ObjectDragStart;
  g_ScoreDragLinks.selectBand = SelectBand;
  g_ScoreDragLinks.setWindowOrigin = SetScoreWindowOrigin;
  g_ScoreClickLinks.popUpMenu = ToolPopUp;
  g_ScoreClickLinks.menuCommand = [](int32_t command) { g_clicks.commands.push_back(command); };
  g_ScoreClickLinks.menuSelected = [](event_pollblock* b) { g_clicks.chosen.push_back(b->data[0]); };
  g_ScoreClickLinks.ClearCavButts = ClearCavButts;
  g_ScoreClickLinks.setCavKeypad = setCavKeypad;
  g_ScoreClickLinks.applyEditing = applyEditing;
  tool::ShowPage(page);
  LayOutShownPage();

  const MadeWindowsGo windowsGo;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::istringstream words(lines[i]);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || w[0][0] == '#') continue;
    const std::string wrong = RunLine(w, &script);
    if (!wrong.empty()) {
      host::SetClockForTesting(nullptr);
      return tool::ToolFail("script line " + std::to_string(i + 1) + ": " + wrong +
                            "; nothing was saved");
    }
  }
  host::SetClockForTesting(nullptr);
  // A failed save names what the saving said, never a message of the script.
  if (!session.Save(&error)) return tool::ToolFail(error);
  tool::Json j;
  j.Bool("ok", true).Int("page", page).Int("ndrawn", ndrawn).Int("lines", int(lines.size()));
  j.Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("edit", kUsage,
                     "Opens a score document, shows one page laid out as the score window\n"
                     "lays it out, runs an editing script on it (select, multi, caret, hold,\n"
                     "release, drawn, dump, block, store, delete, pitches, undo, redo, create,\n"
                     "copy, paste, tuplet-brackets, menu, split, join, anchors, drag,\n"
                     "click, answer, place) and saves the score.\n"
                     "Keys and the keypad: key, wait, keypad, lit, voice.\n"
                     "The pointer and the performance view: pointer, leave, perform, section,\n"
                     "screen, png.",
                     Edit);
