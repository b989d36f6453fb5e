#include "ui/TestDump.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "document/ManuscriptStore.h"
#include "document/ScoreFile.h"
#include "host/Feedback.h"
#include "host/Window.h"
#include "platform/ReadingState.h"
#include "platform/WindowLayer.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/StaffNames.h"
#include "ui/DocumentWindows.h"
#include "ui/PerformanceView.h"
#include "ui/PointerTracking.h"
#include "ui/ScoreWindow.h"
#include "ui/StaveEditor.h"
#include "ui/StaveOverlay.h"

namespace {

std::string g_folder;
int g_dumps = 0;

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += char(c);
    else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// The file name part of a window: its role in the program.
std::string RoleOf(WindowRef w) {
  if (w == performanceWin && g_PerformanceMode) return "performance";
  if (w == outputWin) return "score";
  if (w == outputBar) return "score-bar";
  if (w == outimageWin) return "strip";
  if (w == detailWin) return "detail";
  if (w == paletteWin) return "keypad";
  if (w == scannedWin) return "scanned";
  if (w == scannedBar) return "scanned-bar";
  if (w == viewpagesPane) return "pane";
  if (w == mainWin) return "main-bar";
  return "window-" + std::to_string(w);
}

// What the clicks chose, and what is there to click: the edit item, the
// object under the pointer, the multi-selection and the chosen notes; the
// drawn objects (number, kind, the middle of the box in the score window's
// port) and the instrument buttons' middles; the beeps so far and a hash
// of the item streams.
std::string Selection() {
  std::string s = ",\"edit\":" + std::to_string(editrectn) + ",\"sel\":" + std::to_string(selrectn) + ",\"multi\":[";
  for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i) s += (i ? "," : "") + std::to_string(editmultn[i]);
  s += "],\"notes\":[";
  bool first = true;
  for (int i = 0; i < kSelectedNoteFlags; ++i)
    if (selectedNote[i]) {
      s += (first ? "" : ",") + std::to_string(i);
      first = false;
    }
  // The pointer tracking's origin: the page lies below the strip's band.
  const double z = CScoreRenderer::GetAbsoluteZoomFactor();
  const int ox = 1 - outputHScroll;
  const int oy = outputVScroll - CScoreRenderer::GetScanWinHeight() - kStripGap;
  s += "],\"objects\":[";
  first = true;
  for (int k = 0; k < ndrawn && k < kDrawnEntries; ++k) {
    const DrawnEntry& e = drawndata[k];
    if (e.stave <= 0 || e.stave >= kManSlots || e.offset < 0 || e.offset >= manuscriptPtr[e.stave] ||
        !manuscriptArea[e.stave])
      continue;
    const int x = int((e.x1 + e.x2) / 2 * z) + ox - 1, y = int((e.y1 + e.y2) / 2 * z) - oy + 1;
    s += std::string(first ? "" : ",") + "[" + std::to_string(k) + "," +
         std::to_string(manuscriptArea[e.stave][e.offset] & 7) + "," + std::to_string(x) + "," + std::to_string(y) + "]";
    first = false;
  }
  s += "],\"buttons\":[";
  for (int b = 0; b < oninstbutts && b < kInstButtonTable; ++b) {
    const InstButtonRect& r = instbuttrect[b];
    s += std::string(b ? "," : "") + "[" + std::to_string((r.left + r.right) / 2 - outputHScroll) + "," +
         std::to_string((r.top + r.bottom) / 2 - outputVScroll) + "]";
  }
  // The stored bytes of the edit item (at most 16), for reading back what
  // an edit changed.
  s += "],\"editItem\":[";
  if (editrectn >= 0 && editrectn < ndrawn && editrectn < kDrawnEntries) {
    const DrawnEntry& e = drawndata[editrectn];
    if (e.stave > 0 && e.stave < kManSlots && e.offset >= 0 && manuscriptArea[e.stave])
      for (int32_t i = e.offset; i < manuscriptPtr[e.stave] && i < e.offset + 16; ++i)
        s += (i > e.offset ? "," : "") + std::to_string(manuscriptArea[e.stave][i]);
  }
  uint32_t hash = 2166136261u;
  for (int slot = 0; slot < kManSlots; ++slot)
    for (int32_t i = 0; manuscriptArea[slot] && i < manuscriptPtr[slot]; ++i) hash = (hash ^ manuscriptArea[slot][i]) * 16777619u;
  return s + "],\"beeps\":" + std::to_string(host::BeepsSoFar()) + ",\"streams\":" + std::to_string(hash);
}

gboolean OnSignal(gpointer) {
  WriteTestDump(g_folder, ++g_dumps);
  return G_SOURCE_CONTINUE;
}

// The score window drawn again from scratch, then a dump.
gboolean OnRedrawSignal(gpointer) {
  if (outputWin > 9 && HostWindow(outputWin)) {
    Window_ForceWholeRedraw(outputWin);
    Window_UpdateNow(outputWin);
  }
  return OnSignal(nullptr);
}

}  // namespace

bool WriteTestDump(const std::string& folder, int number) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%03d-", number % 1000);
  const std::string base = folder + "/" + prefix;
  const host::Window* score = HostWindow(outputWin);
  std::string json = "{\"dump\":" + std::to_string(number);
  json += ",\"page\":" + std::to_string(CurrentPage) + ",\"pages\":" + std::to_string(NumPages);
  json += ",\"zoom\":" + std::to_string(int(CScoreRenderer::GetZoomFactor() * 100));
  json += ",\"scroll\":{\"x\":" + std::to_string(outputHScroll) + ",\"y\":" + std::to_string(outputVScroll) + "}";
  json += ",\"pointer\":" + std::to_string(host::PointerShape());
  json += std::string(",\"saved\":") + (outputSaved ? "true" : "false");
  json += ",\"pageLoads\":" + std::to_string(g_ScorePageLoads);
  json += ",\"title\":" + Quoted(score ? score->Title() : std::string());
  json += Selection();
  // The pointer tracking: the object under the pointer, the stave row of
  // the cursor and the pointer's last position; the performance view's
  // sections.
  json += ",\"tracking\":{\"selrectn\":" + std::to_string(selrectn) + ",\"currStave\":" +
          std::to_string(currStave) + ",\"lpx\":" + std::to_string(lpx) + ",\"lpy\":" + std::to_string(lpy) +
          ",\"inoutput\":" + (inoutput ? "true" : "false") + "}";
  json += std::string(",\"perform\":{\"on\":") + (g_PerformanceMode ? "true" : "false") +
          ",\"sections\":" + std::to_string(g_PerformanceSectionsInPage) +
          ",\"section\":" + std::to_string(g_PerformanceCurrentSection) + "}";
  // The stave editor of the scanned-image window: the drag's mode (-1 for
  // none), the selected stave, the pointer at the drag's last update (click
  // coordinates), the pointer now in the same coordinates, and each
  // stave's left, top, right and bottom.
  int px = 0, py = 0;
  ScannedPointer(&px, &py);
  json += ",\"staveEditor\":{\"dragging\":" + std::to_string(draggingstave) + ",\"selected\":" +
          std::to_string(selStave) + ",\"dragAt\":[" + std::to_string(Dragsx) + "," + std::to_string(Dragsy) +
          "],\"pointerAt\":[" + std::to_string(px) + "," + std::to_string(py) + "],\"staves\":[";
  for (int k = 0; k < openScan.nStaves && k < kMaxPageStaves; ++k) {
    const StaveData& st = openScan.staves[k];
    json += std::string(k ? "," : "") + "[" + std::to_string(st.left) + "," + std::to_string(st.top) + "," +
            std::to_string(st.right) + "," + std::to_string(st.bottom) + "]";
  }
  json += "]}";
  json += ",\"windows\":[";
  bool ok = true, first = true;
  for (host::Window* w : host::WindowOrder()) {
    if (!w || !w->Visible()) continue;
    const std::string role = RoleOf(w->Id());
    ok = w->ThePort().WritePng(base + role + ".png") && ok;
    json += (first ? "" : ",") + Quoted(role);
    first = false;
  }
  json += "]}\n";
  std::ofstream out(base + "state.json", std::ios::binary | std::ios::trunc);
  out << json;
  return ok && bool(out);
}

void InstallTestDump() {
  const char* folder = std::getenv("TALLOWMERE_TEST_DUMP");
  if (!folder || !*folder || !g_folder.empty()) return;
  g_folder = folder;
  g_unix_signal_add(SIGUSR1, OnSignal, nullptr);
  g_unix_signal_add(SIGUSR2, OnRedrawSignal, nullptr);
}
