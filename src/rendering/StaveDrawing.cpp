// The frame of every stave: stave positions, system ends with their
// instrument buttons, clefs, key signatures and time signatures.
#include <algorithm>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "document/StaveChannels.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/PassDrawing.h"
#include "rendering/PassState.h"
#include "rendering/StaveDrawing.h"
#include "rendering/SymbolHelpers.h"

// Positions of the accidentals of a key signature, in half gaps above the
// line a half gap below a five-line stave's bottom line, by clef type.
const int g_KeySigSharpPos[8][7] = {
    {7, 4, 8, 5, 9, 6, 10}, {9, 6, 10, 7, 4, 8, 5}, {4, 8, 5, 9, 6, 10, 7},
    {6, 3, 7, 4, 8, 5, 9},  {8, 5, 9, 6, 3, 7, 4},  {3, 7, 4, 8, 5, 9, 6},
    {5, 9, 6, 10, 7, 4, 8}, {7, 4, 8, 5, 2, 6, 3}};
// Read by clef type, then in the order the flats are added, so a key of three uses the first three
// entries. For type 1 the first is 5, which is 9 - 5 = 4 half gaps below the top line: the middle
// line.
const int g_KeySigFlatPos[8][7] = {
    {3, 6, 2, 5, 8, 4, 7}, {5, 8, 4, 7, 3, 6, 2}, {7, 10, 6, 9, 5, 8, 4},
    {9, 5, 8, 4, 7, 3, 6}, {4, 7, 3, 6, 2, 5, 1}, {6, 9, 5, 8, 4, 7, 3},
    {8, 4, 7, 3, 6, 2, 5}, {3, 6, 2, 5, 1, 4, 0}};

namespace pagepass {

namespace {

constexpr double kLine = 0.4;

// Low byte first and unsigned: the bytes 0x34, 0x12 give 0x1234.
int Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }

}  // namespace

// Depends on staveTopY, which SystemEnd moves on to the next stave, so the middle has to be taken
// before that.
int StaveMiddle(const PassState& st) { return st.staveTopY + st.middle; }

void StavePosition(PassState& st, const uint8_t* item, int32_t offset) {
  // From version 3 on, the coordinates start one byte later; x comes first, then y.
  const int at = st.version < 3 ? 2 : 3;
  const int y = int(Read16(item + at + 2) * mm0_1topix);
  const int x = int(Read16(item + at) * mm0_1topix);
  // A stave that opens a system, or follows an invisible one, sets the left edge and top that the
  // later staves are measured against.
  const bool reference = !st.systemStarted || st.slot == st.firstSlot ||
                         (st.slot > 1 && InvisibleStave[st.slot - 1]);
  if (reference) {
    if (ndstaves < pagenstaves)
      st.systemWidth =
          int((pagestaves[ndstaves].right - pagestaves[ndstaves].left) * ScanScaleX());
    st.staveLeftX = x;
    st.systemTopY = y;
    st.systemLeftX = x;
  }
  st.x = st.staveLeftX + 8;
  // The x range lies left of the stave, so the item has a record without covering any music. It is
  // made before the invisible return below, with stave -1 in that case.
  updatedrawndata(-50, -49, y, y + 8, InvisibleStave[st.slot] ? -1 : st.dstave, st.slot, offset);
  st.staveTopY = y;
  if (InvisibleStave[st.slot]) return;

  passdraw::SetColour(st.dstave == currStave ? 7 : st.baseColour);
  if (st.dstave >= 0) {
    InstrumentButtons& b = Buttons();
    if (st.dstave < kMaxInstButtons) b.buttstave[st.dstave] = st.slot;
  }
  passdraw::OnStartOfNewStaff();
  // From the second stave on, the left edge is joined from this stave's bottom up to the top of
  // the system.
  if (st.systemStarted && st.slot > st.firstSlot && st.visible && !BlankDraw) {
    passdraw::SetColour(st.baseColour);
    passdraw::Line(st.staveLeftX, -(y + st.height), st.systemLeftX, -st.systemTopY, kLine);
  }
  // Without page rectangles the width comes from the window: 1000 pixels at zoom 2, with the stave
  // at 20, leave 500 - 40 - 20 = 440.
  const int width = st.hasRects ? st.systemWidth
                                : int(WinSizeX / passdraw::ZoomFactor()) - 40 - st.staveLeftX;
  st.staveWidth = width;
  if (st.dstave >= 0) {
    dstavexst[st.dstave] = st.staveLeftX;
    dstavexen[st.dstave] = st.staveLeftX + width;
    // Start of this stave's drawn records; SystemEnd stores the matching end in dstaven.
    dstaveptr[st.dstave] = ndrawn;
  }
  if ((st.ground || st.single) && st.visible) {
    passdraw::SetColour(st.dstave == currStave ? 7 : st.baseColour);
    // Staves of up to 3 lines use double spacing: three lines at spacing 8 lie at 0, 16 and 32,
    // the same span as five lines.
    const int step = st.lines <= 3 ? 2 * st.lineSpacing : st.lineSpacing;
    for (int i = 0; i < st.lines; ++i) {
      const double ly = -(y + i * step);
      passdraw::Line(st.staveLeftX, ly, st.staveLeftX + width, ly, kLine);
    }
  }
  const int middle = y + st.middle;
  // Half the scan strip's height on either side of the middle, or 40 when the height reads 65536.
  const int band = passdraw::OutImageHeight() == 65536 ? 40 : passdraw::OutImageHeight() / 2;
  if (st.dstave >= 0) {
    dstavey1[st.dstave] = middle - band;
    dstavey2[st.dstave] = middle + band;
  }
}

bool SystemEnd(PassState& st, const uint8_t* stream, int32_t offset) {
  (void)stream;
  // A walk starts after the slot's previous marker, so a marker that opens
  // it follows another one: an empty stave part.
  if (offset == st.walkStart) {
    st.timeBeats = st.savedBeats;
    st.timeCode = st.savedCode;
    return true;
  }
  // An invisible stave gets no button and no stave entry; it just restores the saved time and
  // moves the top on.
  if (InvisibleStave[st.slot]) {
    st.timeBeats = st.savedBeats;
    st.timeCode = st.savedCode;
    st.staveTopY += st.height + 62;
    return true;
  }
  const int middle = StaveMiddle(st);
  InstrumentButtons& b = Buttons();
  const int k = st.buttonCounter;
  if (k < kInstButtonTable && k < kMaxInstButtons) {
    // Written only when something differs, so buttonsChanged stays as it was when a pass finds the
    // same rows in the same places.
    if (!(instbuttx[k] == st.staveLeftX && instbutty[k] == middle && b.buttstave[k] == st.slot &&
          k < b.ninstbutts)) {
      instbuttx[k] = st.staveLeftX;
      instbutty[k] = middle;
      b.buttstave[k] = st.slot;
      b.buttgroup[k] = st.system;
      if (k >= b.ninstbutts) b.ninstbutts = k + 1;
      st.buttonsChanged = true;
    }
    ++st.buttonCounter;
  }
  if (st.visible) passdraw::OnNewStaff(st.dstave, st.staveLeftX, st.staveTopY, st.staveTopY + st.height);
  if (st.dstave >= 0) {
    dstavey[st.dstave] = middle;
    dstaven[st.dstave] = ndrawn;
    ndstaves = st.dstave + 1;
  } else {
    ++st.uncountedStaves;
  }
  // A provisional top for the next stave, which StavePosition overwrites if a position item
  // follows.
  st.staveTopY += st.height + 62;
  // Zero means no first slot yet, so the first visible stave to end claims it.
  if (!st.firstSlot) st.firstSlot = st.slot;
  st.systemStarted = true;
  return true;
}

void ClefItem(PassState& st, const uint8_t* item, int avail, int32_t offset) {
  updatexpos(&st.objn, &st.x, item, avail, st.dstave);
  const int g = st.gap;
  // Bits 3 to 6 hold the type: 0x48 gives 9, the "tab" symbol.
  const int type = (item[0] >> 3) & 15;
  // A clef more than 6 gaps into the stave is drawn at two thirds: with a gap of 8 and the stave
  // at 20, that is beyond x = 68. The exception after barline type 9 is used up by one clef.
  bool grace = st.x > st.staveLeftX + 6 * g;
  if (st.lastBarlineType == 9) {
    grace = false;
    st.lastBarlineType = -1;
  }
  const int top = st.staveTopY;
  const int bottom = top + st.height;
  const int middle = StaveMiddle(st);
  const double scale = grace ? 2.0 / 3 : 1.0;
  // Stays in force for the symbols and the scaling below; each branch runs on to the reset near
  // the end.
  passdraw::SetAppoggiatura(grace);
  if (type == 8 || type == 9) {
    passdraw::Symbol(type == 8 ? "tabs" : "tab", st.x, -bottom);
    const int w = grace ? (type == 8 ? 5 : 8) : (type == 8 ? 8 : 12);
    updatedrawndata(st.x, st.x + passdraw::ScaleToStaff(w), top, bottom, st.dstave, st.slot, offset);
  } else if (type == 10) {
    // Two upright bars, two gaps high and centred on the middle when full size. With a gap of 8
    // each is 4 wide and the second starts 7 to the right.
    const int w = int(4 * g / 7.0), hgt = 2 * g;
    passdraw::Fill(st.x, -(middle - g), w * scale, -hgt * scale);
    passdraw::Fill(st.x + 7 * g / 8.0, -(middle - g), w * scale, -hgt * scale);
    updatedrawndata(st.x, st.x + passdraw::ScaleToStaff(grace ? 5 : 8), middle - 2 * g,
                    middle + 2 * g, st.dstave, st.slot, offset);
  } else {
    const char* symbol = "tclef";
    double lowerX = 0, lowerY = 0, upperX = 0, upperY = 0;
    int line = 4, lineOffset = 0;
    GetClefDefinition(&symbol, &lowerX, &lowerY, &upperX, &upperY, &line, &lineOffset, type, st.x,
                      -top, -bottom, st.lineSpacing, grace);
    const int ref = top + (line - lineOffset - 1) * st.lineSpacing;
    passdraw::Symbol(symbol, st.x, -ref);
    int roomBelow = 0, roomAbove = 0;
    const int octave = avail > 1 ? item[1] & 7 : 0;
    {
      // The block limits quiet to this call, which is made for the room the octave mark needs
      // above and below; the record is widened by it.
      passdraw::QuietWhileMeasuring quiet;
      drawClefShift(octave, lowerX, lowerY, upperX, upperY, &roomBelow, &roomAbove, nullptr, grace);
    }
    const ClefShape shape = ClefShapeOf(type);
    // With ref = 124, spacing 8 and the 4.5 by 2.5 shape, a full-size clef reaches from 88 to 144
    // before the octave room is added.
    const int above = int(ref - shape.above * st.lineSpacing * scale) - roomAbove;
    const int below = int(ref + shape.below * st.lineSpacing * scale) + roomBelow;
    updatedrawndata(st.x, st.x + (grace ? 14 : 21), above, below, st.dstave, st.slot, offset);
  }
  passdraw::SetAppoggiatura(false);
  st.x += 28;
  // KeyItem picks its row of accidental positions by this value, so it must be stored before the
  // key that follows.
  st.clefType = type;
}

void KeyItem(PassState& st, const uint8_t* item, int32_t offset) {
  const int g = st.gap;
  const int top = st.staveTopY;
  const bool hidden = item[0] & 0x80;
  const bool sharps = item[0] & 0x08;
  // Bits 4 to 6 hold the count and bit 3 the kind: 0x38 is three sharps.
  const int count = (item[0] >> 4) & 7;
  // A hidden key leaves a small record for editing but moves neither x nor the remembered key.
  if (hidden) {
    updatedrawndata(st.x - 2, st.x + 2, top - 2 * g, top + 6 * g, st.dstave, st.slot, offset);
    return;
  }
  updatexpos(&st.objn, &st.x, item, 1, st.dstave);
  // Clef types without a row of their own, such as tablature, use row 1.
  const int row = st.clefType >= 0 && st.clefType <= 7 ? st.clefType : 1;
  const double h = st.half;
  const double reference = top + 9 * h;
  const int first = st.x;
  KeyMemory& memory = st.keys[st.slot];
  auto draw = [&](const char* name, int pos) {
    passdraw::Symbol(name, st.x, -(reference - pos * h));
    st.x += 7;
  };
  if (count > 0) {
    for (int i = 0; i < count; ++i)
      draw(sharps ? "sharp" : "flat", sharps ? g_KeySigSharpPos[row][i] : g_KeySigFlatPos[row][i]);
  } else if (memory.count > 0) {
    // The old signature is cancelled at its own positions, but in the row of the present clef.
    for (int i = 0; i < memory.count; ++i)
      draw("natural", memory.sharps ? g_KeySigSharpPos[row][i] : g_KeySigFlatPos[row][i]);
  } else if (!st.printing && !g_PerformanceMode) {
    // No key to cancel: shown as a reminder on the screen only.
    const int colour = passdraw::Colour();
    passdraw::SetColour(st.secondaryColour);
    for (int i = 0; i < 7; ++i) draw("natural", g_KeySigFlatPos[row][i]);
    passdraw::SetColour(colour);
  }
  updatedrawndata(first, st.x, top - 2 * g, top + 6 * g, st.dstave, st.slot, offset);
  st.x += 10;
  // A key without accidentals leaves the memory alone, so naturals refer to the last signature
  // that had some.
  if (count > 0) memory = KeyMemory{sharps, count};
}

void TimeItem(PassState& st, const uint8_t* item, int avail, int32_t offset) {
  // An item of one byte is treated as hidden.
  const uint8_t b1 = avail > 1 ? item[1] : 0x80;
  const int beats = item[0] >> 3;
  const int code = b1 & 7;
  // A hidden time signature does not change the time in force.
  if (!(b1 & 0x80)) {
    st.timeBeats = beats;
    st.timeCode = code;
  }
  const int g = st.gap;
  const int middle = StaveMiddle(st);
  // At least two gaps either way, so staves with few lines still get a tall enough record.
  const int span = std::max(4 * g, st.height) / 2;
  if (b1 & 0x80) {
    updatedrawndata(-100, -100, middle - span, middle + span, st.dstave, st.slot, offset);
    return;
  }
  updatexpos(&st.objn, &st.x, item, avail, st.dstave);
  const bool highlighted = st.colour >= 56 && st.colour <= 59;
  const int colour = passdraw::Colour();
  if ((b1 & 0x08) && !st.printing && !highlighted) passdraw::SetColour(11);
  else if ((b1 & 0x40) && !highlighted && !st.printing && !g_PerformanceMode)
    passdraw::SetColour(st.secondaryColour);
  // On tablature the time signature is always shown in normal screen editing, but on paper or in
  // performance only if the rhythm option is on.
  const bool shown = !TabStave[st.slot] || g_PrintGuitarTabRhythm ||
                     (!st.printing && !g_PerformanceMode);
  const bool drawIt = shown && !(g_PerformanceMode && (b1 & 0x08)) && !(st.printing && (b1 & 0x08));
  const int start = st.x;
  int recordEnd;
  // Symbol form, which exists for 2 and 4 beats; other counts draw nothing but still get a record.
  if (b1 & 0x20) {
    if (drawIt && beats == 2) passdraw::Symbol("24", st.x, -middle);
    if (drawIt && beats == 4) passdraw::Symbol("44", st.x, -middle);
    recordEnd = start + 11;
  } else {
    // The code counts down from 7: 5 gives 1 << 2 = 4, and 0 gives 128.
    const int d = 1 << (7 - code);
    const int nd = beats < 10 ? 1 : 2;
    const int dd = d < 10 ? 1 : d < 100 ? 2 : 3;
    // Half a digit's width. The shorter number moves right by this for each digit it lacks, so in
    // 12/8 the 8 is centred 5 units in, or 3 on a small stave.
    const int shift = passdraw::ScaleToStaff(5);
    const int nx = st.x + (nd < dd ? shift * (dd - nd) : 0);
    const int dx = st.x + (dd < nd ? shift * (nd - dd) : 0);
    if (drawIt) {
      passdraw::TimeNumber(beats, nx, -middle);
      passdraw::TimeNumber(d, dx, -(middle + 2 * g));
    }
    // Each digit beyond the first widens the signature by 10, so a denominator of 128 adds 20.
    if (nd > 1 || dd > 1) st.x += 10;
    if (dd > 2) st.x += 10;
    recordEnd = st.x + 9;
  }
  if (b1 & 0x10) {
    // The plus sign goes 13 to the right, but x keeps just 13 - 9 = 4 of that.
    st.x += 13;
    if (drawIt) passdraw::Symbol("ts+", st.x, -(st.staveTopY + 2 * st.lineSpacing + 1));
    recordEnd = st.x + 9;
    st.x -= 9;
  }
  passdraw::SetColour(colour);
  updatedrawndata(start, recordEnd, middle - span, middle + span, st.dstave, st.slot, offset);
  st.x += 28;
}

}  // namespace pagepass

// Extent above and below the clef's reference line, in line spacings. ClefItem asks after types 8
// to 10 have been dealt with, so the last answer serves types 0 and 1 and those above 10.
ClefShape ClefShapeOf(int type) {
  if (type >= 2 && type <= 5) return {2, 2};
  if (type == 6 || type == 7) return {1, 2.5};
  return {4.5, 2.5};
}
