#include "ui/Toolbars.h"

#include <map>

#include "host/Window.h"
#include "platform/Gfx.h"
#include "platform/NullEvents.h"

namespace {
constexpr uint32_t kHelpItem(int item) { return uint32_t(-16490 * 100 + item); }
}  // namespace

const ToolbarCommandRow g_ToolbarCommands[kToolbarRows] = {
    {23701, u"Open"},          {53001, u"Scan"},        {0, u"Scan menu"},     {0, u""},
    {0, u""},                  {53006, u"Preferences"}, {kHelpItem(5), u"Help"}, {kHelpItem(7), u"Web"},
    {21701, u"Read"},          {0, u"Read menu"},       {0, u"Previous scan"}, {0, u"Next scan"},
    {0, u""},                  {24801, u"Fit"},         {24802, u"50 %"},      {24803, u"100 %"},
    {21511, u"Upside down"},   {21513, u"Anticlockwise"}, {21516, u"Rescan"},  {0, u"Page back"},
    {0, u"Page forward"},      {23805, u"Save"},        {24301, u"Send to Cantavel"}, {24302, u"Send to Q4"},
    {23813, u"Print"},         {0, u""},                {24701, u"Fit"},       {24703, u"100 %"},
    {24704, u"200 %"},         {0, u""},                {23601, u"Play"},      {0, u""},
    {0, u""},                  {0, u""},                {21516, u"Scan again"}, {20814, u"Perform"},
    {23702, u"Open PDF"},      {21512, u"Clockwise"},   {21514, u"Find staves"}, {0, u""},
};

OWNTB paletteTB[32];
int paletteTBn = 0;
int nextButtonDown = -1, ButtonDown = -1;

ToolbarHooks& ToolbarHooksInUse() {
  static ToolbarHooks hooks;
  return hooks;
}

std::vector<ToolbarButton>& ToolbarLayout(OWNTB* list) {
  static auto* layouts = new std::map<OWNTB*, std::vector<ToolbarButton>>;
  return (*layouts)[list];
}

OWNTB* ToolbarOf(WindowRef window, int** count) {
  if (window <= 9) return nullptr;
  if (window == mainWin) return *count = &mainTBn, mainTB;
  if (window == outputBar) return *count = &outputTBn, outputTB;
  if (window == scannedBar) return *count = &scannedTBn, scannedTB;
  if (window == paletteWin) return *count = &paletteTBn, paletteTB;
  return nullptr;
}

void EmptyToolbar(OWNTB* list, int* count) {
  for (int i = 0; i < 32; ++i) list[i] = OWNTB{};
  ToolbarLayout(list).clear();
  *count = 0;
}

namespace {

int NextX(OWNTB* list, int gap) {
  const auto& layout = ToolbarLayout(list);
  return (layout.empty() ? 0 : layout.back().x + layout.back().width) + gap;
}

void Append(OWNTB* list, int* count, const ToolbarButton& b, uint32_t command) {
  if (*count >= 32) return;
  list[*count].command = int(command);
  list[*count].state = 0;
  ToolbarLayout(list).push_back(b);
  ++*count;
}

int ButtonAt(OWNTB* list, int count, int x, int y) {
  const auto& layout = ToolbarLayout(list);
  for (int i = 0; i < count && size_t(i) < layout.size(); ++i) {
    const ToolbarButton& b = layout[size_t(i)];
    if (b.separator || (b.row < 0 && b.code == 0)) continue;
    if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return i;
  }
  return -1;
}

void DrawButton(host::Port& p, const ToolbarButton& b, const OWNTB& state, bool hovered, bool pressed) {
  const host::PortRect r{b.x, b.y, b.x + b.width, b.y + b.height};
  if (b.separator) {
    p.SetForeColour(host::Rgb(0x909090));
    p.PaintRect({b.x, b.y + 3, b.x + 1, b.y + b.height - 3});
    return;
  }
  if (b.row < 0 && b.code == 0) return;  // a label's room
  const bool grey = state.state == 3;
  p.SetForeColour(host::Rgb(grey ? 0xE4E4E4 : pressed ? 0x9A9A9A : hovered ? 0xF4F4F4 : 0xDCDCDC));
  p.PaintRect(r);
  p.SetForeColour(host::Rgb(grey ? 0xC0C0C0 : 0x707070));
  p.FrameRect(r);
}

}  // namespace

void AddToOwnToolBarNew(OWNTB* list, int* count, int gap, int width, int height, int row, int f1,
                        int f2, int f3) {
  ToolbarButton b;
  b.x = NextX(list, gap);
  b.width = width;
  b.height = height;
  b.row = row >= 0 && row < kToolbarRows ? row : -1;
  if (b.row >= 0) b.label = g_ToolbarCommands[row].label;
  b.flags[0] = f1, b.flags[1] = f2, b.flags[2] = f3;
  Append(list, count, b, b.row >= 0 ? g_ToolbarCommands[row].command : 0);
}

void AddToOwnToolBar(OWNTB* list, int* count, int gap, int width, int height, const char16_t* label,
                     int f1, int f2, int f3) {
  ToolbarButton b;
  b.x = NextX(list, gap);
  b.width = width;
  b.height = height;
  b.label = label ? label : u"";
  b.separator = width == 0;
  b.flags[0] = f1, b.flags[1] = f2, b.flags[2] = f3;
  Append(list, count, b, 0);
}

void AddToOwnToolBarPal(OWNTB* list, int* count, int x, int y, int width, int height, int flag,
                        int code, int group) {
  ToolbarButton b;
  b.x = x, b.y = y, b.width = width, b.height = height;
  b.flags[0] = flag;
  b.code = code;
  b.group = group;
  Append(list, count, b, 0);
}

void DrawToolBar(WindowRef window) {
  int* count = nullptr;
  OWNTB* list = ToolbarOf(window, &count);
  host::Window* w = HostWindow(window);
  if (!list || !w) return;
  const auto& layout = ToolbarLayout(list);
  for (int i = 0; i < *count && size_t(i) < layout.size(); ++i)
    DrawButton(w->ThePort(), layout[size_t(i)], list[i], TBwin == window && TBover == i,
               TBwin == window && TBover == i && ButtonDown == i);
}

void CheckButtons(WindowRef window, int x, int y, int mode) {
  int* count = nullptr;
  OWNTB* list = ToolbarOf(window, &count);
  if (!list) return;
  const int over = ButtonAt(list, *count, x, y);
  if (mode == 2) nextButtonDown = over;
  if (over != TBover || window != TBwin) {
    if (TBwin != 0 && TBwin != window) BlankButton(TBwin);
    TBover = over;
    TBwin = over >= 0 ? window : 0;
  }
  DrawToolBar(window);
}

void PressButton(WindowRef window, int x, int y) {
  int* count = nullptr;
  OWNTB* list = ToolbarOf(window, &count);
  if (!list) return;
  const int at = (x == -1 && y == -1) ? TBover : ButtonAt(list, *count, x, y);
  if (at < 0 || at != ButtonDown || list[at].state == 3) return;
  const ToolbarButton& b = ToolbarLayout(list)[size_t(at)];
  if (window == outputBar && (b.row == 19 || b.row == 20)) {
    if (ToolbarHooksInUse().pageButton) ToolbarHooksInUse().pageButton(b.row == 19 ? -1 : 1);
    return;
  }
  const uint32_t command = uint32_t(list[at].command);
  if (command == 0) return;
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

void BlankButton(WindowRef window) {
  if (TBwin == window) {
    TBover = -1;
    TBwin = 0;
  }
  DrawToolBar(window);
}

void LeaveToolbars(WindowRef window) {
  AutoRepeat = 0;
  BeforeAutoRepeat = false;
  ButtonDown = nextButtonDown = -1;
  BlankButton(window);
}
