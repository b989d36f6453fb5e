/*
 * Draws the text-like items of a page and reports the rectangle each one covers to the
 * drawn-object table. TextItem moves the pass position, reads the item's code and hands it to a
 * page-text, stave-text, repeat-sign, channel-marker or chord-diagram routine; items too short to
 * decode report an empty rectangle. Two kinds of state outlive an item: channel markers and
 * fingerings are held by slot until a barline or a later caller takes them up, and fitted
 * page-text positions are held by object index until the page changes. When fitting moves a text's
 * left edge, a flag is raised for the caller to collect with TakeTextRefit.
 */
#include "rendering/TextDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "document/ItemCodec.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "export/ChordSymbol.h"
#include "host/Port.h"
#include "platform/Fonts.h"
#include "platform/Hourglass.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PassDrawing.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"

namespace pagepass {

namespace {

constexpr double kThinLine = PRINTED_LINE_THICKNESS;
// The dotted line from an attached text to its anchor.
constexpr int kAttachmentColour = 3;

// Fitted page-text x (document units) by object index of the shown page;
// the stored items keep their own x.
struct Fitted {
  // Starting at -1 makes the first text of a page numbered from 0 reset the table.
  int page = -1;
  bool set[kMaxDrawn] = {};
  int x[kMaxDrawn] = {};
};
Fitted g_fitted;
bool g_refit = false;

// A line that runs on over several barlines: count is how many pieces are still to draw, and fromX
// is where the next one begins.
struct ChannelMarker {
  int count = 0;
  int depth = 0;
  int colour = 7;
  int fromX = 0;
};
ChannelMarker g_markers[kManSlots];
PendingFingering g_fingering[kManSlots];

// Low byte first: 0x34, 0x12 reads as 0x1234.
int Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// The top bit is the sign and the other seven the size, not two's complement: 0x85 is -5, and 0x80
// is plain 0.
int Signed(uint8_t b) { return (b & 0x80) ? -(b & 0x7F) : (b & 0x7F); }

// The text of an item from byte `from` to its end, cut at a terminator.
std::u16string TextFrom(const PassState& st, const uint8_t* item, int len, int from) {
  if (from >= len) return std::u16string();
  std::u16string t = itemcodec::DecodeText(item + from, len - from, st.version);
  const size_t z = t.find(char16_t(0));
  if (z != std::u16string::npos) t.resize(z);
  return t;
}


// The printable units of a text: inline control codes take no room.
std::u16string Printable(const std::u16string& t) {
  std::u16string p;
  for (char16_t c : t)
    if (c >= 32 && !(c >= 127 && c <= 159)) p += c;
  return p;
}

// Width of a text in a family, style and size, in document units, measured
// the same way whether the pass draws or only lays out, so that both give
// one drawn-object table.
double Measure(int family, int style, int size, const std::u16string& t) {
  const std::u16string p = Printable(t);
  if (p.empty()) return 0;
  // One tiny picture is made on first use and kept for later calls, since only its text metrics
  // matter. If it cannot be made, widths come out as 0.
  static std::unique_ptr<host::Port> port = host::NewPicture(4, 4);
  if (!port) return 0;
  host::Port* const saved = GlobalDC;
  // The font is chosen and the text measured while this picture is current, so the page's own port
  // is left alone. GlobalDC must be put back before returning, or later drawing would land in the
  // picture.
  GlobalDC = port.get();
  Font_SetFont(family, style, size);
  const int w = UniGetTextExtentPoint32(GlobalDC, p.c_str(), int(p.size()), nullptr);
  GlobalDC = saved;
  return w;
}

double MeasureFont(font2_block font, const std::u16string& t) {
  short family = 0, size = 12, style = 0;
  // The font call gives size before style, while Measure takes style before size.
  GetFontStyleMacOS(&family, &size, &style, font);
  return Measure(family, style, size, t);
}

// Width of a text in a named family at a size.
double MeasureIn(const char* family, int size, const std::u16string& t) {
  unsigned char name[32];
  const size_t n = std::min<size_t>(std::char_traits<char>::length(family), 30);
  // The family name becomes a length-prefixed string: "Times" is stored as 5 and then its letters.
  // Longer names are cut to 30 characters to fit the buffer.
  name[0] = static_cast<unsigned char>(n);
  std::copy(family, family + n, name + 1);
  return Measure(GetFontFromPString(name), 0, size, t);
}

// Draws a text (document units, y a depth) and answers its width in
// document units.
double Text(double x, double depth, const std::u16string& t, int colour, font2_block font,
            bool alignRight = false) {
  if (Printable(t).empty()) return 0;
  {
    // The inner block ends the quiet spell before Quiet() is asked below, so that the text's own
    // trace note can still appear.
    passdraw::QuietWhileMeasuring quiet;
    SText(x, depth, t.c_str(), colour, font, true, alignRight, true);
  }
  if (passdraw::Tracing() && !BlankDraw && !passdraw::Quiet()) {
    std::string shown;
    for (char16_t c : t.substr(0, 16)) shown += c >= 32 && c < 127 ? char(c) : '?';
    char line[128];
    std::snprintf(line, sizeof line, "text '%s' font %d colour %d at %.1f %.1f%s", shown.c_str(),
                  font, colour, x, depth, alignRight ? " right" : "");
    passdraw::TraceNote(line);
  }
  // The width comes from measuring, not from SText, so a blank pass and a drawing pass return the
  // same value.
  return MeasureFont(font, t);
}

// Depths grow downwards but the drawing call takes y upwards, so both ends are negated: depth 40
// with a ddepth of 10 runs from y -40 to -50.
void Line(double x, double depth, double dx, double ddepth, double t) {
  if (BlankDraw) return;
  passdraw::Line(x, -depth, x + dx, -(depth + ddepth), t);
}

// Joins an item to its anchor on the stave's middle line, but only for items in the highlight
// colour. The drawing colour is put back afterwards, because the items that follow share it.
void AttachmentLine(const PassState& st, double anchorX, double x, double depth) {
  if (!DrawAttachment || st.colour != HLightCol) return;
  passdraw::QuietWhileMeasuring quiet;
  const int saved = passdraw::Colour();
  passdraw::SetColour(kAttachmentColour);
  SDottedLine(anchorX, -StaveMiddle(st), x - anchorX, -(depth - StaveMiddle(st)), kThinLine);
  passdraw::SetColour(saved);
}

// These codes store a place on the page as two 16-bit numbers; the remaining text codes are placed
// from the stave or a barline.
bool IsPageText(int code) {
  return code == 5 || code == 6 || code == 7 || code == 8 || code == 17 || code == 20 ||
         code == 25;
}

font2_block FontOf(int code) {
  switch (code) {
    case 1: case 8: case 17: case 20: return lyricfont;
    case 4: return bserif18;
    case 5: return serif18;
    case 6: case 7: case 22: return serif12;
    case 21: return biserif12j;
    case 23: return bserif14;
    case 24: return iserif12;
    case 25: return serif14;
    default: return sansserif12;
  }
}

void Empty(const PassState& st, int32_t offset) { updatedrawndata(0, 0, 0, 0, -1, st.slot, offset); }

void PageText(PassState& st, const uint8_t* item, int len, int32_t offset, int at, int code) {
  if (g_PerformanceMode || len < at + 4) {
    if (g_PerformanceMode) skipdrawndata();
    else Empty(st, offset);
    return;
  }
  // Taken before updatedrawndata reports the item, so that the index is this text's own. The
  // selection test, the object rectangles and the fitted positions all use it.
  const int index = ndrawn;
  if (g_fitted.page != CurrentPage) ResetTextFitting();
  int x = std::max(0, int(Read16(item + at) * mm0_1topix));
  if (index >= 0 && index < kMaxDrawn && g_fitted.set[index]) {
    // A text placed by its rectangle follows the rectangle (a drag moves it).
    x = g_fitted.x[index];
    // A negative x1 marks a rectangle that gives no position, so the fitted x is kept.
    if (index < openScan.nObjRects && openScan.objRects[index].x1 >= 0)
      x = std::max(0, int(openScan.objRects[index].x1 * ScanScaleX()));
  }
  const int y = int(Read16(item + at + 2) * mm0_1topix);
  const int colour = selrectn == index && selrectn != editrectn ? 7 : st.colour;
  const std::u16string t = TextFrom(st, item, len, at + 4);
  // The baseline lies 13 below the stored y, inside the box from y to y + 16 that is reported
  // next.
  const double w = Text(x, y + 13, t, colour, FontOf(code));
  updatedrawndata(x - 2, int(x + w - 4), y, y + 16, -1, st.slot, offset);
  // Fitting is for the screen only and needs a visible text with a rectangle of its own.
  if (st.printing || !st.hasRects || w == 0 || index < 0 || index >= openScan.nObjRects) return;
  ObjRect& r = openScan.objRects[index];
  const ShownPageState& page = ShownPage();
  if (r.x1 < 0 || openScan.dpi <= 0 || page.outimageZoom <= 0) return;
  // One inch is 127 steps of 0.2 mm, so this is steps per scan pixel. At 254 dpi it is 0.5, and a
  // page width of 1050 steps becomes 2100 pixels.
  const double impixtomm0_2 = 127.0 / openScan.dpi;
  int left = r.x1, right = r.x2;
  const int how = FitTextRectangle(&left, &right, int(w * 100 / page.outimageZoom),
                                   int(openScan.pageWidth / impixtomm0_2));
  if (how == 0) return;
  // The rectangle keeps 16-bit edges, so both are held to that range before the cast.
  r.x1 = int16_t(std::clamp(left, -32768, 32767));
  r.x2 = int16_t(std::clamp(right, -32768, 32767));
  // Results 2 and 3 moved the left edge, and the text has already been drawn at its old x. The new
  // x is kept for the next pass and a refit is requested; result 1 leaves the text where it was.
  if (how >= 2) {
    g_fitted.set[index] = true;
    g_fitted.x[index] = std::max(0, int(std::max(0, left) * ScanScaleX()));
    g_refit = true;
  }
}

void RelativeText(PassState& st, const uint8_t* item, int len, int32_t offset, int at, int code) {
  if (len < at + 2) {
    Empty(st, offset);
    return;
  }
  const int anchor = st.x;
  int dy = Signed(item[at + 1]);
  // A negative offset of code 1 goes one step lower still: -4 becomes -5. Positive values raise
  // the text, since dy is taken off the depth.
  if (code == 1 && dy < 0) --dy;
  const int x = int(anchor + Signed(item[at]) * mm0_5topix);
  const int base = int(StaveMiddle(st) - dy * mm0_5topix);
  const std::u16string t = TextFrom(st, item, len, at + 2);
  const double w = Text(x, base, t, st.colour, FontOf(code));
  if (code == 4 && !t.empty()) {
    passdraw::QuietWhileMeasuring quiet;
    const int left = x - int(6 * screen_delta[0]);
    // The frame starts 6 below the baseline and is 26 high. The rectangle reported for the item
    // follows the text alone, not this frame.
    SRectangle(left, -(base + 6), int(x + w + 2) - left, 26);
  }
  updatedrawndata(x - 2, int(x + w - 4), base - 13, base + 3, -1, st.slot, offset);
  AttachmentLine(st, anchor, x, base);
}

void RepeatSign(PassState& st, const uint8_t* item, int len, int32_t offset, int at, int code) {
  if (len < at + 2) {
    Empty(st, offset);
    return;
  }
  const int anchor = st.x;
  const int x = int(anchor + Signed(item[at]) * mm0_5topix);
  const int d = int(StaveMiddle(st) - Signed(item[at + 1]) * mm0_5topix);
  const std::u16string words = TextFrom(st, item, len, at + 2);
  int left = x, right = x;
  int top = d, bottom = d + 18;
  passdraw::QuietWhileMeasuring quiet;
  if (code == 9) {
    if (!BlankDraw) passdraw::Symbol("coda", x, -(d + 18));
    right = x + 25;
    // Words containing "To" end just before the sign, as in "To Coda", and widen the box to the
    // left. Other words follow the sign and widen it to the right. The search is case-sensitive.
    if (words.find(u"To") != std::u16string::npos) {
      const double ww = MeasureIn("Times", 11, words);
      Text(x - 2, d + 18, words, st.colour, lyricfont, true);
      left = int(x - 2 - ww);
    } else {
      right = int(right + 2 + Text(right + 2, d + 18, words, st.colour, lyricfont));
    }
  } else if (words.empty()) {
    if (!BlankDraw) passdraw::Symbol("segno", x, -d);
    right = x + 20;
  } else {
    // With words the text takes the sign's place, so the box changes from an 18-unit symbol
    // hanging below d to a line of text standing on d.
    right = int(x + 2 + Text(x + 2, d, words, st.colour, lyricfont));
    top = d - 13;
    bottom = d + 3;
  }
  updatedrawndata(left, right, top, bottom, -1, st.slot, offset);
  AttachmentLine(st, anchor, x, d);
}

void ChannelMarkerItem(PassState& st, const uint8_t* item, int len, int32_t offset, int at) {
  if (len < at + 3) {
    Empty(st, offset);
    return;
  }
  // The marker hangs from the last barline, not from the item's own x, because its line is
  // continued from barline to barline.
  const int x = st.lastBarlineX;
  const int d = int(StaveMiddle(st) - Signed(item[at + 1]) * mm0_5topix);
  Line(x, d, 0, 10, kThinLine);
  const double w = Text(x + 2, d + 10, TextFrom(st, item, len, at + 3), st.colour, channelfont);
  updatedrawndata(x, std::max(int(x + 2 + w), x + 40), d, d + 10, st.dstave, st.slot, offset);
  // The third data byte is the number of barlines still to reach. A new marker replaces an
  // unfinished one in the same slot; a slot out of range gets its label but no continuing line.
  if (st.slot >= 0 && st.slot < kManSlots)
    g_markers[st.slot] = ChannelMarker{item[at + 2], d, st.colour, x};
}

void GuitarChord(PassState& st, const uint8_t* item, int len, int32_t offset) {
  itemcodec::ChordDiagramFields f;
  if (!itemcodec::DecodeChordDiagram(item, len, st.version, &f)) {
    Empty(st, offset);
    return;
  }
  const int anchor = st.x;
  const double x0 = anchor + f.x * mm0_5topix;
  const double d = StaveMiddle(st) - f.y * mm0_5topix;
  // Fret rows are e apart and strings s apart, both taken from the stave gap: a gap of 8.4 gives
  // rows of 6 and columns of 7.
  const double g = st.gap, e = g / 1.4, s = g / 1.2;
  const double t = st.printing ? 0.7 : 1.0;
  passdraw::QuietWhileMeasuring quiet;
  double left = x0, right = x0, top = d, bottom = d;
  double gridTop = d;
  if (f.grid) {
    // The grid's bottom is meant for depth d, five rows down, and its top is snapped to a whole
    // pixel. All later parts are placed from the snapped value so that they stay in line.
    gridTop = -passdraw::AsIntegerPixelX(-(d - 5 * e));
    for (int i = 0; i < 6; ++i) Line(x0, gridTop + i * e, 5 * s, 0, t);
    for (int j = 0; j < 6; ++j) Line(x0 + j * s, gridTop - 1, 0, 5 * e + 1, t);
    const int r = int(2 * s / 5);
    for (int j = 0; j < 6; ++j) {
      const double cx = x0 + j * s;
      // 0 draws an open circle above the string and 7 a cross; other values put a filled dot
      // midway between two fret lines, so 3 lies 2.5 rows below the top.
      const int v = f.strings[j];
      if (v == 0) {
        SCircle(int(cx), int(-(gridTop - 3 * e / 4 - t)), r);
      } else if (v == 7) {
        const double a = 2 * s / 5, low = gridTop - e / 2;
        Line(cx - a, low - 2 * a, 2 * a, 2 * a, t);
        Line(cx - a, low, 2 * a, -2 * a, t);
      } else {
        SCircleFill(int(cx), int(-(gridTop + (v - 0.5) * e)), r);
      }
    }
    right = x0 + 5 * s;
    if (f.baseFret > 0) {
      char fr[16];
      std::snprintf(fr, sizeof fr, "%dfr", f.baseFret);
      const std::u16string ft(fr, fr + std::char_traits<char>::length(fr));
      right = std::max(right, x0 + 5 * s + 2 + Text(x0 + 5 * s + 2, gridTop + 7, ft, st.colour, gtrfret));
    }
    // Leaves a row above the grid for the circles and crosses. The bottom works out as gridTop + 5
    // * e + 1, just below the last line.
    top = gridTop - e - 1;
    bottom = top + 6 * e + 2;
  }
  if (f.name) {
    const std::u16string name = constructGuitarChordSymbol(unsigned(f.root), unsigned(f.type),
                                                           unsigned(f.bass));
    if (f.grid) {
      const double w = MeasureFont(bserif12, name);
      // The six strings span 5 * s, so 2.5 * s is the centre. With s = 7 and a name 20 wide, the
      // name starts 7.5 right of x0; a wide name starts left of the grid, hence the min on left.
      const double nx = x0 + 2.5 * s - w / 2;
      Text(nx, gridTop - 2.5 * e, name, st.colour, bserif12);
      left = std::min(left, nx);
      right = std::max(right, nx + w);
      top -= 10 + 2 * e;
    } else {
      right = std::max(right, x0 + Text(x0, d, name, st.colour, bserif12));
      top -= 10;
    }
  }
  updatedrawndata(int(left), int(right), int(top), int(bottom), -1, st.slot, offset);
  AttachmentLine(st, anchor, x0, d);
}

}  // namespace

int FitTextRectangle(int* left, int* right, int width, int pageWidth) {
  const int have = *right - *left;
  // A difference under 4 is ignored, so rounding between passes does not keep shifting the
  // rectangle.
  if (std::abs(have - width) < 4) return 0;
  const int roomRight = pageWidth - *right;
  const int roomLeft = *left;
  // The edge facing clearly more room moves, where clearly means over one and a half times as
  // much. On a page 1000 wide, 100 to 150 with a width of 80 becomes 100 to 180, while 800 to 850
  // becomes 770 to 850.
  if (roomRight > 1.5 * roomLeft) {
    *right = *left + width;
    return 1;
  }
  if (roomLeft > 1.5 * roomRight) {
    *left = *right - width;
    return 2;
  }
  // With similar room on both sides the change is shared: 480 to 520 at a width of 80 becomes 460
  // to 540. A negative diff shrinks it the same way. The right edge is set from the new left, so
  // an odd unit is not lost.
  const int diff = width - have;
  *left -= diff / 2;
  *right = *left + width;
  return 3;
}

void TextItem(PassState& st, const uint8_t* item, int len, int32_t offset) {
  const int code = item[0] >> 3;
  // The text data starts after a two-byte head before version 3 and a three-byte head from then
  // on.
  const int at = st.version < 3 ? 2 : 3;
  // Must come before the dispatch, because the routines below use st.x as their anchor.
  updatexpos(&st.objn, &st.x, item, len, st.dstave);
  if (IsPageText(code)) {
    PageText(st, item, len, offset, at, code);
    return;
  }
  switch (code) {
    case 0: case 1: case 4: case 21: case 22: case 23: case 24:
      RelativeText(st, item, len, offset, at, code);
      break;
    case 9: case 10:
      RepeatSign(st, item, len, offset, at, code);
      break;
    case 12:
      ChannelMarkerItem(st, item, len, offset, at);
      break;
    case 14:
      GuitarChord(st, item, len, offset);
      break;
    case 15:
      if (st.slot >= 0 && st.slot < kManSlots)
        g_fingering[st.slot] = PendingFingering{offset + at, ndrawn, st.colour};
      Empty(st, offset);
      break;
    default:  // hairpins wait for the next chord's group slots
      Empty(st, offset);
      break;
  }
}

void TextsAtBarline(PassState& st, int x) {
  if (st.slot < 0 || st.slot >= kManSlots) return;
  ChannelMarker& m = g_markers[st.slot];
  // Each barline draws one piece and uses up one count. A marker at 100 with count 2 draws 100 to
  // 180 and 180 to 260 for barlines at 180 and 260, then nothing more.
  if (m.count <= 0) return;
  const int saved = passdraw::Colour();
  passdraw::SetColour(m.colour);
  Line(m.fromX, m.depth, x - m.fromX, 0, kThinLine);
  passdraw::SetColour(saved);
  --m.count;
  m.fromX = x;
}

// Reading the flag clears it, so one refit request is answered once.
bool TakeTextRefit() {
  const bool r = g_refit;
  g_refit = false;
  return r;
}

// Also drops a refit request still waiting, since it belonged to the positions being discarded.
void ResetTextFitting() {
  g_fitted = Fitted{};
  g_fitted.page = CurrentPage;
  g_refit = false;
}

// A slot out of range is moved to the nearest valid one. The reference is to the stored record
// itself, so a caller's changes last.
PendingFingering& PendingFingeringOf(int slot) {
  return g_fingering[std::clamp(slot, 0, kManSlots - 1)];
}

}  // namespace pagepass
