/*
 * Turns one barline item of a stave's stream into placed and drawn strokes plus a record of its
 * box. The x position comes from the pass state, is replaced by the barline above on joined
 * staves, and may then be pulled to the stave's end. Lines, height and joining choose the vertical
 * extent, in depths that grow downwards, and the type picks a row of offsets and a sequence of
 * strokes. The state's x is advanced only after drawing, and a separate routine marks missing
 * barlines.
 */
#include "rendering/Barlines.h"

#include <cmath>

#include "document/PageRecord.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/PassDrawing.h"
#include "rendering/PassState.h"

int barlinedrawn = 0;

namespace {

constexpr double kPrintedStafflineThickness = 0.53;
constexpr double kDoubleBarSpacing = 3.0 + 1.85;

// All offsets are in document units. The box and next are relative to the drawn x, while advance
// is a whole number added to the pass's x.
struct BarForm {
  double target;  // from the stave's end
  double boxLeft, boxRight;
  double next;
  int advance;
};

// Types 5 and 10-15 have no form.
bool FormOf(int type, BarForm* f) {
  switch (type) {
    case 0: *f = {0, -2, 2, 1, 12}; return true;
    // With the stave ending at 500 the target is 495.15, which becomes x 495 when the barline is
    // pulled there.
    case 1: case 6: case 8: *f = {-kDoubleBarSpacing, 0, 3.5, 5.5, 16}; return true;
    case 2: *f = {-14, 0, 15, 14, 24}; return true;
    case 3: *f = {-11, 0, 15, 13, 24}; return true;
    case 4: *f = {-21, 0, 23, 21, 32}; return true;
    case 7: *f = {-6, 0, 10, 8, 19}; return true;
    case 9: *f = {-kDoubleBarSpacing, -2, 2, 1, 16}; return true;
    default: return false;
  }
}

// The barline stands last in its stave's part of the system.
bool LastOfSystem(const uint8_t* stream, int32_t end, int32_t offset) {
  // The end marker 0x80 may follow the one-byte barline directly, or after one three-byte item of
  // kind 3 whose second byte has its high bit set. Both tests stay inside the stream's end.
  if (offset + 1 < end && stream[offset + 1] == 0x80) return true;
  return offset + 3 < end && (stream[offset + 1] & 7) == 3 && (stream[offset + 2] & 0x80) &&
         stream[offset + 3] == 0x80;
}

}  // namespace

void drawMissingBarlineWarning(int x, int y, int height) {
  if (!DrawBeatCount) return;
  const int saved = passdraw::Colour();
  passdraw::SetColour(passdraw::kWarningColour);
  const int s = passdraw::ScaleToStaff(14);
  // p is one pixel at the current zoom. Both strokes end at y - s - height, and the second starts
  // p lower, so they are staggered by a pixel.
  const double p = 1 / passdraw::ZoomFactor();
  passdraw::Line(x - p, y + s, x - p, y + s - (height + 2 * s), p);
  passdraw::Line(x, y + s - p, x, y + s - p - (height + 2 * s - p), p);
  passdraw::SetColour(saved);
}

namespace pagepass {

BarlineResult drawBarline(PassState& st, const uint8_t* stream, int32_t streamEnd, int32_t offset,
                          bool draw) {
  BarlineResult out;
  const uint8_t b = stream[offset];
  // A byte with the high bit set is a stream marker: it returns the default result and moves
  // nothing.
  if (b & 0x80) return out;
  updateBarlinepos(&st.x, st.system, &st.barIndex);
  updatexpos(&st.objn, &st.x, stream + offset, 1, st.dstave);
  const int type = (b >> 3) & 15;
  out.type = type;

  double joinTop = 0;
  bool join = false;
  // A joined stave takes over the x of the barline above so that the strokes line up. Type 9 on an
  // unjoined stave of the same system takes only the top and keeps its own x.
  if (passdraw::IsStaffJoinedToPreviousStaff(st.dstave)) {
    double px = 0;
    passdraw::GetTopOfBarline(&px, &joinTop);
    st.x = int(px);
    join = true;
  } else if (type == 9 && passdraw::IsStaffInSameSystemAsPreviousStaff(st.dstave)) {
    double px = 0;
    passdraw::GetTopOfBarline(&px, &joinTop);
    join = true;
  }

  // Vertical extent, depths.
  const int n = st.lines;
  const double gap = st.lineSpacing;
  const double top = st.staveTopY;
  // Staves of up to three lines have doubled spacing, so with gap 5 three lines and five lines
  // both give a height of 20.
  const double h = (n <= 3 ? 2 : 1) * gap * (n - 1);
  double barTop = top, barHeight = h + kPrintedStafflineThickness;
  double partTop = joinTop, partHeight = join ? top - joinTop : 0;
  // A single line has no height, so the stroke reaches two gaps towards the side that is joined,
  // or two gaps both ways when neither or both are.
  if (n == 1) {
    const bool below = passdraw::IsStaffJoinedToPreviousStaff(st.dstave + 1);
    if (below && !join) {
      barTop = top;
      barHeight = 2 * gap;
    } else if (join && !below) {
      barTop = top - 2 * gap;
      barHeight = 2 * gap;
      partTop += 2 * gap;
      partHeight -= 2 * gap;
    } else {
      barTop = top - 2 * gap;
      barHeight = 4 * gap;
    }
  }
  int boxTop = int(top), boxBottom = int(top + (n - 1) * gap);
  if (n <= 3) {
    // With top 100, gap 5 and three lines the centre is 110 and the box runs from 100 to 120.
    const double centre = top + (n - 1) * gap;
    boxTop = int(centre - 2 * gap);
    boxBottom = int(centre + 2 * gap);
  }
  if (draw) passdraw::SetColour(st.colour);

  BarForm form;
  if (!FormOf(type, &form)) {
    barlinedrawn = 1;
    out.x = st.x;
    return out;
  }
  // Without drawing, the object is skipped instead of recorded and x is not advanced.
  if (!draw) {
    skipdrawndata();
    barlinedrawn = 1;
    out.x = st.x;
    return out;
  }
  const double end = st.staveLeftX + st.staveWidth;
  if (st.hasRects && LastOfSystem(stream, streamEnd, offset)) {
    const double target = end + form.target;
    // With the end at 500, type 2 has its target at 486 and moves there from any x above 470; a
    // barline further left stays put.
    if (type == 0 ? st.x >= end - 15 : st.x > target - 16) st.x = int(target);
  }
  const double x = passdraw::AsIntegerPixelX(st.x);
  const int drawnX = int(x);
  // The second pass draws and records nothing but still computes the next position and the advance
  // below.
  if (st.secondPass) {
    skipdrawndata();
  } else {
    const double thin = passdraw::NormalBarlineThickness();
    const double thick = passdraw::ThickBarlineThickness();
    const double bottom = top + h + (n == 2 ? h / 2 + 0.5 : 0);
    // Returns the x from which the following stroke or dots continue, so the order of the calls is
    // the order from left to right.
    auto part = [&](double at, double t, bool joining) {
      return passdraw::DrawBarline(at, partTop, joining ? partHeight : 0, barTop, barHeight, t);
    };
    double at = x;
    switch (type) {
      case 0:
        part(at, thin, true);
        break;
      case 1: case 6: case 8:
        at = part(at, thin, true);
        part(at + 0.5, thin, true);
        break;
      case 2:
        at = part(at, thick, true);
        at = part(at, thin, true);
        passdraw::DrawRepeatDots(at, bottom, gap / 2);
        break;
      case 3:
        at = passdraw::DrawRepeatDots(at, bottom, gap / 2);
        at = part(at, thin, true);
        part(at, thick, true);
        break;
      case 4:
        at = passdraw::DrawRepeatDots(at, bottom, gap / 2);
        at = part(at, thick, true);
        at = part(at - 1, thick, true);
        passdraw::DrawRepeatDots(at, bottom, gap / 2);
        break;
      case 7:
        at = part(at, thin, true);
        part(at, thick, true);
        break;
      case 9: {
        const bool white = !st.hasRects || st.dstave == currStave || st.printing;
        passdraw::SetColour(white ? 0 : passdraw::kPageColour);
        // Type 9 first paints over the space since the last barline, from one unit above the stave
        // to one below, then starts the new stave there.
        const double from = st.lastBarlineNextX - 0.1;
        if (x > from) passdraw::Fill(from, -(top - 1), x - from, -(h + 2));
        passdraw::SetColour(st.colour);
        passdraw::OnNewStaff(st.dstave, x, top, top + h);
        if (openScan.nScoreStaves > 2) part(at, thin, true);
        break;
      }
      default:
        break;
    }
    updatedrawndata(int(drawnX + form.boxLeft), int(drawnX + form.boxRight), boxTop, boxBottom,
                    st.dstave, st.slot, offset);
  }
  // Taken from the pixel-aligned x, whereas out.x and the advance use the unaligned one.
  out.nextX = x + form.next;
  out.x = st.x;
  st.x += form.advance;
  if (ndrawn > kMaxDrawn) ndrawn = kMaxDrawn;
  barlinedrawn = 1;
  return out;
}

}  // namespace pagepass
