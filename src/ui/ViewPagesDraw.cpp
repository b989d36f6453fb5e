// The pane's drawing: one off-screen picture the size of the pane, copied
// to the window once, so rows, previews and borders may overdraw each other.
#include <algorithm>
#include <cstring>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "document/CompressedScan.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/RecentFiles.h"
#include "document/ScanIndex.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/ReadingState.h"
#include "platform/WindowLayer.h"
#include "reading/task/ReadingTask.h"
#include "rendering/PageImageAA.h"
#include "ui/Choices.h"
#include "ui/Scrolling.h"
#include "ui/ViewPages.h"
#include "ui/ViewPagesShared.h"

using namespace vp;

namespace {

// Paints the pane into a picture of its full size and copies the update rectangle to the window's
// port. RedrawViewPages points GlobalDC at the picture, and the helpers paint through that global,
// so it must be set before they run and put back afterwards. Rows are drawn section by section,
// then titles and borders cover what strays, and the hovered row's preview goes on last. Drawing
// also records the rectangles of boxes, images and options that the pointer code tests, so layout
// changes here move the clickable zones as well.
constexpr int kSmallFont = 11;

host::Rgb Hex(int r, int g, int b) { return host::Rgb((r & 255) << 16 | (g & 255) << 8 | (b & 255)); }
host::Rgb Wimp(int n) { return RgbOf(WimpColour[n]); }

// Empty rectangles and a missing port draw nothing, so callers may pass computed sizes that come
// out as zero.
void Fill(const host::PortRect& r, host::Rgb c) {
  if (!GlobalDC || r.Empty()) return;
  GlobalDC->SetForeColour(c);
  GlobalDC->PaintRect(r);
}
// The end coordinate is exclusive: from 3 to 6 colours pixels 3, 4 and 5. VLine follows the same
// rule.
void HLine(int x0, int x1, int y, host::Rgb c) { Fill({x0, y, x1, y + 1}, c); }
void VLine(int x, int y0, int y1, host::Rgb c) { Fill({x, y0, x + 1, y1}, c); }
// Bottom and right edges in one colour, top and left in another.
void Bevel(const host::PortRect& r, host::Rgb light, host::Rgb dark) {
  HLine(r.left, r.right, r.top, light);
  VLine(r.left, r.top, r.bottom, light);
  // The dark edges are drawn last and so own the top right and bottom left corners.
  HLine(r.left, r.right, r.bottom - 1, dark);
  VLine(r.right - 1, r.top, r.bottom, dark);
}
void Frame(const host::PortRect& r, host::Rgb c) {
  if (!GlobalDC || r.Empty()) return;
  GlobalDC->SetForeColour(c);
  GlobalDC->SetPenSize(1);
  GlobalDC->FrameRect(r);
}

host::PortRect ToPort(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

void Glassy(const host::PortRect& r, host::Rgb c, bool bright) {
  Wimp_SetColour(RGB(int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)));
  // The gradient fill counts y upward, so the lower edge is passed negated and the height extends
  // up from it. It reads its base colour from CurrColour, which is why that is set first and
  // remains changed on return.
  GFX_GlassyRectangle(r.left, -r.bottom, r.right - r.left, r.bottom - r.top, bright);
}

void Text(int x, int y, const char16_t* text, host::Rgb colour, int style = 0, int size = kSmallFont) {
  if (!GlobalDC) return;
  Font_SetFont(0, style, size);
  GlobalDC->SetForeColour(colour);
  Font_TextOut(x, y, text);
}

// Measures in the font last set on GlobalDC, so the caller must choose font, style and size
// beforehand or the width belongs to other text.
int TextWidth(const char16_t* text) {
  SIZE size{0, 0};
  int n = 0;
  while (text[n]) ++n;
  UniGetTextExtentPoint32(GlobalDC, text, n, &size);
  return size.cx;
}

std::u16string Str(unsigned id) {
  char16_t buffer[256];
  String(id, buffer, 256);
  return buffer;
}

int SectionScroll(int index) { return IsRead(index) ? viewpages2VScroll : viewpages1VScroll; }

// Narrows pane pixels to the 16-bit fields of Rect.
void RecordRect(Rect* out, int top, int left, int bottom, int right) {
  out->top = int16_t(top);
  out->left = int16_t(left);
  out->bottom = int16_t(bottom);
  out->right = int16_t(right);
}

// Fits the scan into the expanded row and, for a read page with a document, places a sketch of the
// score page in the right half at the same size.
void DrawPreview(int index, const host::PortRect& r) {
  const ScanImage& image = previewScanImage;
  const int W = r.right - r.left, H = r.bottom - r.top;
  // Both zones are emptied first, so a preview without an image or page leaves no old rectangle
  // for the pointer to hit.
  g_TMViewPagesScannedRect = Rect{};
  g_TMViewPagesOutputRect = Rect{};
  const bool read = IsRead(index);
  const bool page = read && ScanList[index].docPath[0] && ScanList[index].docPage > 0;
  const int iw = image.imageInfo.width, ih = image.imageInfo.height;
  // A read page shares the row between scan and sketch; an unread scan gets both halves.
  int boxW = W / 2 - 4;
  if (!read) boxW *= 2;
  int boxH = H - 6;
  int left = page ? r.left + 3 : r.left + (W - boxW) / 2;
  int top = r.top + 3;
  if (image.image && iw > 0 && ih > 0 && boxW > 0 && boxH > 0) {
    // Chooses the limiting side. For a box of 96 by 144, a 1000 by 1400 image would need 1000 but
    // only 933 fits, so the width limits and the height becomes 134. A 900 by 1400 image is
    // limited by the height and becomes 92 wide.
    if (int64_t(boxW) * ih / boxH < iw) {
      const int h = int(int64_t(boxW) * ih / iw);
      // A third of the spare height goes above the image: 10 spare pixels move it down by 3.
      top += (boxH - h) / 3;
      boxH = h;
    } else {
      boxW = int(int64_t(iw) * boxH / ih);
    }
    if (!read) left = r.left + (W - 15 - boxW) / 2;
    RecordRect(&g_TMViewPagesScannedRect, top, left, top + boxH, left + boxW);
    if (boxW > 4 && boxH > 4) {
      // The sprite's position is its lower left corner with y upward, hence the negated bottom
      // edge.
      wimp_point pos{left, -(top + boxH)};
      // The scale is a fraction of 16384, taken from the height for both directions so the
      // proportions hold: 134 rows from 1400 give 1568.
      sprite_scalefactors scale{int32_t(int64_t(boxH) * 16384 / ih), int32_t(int64_t(boxH) * 16384 / ih), 16384,
                                16384};
      PageRect clip;
      clip.left = left, clip.top = top, clip.right = left + boxW, clip.bottom = top + boxH;
      drawSpriteAA(&previewScan, &pos, &scale, GlobalDC, &clip, false);
      const bool on = g_TMViewPagesMouseOverItem == 1;
      Frame({left - 1, top - 1, left + boxW + 1, top + boxH + 1}, Wimp(on ? 7 : 3));
      VLine(left + boxW + 1, top, top + boxH + 2, Wimp(on ? 7 : 2));
      HLine(left, left + boxW + 2, top + boxH + 1, Wimp(on ? 7 : 2));
    }
  }
  if (!page) return;
  // The score page: paper, its staves as lines, systems joined, the number.
  const int pl = r.left + W / 2 + 1;
  // The sketch reuses the box fitted to the scan. Without an image it is the full half of the row.
  const int pw = std::max(0, boxW), ph = std::max(0, boxH);
  RecordRect(&g_TMViewPagesOutputRect, top, pl, top + ph, pl + pw);
  const bool on = g_TMViewPagesMouseOverItem == 2;
  Frame({pl, top, pl + pw + 2, top + ph + 2}, Wimp(on ? 7 : 2));
  Fill({pl, top, pl + pw, top + ph}, Hex(220, 220, 214));
  Frame({pl - 1, top - 1, pl + pw + 1, top + ph + 1}, Wimp(on ? 7 : 3));
  if (pw <= 8 || ph <= 8) return;
  // Limits the count to the staves the record can hold, before they are indexed.
  const int n = std::min(previewScan.nStaves, kPageRecordStaves);
  if (n > 0) {
    const int first = previewScan.staves[0].top, last = previewScan.staves[n - 1].top;
    // Spreads the stave tops from 8 pixels below the paper's top to 9 above its end. At height
    // 134, tops of 100, 400 and 700 land at 8, 66 and 125. A single stave has no span and stays at
    // 8, which avoids a division by zero.
    auto yOf = [&](int s) {
      const int span = last - first;
      return top + 8 + (span > 0 ? int(int64_t(previewScan.staves[s].top - first) * (ph - 17) / span) : 0);
    };
    for (int s = 0; s < n; ++s) HLine(pl + 8, pl + pw - 8, yOf(s), 0);
    for (int s = 0; s < n;) {
      // Finds the run of neighbouring staves with the same system number; only a run of two or
      // more gets a joining line.
      int e = s;
      while (e + 1 < n && previewScan.staves[e + 1].system == previewScan.staves[s].system) ++e;
      if (e > s) VLine(pl + 8, yOf(s), yOf(e) + 1, 0);
      s = e + 1;
    }
  }
  const std::string num = std::to_string(ScanList[index].docPage);
  const std::u16string text(num.begin(), num.end());
  // The font must be set before TextWidth, as the patch and the centring depend on the measured
  // number.
  Font_SetFont(0, 0, pw / 5 + 1);
  const int tw = TextWidth(text.c_str());
  const int size = pw / 5 + 1;
  const int tx = pl + (pw - tw) / 2, ty = top + 4 + size;
  // The patch hides the stave lines behind the number.
  Fill({tx - 2, ty - size, tx + tw + 2, ty + 3}, Hex(229, 219, 214));
  Text(tx, ty, text.c_str(), Hex(0, 0, 64), 0, size);
}

}  // namespace

void GFX_GlassyRectangle(int x, int y, int width, int height, bool bright) {
  if (!GlobalDC) return;
  // The bands are shades of the current colour, so it is copied first and set again at the end.
  const RGBColor saved = CurrColour;
  const host::PortRect r = GFX_RectOf(x, y, width, height);
  const int rows = r.bottom - r.top;
  // Splits the height 18 to 14: 16 rows give 9 above and 7 below.
  const int upper = rows * 18 / 32, lower = rows * 14 / 32;
  const double c[3] = {double(saved.red >> 8), double(saved.green >> 8), double(saved.blue >> 8)};
  auto band = [&](int from, int n, double a, double b) {
    for (int i = 0; i < n; ++i) {
      // A band of one row shows its first colour (its two ends would divide by 0).
      const double f = n > 1 ? a + (b - a) * i / (n - 1) : a;
      GlobalDC->SetForeColour(Hex(int(c[0] * f), int(c[1] * f), int(c[2] * f)));
      GlobalDC->PaintRect({r.left, from + i, r.right, from + i + 1});
    }
  };
  // The upper band darkens from full colour to nine tenths. The lower one climbs back to full when
  // bright, and otherwise steps down to 0.84 and rises to 0.88.
  band(r.top, upper, 1.0, 0.9);
  band(r.top + upper, lower, bright ? 0.9 : 0.84, bright ? 1.0 : 0.88);
  Wimp_SetColour(saved);
}

void AbbreviateStringToWidth(char16_t* text, int width) {
  auto fits = [&] { return TextWidth(text) <= width; };
  if (fits()) return;
  int n = 0;
  while (text[n]) ++n;
  // Drops the extension first. The search stops before index 0, so a name that starts with its
  // only dot keeps it.
  for (int i = n - 1; i > 0; --i)
    if (text[i] == u'.') {
      text[i] = 0;
      n = i;
      break;
    }
  while (n > 1 && (text[n - 1] == u' ' || text[n - 1] == u'\t')) text[--n] = 0;
  if (fits()) return;
  // Trailing digits are kept because they tell scans of one series apart: "Sonata movement 12"
  // first becomes "Sonata movement", an ellipsis and "12". A name made of digits alone is not
  // shortened further.
  int digits = n;
  while (digits > 0 && text[digits - 1] >= u'0' && text[digits - 1] <= u'9') --digits;
  const std::u16string number(text + digits, text + n);
  // The ellipsis takes one more character before the number each time.
  for (int keep = digits - 1; keep >= 0; --keep) {
    std::u16string t(text, text + keep);
    t += u'\u2026';
    t += number;
    // The form is never longer than the text it replaces, since the ellipsis takes the place of at
    // least one character. If none fits, the ellipsis and number remain.
    std::copy(t.begin(), t.end(), text);
    text[t.size()] = 0;
    if (fits()) return;
    // Restore the characters the next, shorter form starts from.
    if (keep > 0) {
      // `text` now holds the form; the next loop rebuilds from the prefix,
      // which is still intact up to `keep`.
    }
  }
}

bool getScannedToPreview(readscanattr* record, int index) {
  if (!record || index < 0 || index >= nScans) return false;
  ScanImage* image = ScanImageOf(record);
  if (!image) return false;
  if (!ReadScanFile(ScanList[index].scanId, image, true)) return false;
  record->dpi = ScanList[index].dpi;
  // loadStaveData takes the index by address, so it gets a copy. Its result is not checked: true
  // means that the image was read.
  int i = index;
  loadStaveData(record, &i);
  return true;
}

void DrawViewPagesTitle(int section) {
  const int y = section == 0 ? g_Display_TopBorder
                             : g_Display_TopBorder + g_Display_ViewPagesDividerPos + g_Display_ViewPagesDividerHeight;
  const int left = g_Display_LeftBorder;
  // The 16 pixels left free on the right are the width of the scroll bar.
  const int w = ViewPagesClient().width - g_Display_RightBorder - g_Display_LeftBorder - 16;
  const host::PortRect r{left, y, left + w, y + 20};
  Fill(r, Hex(200, 200, 216));
  Bevel(r, Hex(255, 255, 255), Hex(136, 136, 168));
  Text(left + 4, y + 15, Str(section == 0 ? 1204 : 1205).c_str(), Hex(0, 0, 64), kFontBold);
}

void DrawViewPagesReadingMode() {
  const int TB = g_Display_TopBorder, left = g_Display_LeftBorder;
  const int w = ViewPagesClient().width - g_Display_RightBorder - g_Display_LeftBorder - 16;
  // Lies directly under the 20-pixel title and ends 56 below the top border. The drag scrolling
  // and the preview's clip use the same 56, so they must change together.
  const host::PortRect r{left, TB + 20, left + w, TB + 56};
  Fill(r, Hex(255, 255, 255));
  Bevel(r, Hex(255, 255, 255), Hex(192, 192, 192));
  const std::u16string label = Str(1208);
  Text(left + 4, TB + 35, label.c_str(), 0);
  Font_SetFont(0, 0, kSmallFont);
  // Both options start from the end of the measured label, which keeps their boxes in one column.
  const int end = left + 4 + TextWidth(label.c_str());
  const bool hnp = g_ReadUsingHNP.load();
  struct Option {
    unsigned text;
    int baseline;
    host::Rgb box;
    bool chosen;
    Rect* rect;
  } options[2] = {{1210, TB + 35, Hex(128, 128, 128), !hnp, &g_TMViewPagesReadModePrintedRect},
                  {1209, TB + 51, Hex(160, 160, 160), hnp, &g_TMViewPagesReadModeHandwrittenRect}};
  for (const Option& o : options) {
    const std::u16string t = Str(o.text);
    const int tx = end + 21;
    const int bx = tx - 16, by = o.baseline - 11;
    Fill({bx, by, bx + 12, by + 12}, o.box);
    Fill({bx + 1, by + 1, bx + 11, by + 11}, Hex(255, 255, 255));
    if (o.chosen) Fill({bx + 2, by + 2, bx + 10, by + 10}, Hex(64, 0, 160));
    Text(tx, o.baseline, t.c_str(), 0, o.chosen ? kFontBold : 0);
    Font_SetFont(0, o.chosen ? kFontBold : 0, kSmallFont);
    // Covers the box and the text with some margin. The chosen option is bold, so its width is
    // measured in that style.
    RecordRect(o.rect, o.baseline - 11, end + 3, o.baseline + 1, tx + TextWidth(t.c_str()) + 23);
  }
}

void DrawViewPagesFilename(int index) {
  Rect row;
  GetViewPagesItemRect(index, &row, false);
  // The header takes the 18 pixels above the row, so index must be the first row of its group.
  // Item rectangles do not include scrolling, which is subtracted here.
  const int top = row.top - SectionScroll(index) - 18;
  if (GlobalDC && (top + 18 <= GlobalDC->Clip().top || top >= GlobalDC->Clip().bottom)) return;
  const int left = row.left - viewpagesHScroll, right = row.right - viewpagesHScroll;
  const host::PortRect r{left, top, right, top + 18};
  Fill(r, Hex(216, 224, 248));
  Bevel(r, Hex(255, 255, 255), Hex(136, 152, 168));
  const int bx = left + 3, by = top + 4;
  Fill({bx, by, bx + 9, by + 9}, Hex(255, 255, 255));
  Frame({bx, by, bx + 9, by + 9}, Hex(0, 0, 64));
  HLine(bx + 2, bx + 7, by + 4, Hex(0, 0, 64));
  // The horizontal stroke alone is a minus; a collapsed group gets the second stroke that makes it
  // a plus.
  if (Hidden(index)) VLine(bx + 4, by + 2, by + 7, Hex(0, 0, 64));
  std::u16string name;
  const std::u16string path = PathOf(index);
  if (path.empty()) {
    name = Str(1206);
  } else {
    char16_t leaf[kDocPathUnits + 1] = {};
    copyFilenameOnlyTo(leaf, path.c_str());
    name = leaf;
  }
  std::u16string shown = name;
  Font_SetFont(0, kFontItalic, 10);
  // One more unit gives the terminating zero a place inside the string, as the abbreviation works
  // on a plain buffer.
  shown.resize(shown.size() + 1);
  AbbreviateStringToWidth(&shown[0], right - left - 18);
  Text(left + 15, top + 14, shown.c_str(), Hex(0, 0, 64), kFontItalic, 10);
}

// Draws one section leftward from x and returns the right limit for whatever comes next. Kind 0 is
// the read-next box, 1 the remove section and 2 the warning.
int DrawViewPagesItemSection(int kind, bool caption, int index, int x, int y) {
  const int right = x;
  const bool reading = BeingRead(index);
  if (kind == 0) {
    const int bx = x - 12, by = y - 10;
    Fill({bx, by, bx + 12, by + 12}, Hex(128, 128, 128));
    Fill({bx + 1, by + 1, bx + 11, by + 11}, Hex(255, 255, 255));
    if (ScanList[index].flags & SCANFLAG_READ_NEXT)
      Fill({bx + 2, by + 2, bx + 10, by + 10}, reading ? Hex(208, 64, 0) : Hex(64, 208, 0));
    // Without a caption, a box that starts at x 200 leaves x at 186, the separators at 184 and
    // 185, and the result 182.
    x -= 14;
  }
  if (caption) {
    unsigned id = 1216;
    if (kind == 1) id = 1213;
    else if (kind == 0)
      id = reading ? (StopReading.load() ? 1215 : 1214)
                   : (ScanList[index].flags & SCANFLAG_READ_NEXT) ? 1211 : 1212;
    const std::u16string t = Str(id);
    Font_SetFont(0, 0, kSmallFont);
    const int w = TextWidth(t.c_str());
    Text(x - w - 1, y, t.c_str(), Hex(64, 0, 128));
    x -= w + 3;
  }
  VLine(x - 2, y - 12, y + 3, Wimp(18));
  VLine(x - 1, y - 12, y + 3, Wimp(17));
  // The pointer code tests these zones for the hovered row alone, so other rows must not overwrite
  // them.
  if (index == g_TMViewPagesMouseOverIndex) {
    if (kind == 0) RecordRect(&g_TMViewPagesReadRect, y - 12, x, y + 3, right + 2);
    if (kind == 1) RecordRect(&g_TMViewPagesRemoveRect, y - 12, x, y + 3, right + 3);
  }
  return x - 4;
}

void DrawViewPagesItem(int index, const host::PortRect&, bool expanded) {
  if (index < 0 || index >= nScans || Hidden(index)) return;
  Rect rr;
  GetViewPagesItemRect(index, &rr, expanded);
  host::PortRect r = ToPort(rr);
  if (expanded) {
    // The preview is narrower than its row: of 240 pixels, a read page loses 40 on each side and
    // an unread scan 60.
    const int inset = (r.right - r.left) / (IsRead(index) ? 6 : 4);
    g_Display_ViewPagesMouseOverBorderLeft = g_Display_ViewPagesMouseOverBorderRight = inset;
    r.left += inset;
    r.right -= inset;
  }
  const int dy = SectionScroll(index);
  r.left -= viewpagesHScroll, r.right -= viewpagesHScroll, r.top -= dy, r.bottom -= dy;
  if (expanded && r.right - r.left < 17) return;
  // A row wholly outside the clip (scrolled away) draws nothing.
  if (GlobalDC) {
    const host::PortRect clip = GlobalDC->Clip();
    // The margin of 2 takes in the frame and the preview's shadow, which reach past the row.
    if (r.bottom + 2 <= clip.top || r.top - 2 >= clip.bottom) return;
  }
  const bool hovered = index == g_TMViewPagesMouseOverIndex;
  const bool selected = Selected(index), warning = Warning(index);
  const bool reading = BeingRead(index) && !FindingStaves.load();
  // Over the box or remove section of a selected row, the whole selection changes shade, because a
  // click there acts on all of it.
  const bool hoverAction = g_TMViewPagesMouseOverIndex >= 0 && g_TMViewPagesMouseOverIndex < nScans &&
                           Selected(g_TMViewPagesMouseOverIndex) &&
                           (g_TMViewPagesMouseOverItem == 3 || g_TMViewPagesMouseOverItem == 4);
  host::Rgb back;
  // The first match wins: a warning outranks the selection, and the selection outranks the reading
  // colour.
  if (expanded) back = Hex(255, 244, 238);
  else if (warning && selected) back = hovered ? Hex(230, 120, 210) : Hex(230, 100, 190);
  else if (warning) back = hovered ? Hex(255, 150, 140) : Hex(255, 130, 120);
  else if (selected) back = hovered || hoverAction ? Hex(180, 180, 238) : Hex(172, 190, 255);
  else if (reading) back = hovered ? Hex(255, 255, 215) : Hex(255, 255, 191);
  else back = hovered ? Hex(255, 244, 238) : Hex(252, 250, 255);
  Glassy(r, back, expanded);
  if (expanded) {
    VLine(r.right + 1, r.top + 1, r.bottom + 2, Wimp(4));
    HLine(r.left + 1, r.right + 2, r.bottom + 1, Wimp(4));
    Frame({r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, Hex(176, 176, 176));
    DrawPreview(index, r);
    return;
  }
  if (BeingRead(index) && ngreyblocks.load() > 0) {
    // Progress as a share of the row: 30 of 120 blocks fill 50 of 200 pixels. The clamp keeps the
    // bar inside the row.
    const int w = int(int64_t(r.right - r.left) * std::clamp(greyblockn.load(), 0, ngreyblocks.load()) /
                      ngreyblocks.load());
    host::Rgb bar;
    if (StopReading.load()) bar = hovered ? Hex(255, 64, 64) : Hex(255, 0, 0);
    else if (FindingStaves.load()) bar = hovered ? Hex(255, 255, 215) : Hex(255, 255, 191);
    else bar = hovered ? Hex(64, 255, 64) : Hex(0, 255, 0);
    if (w > 0) Glassy({r.left, r.top, r.left + w, r.bottom}, bar, false);
  }
  // x moves left as sections are drawn, and the name gets what remains between it and the row's
  // left edge.
  int x = r.right - 2;
  const int y = r.bottom - 3;
  const bool dragged = g_DraggingObject == 3 && hovered;
  const bool captions = hovered || BeingRead(index) || selected;
  if (!IsRead(index) && !warning && !dragged) x = DrawViewPagesItemSection(0, captions, index, x, y);
  if (selected && !BeingRead(index) && !dragged) x = DrawViewPagesItemSection(1, captions, index, x, y);
  if (warning) x = DrawViewPagesItemSection(2, true, index, x, y);
  const ScanRecord& s = ScanList[index];
  // The search is bounded by the array, so a name that fills it without a terminating zero is
  // still read correctly.
  std::u16string name(s.scanName, std::find(s.scanName, s.scanName + kScanNameUnits, u'\0'));
  if (IsRead(index) && (s.flags & SCANFLAG_NOT_EDITED)) name = u"* " + name;
  // The current scan is set in bold only while a scanned-image or score window exists to show it.
  const bool emphasised = index == currScan && ((scannedWin > 9 && HostWindow(scannedWin)) ||
                                                (outputWin > 9 && HostWindow(outputWin)));
  const int style = emphasised ? kFontBold : 0;
  Font_SetFont(0, style, kSmallFont);
  name.resize(name.size() + 1);
  AbbreviateStringToWidth(&name[0], x - (r.left + 3));
  // A status with its top bit set is negative as a signed byte, and the name turns grey.
  Text(r.left + 3, y, name.c_str(), int8_t(s.status) < 0 ? Hex(160, 160, 160) : 0, style);
  const host::Rgb frame = warning ? Hex(176, 64, 80) : selected ? Hex(176, 176, 255) : Hex(176, 176, 176);
  Frame({r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, frame);
}

namespace {

void DrawBar(const ScrollBar& bar, int x, int y, int length, int view) {
  if (length <= 0) return;
  Fill({x, y, x + 16, y + length}, Hex(232, 232, 232));
  VLine(x, y, y + length, Wimp(18));
  // A disabled bar shows its empty track without a thumb.
  if (!bar.enabled) return;
  const ScrollBarLayout l = LayOutScrollBar(bar, length, view);
  if (l.thumb) Fill({x + 3, y + l.thumbStart, x + 13, y + l.thumbEnd}, Hex(160, 160, 160));
}

// Repaints the four edges over rows that were drawn past the content area.
void Borders(int W, int H) {
  const host::Rgb border = Wimp(16);
  Fill({0, 0, W, g_Display_TopBorder}, border);
  Fill({0, 0, g_Display_LeftBorder, H}, border);
  Fill({W - g_Display_RightBorder, 0, W, H}, border);
  Fill({0, H - g_Display_BottomBorder, W, H}, border);
}

}  // namespace

void RedrawViewPages(int, int, host::Port* port, const host::PortRect& update) {
  if (!port) return;
  const PaneClient& c = ViewPagesClient();
  const int W = std::max(1, c.width), H = std::max(1, c.height);
  auto picture = host::NewPicture(W, H);
  if (!picture) return;
  // From here on the globals are borrowed, so any new early return must restore both. The picture
  // check above comes before the switch for that reason.
  host::Port* saved = GlobalDC;
  const RGBColor savedColour = CurrColour;
  GlobalDC = picture.get();
  // Row positions are worked out once for this drawing and dropped again after the last row is
  // drawn.
  LayOutRows();
  const int TB = g_Display_TopBorder, DP = g_Display_ViewPagesDividerPos, DH = g_Display_ViewPagesDividerHeight;
  const int right = W - g_Display_RightBorder;
  const host::PortRect all{0, 0, W, H};
  // The upper section: rows, the hovered row, then the title and the
  // reading-mode box over rows scrolled above them.
  GlobalDC->SetClip({0, 0, W, TB + DP});
  Fill({0, 0, W, TB + DP}, Hex(224, 224, 239));
  const int firstRead = ViewPagesFirstReadIndex();
  for (int i = 0; i < firstRead; ++i) DrawViewPagesItem(i, all, false);
  // Drawn after its neighbours so that it covers them, but before the title and the reading-mode
  // box.
  if (g_TMViewPagesMouseOverIndex >= 0 && g_TMViewPagesMouseOverIndex < firstRead)
    DrawViewPagesItem(g_TMViewPagesMouseOverIndex, all, true);
  DrawViewPagesTitle(0);
  DrawViewPagesReadingMode();
  GlobalDC->ClearClip();
  Borders(W, H);
  // A closed pane has no room for the lower section, its divider or the scroll bars.
  if (PaneOpen()) {
    const host::Rgb line = Wimp(18);
    Frame({g_Display_LeftBorder - 1, TB - 1, right + 1, H - g_Display_BottomBorder + 1}, line);
    Fill({g_Display_LeftBorder, TB + DP, right, TB + DP + DH}, Wimp(16));
    HLine(g_Display_LeftBorder, right, TB + DP, line);
    HLine(g_Display_LeftBorder, right, TB + DP + DH - 1, line);
    GlobalDC->SetClip({0, TB + DP + DH, W, H});
    Fill({g_Display_LeftBorder, TB + DP + DH, right, H - g_Display_BottomBorder}, Hex(224, 224, 239));
    for (int i = firstRead; i < nScans; ++i) {
      // A header is due wherever the path differs from the row before, so rows of one document
      // must be adjacent. It is drawn for collapsed groups too, whose rows draw nothing.
      if (i == firstRead || !SamePath(i, i - 1)) DrawViewPagesFilename(i);
      DrawViewPagesItem(i, all, false);
    }
    DrawViewPagesTitle(1);
    // The lower section may have painted over the edges, so they are drawn a second time.
    Borders(W, H);
    Frame({g_Display_LeftBorder - 1, TB - 1, right + 1, H - g_Display_BottomBorder + 1}, line);
    GlobalDC->ClearClip();
    // The scroll bars.
    DrawBar(viewpages1WinData, right - 16, TB, DP, VisibleUpper());
    DrawBar(viewpages2WinData, right - 16, TB + DP + DH, VisibleLower(), VisibleLower());
  }
  VLine(W - 1, 0, H, Wimp(18));
  if (g_TMViewPagesMouseOverIndex >= 0 && g_TMViewPagesMouseOverIndex < nScans) {
    // The preview is drawn last, over rows and scroll bars. The clip holds it below its section's
    // title, 20 pixels in the lower section and 56 in the upper, and an unread scan's preview
    // stops at the divider.
    GlobalDC->SetClip(IsRead(g_TMViewPagesMouseOverIndex) ? host::PortRect{0, TB + DP + DH + 20, W, H}
                                                           : host::PortRect{0, TB + 56, W, TB + DP});
    DrawViewPagesItem(g_TMViewPagesMouseOverIndex, all, true);
    GlobalDC->ClearClip();
  }
  ForgetRowLayout();
  GlobalDC = saved;
  Wimp_SetColour(savedColour);
  // The picture uses pane coordinates, so the update rectangle selects its source directly and
  // lands at the port's origin.
  port->CopyFrom(*picture, update, 0, 0);
}
