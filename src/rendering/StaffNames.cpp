/*
 * Draws instrument names beside the stave rows, fills the window's instrument buttons and frames
 * the scan strip. Names and buttons are indexed by row: the button table turns a row into a
 * manuscript slot, and instbuttx and instbutty say where it was drawn, so the rows must be
 * registered first. ShowStaffNames draws the rows' own names, then empties the bracket stack,
 * whose records call back into ShowStaffName for group names. Buttons choose between full name and
 * abbreviation with the same helper as the drawn names.
 */
#include "rendering/StaffNames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "document/InstrumentNameCache.h"
#include "document/ManuscriptStore.h"
#include "document/StaveChannels.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/Msgs.h"
#include "rendering/EditorState.h"
#include "rendering/PageImageAA.h"
#include "rendering/Primitives.h"

InstButtonRect instbuttrect[kInstButtonTable];
char16_t instbuttstr[kInstButtonTable][kButtonLabelUnits];

namespace {

constexpr int kInstrumentPlaceholder = 376;
constexpr int kAbbreviationPlaceholder = 1187;

// The registered count is clamped to the table size, so loops over rows stay inside the arrays.
int Rows() { return std::clamp(Buttons().ninstbutts, 0, kInstButtonTable); }

// Answers -1 for a row outside either table or a slot outside the page; callers test for that
// before reading names.
int SlotOfRow(int row) {
  if (row < 0 || row >= kInstButtonTable || row >= kMaxInstButtons) return -1;
  const int slot = Buttons().buttstave[row];
  return slot >= 0 && slot < kPageSlots ? slot : -1;
}

// The stored name, which fills all 32 units when it has no terminator.
std::u16string FullName(int slot) {
  const char16_t* n = StaveInstrument[slot];
  size_t len = 0;
  while (len < size_t(kInstrumentNameUnits) && n[len]) ++len;
  return std::u16string(n, len);
}

// The label of a row: the full name at the stave's first appearance (or
// its group's, for a group name), else the abbreviation.
std::u16string Label(int slot, bool first) {
  return first ? FullName(slot) : std::u16string(GetInstrumentAbbreviation(slot));
}

}  // namespace

void ShowStaffName(int colour, font2_block font1, font2_block font2, int staff, int y) {
  (void)font2;
  const int slot = SlotOfRow(staff);
  if (slot < 0 || staff >= Rows()) return;
  const bool own = y == 0;
  const bool first = own ? isstartstave(staff) : isstartgroup(staff);
  std::u16string name = Label(slot, first);
  const bool screen = !CScoreRenderer::IsPrinting();
  // Menu icon numbers run 4 ahead of rows: icon 6 belongs to row 2.
  const bool active = Buttons().menuicon == staff + 4;
  // An unnamed row gets a placeholder with its slot number when it is current or its button is
  // active. Paper and group names do without, and colour 7 drops to 3 to set it apart from a real
  // name.
  if (screen && own && (staff == currStave || active) && name.empty()) {
    char16_t text[128];
    Msgs_Lookup(int16_t(first ? kInstrumentPlaceholder : kAbbreviationPlaceholder), text, 120);
    name = text;
    name += u' ';
    for (char c : std::to_string(slot)) name += char16_t(c);
    if (colour == 7) colour = 3;
  }
  const int margin = CScoreRenderer::IsMemberOfGroup(staff) ? BRACKET_WIDTH_PIXELS : 0;
  int at = y;
  if (own) {
    // For a row at depth 200 this gives -204, which SText receives as depth 204.
    at = -4 - instbutty[staff];
  } else if (screen && currStave >= 0 && currStave < kDrawnStaveEntries) {
    const int t = -6 - y;
    const int strip = CScoreRenderer::OutImageHeight();
    const int half = strip == kNoScanStrip ? 40 : strip / 2;
    // A group name that would fall within the scan strip around the current stave is left out.
    // With y = -204, t is 198; a strip 100 high around depth 220 covers 170 to 270, so the name is
    // skipped.
    if (t > dstavey[currStave] - half && t < dstavey[currStave] + half) return;
  }
  // Grouped names move 10 further left to clear the brace: instbuttx = 60 gives 48 instead of 58.
  // The result is at least 31.
  const int x = std::max(instbuttx[staff] - margin - 9, 24) + 7;
  if (name.empty()) return;
  SText(x, -at, name.c_str(), colour, font1, true, true, true);  // SText takes a depth
}

int ShowStaffNames(font2_block font1, font2_block font2, StaffBracketStack* brackets) {
  const int rows = Rows();
  const int section = std::clamp(g_PerformanceCurrentSection, 0, kPerformanceSections - 1);
  for (int i = 0; i < rows; ++i) {
    if (g_PerformanceMode &&
        (i < g_PerformanceStartStave[section] || i > g_PerformanceEndStave[section]))
      continue;
    const bool current = i == currStave && !CScoreRenderer::IsPrinting();
    // The brace brings the name of a group, so its rows are skipped here, except the current one
    // on the screen.
    if (CScoreRenderer::IsMemberOfGroup(i) && !current) continue;
    int colour = 3;
    if (Buttons().menuicon == i + 4) colour = HCol1;
    else if (i == currStave || !ShadeUnhighlightedObjects || g_PerformanceMode) colour = 7;
    ShowStaffName(colour, font1, font2, i, 0);
  }
  if (brackets) {
    // A stave starts once in every pass (and again at its stave-start
    // barline), so the stack holds a record of it from each: only the
    // latest, the one on top, is drawn, else the brace and the group's name
    // are drawn again and again, a pixel or so apart.
    std::set<int> drawn;
    while (!brackets->empty()) {
      if (drawn.insert(brackets->top().m_nStaff).second) brackets->top().DrawStaffBracket();
      brackets->pop();
    }
  }
  return 1;
}

int SetupInstrumentButtons() {
  const int n = Rows();
  const double strip = CScoreRenderer::GetScanWinHeight();
  // Clamped before the cast, because a value outside the 16-bit range would not survive it.
  auto to16 = [](double v) { return int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0)); };
  for (int i = 0; i < n; ++i) {
    InstButtonRect& r = instbuttrect[i];
    r.top = to16(CScoreRenderer::DocDToWindowD(instbutty[i] - 11) + 26 + strip + 3);
    r.bottom = to16(CScoreRenderer::DocDToWindowD(instbutty[i] + 13) + 26 + strip + 3);
    r.left = to16(CScoreRenderer::DocDToWindowD(5));
    // Buttons of grouped rows end 12 units before the stave instead of 1, leaving room for the
    // brace.
    const int reach = CScoreRenderer::IsMemberOfGroup(i) ? 12 : 1;
    r.right = to16(CScoreRenderer::DocDToWindowD(std::max(instbuttx[i] - reach, 32)));
    // A button narrower than 32 pixels is replaced by one from 0 to 32, so it stays usable.
    if (r.right < r.left + 32) {
      r.left = 0;
      r.right = 32;
    }
    const int slot = SlotOfRow(i);
    const std::u16string label = slot < 0 ? std::u16string() : Label(slot, isstartstave(i));
    // Cut to 63 units, so the terminator fits.
    const size_t len = std::min(label.size(), size_t(kButtonLabelUnits - 1));
    std::copy(label.begin(), label.begin() + long(len), instbuttstr[i]);
    instbuttstr[i][len] = 0;
  }
  oninstbutts = n;
  return 1;
}

void InstallInstrumentButtons() {
  g_ScoreWindow.setupInstrumentButtons = [] { SetupInstrumentButtons(); };
}

void drawoutimageBorder(int x, int y) {
  const int w = WinSizeX;
  const int sd = screen_delta[1];
  // y grows upwards here, so the lines end 2 units below the strip's height.
  const int b = y - (CScoreRenderer::GetScanWinHeight() + 2);
  Wimp_SetColour(PaneBackgroundColour());
  GFX_RectangleFill(x + w, y, MAX_SCREEN_COORD, -MAX_SCREEN_COORD);
  struct V {
    int colour, x, from;
  };
  const V lines[] = {{7, x - 1, y + 1},          {7, x, y + 1},
                     {4, x + sd, y + 1},         {3, x + w - 1, y - 1},
                     {1, x + w, y - 1},          {2, x + w + sd, y - 2},
                     {2, x + w + 2 * sd, y - 2}, {4, x + w + 3 * sd, y - 3},
                     {4, x + w + 4 * sd, y - 3}};
  for (const V& l : lines) {
    Wimp_SetColour(l.colour);
    GFX_Move(l.x, l.from);
    GFX_Draw(l.x, b, 0);
  }
}
