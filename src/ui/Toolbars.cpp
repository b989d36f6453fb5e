// The own-drawn toolbars.
//
// Edge cases, handled where they arise:
//   1. A button is drawn clipped to its own rectangle, so a neighbour's
//      frame is never painted over (the background is laid out 3 pixels
//      beyond the button, as one header look across the bar).
//   2. A missing strip or icon draws nothing of itself; the rest of the
//      button is drawn.
//   3. A release off the held button, or on a greyed one, runs nothing.
//   4. A press on a menu arrow or a keypad toggle acts at once; its later
//      release does nothing more.
#include "ui/Toolbars.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "host/Clock.h"
#include "host/Keys.h"
#include "host/ResourceFolder.h"
#include "host/Window.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/ImageList.h"
#include "platform/Menu.h"
#include "platform/Msgs.h"
#include "platform/NullEvents.h"
#include "platform/ReadingState.h"
#include "ui/DocumentWindows.h"
#include "ui/KeypadPalette.h"
#include "ui/MenuBarView.h"
#include "ui/Scanned.h"
#include "ui/Startup.h"

namespace {
// The negative product wraps into uint32_t: item 5 is -1648995 stored modulo 2^32.
// AddToOwnToolBarNew keeps it in an int field and PressButton casts it back, which restores the
// same bits.
constexpr uint32_t kHelpItem(int item) { return uint32_t(-16490 * 100 + item); }
// The open-PDF button's caption (its own string: 1217 is a warning's).
constexpr int kOpenPdfCaption = 1251;
// The bar buttons' tips: string 1500 + the command code.
constexpr int kBarTips = 1500;
}  // namespace

// Each row holds code, icon, caption string, command and help string, with 0 for none. Rows are
// found by code, so their order is free. A row with command 0 reaches RunCode instead, which acts
// on codes 2, 9, 10, 11, 19 and 20 and ignores the others.
const ToolbarCommand g_ToolbarCommands[] = {
    {0, 752, 0, 23701, 0},      {36, 1217, kOpenPdfCaption, 23702, 0},
    {1, 357, 357, 23710, 0},    {2, kMenuArrowIcon, 0, 0, 0},
    {3, 358, 358, 20503, 0},    {5, 165, 0, 53006, 0},
    {6, 166, 0, kHelpItem(5), 0}, {7, 167, 0, kHelpItem(7), 0},
    {8, 356, 153, 21701, 0},    {9, kMenuArrowIcon, 0, 0, 0},
    {10, 153, 0, 0, 0},         {11, 154, 0, 0, 0},
    {12, 147, 154, 0, 0},       {13, 147, 0, 24801, 0},
    {14, 149, 0, 24802, 0},     {15, 150, 0, 24803, 0},
    {16, 155, 0, 21511, 0},     {17, 413, 0, 21513, 0},
    {37, 1247, 0, 21512, 1249}, {38, 1248, 1248, 21514, 1250},
    {18, 357, 156, 21516, 0},   {34, 357, 1174, 21516, 0},
    {19, 153, 0, 0, 0},         {20, 154, 0, 0, 0},
    {21, 353, 0, 23805, 0},     {22, 156, 0, 24301, 0},
    {23, 160, 0, 24302, 0},     {24, 753, 0, 23813, 0},
    {25, 147, 154, 0, 0},       {26, 147, 0, 24701, 0},
    {27, 150, 0, 24703, 0},     {28, 161, 0, 24704, 0},
    {29, 754, 754, 24901, 0},   {30, 424, 424, 23601, 0},
    {31, 157, 354, 20716, 0},   {32, 158, 355, 20717, 0},
    {35, 1196, 0, 20814, 0},
};
const int g_NToolbarCommands = int(sizeof g_ToolbarCommands / sizeof g_ToolbarCommands[0]);

// An unknown code gives nullptr, and AddToOwnToolBarNew then still adds the button, without icon,
// caption or command.
const ToolbarCommand* FindToolbarCommand(int code) {
  for (const ToolbarCommand& c : g_ToolbarCommands)
    if (c.code == code) return &c;
  return nullptr;
}

OWNTB paletteTB[32];
int paletteTBn = 0;
// CheckButtons stores the button a press hit in nextButtonDown, or -1 for a miss. ButtonDown is
// the index of the button being held, and PressButton runs nothing while it is -1.
int nextButtonDown = -1, ButtonDown = -1;

// A function-local static is built at the first call, so the hooks can be filled in from any
// start-up code whatever the order of initialisation.
ToolbarHooks& ToolbarHooksInUse() {
  static ToolbarHooks hooks;
  return hooks;
}

namespace {

bool OverButton = false;

bool Exists(WindowRef w) { return w > 9 && HostWindow(w) != nullptr; }

// The drawing lock, unless the update sender holds it already.
class Lock {
 public:
  // The decision is kept in take_, so the destructor signals exactly when the constructor waited,
  // even if g_UpdateLockHeld changes in between.
  Lock() : take_(!g_UpdateLockHeld && GlobalDCMutex) {
    if (take_) GlobalDCMutex->Wait();
  }
  ~Lock() {
    if (take_) GlobalDCMutex->Signal();
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  bool take_;
};

// GlobalDC set to a window's port for the life of the object.
class InPort {
 public:
  // For a window that is not there GlobalDC stays as it was, so a caller must test Window() before
  // drawing or it would paint into the previous port.
  explicit InPort(WindowRef window) : saved_(GlobalDC), w_(HostWindow(window)) {
    if (w_) GlobalDC = &w_->ThePort();
  }
  ~InPort() { GlobalDC = saved_; }
  InPort(const InPort&) = delete;
  InPort& operator=(const InPort&) = delete;
  host::Window* Window() const { return w_; }

 private:
  host::Port* saved_;
  host::Window* w_;
};

// The colour icons as drawn, with their transparency.
cairo_surface_t* IconSurface(int icon) {
  // Surfaces are loaded once and kept for the life of the program. A failed load is remembered as
  // nullptr as well, so a missing file is not looked for at every redraw.
  static auto* icons = new std::map<int, cairo_surface_t*>;
  auto it = icons->find(icon);
  if (it != icons->end()) return it->second;
  cairo_surface_t* s = nullptr;
  const std::string folder = host::ResourceFolder("icons");
  if (!folder.empty()) {
    const std::string path = folder + "/icons/cicn-" + std::to_string(icon) + ".png";
    s = cairo_image_surface_create_from_png(path.c_str());
    // Cairo returns an error surface rather than null when the file cannot be read, so the status
    // has to be tested, and the error surface still has to be destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      s = nullptr;
    }
  }
  (*icons)[icon] = s;
  return s;
}

void DrawIcon(int icon, int x, int y, bool greyed) {
  cairo_surface_t* s = IconSurface(icon);
  if (!s || !GlobalDC) return;
  cairo_t* cr = GlobalDC->Context();
  cairo_save(cr);
  cairo_set_source_surface(cr, s, x, y);
  if (greyed) cairo_paint_with_alpha(cr, 0.35);
  else cairo_paint(cr);
  cairo_restore(cr);
  // The icon is painted straight through the cairo context, so the port is told separately which
  // pixels changed. Icons are taken to be 16 by 16.
  GlobalDC->Changed({x, y, x + 16, y + 16});
}

// The bars' small font.
constexpr host::PortFont kSmallFont{0, 0, 11};

int Length(const char16_t* s) {
  int n = 0;
  while (s && s[n]) ++n;
  return n;
}

// Cuts the text at 39 units and adds the terminator, so the target needs room for 40. A null
// source gives an empty label.
void CopyLabel(char16_t* to, const char16_t* from) {
  int n = 0;
  for (; from && from[n] && n < 39; ++n) to[n] = from[n];
  to[n] = 0;
}

// The colour parts have 16 bits and only their high bytes are kept: red 0xD9D9 becomes 0xD9.
host::Rgb Rgb(const RGBColor& c) { return host::Rgb((c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8)); }

// The first button of index i's joined group and the group's size (1 when
// alone).
int GroupStart(const OWNTB& b, int i) { return b.groupSize > 1 && b.groupIndex >= 1 ? i - (b.groupIndex - 1) : i; }
int GroupSize(const OWNTB& b) { return b.groupSize > 1 ? b.groupSize : 1; }
// Buttons on their own match only themselves. Joined ones match when both lead back to the same
// first index: index 5 with groupIndex 2 and index 4 with groupIndex 1 both start at 4.
bool SameGroup(const OWNTB* bar, int a, int b) {
  if (a < 0 || b < 0) return false;
  if (GroupSize(bar[a]) < 2 || GroupSize(bar[b]) < 2) return a == b;
  return GroupStart(bar[a], a) == GroupStart(bar[b], b);
}

// States as used here: 0 idle, 1 lit under the pointer, 2 pressed, 3 greyed, 4 separator, 5
// caption only, 6 toggle latched on. With 3, 4 and 5 left out, the pointer over such a button
// counts as off the buttons.
bool Hittable(int state) { return state == 0 || state == 1 || state == 2 || state == 6; }

int HitButton(const OWNTB* bar, int count, int x, int y) {
  for (int i = 0; i < count && i < 32; ++i) {
    const OWNTB& b = bar[i];
    if (!Hittable(b.state)) continue;
    if (b.width == 0 && b.kind == 0) continue;
    // Both edges count, because width and height are stored one less than the size: left 10 and
    // width 20 cover columns 10 to 30. Where rectangles touch or overlap, the lower index wins.
    if (x >= b.left && x <= b.left + b.width && y >= b.top && y <= b.top + b.height) return i;
  }
  return -1;
}

// Whether the bar is drawn in its active look.
bool BarActive(const OWNTB* bar) {
  if (!host::IsFrontProcess()) return false;
  if (bar == mainTB) return true;
  const WindowRef front = FW_findFrontNonFloatWindow();
  // The score window's bar and the keypad have no front state of their own; both look active while
  // the score window is the front non-floating one.
  if (bar == outputTB || bar == paletteTB) return front == outputWin;
  if (bar == scannedTB) return front == scannedWin;
  return false;
}

host::Rgb BarBackground(const OWNTB* bar) {
  if (bar == paletteTB) return UseQ4KeyPad ? Rgb(WimpColour[5]) : host::Rgb(0xD9D9D9);
  return 0xE8E8E8;
}

void DrawStrip(const char* name, int image, int x, int y, int w = 0, int h = 0) {
  GuiImageList* list = ImageListNamed(name);
  if (!list || image < 0 || image >= list->Count()) return;
  // The masked drawing takes no size, so it serves only pictures at their own size. Stretched
  // ones, such as the middle of a frame, go through Draw.
  if (list->HasMask(image) && w == 0 && h == 0) list->DrawMasked(image, x, y);
  else list->Draw(image, x, y, w, h);
}

const char* const kVoiceNames[5] = {"Voice1", "Voice2", "Voice3", "Voice4", "AllVoices"};

// A CavVoice outside 0 to 3 falls back to the first voice. With CavVoice 2 the prefix "Numpad"
// gives "Numpad_Dn_Voice3".
std::string VoiceLook(const char* prefix) {
  const int v = CavVoice >= 0 && CavVoice <= 3 ? CavVoice : 0;
  return std::string(prefix) + "_Dn_Voice" + std::to_string(v + 1);
}

// The keypad picture of palette button `index` at the button's origin (x0,
// y0).
void DrawKeypadPicture(const OWNTB& b, int index, int x0, int y0) {
  // The high bits of the image code choose the kind of picture and are tested from the top: 0x200
  // a voice button, 0x100 a tab, 0x80 a wide picture, otherwise a small one. The low bits are the
  // number within that kind, so 0x102 draws a Tab3 strip.
  const int code = b.imageCode;
  const bool down = b.state == 2 || b.state == 6;
  const int p = down ? 1 : 0;
  if (code & 0x200) {
    const int v = (code & 0xFF) <= 4 ? (code & 0xFF) : 0;
    const std::string name = std::string(kVoiceNames[v]) + (down ? "_On" : "_Off");
    DrawStrip(name.c_str(), 0, x0, y0);
    return;
  }
  if (code & 0x100) {
    const int t = (code & 0xFF) <= 4 ? (code & 0xFF) : 0;
    // A tab that is not pressed still has two looks: light when keypadSelected reports it, grey
    // otherwise.
    const char* look = down ? "_On" : keypadSelected(t) ? "_Light" : "_Grey";
    DrawStrip(("Tab" + std::to_string(t + 1) + look).c_str(), 0, x0, y0);
    return;
  }
  const int w = b.width, h = b.height;
  if (code & 0x80) {
    DrawStrip(down ? VoiceLook("NumpadHz").c_str() : "NumpadHz_Up", 0, x0, y0);
    // A greyed key shows its bare plate without a picture. So does code 146, which is 0x80 + 18,
    // matching code 18 among the small pictures. A pressed picture moves one pixel right and down
    // through p.
    if (b.state != 3 && code != 146 && CavPaletteW)
      CavPaletteW->Draw(code & 0x7F, x0 + (w - 36) / 2 + p, y0 + (h - 18) / 2 + p);
    return;
  }
  if (index == 25) DrawStrip(down ? VoiceLook("NumpadVt").c_str() : "NumpadVt_Up", 0, x0, y0);
  else if (down) DrawStrip(VoiceLook("Numpad").c_str(), 0, x0, y0);
  else {
    const bool dark = (index >= 10 && index <= 13) || index == 17 || index == 21;
    DrawStrip(dark ? "Numpad_Up_Dark" : "Numpad_Up", 0, x0, y0);
  }
  if (b.state != 3 && code != 18 && CavPalette) CavPalette->Draw(code, x0 + (w - 18) / 2 + p, y0 + (h - 18) / 2 + p);
}

// The edge strips of a bar button's frame.
void DrawFrame(const OWNTB& b, int x0, int y0) {
  // The second and later buttons of a group start with the joint strip, which leaves the middle to
  // begin at column 1 instead of 2.
  const bool join = b.groupIndex >= 2;
  int left = join ? 1 : 2;
  DrawStrip(join ? "Button_MidLeft_In" : "Button_Left_In", 0, x0, y0);
  int right = b.width;  // where the right end starts
  const char* rightName = "Button_MidRight_In";
  // Only the last button of a group, or one on its own, gets the closing end, one pixel further
  // in. At width 30 the middle of a lone button runs from 2 to 29; with a neighbour joined on the
  // right it runs to 30. Buttons up to 10 wide keep the joint end.
  if (!(b.groupIndex < b.groupSize) && b.width > 10) {
    rightName = "Button_Right_In";
    right = b.width - 1;
  }
  if (right > left) DrawStrip("Button_Middle_In", 0, x0 + left, y0, right - left, 22);
  DrawStrip(rightName, 0, x0 + right, y0);
}

void SetCaptionColour(const OWNTB* bar, const OWNTB& b) {
  const bool active = BarActive(bar) && b.state != 3;
  SetTextColor(GlobalDC, active ? WimpColour[20] : WimpColour[21]);
}

void DrawCaption(int x, int baseline, const char16_t* text) {
  if (!text || !*text) return;
  Font_TextOut(x - 1, baseline, text);
}

// The window a bar array is shown in.
WindowRef BarWindow(const OWNTB* bar) {
  if (bar == mainTB) return mainWin;
  if (bar == outputTB) return outputBar;
  if (bar == scannedTB) return scannedBar;
  if (bar == paletteTB) return paletteWin;
  return 0;
}

void RedrawAfterStatus(OWNTB* bar, int index) {
  if (bar == paletteTB) return;  // keypad buttons are drawn by the palette
  const WindowRef w = BarWindow(bar);
  if (Exists(w)) DrawButton(w, bar, index);
}

// The constructor sets the hook during static initialisation, so no install call is needed for
// status changes to redraw a bar button.
struct InstallRedraw {
  InstallRedraw() { g_RedrawTBButton = RedrawAfterStatus; }
} g_installRedraw;

void Show(WindowRef window, const OWNTB* bar, int index) {
  if (!Exists(window)) return;
  DrawButton(window, bar, index);
}

// An unchanged state returns before drawing, so the callers may set states at every pointer move
// without repainting the bar each time.
void SetState(WindowRef window, OWNTB* bar, int index, int state) {
  if (index < 0 || index >= 32 || bar[index].state == state) return;
  bar[index].state = state;
  Show(window, bar, index);
}

// Index -1 passes an empty text to the window, which is how BlankButton and ClearButton take the
// tip away.
void ShowTip(WindowRef window, int index) {
  if (host::Window* w = HostWindow(window)) {
    const std::u16string tip = index >= 0 ? ToolTipOfButton(window, index) : std::u16string();
    std::string utf8;
    // Turns each UTF-16 unit into one, two or three UTF-8 bytes: 0x41 stays one byte, 0xE9 becomes
    // C3 A9, and units from 0x800 up take three.
    for (char16_t c : tip) {
      const uint32_t u = c;
      if (u < 0x80) utf8 += char(u);
      else if (u < 0x800) utf8 += char(0xC0 | (u >> 6)), utf8 += char(0x80 | (u & 0x3F));
      else utf8 += char(0xE0 | (u >> 12)), utf8 += char(0x80 | ((u >> 6) & 0x3F)), utf8 += char(0x80 | (u & 0x3F));
    }
    w->SetToolTip(utf8);
  }
}

// A command hook replaces the event altogether: when it is set, no command event is sent.
void SendCommand(uint32_t command) {
  if (ToolbarHooksInUse().command) {
    ToolbarHooksInUse().command(command);
    return;
  }
  host::Event e(kCommandClass, kEventCommandProcess);
  HICommand c;
  c.commandID = command;
  e.Set(kParamCommand, c);
  host::SendEvent(nullptr, e);
}

int32_t PopUp(int menu, WindowRef below, const OWNTB& first) {
  host::Window* w = HostWindow(below);
  if (!w) return 0;
  // The menu opens 2 pixels below the given button, with the bar window's content origin added to
  // the button's own coordinates.
  const int left = w->Content().left + first.left, top = w->Content().top + first.top + first.height + 2;
  if (ToolbarHooksInUse().popUp) return ToolbarHooksInUse().popUp(menu, left, top);
  // This call takes top before left, while the popUp hook above takes left before top.
  return PopUpMenuSelect(Menu_GetResource(int16_t(menu)), int16_t(top), int16_t(left), 1);
}

bool CommandKeyHeld() {
  const host::KeyMap keys = host::CurrentKeyMap();
  // The key map holds one bit per key: key 55 is bit 7 of byte 6.
  return (keys[55 / 8] >> (55 % 8)) & 1;
}

// Steps to the neighbouring scan, or with the command key held to the nearest one listed in
// DodgyPage in that direction. A hook takes over the whole step and is told about the key.
void StepScan(int step) {
  if (ToolbarHooksInUse().scanButton) {
    ToolbarHooksInUse().scanButton(step, CommandKeyHeld());
    return;
  }
  int n = -1;
  if (CommandKeyHeld()) {
    for (int i = 0; i < nDodgyPages && i < kMaxScans; ++i) {
      const int d = DodgyPage[i];
      // Keeps the closest entry on the wanted side, so the list need not be sorted. With entries
      // 9, 2, 5 and current scan 6, a step of -1 takes 2 and then 5, and a step of 1 takes 9.
      if (step < 0 ? d < currScan && (n < 0 || d > n) : d > currScan && (n < 0 || d < n)) n = d;
    }
  } else {
    n = currScan + step;
  }
  // Stepping past either end, or finding no listed page, leaves n out of range or at -1, and the
  // shown scan stays.
  if (n >= 0 && n < nScans && n != currScan) displayScanned(n);
}

// What a released bar button without a menu command does, by its code.
void RunCode(WindowRef window, const OWNTB& b) {
  switch (b.code) {
    case 2:
      // Its items carry the quick preferences' and the two scans' commands.
      PopUp(230, mainWin, mainTB[0]);
      break;
    case 9:
      if (PreviewMode) break;
      {
        // The items' enabled state is set just before the menu opens, so it follows the current
        // page without updates elsewhere.
        const bool page = CurrentPage >= 1;
        for (unsigned c : {21702u, 21703u, 21705u}) EnableMenuItem(c, page);
        PopUp(217, scannedBar, scannedTB[0]);
      }
      break;
    case 10:
    case 11: StepScan(b.code == 10 ? -1 : 1); break;
    case 19:
    case 20:
      // Page steps exist only as a hook and only for the score window's bar; without the hook the
      // press has no effect.
      if (window == outputBar && ToolbarHooksInUse().pageButton) ToolbarHooksInUse().pageButton(b.code == 19 ? -1 : 1);
      break;
    default: break;
  }
}

}  // namespace

OWNTB* GetButtons(WindowRef window, int** count) {
  // Low references are refused before the comparisons, since 0 would match a window variable that
  // still holds 0. On nullptr *count is not written, so callers test the returned bar before they
  // read the count.
  if (window <= 9) return nullptr;
  if (window == mainWin) return *count = &mainTBn, mainTB;
  if (window == outputBar) return *count = &outputTBn, outputTB;
  if (window == scannedBar) return *count = &scannedTBn, scannedTB;
  if (window == paletteWin) return *count = &paletteTBn, paletteTB;
  return nullptr;
}

WindowRef WindowOfButtons(const OWNTB* bar) { return BarWindow(bar); }

void EmptyToolbar(OWNTB* bar, int* count) {
  for (int i = 0; i < 32; ++i) bar[i] = OWNTB{};
  *count = 0;
}

// Measures in a small port of its own, so it works with no window port set. GlobalDC must be put
// back because DrawTBButton calls this in the middle of drawing.
int CaptionWidth(const char16_t* text) {
  if (!text || !*text) return 0;
  static host::Port* scratch = new host::Port(8, 8);
  host::Port* saved = GlobalDC;
  GlobalDC = scratch;
  scratch->SetFont(kSmallFont);
  SIZE size{0, 0};
  const int width = UniGetTextExtentPoint32(scratch, text, Length(text), &size);
  GlobalDC = saved;
  return width;
}

int stringFromIDWidth(int id) {
  char16_t text[257] = {};
  Msgs_Lookup(int16_t(id), text, 256);
  return CaptionWidth(text);
}

// Picks the palette entry whose RGB vector length is nearest to level, so level runs from 0 for
// black to 441 for white, not to 255; a middle grey of 128 lies at 221. The first of equal matches
// wins.
int ClosestColour(int level, int count) {
  int best = 0, bestDiff = -1;
  for (int i = 0; i < count && i < 256; ++i) {
    const double r = MyColours[i].red >> 8, g = MyColours[i].green >> 8, b = MyColours[i].blue >> 8;
    const int length = int(std::sqrt(r * r + g * g + b * b));
    const int diff = std::abs(length - level);
    if (bestDiff < 0 || diff < bestDiff) best = i, bestDiff = diff;
  }
  return best;
}

void AddToOwnToolBar(OWNTB* bar, int* count, int gap, int width, int height, int icon,
                     const char16_t* label, int beside, int groupIndex, int groupSize) {
  // A bar holds 32 entries at most; a further one is dropped without a report.
  if (!bar || !count || *count >= 32 || *count < 0) return;
  OWNTB& b = bar[*count];
  b = OWNTB{};
  // The padding is left off at width 0, because 0 marks a separator.
  if (width > 0) width += 5;
  if (*count == 0) {
    b.left = gap;
  } else {
    const OWNTB& prev = bar[*count - 1];
    // The right edge is inclusive, hence the 1: left 4, width 30 and gap 0 put the next button at
    // 35. A separator has width 0 but is drawn 2 pixels wide, so one more is added after it.
    b.left = prev.left + prev.width + gap + 1 + (prev.width == 0 ? 1 : 0);
  }
  b.top = 2;
  b.width = width;
  b.height = height - 1;
  b.gap = gap;
  b.icon = icon;
  CopyLabel(b.label, label);
  b.beside = uint8_t(beside);
  // A button passed with group index and size both 0 becomes a caption that cannot be clicked. One
  // that stands alone but should react needs a nonzero value, such as 1 of 1.
  b.state = width == 0 ? 4 : (groupIndex != 0 || groupSize != 0) ? 0 : 5;
  b.kind = 0;
  b.style = 16;
  b.groupIndex = uint8_t(groupIndex);
  b.groupSize = uint8_t(groupSize);
  ++*count;
}

void AddToOwnToolBarNew(OWNTB* bar, int* count, int gap, int width, int height, int code,
                        int beside, int groupIndex, int groupSize) {
  // The test is repeated here although AddToOwnToolBar makes it too: if only that call refused a
  // full bar, the lines after it would overwrite the code and command of the last button.
  if (!bar || !count || *count >= 32 || *count < 0) return;
  const ToolbarCommand* c = FindToolbarCommand(code);
  char16_t caption[257] = {};
  if (c && c->caption) Msgs_Lookup(int16_t(c->caption), caption, 256);
  // The given width covers the button without its text, and the caption's measured width comes on
  // top.
  const int grown = width + (caption[0] ? CaptionWidth(caption) : 0);
  AddToOwnToolBar(bar, count, gap, grown, height, c ? c->icon : 0, caption, beside, groupIndex, groupSize);
  OWNTB& b = bar[*count - 1];
  b.code = code;
  b.command = c ? int(c->command) : 0;
  b.help = c ? c->help : 0;
}

// Keypad buttons are placed by absolute position and get no padding or gap. The kind decides how
// they react: 2 stays on after a press, 1 springs back on release.
void AddToOwnToolBarPal(OWNTB* bar, int* count, int left, int top, int width, int height,
                        bool toggle, int imageCode, int style) {
  if (!bar || !count || *count >= 32 || *count < 0) return;
  OWNTB& b = bar[*count];
  b = OWNTB{};
  b.left = left;
  b.top = top;
  b.width = width - 1;
  b.height = height - 1;
  b.imageCode = imageCode;
  b.style = style;
  b.beside = 1;
  b.state = 0;
  b.kind = toggle ? 2 : 1;
  b.groupIndex = b.groupSize = 1;
  ++*count;
}

void DrawTBButton(const OWNTB* bar, int index) {
  if (!GlobalDC || !bar || index < 0 || index >= 32) return;
  const OWNTB& b = bar[index];
  if (b.width == 0 && b.state != 4) return;
  if (b.state == 5 && !b.label[0]) return;
  host::Port& port = *GlobalDC;
  const int x0 = b.left, y0 = b.top;
  // A separator is a grey line with a white one to its right, drawn before the clip is set because
  // its stored width is 0.
  if (b.state == 4) {
    port.SetForeColour(0xA0A0A0);
    port.PaintRect({x0, y0 + 2, x0 + 1, y0 + b.height});
    port.SetForeColour(0xFFFFFF);
    port.PaintRect({x0 + 1, y0 + 2, x0 + 2, y0 + b.height});
    return;
  }
  const host::PortRect saveClip = port.Clip();
  port.SetClip({x0, y0, x0 + b.width + 1, y0 + b.height + 1});
  port.SetForeColour(BarBackground(bar));
  port.PaintRect({x0 - 3, y0 - 3, x0 + b.width + 4, y0 + b.height + 4});
  const bool down = b.state == 2 || b.state == 6;
  // Idle buttons of the bars are flat, with a frame only under the pointer or while pressed.
  // Keypad buttons take their plate from DrawKeypadPicture instead.
  if (b.kind == 0 && (b.state == 1 || down)) DrawFrame(b, x0, y0);
  const bool arrow = b.icon == kMenuArrowIcon;
  const int o = down && !arrow ? 1 : 0;
  const int c = arrow ? 2 : 3;
  // The -3 cancels c when there is no icon, so the caption's offset is 3 - 3 + 8 = 8 pixels; with
  // an ordinary icon it is 3 + 16 + 8 = 27.
  const int iw = b.icon ? 16 : -3;
  const host::PortFont savedFont = port.Font();
  port.SetFont(kSmallFont);
  SetCaptionColour(bar, b);
  const bool grey = b.state == 3;
  if (b.beside == 0) {
    if (b.icon) DrawIcon(b.icon, x0 + (b.width - iw) / 2 + o + c, y0 + o + 3, grey);
    DrawCaption(x0 + (b.width - CaptionWidth(b.label)) / 2 + o + c, y0 + b.height + o - 3, b.label);
  } else if (b.state == 5) {
    DrawCaption(x0 + o, y0 + b.height - 6, b.label);
  } else {
    if (b.imageCode >= 0 && b.kind != 0) DrawKeypadPicture(b, index, x0, y0);
    if (b.icon) DrawIcon(b.icon, x0 + o + 4 + (arrow ? 0 : 2), y0 + o + 3, grey);
    DrawCaption(x0 + c + iw + o + 8, y0 + b.height + o - 6, b.label);
  }
  port.SetFont(savedFont);
  port.SetClip(saveClip);
  if (bar == outputTB) DarkDialogColor();
}

void DrawButton(WindowRef window, const OWNTB* bar, int index) {
  // The lock is declared before the port, so on return GlobalDC is restored first and the lock
  // released after it. In the other order another thread could draw while GlobalDC still points at
  // this window.
  Lock lock;
  InPort in(window);
  if (!in.Window()) return;
  DrawTBButton(bar, index);
  // DrawTBButton ignores a bad index, but the entry is read again here, so callers must pass a
  // valid bar and index.
  const OWNTB& b = bar[index];
  in.Window()->Flush({b.left - 3, b.top - 3, b.left + b.width + 4, b.top + b.height + 4});
}

// Unlike DrawButton this takes no lock and flushes nothing; both are left to the caller.
void DrawToolBar(WindowRef window) {
  int* count = nullptr;
  OWNTB* bar = GetButtons(window, &count);
  host::Window* w = HostWindow(window);
  if (!bar || !w) return;
  host::Port* saved = GlobalDC;
  GlobalDC = &w->ThePort();
  for (int i = 0; i < *count && i < 32; ++i) DrawTBButton(bar, i);
  GlobalDC = saved;
}

// Resets the button whatever its state, greyed included, and forgets the tracked button, so the
// next pointer move counts as a fresh entry. PressButton skips greyed buttons before calling it.
void ClearButton(WindowRef window, OWNTB* bar, int index) {
  if (!bar || index < 0 || index >= 32) return;
  bar[index].state = 0;
  Show(window, bar, index);
  TBover = -1;
  TBwin = 0;
  OverButton = false;
  ShowTip(window, -1);
}

namespace {

void Forget() {
  // Copied because TBwin is cleared at the end while the window is still needed for the redraws
  // and the tip.
  const WindowRef window = TBwin;
  int* count = nullptr;
  OWNTB* bar = GetButtons(window, &count);
  const int i = TBover;
  if (bar && i >= 0 && i < *count) {
    OWNTB& b = bar[i];
    if (b.state != 3) {
      if (GroupSize(b) > 1) {
        const int first = GroupStart(b, i);
        for (int k = first; k < first + GroupSize(b) && k < *count; ++k)
          if (bar[k].state != 3) SetState(window, bar, k, 0);
      } else if (b.kind == 2) {
        // A toggle left while pressed latches on, one that was merely lit goes idle, and one
        // already latched keeps its 6.
        if (b.state == 2) SetState(window, bar, i, 6);
        else if (b.state == 1) SetState(window, bar, i, 0);
      } else {
        SetState(window, bar, i, 0);
      }
    }
  }
  ShowTip(window, -1);
  TBover = -1;
  TBwin = 0;
  OverButton = false;
}

}  // namespace

void BlankButton(WindowRef window) {
  if (TBover < 0 || TBwin == 0) return;
  // Window 0 stands for whichever bar holds the tracked button; another bar's window leaves it
  // alone.
  if (window != TBwin && window != 0) return;
  Forget();
}

void LeaveToolbars(WindowRef window) {
  // The hold and its repeat are cancelled before the tests below, so they end even when no button
  // is tracked or the call names another window.
  AutoRepeat = 0;
  BeforeAutoRepeat = false;
  ButtonDown = -1;
  if (TBover < 0 || TBwin == 0) return;
  if (window != TBwin && window != 0) return;
  Forget();
}

// Follows the pointer over a bar. The type is also the state the hit button gets: 1 for a move, 2
// for a press.
void CheckButtons(WindowRef window, int x, int y, int type) {
  int* count = nullptr;
  OWNTB* bar = GetButtons(window, &count);
  if (!bar) return;
  const int hit = HitButton(bar, *count, x, y);
  if (type == 2) nextButtonDown = hit;
  // A held press: only the held button changes.
  if (ButtonDown >= 0) {
    if (window != TBwin || ButtonDown >= *count) return;
    OWNTB& held = bar[ButtonDown];
    OverButton = hit == ButtonDown;
    if (held.kind == 2 || held.state == 3) return;
    // Off the held button the look falls back to lit rather than idle, and coming back presses it
    // again, so the press can still be completed.
    SetState(window, bar, ButtonDown, hit == ButtonDown ? 2 : 1);
    return;
  }
  if (hit < 0) {
    if (TBover >= 0) BlankButton(TBwin);
    OverButton = false;
    return;
  }
  OWNTB& b = bar[hit];
  if (type == 1 && b.state == 2) return;
  int state = type;
  if (b.kind == 2) {
    // Pressing a toggle that is on leaves it on for indices up to 10 and turns it off above that:
    // button 7 stays at 6, button 15 goes to 0. A toggle that is off goes to 6 either way.
    if (type == 2) state = (b.state == 6 || b.state == 2) ? (hit <= 10 ? 6 : 0) : 6;
    else if (b.state == 6) state = 6;
  }
  const int old = TBwin == window ? TBover : -1;
  if (TBover >= 0 && TBwin != window) BlankButton(TBwin);
  // A move within one joined group skips the clearing below, so the group stays lit instead of
  // being blanked and lit again.
  const bool grouped = type != 2 && old >= 0 && old != hit && SameGroup(bar, old, hit);
  if (!(hit == old && b.state == state)) {
    // Each button is drawn under the lock by DrawButton.
    if (old >= 0 && old < *count && !grouped) {
      // A move lit the whole group, so a move away clears all of it, while a press clears only the
      // button left. Greyed buttons and toggles that are on keep their state.
      const int first = type == 1 ? GroupStart(bar[old], old) : old;
      const int n = type == 1 ? GroupSize(bar[old]) : 1;
      for (int k = first; k < first + n && k < *count; ++k) {
        if (k == hit) continue;
        const OWNTB& o = bar[k];
        if (o.state == 3 || (o.kind == 2 && (o.state == 6 || o.state == 2))) continue;
        SetState(window, bar, k, 0);
      }
    }
    TBover = hit;
    TBwin = window;
    // Moving onto one member lights its whole group: the hit button takes the new state and the
    // others get 1, unless they are already pressed.
    const int first = type == 1 ? GroupStart(b, hit) : hit;
    const int n = type == 1 ? GroupSize(b) : 1;
    for (int k = first; k < first + n && k < *count; ++k) {
      if (bar[k].state == 3) continue;
      if (k != hit && bar[k].kind == 2) continue;
      SetState(window, bar, k, k == hit ? state : (bar[k].state == 2 ? 2 : 1));
    }
    if (hit != old) ShowTip(window, hit);
  }
  OverButton = true;
  // Index 1 on the main and the scanned bar is the menu arrow, which opens its menu on the press
  // like the keypad toggles.
  const bool atOnce = b.kind == 2 || ((window == mainWin || window == scannedBar) && hit == 1);
  if (type == 2 && atOnce) {
    // The order matters. The nested move must run while ButtonDown is still -1, or it would take
    // the held branch above; PressButton then needs ButtonDown set, or it would run nothing.
    // Setting it back to -1 makes the coming release find no held button.
    BlankButton(window);
    CheckButtons(window, x, y, 1);
    ButtonDown = hit;
    PressButton(window, x, y);
    ButtonDown = -1;
    nextButtonDown = -1;
    TBover = -1;
  }
}

void PressButton(WindowRef window, int x, int y) {
  int* count = nullptr;
  OWNTB* bar = GetButtons(window, &count);
  if (!bar) return;
  // The point (-1, -1) stands for a repeat of the held button, without a pointer position to look
  // up.
  const bool again = x == -1 && y == -1;
  const int at = again ? ButtonDown : HitButton(bar, *count, x, y);
  if (at < 0 || at >= *count) {
    BlankButton(window);
    return;
  }
  const int held = ButtonDown;
  if (held < 0 || held >= *count || bar[held].state == 3) return;
  if (at != held) return;  // released off the held button
  OWNTB& b = bar[at];
  if (b.kind != 0) {
    // A plain key springs back before its action runs; a toggle keeps the state CheckButtons gave
    // it.
    if (b.kind == 1) SetState(window, bar, at, 0);
    if (ToolbarHooksInUse().cavPalClicked) ToolbarHooksInUse().cavPalClicked(at);
    else CavPalClicked(at);
    return;
  }
  // Only an ordinary release clears the button and its group. During auto-repeat the button stays
  // pressed between the steps.
  if (AutoRepeat == 0 && !again) {
    const int first = GroupStart(b, at);
    for (int k = first; k < first + GroupSize(b) && k < *count; ++k)
      if (bar[k].state != 3) ClearButton(window, bar, k);
  }
  // Works on a copy, so what runs does not change if the command lays the bar out again and the
  // entry is overwritten.
  const OWNTB pressed = b;
  if (pressed.command) SendCommand(uint32_t(pressed.command));
  else RunCode(window, pressed);
}

void PressCavButt(int index, bool on) {
  if (index < 0 || index >= paletteTBn) return;
  // The state is stored even while the keypad is closed; only the drawing depends on the window.
  paletteTB[index].state = on ? 6 : 0;
  Show(paletteWin, paletteTB, index);
}

void SetCavBmp(int index, int imageCode) {
  if (index < 0 || index >= paletteTBn) return;
  paletteTB[index].imageCode = imageCode;
  Show(paletteWin, paletteTB, index);
}

// Writes at most 80 units of text, and string "Unused" counts as no tip. Ids of 0 or less leave
// the text empty.
void getToolTipW(WindowRef, char16_t* text, int id) {
  if (!text) return;
  text[0] = 0;
  if (id <= 0) return;
  Msgs_Lookup(int16_t(id), text, 80);
  if (std::u16string(text) == u"Unused") text[0] = 0;
}

void getToolHelp(WindowRef, char16_t* text, int id) {
  if (!text) return;
  text[0] = 0;
  if (id <= 0) return;
  Msgs_Lookup(int16_t(id), text, 256);
}

// Keypad tips go by button index. On the bars the help string comes first and the tip by code is
// the fallback: code 37 tries string 1249 and then 1537, code 3 goes straight to 1503.
std::u16string ToolTipOfButton(WindowRef window, int index) {
  int* count = nullptr;
  OWNTB* bar = GetButtons(window, &count);
  if (!bar || index < 0 || index >= *count) return {};
  char16_t text[257] = {};
  if (bar == paletteTB) {
    getCavToolTipW(text, index);
    return text;
  }
  const OWNTB& b = bar[index];
  if (b.help) {
    getToolHelp(window, text, b.help);
    if (text[0]) return text;
  }
  if (b.code >= 0) getToolTipW(window, text, kBarTips + b.code);
  return text;
}
