/*
 * Draws what surrounds the score page on the screen, in layers tied to the redraw: a background
 * laid before the page's own drawing, marks put over the finished window, and the performance
 * view's caption and miniature. The drawing entry points return at once when BlankDraw is set or
 * while printing, and otherwise follow the editor's shared state, such as current stave,
 * selection, playback position and window size. Places fixed to the window go from pixels to
 * document units, where y grows upwards. The routines given a window borrow GlobalDC through
 * IntoWindow.
 */
#include "rendering/WindowFurniture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "export/PlaybackPosition.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/NullEvents.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PageImageAA.h"
#include "rendering/PassDrawing.h"
#include "rendering/Primitives.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"

int WinSizeY = 0;
int cursor_colour2 = 8;
bool g_DrawWindowFurniture = true;

namespace {

long SteadyTicks() {
  using namespace std::chrono;
  // Multiplying by 60 before dividing by 1000 keeps the fraction: 1500 ms gives 90 ticks, where
  // dividing first would give 60.
  return long(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 60 /
              1000);
}

long g_lastTick[5] = {};

constexpr int kUneditableMessage = 477;
constexpr int kNoObjectsMessage = 478;
constexpr int kCaptionPage = 636, kCaptionGap = 615, kCaptionOf = 524;

// Window pixels to document units (y upwards).
double DocX(int px) { return CScoreRenderer::WindowXToDocX(px) + 0.0; }  // never -0
double DocYOfRow(int row) { return -CScoreRenderer::WindowYToDocY(-row) + 0.0; }
double Units(int px) { return CScoreRenderer::WindowDToDocD(px); }

// OutImageHeight answers the marker kNoScanStrip when there is no strip, so this is tested before
// that height is used as a distance, as in Desk.
bool StripShown() { return CScoreRenderer::OutImageHeight() != kNoScanStrip; }

// A line between two window pixels.
void PixelLine(int colour, int x1, int row1, int x2, int row2) {
  passdraw::SetColour(colour);
  passdraw::Line(DocX(x1), DocYOfRow(row1), DocX(x2), DocYOfRow(row2), PRINTED_LINE_THICKNESS);
}

int Component(unsigned short c) { return c / 257; }

void SetRgb(int r, int g, int b) {
  passdraw::TraceNote("colour rgb " + std::to_string(r) + " " + std::to_string(g) + " " +
                      std::to_string(b));
  if (!passdraw::Quiet()) CScoreRenderer::SetColour(RGB(r, g, b));
}

// The band of the stave being edited, with soft edges blending into the
// page.
void CurrentStaveBand() {
  if (currStave < 0 || currStave >= ndstaves || currStave >= kDrawnStaveEntries ||
      g_PerformanceMode)
    return;
  const RGBColor page = PageColour();
  const int c[3] = {Component(page.red), Component(page.green), Component(page.blue)};
  const double top = dstavey1[currStave], bottom = dstavey2[currStave];
  const double x = DocX(1), w = Units(WinSizeX);
  // Twelve strips step outwards from each edge, from 255 at j = 0 to the page colour at j = 11.
  // With a page component of 200, j = 5 gives 139 + 90 = 229. The strips are 1.5 and 2 units high
  // but lie 1 apart, so they overlap and leave no seams.
  for (int j = 0; j <= 11; ++j) {
    int rgb[3];
    for (int k = 0; k < 3; ++k) rgb[k] = 255 * (11 - j) / 11 + c[k] * j / 11;
    SetRgb(rgb[0], rgb[1], rgb[2]);
    passdraw::Fill(x, -(top - j), w, 1.5);
    passdraw::Fill(x, -(bottom + j), w, -2);
  }
  passdraw::SetColour(0);
  passdraw::Fill(DocX(2), -top, Units(WinSizeX - 2), -(bottom - top));
}

// The right and left ends of drawn stave d: the scanned stave's, else as
// drawn. Scan pixels go to 0.2 mm by the scan's own dpi.
void StaveEnds(int d, double* left, double* right) {
  if (d < pagenstaves && d < kPageRecordStaves && openScan.dpi > 0) {
    // An inch is 127 units of 0.2 mm, so at 254 dpi a pixel is 0.5 unit, or 0.1 mm. The factor 2
    // below turns these units into the 0.1 mm that mm0_1topix expects.
    const double impixtomm0_2 = 127.0 / openScan.dpi;  // local: the reading keeps its own
    *left = pagestaves[d].left * impixtomm0_2 * 2 * mm0_1topix;
    *right = pagestaves[d].right * impixtomm0_2 * 2 * mm0_1topix;
    return;
  }
  *left = dstavexst[d];
  *right = dstavexen[d];
}

// The bar being played, by its number within its system.
void PlaybackBand() {
  if (!PlayingMIDI()) return;
  passdraw::SetColour(g_PerformanceMode ? 1 : 2);
  const int n = std::min<int>(ndrawn, kMaxDrawn);
  for (int slot = 1; slot < kPageSlots; ++slot) {
    if (!playStave[slot] || !manuscriptArea[slot]) continue;
    int dstave = -1;
    double from = -1, to = -1;
    for (int i = 0; i < n; ++i) {
      const DrawnEntry& e = drawndata[i];
      // The offset must lie inside the slot's present data before the item's first byte is read.
      if (e.stave != slot || e.offset < 0 || e.offset >= manuscriptPtr[slot]) continue;
      const uint8_t b = manuscriptArea[slot][e.offset];
      if ((b & 7) != kItemBarline || b >= 0x80 || (b >> 3) > 8) continue;
      // The barline that opens bar n counts n (a start repeat opening the
      // system counts 0 and opens bar 0); the next counted one closes it.
      int bar = 0, systems = 0;
      getStaveAndBar(slot, e.offset, &bar, &systems);
      if (systems != playbackStave) continue;
      // For playbackBar 3 the barline counting 3 gives the left edge by its right side, and the
      // first one counting 4 gives the right edge by its left side. The closing barline decides
      // the stave only while no opening one has been met.
      if (bar == playbackBar) from = e.x2, dstave = e.dstave;
      if (bar == playbackBar + 1 && to < 0 && countsAsBar(slot, e.offset)) {
        to = e.x1;
        if (dstave < 0) dstave = e.dstave;
      }
    }
    if (dstave < 0 || dstave >= kDrawnStaveEntries) continue;
    double left = 0, right = 0;
    StaveEnds(dstave, &left, &right);
    // A bar with only one of its barlines drawn runs to the stave's end on the other side. With
    // neither found, dstave stayed -1 and the slot was skipped.
    if (from < 0) from = left;
    if (to < 0) to = right;
    passdraw::Fill(from, -dstavey1[dstave], to - from, -(dstavey2[dstave] - dstavey1[dstave]));
  }
}

// Fills three areas: above the page with its scan strip, right of the work area, and below it. The
// first reaches one unit below y 0, being strip + 30 high from strip + 29.
void Desk() {
  passdraw::SetColour(DeskColour());
  const int strip = StripShown() ? CScoreRenderer::OutImageHeight() : 0;
  passdraw::Fill(DocX(-4), strip + 29, Units(8191), -(strip + 30.0));
  passdraw::Fill(DocX(WinSizeX), DocYOfRow(0), Units(8191), -Units(std::max(WinSizeY, 1) + 8191));
  passdraw::Fill(DocX(0), DocYOfRow(WinSizeY), Units(8191), -Units(8191));
}

// Must come after Desk, because the lines at w to w + 5 lie in the area Desk fills. The right-hand
// lines end one to three pixels short of h.
void Frame(bool hasRects) {
  if (WinSizeX == 0) return;
  const int h = WinSizeY, w = WinSizeX;
  PixelLine(7, 0, 0, 0, h);
  PixelLine(7, 1, 0, 1, h);
  PixelLine(4, 2, 0, 2, h);
  PixelLine(3, w, 0, w, h - 1);
  PixelLine(1, w + 1, 0, w + 1, h - 1);
  PixelLine(2, w + 2, 0, w + 2, h - 2);
  PixelLine(2, w + 3, 0, w + 3, h - 2);
  PixelLine(4, w + 4, 0, w + 4, h - 3);
  PixelLine(4, w + 5, 0, w + 5, h - 3);
  PixelLine(1, 3, h - 1, w + 1, h - 1);
  if (hasRects && StripShown()) {
    const double y = CScoreRenderer::OutImageHeight();
    passdraw::SetColour(1);
    passdraw::Line(0, y, 8191, y, PRINTED_LINE_THICKNESS);
    passdraw::SetColour(4);
    passdraw::Line(0, y + Units(1), 8191, y + Units(1), PRINTED_LINE_THICKNESS);
  }
}

// Draws into `window` as the whole of the redraw region.
class IntoWindow {
 public:
  // saved_ takes the old GlobalDC before the body replaces it. The destructor restores GlobalDC
  // alone; the redraw region stays as set here.
  explicit IntoWindow(host::Port* window) : saved_(GlobalDC) {
    GlobalDC = window;
    CScoreRenderer::SetRedrawRegion(host::PortRect{0, 0, window->Width(), window->Height()});
  }
  ~IntoWindow() { GlobalDC = saved_; }
  IntoWindow(const IntoWindow&) = delete;
  IntoWindow& operator=(const IntoWindow&) = delete;

 private:
  host::Port* saved_;
};

std::u16string Loaded(unsigned id) {
  char16_t text[128];
  UniLoadString(nullptr, id, text, 128);
  return text;
}

}  // namespace

long (*g_TickCount)() = SteadyTicks;

RGBColor PageColour() { return MyColours[!StripShown() || g_PerformanceMode ? 0 : 1]; }

int DeskColour() {
  if (g_PerformanceMode) return 2;
  return UseQ4KeyPad ? 28 : 27;
}

// The page fill comes first, then the stave band, the playback band, the desk and the frame. Each
// may cover what came before, so the order decides what is seen. Colour 7 is left current at the
// end.
void DrawWindowBackground(bool hasRects) {
  if (BlankDraw || passdraw::IsPrinting() || passdraw::Quiet() || !g_DrawWindowFurniture) return;
  passdraw::TraceNote("furniture background");
  passdraw::SetColour(passdraw::kPageColour);
  const double w = Units(WinSizeX + 1), h = Units(WinSizeY);
  if (g_PerformanceMode) passdraw::Fill(-w, h, 2 * w, -2 * h);
  else passdraw::Fill(0, 0, w, -h);
  if (hasRects) {
    CurrentStaveBand();
    PlaybackBand();
  }
  if (!g_PerformanceMode) {
    Desk();
    Frame(hasRects);
  }
  passdraw::SetColour(7);
}

// Works on the finished window, since ChangeBlockColour recolours what is already there. A
// negative selrectn gives the cursor column, a selection other than editrectn gives its frame, and
// one equal to editrectn gives neither. The rubber band does not depend on that choice.
void DrawWindowMarks(host::Port* window) {
  if (!window || BlankDraw || passdraw::IsPrinting() || g_PerformanceMode || !g_DrawWindowFurniture)
    return;
  IntoWindow into(window);
  if (selrectn < 0) {
    if (currStave >= 0 && currStave < ndstaves && currStave < kDrawnStaveEntries && !placeobject &&
        overinst < 0 && StripShown()) {
      passdraw::TraceNote("furniture cursor");
      const double x = CScoreRenderer::WindowXToDocX(crectx1);
      CScoreRenderer::ChangeBlockColour(x, -(dstavey1[currStave] - 2), x + Units(2),
                                        -(dstavey2[currStave] + 2), 0, cursor_colour2, window);
    }
  } else if (selrectn != editrectn) {
    passdraw::TraceNote("furniture selection");
    const double p = CScoreRenderer::GetOneDeviceUnit();
    const double x1 = crectx1, x2 = crectx2, y1 = -crecty1, y2 = -crecty2;
    const int from = currStave == -2 ? 1 : 0;
    CScoreRenderer::ChangeBlockColour(x1, y1 + p, x2, y2 - p, from, cursor_colour, window);
    CScoreRenderer::ChangeBlockColour(x1 + p, y1, x2 - p, y2, from, cursor_colour, window);
    if (currStave == -2)
      CScoreRenderer::ChangeBlockColour(x1 + p, y1, x2 - p, y2, 0, cursor_colour, window);
  }
  // The rubber band (corners in document units) as its drag draws it: in
  // exclusive-or, and not at all while its corners meet.
  if (DragSel && (Dragmx2 != Dragmx || Dragmy2 != Dragmy)) {
    passdraw::TraceNote("furniture drag");
    const int x1 = int(CScoreRenderer::DocXToWindowX(Dragmx));
    const int x2 = int(CScoreRenderer::DocXToWindowX(Dragmx2));
    // The drag corners count y downwards, so they change sign to become document y.
    const int y1 = int(CScoreRenderer::DocYToWindowY(-Dragmy));
    const int y2 = int(CScoreRenderer::DocYToWindowY(-Dragmy2));
    Wimp_SetColour(kRubberBandColour);
    window->SetPenMode(host::PenMode::Xor);
    EORColour = kRubberBandColour;
    GFX_Rectangle(x1, y1, x2 - x1, y2 - y1, 1);
    Wimp_SetColour(7);
  }
}

void DrawNoObjectsMessage(host::Port* window) {
  if (!window || BlankDraw || passdraw::IsPrinting() || !g_DrawWindowFurniture) return;
  IntoWindow into(window);
  char16_t text[256];
  const int number = ShownPage().uneditable ? kUneditableMessage : kNoObjectsMessage;
  Msgs_Lookup(int16_t(number), text, 256);
  passdraw::TraceNote("furniture message " + std::to_string(number));
  SText(16, 32, text, 11, clickfont, true, false, true);
}

void DrawPerformanceOverlay() {
  if (BlankDraw || passdraw::IsPrinting() || !g_PerformanceMode) return;
  passdraw::TraceNote("furniture performance");
  // The caption: "Page n of m".
  const std::u16string page = Loaded(kCaptionPage), gap = Loaded(kCaptionGap),
                       of = Loaded(kCaptionOf);
  auto number = [](int n) {
    std::u16string s;
    for (char c : std::to_string(n)) s += char16_t(c);
    return s;
  };
  const std::u16string caption = page + number(CurrentPage) + gap + of + gap + number(NumPages);
  static const unsigned char kTimes[] = "\x05Times";
  Font_SetFont(GetFontFromPString(kTimes), 0, 30);
  SetTextColor(GlobalDC, WimpColour[4]);
  Font_TextOut(2, 25, caption.c_str());
  // The miniature: the page's outline and a line per drawn stave.
  const int pw = openScan.pageWidth > 0 ? openScan.pageWidth : DocPageSizeX;
  const int ph = openScan.pageHeight > 0 ? openScan.pageHeight : DocPageSizeY;
  int w = 75, h = 75;
  if (pw > 0 && ph > 0) {
    // The longer side keeps 75 pixels and the other follows in proportion: a page of 210 by 297
    // gives w = 75 * 210 / 297 = 53 and h = 75.
    if (pw > ph) h = 75 * ph / pw;
    else w = 75 * pw / ph;
  }
  passdraw::SetColour(2);
  CScoreRenderer::Rectangle(DocX(2), DocYOfRow(34), Units(w), -Units(h));
  const int n = std::min(ndstaves, kMaxDrawnStaves);
  const int section = std::clamp(g_PerformanceCurrentSection, 0, kPerformanceSections - 1);
  int systemFirst = -1;
  for (int k = 0; k < n; ++k) {
    const int span = dstavey[n - 1] - dstavey[0];
    // Rows spread from 38 to 29 + h, inside the outline that starts at row 34. With h = 75, staves
    // at 100, 300 and 500 get rows 38, 71 and 104. A single stave, or a span of 0, would divide by
    // zero and takes row 38.
    const int row = n == 1 || span == 0 ? 38 : 38 + (dstavey[k] - dstavey[0]) * (h - 9) / span;
    const bool shown = k >= g_PerformanceStartStave[section] && k <= g_PerformanceEndStave[section];
    PixelLine(shown ? 7 : 1, 6, row, w - 2, row);
    if (systemFirst < 0) systemFirst = row;
    // A system ends at the last stave, where the system number changes, or where either stave has
    // no page record, so staves beyond pagenstaves each stand as a system of their own.
    const bool last = k + 1 >= n || k + 1 >= pagenstaves || k >= pagenstaves ||
                      pagestaves[k + 1].system != pagestaves[k].system;
    if (last) {
      PixelLine(7, 6, systemFirst, 6, row);
      systemFirst = -1;
    }
  }
  passdraw::SetColour(7);
}

// A difference of 90 ticks prints as 1.500. The stored ticks start at 0, so a slot's first call
// measures from the clock's own zero. A null text only stores the tick.
void DebugReportTiming(int slot, char* text) {
  if (slot < 0 || slot > 4) return;
  const long now = g_TickCount();
  if (text) std::snprintf(text, 32, " %.3f secs\n", double(now - g_lastTick[slot]) / 60.0);
  g_lastTick[slot] = now;
}
