/*
 * Draws one page by walking the item streams of its stave slots, system by system. RedrawOutput
 * prepares the port and repeats OnePass in different roles: passes that measure until the barlines
 * agree, then a ground and a draw pass, or one single pass. OnePass resets the shared PassState
 * and calls WalkSlot for slot after slot; WalkSlot sends items to their handlers and leaves the
 * position where the next system continues. ndrawn is the index that the selection is compared
 * with, so items not drawn go through skipdrawndata instead of being passed over.
 */
#include "rendering/PagePass.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/StaveChannels.h"
#include "host/Port.h"
#include "platform/Gfx.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/MusicItems.h"
#include "rendering/PassDrawing.h"
#include "rendering/BadTiming.h"
#include "rendering/PassState.h"
#include "rendering/StaffNames.h"
#include "rendering/TextDrawing.h"
#include "rendering/WindowFurniture.h"

bool FirstRedraw = false;
// While set, measuring passes repeat until one ends with corrected false or the pass limit nears.
bool redobarlinex = false;
// Set after a correcting pass, so that the next one keeps barlinex instead of zeroing it.
bool redoing = false;

namespace {

PassSummary g_summary;
constexpr int kMaxPasses = 10;

}  // namespace

const PassSummary& LastPassSummary() { return g_summary; }

namespace pagepass {

namespace {

// Texts handled in the ground pass and only skipped over in the draw pass.
bool IsPageText(int code) {
  return code == 5 || code == 6 || code == 7 || code == 8 || code == 17 || code == 20 ||
         code == 25;
}
bool OnlyCounted(int code) { return code == 2 || code == 3 || code == 11 || code == 13; }

void Metrics(PassState& st) {
  const int s = st.slot;
  passdraw::SetCurrentStaff(ndstaves, s);
  st.gap = passdraw::VLineGap(s);
  st.half = st.gap / 2.0;
  // One and a half gaps, rounded: a gap of 7 gives 11.
  st.tabGap = int(1.5 * st.gap + 0.5);
  st.lineSpacing = TabStave[s] ? st.tabGap : st.gap;
  st.lines = std::clamp(int(StaveNumLines[s]), 1, 6);
  if (StaveNumLines[s] <= 0) st.lines = 5;
  const int L = st.lineSpacing;
  // Staves of up to three lines are spread at double spacing: with L = 8, five lines give middle
  // 16 and height 32, and three lines give the same.
  st.middle = st.lines >= 4 ? (st.lines - 1) * L / 2 : (st.lines - 1) * L;
  st.height = (st.lines <= 3 ? 2 : 1) * L * (st.lines - 1);
}

bool Visible(bool layout) {
  // The performance view shows only the staves of the current section; a layout pass must still
  // place all of them.
  if (!g_PerformanceMode || layout) return true;
  const int k = std::clamp(g_PerformanceCurrentSection, 0, kPerformanceSections - 1);
  return ndstaves >= g_PerformanceStartStave[k] && ndstaves <= g_PerformanceEndStave[k];
}

bool Selected(int index, const uint8_t* item) {
  // A chord counts as selected here only with all its notes selected; the multiple selection below
  // makes no such test.
  if (index == editrectn && ((item[0] & 7) != 4 || allNotesSelected(item))) return true;
  for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i)
    if (editmultn[i] == index) return true;
  return false;
}

}  // namespace

// Walks one slot from where it last stopped to its next system end or the end of its bytes, and
// stores the new position for the next system.
void WalkSlot(PassState& st) {
  const int s = st.slot;
  const uint8_t* stream = manuscriptArea[s];
  const int32_t end = st.end[s];
  int32_t pos = st.pos[s];
  st.walkStart = pos;
  Metrics(st);
  music::StartWalk(st);
  st.visible = Visible(st.single && BlankDraw);
  // -1 marks a stave without an entry in the drawn-stave table: slot 0, a hidden stave or one past
  // the table's end.
  if (s == 0 || InvisibleStave[s]) st.dstave = -1;
  else st.dstave = ndstaves < kMaxDrawnStaves ? ndstaves : -1;
  st.x = st.hasRects ? 0 : st.staveLeftX + 8;
  st.barIndex = 0;
  st.lastBarlineX = st.x;
  st.lastBarlineNextX = st.x;
  // The current stave keeps colour 7 even when the others are shaded.
  const int base = st.dstave >= 0 && st.dstave == currStave ? 7 : st.baseColour;
  while (stream && pos < end) {
    const int32_t off = pos;
    const uint8_t* item = stream + off;
    const int len = ItemLengthAt(stream, end, off, st.version);
    if (len <= 0) {
      pos = end;  // an item that runs past its stream: the walk stops
      break;
    }
    pos += len;
    st.objn = ndrawn;
    st.colour = base;
    st.secondaryColour = 3;
    if (Selected(ndrawn, item)) st.colour = st.secondaryColour = HLightCol;
    passdraw::SetColour(st.colour);
    const int kind = item[0] & 7;
    const int code = item[0] >> 3;
    bool ended = false;
    // Barlines, system ends, stave positions and page texts are handled even in the ground pass
    // and on staves out of view; the geometry of the walk hangs on the first three.
    const bool structural =
        kind == 0 || (kind == 7 && (code == 16 || IsPageText(code)));
    if (kind == 7 && OnlyCounted(code)) {
      skipdrawndata();
    } else if ((st.ground && !structural) || (!st.visible && !structural)) {
      skipdrawndata();
    } else if (kind == 0) {
      // 0x80 alone ends the system. Open ties, beams and tuplets are finished first, while the
      // stave's state still stands; other kind-0 items with the top bit set do nothing.
      if (item[0] == 0x80) {
        music::AtSystemEnd(st, off);
        ended = SystemEnd(st, stream, off);
      } else if (!(item[0] & 0x80)) {
        const bool draw = st.visible;
        music::AtBarline(st);
        const BarlineResult r = drawBarline(st, stream, end, off, draw);
        passdraw::RememberBarlinePosition(r.x, st.staveTopY + st.height);
        st.lastBarlineType = r.type;
        st.lastBarlineNextX = r.nextX;
        st.lastBarlineX = st.x;
        TextsAtBarline(st, int(r.x));
      }
    } else if (kind == 7 && code == 16) {
      // A record too short for its version is skipped rather than read past its end.
      if (len >= (st.version < 3 ? 6 : 7)) StavePosition(st, item, off);
      else skipdrawndata();
    } else if (kind == 7 && IsPageText(code) && st.secondPass) {
      skipdrawndata();
    } else {
      switch (kind) {
        case 1: ClefItem(st, item, len, off); break;
        case 2: KeyItem(st, item, off); break;
        case 3: TimeItem(st, item, len, off); break;
        case 4: music::Chord(st, item, len, off); break;
        case 5: music::Rest(st, item, off); break;
        case 6: music::Group(st, item, off); break;
        default:
          if (code >= 26) skipdrawndata();
          else {
            // These two kinds leave state for the next chord and still go through TextItem.
            if (code == 15) music::PendingFingering(st, item, len);
            if (code == 18 || code == 19) music::OpenHairpin(st, item, len);
            TextItem(st, item, len, off);
          }
          break;
      }
    }
    passdraw::SetColour(base);
    if (ended) break;
  }
  st.pos[s] = pos;
}

namespace {

// The byte ranges of the page in every slot; false when the page table
// does not describe the page (rows that run backwards or past a stream).
bool PageRanges(PassState& st) {
  if (st.slots < 1 || NumPages <= 0 || NumPages > kMaxPages || CurrentPage < 1 ||
      CurrentPage > NumPages)
    return false;
  for (int s = 0; s < st.slots; ++s) {
    const int32_t start = PagePtr[CurrentPage - 1][s];
    // A page ends where the next one starts; the last page ends with the stream.
    const int32_t end = CurrentPage < NumPages ? PagePtr[CurrentPage][s] : manuscriptPtr[s];
    if (start < 0 || end < start || end > manuscriptPtr[s]) return false;
    if (end > start && !manuscriptArea[s]) return false;
    st.start[s] = st.pos[s] = start;
    st.end[s] = end;
  }
  return true;
}

void OnePass(PassState& st) {
  ndstaves = 0;
  ndrawn = 0;
  // The first measuring pass starts from zeroed barline positions; repeats build on the corrected
  // ones.
  if (redobarlinex && !redoing) std::memset(barlinex, 0, sizeof barlinex);
  corrected = false;
  for (auto& k : st.keys) k = KeyMemory{};
  st.timeBeats = st.savedBeats = Pnbeats;
  st.timeCode = st.savedCode = Pbeattype;
  st.staveTopY = 60;
  st.staveLeftX = 60;
  st.staveWidth = st.systemWidth = 600;
  st.systemLeftX = st.systemTopY = 60;
  st.system = 0;
  st.slot = st.slots > 1 ? 1 : 0;
  st.clefType = 1;
  st.firstSlot = 0;
  st.systemStarted = false;
  st.buttonCounter = 0;
  st.uncountedStaves = 0;
  st.lastBarlineType = -1;
  st.baseColour = ShadeUnhighlightedObjects && !g_PerformanceMode ? 3 : 7;
  for (int s = 0; s < st.slots; ++s) st.pos[s] = st.start[s];
  // Slots 1 and up take turns, one system each; when all are used up, slot 0 is walked to its end.
  // With three slots the order is 1, 2, 1, 2 and so on, then 0. A slot that runs out early is
  // still visited, so the others keep their system.
  for (;;) {
    bool staves = false;
    for (int s = 1; s < st.slots; ++s)
      if (st.pos[s] < st.end[s]) staves = true;
    if (st.slot != 0 && staves) {
      WalkSlot(st);
    } else if (st.pos[0] < st.end[0]) {
      st.slot = 0;
      WalkSlot(st);
    } else {
      break;
    }
    if (st.slot != 0) {
      ++st.slot;
      if (st.slot >= st.slots) {
        st.staveTopY += 20;
        ++st.system;
        st.firstSlot = 0;
        st.systemStarted = false;
        st.slot = 1;
      }
    }
  }
  g_summary.uncountedStaves = st.uncountedStaves;
  // Kept across passes: a change seen in an earlier pass must still rebuild the buttons at the
  // end.
  g_summary.buttonsChanged = g_summary.buttonsChanged || st.buttonsChanged;
  InstrumentButtons& b = Buttons();
  if (b.ninstbutts != st.buttonCounter) {
    b.ninstbutts = st.buttonCounter;
    g_summary.buttonsChanged = true;
  }
}

// kMeasure runs quietly to line up barlines; kGround paints the background, structural items and
// page texts; kDraw adds the rest; kSingle does everything in one pass for printing, layout and
// the performance view.
enum class Role { kMeasure, kGround, kDraw, kSingle };

}  // namespace

}  // namespace pagepass

void RedrawOutput(int originX, int originY, void* port, const PassRect* update, bool printing,
                  const void* session) {
  using namespace pagepass;
  (void)session;
  g_summary = PassSummary{};
  // A screen redraw during printing is refused, as it would replace the print's origin and port.
  if (passdraw::IsPrinting() && !printing) {
    g_summary.refused = true;
    BlankDraw = 0;
    return;
  }
  // Read once here and cleared on each way out, so the request holds for one call.
  const bool layout = BlankDraw;
  passdraw::SetIsPrinting(printing);
  passdraw::SetWindowOrigin(originX, originY);
  host::Port* const target = static_cast<host::Port*>(port);
  host::Port* const savedDC = GlobalDC;
  std::unique_ptr<host::Port> picture;
  PassRect area = update ? *update : PassRect{};
  if (!layout) {
    if (printing) {
      GlobalDC = target;
      if (update) passdraw::SetRedrawRegion(host::PortRect{area.left, area.top, area.right, area.bottom});
    } else {
      // The update rectangle is drawn off the screen and copied once.
      const int w = area.right - area.left + 1, h = area.bottom - area.top + 1;
      // The area is inclusive: 0 to 99 makes a picture 100 wide.
      if (w > 0 && h > 0) picture = host::NewPicture(w, h);
      if (!picture) {
        BlankDraw = 0;
        passdraw::SetIsPrinting(false);
        return;
      }
      GlobalDC = picture.get();
      passdraw::SetRedrawRegion(host::PortRect{area.left, area.top, area.right, area.bottom});
      Wimp_SetColour(0);
      GFX_RectangleFill(0, 0, w, -h);
    }
  }
  const bool savedSwitches[4] = {ShowChannels, DrawAttachment, DrawBeatCount,
                                 ShadeUnhighlightedObjects};
  if (printing) ShowChannels = DrawAttachment = DrawBeatCount = ShadeUnhighlightedObjects = false;

  // The group records of the stave starts; the staff names are drawn from
  // them once the window furniture is built.
  StaffBracketStack brackets;
  passdraw::SetBracketStack(&brackets);
  PassState st;
  st.slots = std::clamp(openScan.nScoreStaves, 0, kMaxScoreSlots);
  st.hasRects = PageHasRects();
  st.printing = printing;
  st.version = CurrentScoreVersion.load();
  const bool valid = PageRanges(st);
  if (!valid) {
    g_summary.empty = true;
    ndrawn = 0;
    ndstaves = 0;
    InstrumentButtons& b = Buttons();
    if (!layout && !printing && b.ninstbutts > 0) b.ninstbutts = 0;
    if (!layout && !printing) DrawWindowBackground(st.hasRects);
  } else {
    // Without rectangles the barlines of each system are lined up first by
    // passes that only measure, so the page is drawn once it stands.
    if (!st.hasRects) redobarlinex = true;
    const bool normal = !printing && !layout && !g_PerformanceMode;
    Role role = !st.hasRects && !printing ? Role::kMeasure
                                          : (normal ? Role::kGround : Role::kSingle);
    int passes = 0;
    for (;;) {
      st.ground = role == Role::kGround;
      st.single = role == Role::kSingle || role == Role::kMeasure;
      st.secondPass = role == Role::kDraw;
      passdraw::SetQuiet(role == Role::kMeasure);
      if ((role == Role::kGround || role == Role::kSingle) && !layout && !printing)
        DrawWindowBackground(st.hasRects);
      passdraw::TraceNote(role == Role::kMeasure  ? "pass measure"
                          : role == Role::kGround ? "pass ground"
                          : role == Role::kDraw   ? "pass draw"
                                                  : "pass single");
      OnePass(st);
      ++passes;
      passdraw::SetQuiet(false);
      bool more = false;
      if (redobarlinex) {
        if (corrected) {
          redoing = true;
        } else {
          redobarlinex = redoing = false;
        }
      }
      const int left = kMaxPasses - passes;
      if (role == Role::kMeasure) {
        // Passes kept back for drawing: with a limit of 10 and a ground and a draw pass to come,
        // at most 8 passes measure; otherwise at most 9.
        const int after = normal ? 2 : 1;
        if (!(redobarlinex && left > after)) role = normal ? Role::kGround : Role::kSingle;
        more = true;
      } else if (role == Role::kGround) {
        // A page text fitted to its scan rectangle is drawn afresh there,
        // on a clean picture.
        if (TakeTextRefit()) {
          if (picture) {
            Wimp_SetColour(0);
            GFX_RectangleFill(0, 0, picture->Width(), -picture->Height());
          }
        } else {
          role = Role::kDraw;
        }
        more = true;
      }
      if (!more || printing || passes >= kMaxPasses) break;
    }
    redobarlinex = redoing = false;
    g_summary.passes = passes;
    if (!layout && !printing) DrawPerformanceOverlay();
    if (!layout) {
      ShowStaffNames(serif12, bserif12, &brackets);
      if (!printing && !g_PerformanceMode) reportBadTiming(true, nullptr, nullptr, nullptr, -1);
      if (!printing && g_summary.buttonsChanged) SetupInstrumentButtons();
    }
  }
  FirstRedraw = false;
  if (printing) {
    ShowChannels = savedSwitches[0];
    DrawAttachment = savedSwitches[1];
    DrawBeatCount = savedSwitches[2];
    ShadeUnhighlightedObjects = savedSwitches[3];
  }
  passdraw::SetIsPrinting(false);
  // The bracket stack is a local, so its address must not stay registered.
  passdraw::SetBracketStack(nullptr);
  GlobalDC = savedDC;
  if (picture && target) {
    target->CopyFrom(*picture, host::PortRect{0, 0, picture->Width(), picture->Height()}, area.left,
                     area.top);
    // Marks go straight onto the target after the copy, which would otherwise cover them.
    if (valid) {
      DrawWindowMarks(target);
      // Printed pages never carry it.
      if (!st.hasRects) DrawNoObjectsMessage(target);
    }
  }
  BlankDraw = 0;
}

void ResetPagePass() {
  g_summary = PassSummary{};
  pagepass::ResetTextFitting();
  InstallInstrumentButtons();
  ResetDrawnObjects();
}
