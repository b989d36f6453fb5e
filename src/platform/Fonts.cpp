// Fonts and text over Pango. Each call lays its text out afresh (no layout
// is kept between calls), in the program's own font set at 72 dpi.
#include "platform/Fonts.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "Code/Unicode/Utils/UniString.h"
#include "host/FontSet.h"
#include "platform/GfxTrace.h"

// Turns a family number, style bits and a size into Pango layouts, and measures or draws text with
// them. Font_SetFont stores the choice on the current port, or in a fallback when there is none,
// and the choice becomes a real font when a layout is built. Measuring and drawing share the same
// filtering and layout code, so a measured width matches what is drawn. The family table is shared
// state behind a lock, while the handle counter has no lock.
font2_block channelfont, bserif10, sansserif12, sansserif14, sansserif18, bsansserif12,
    bsansserif14, bsansserif18, isansserif12, isansserif14, isansserif18, bisansserif12,
    bisansserif14, bisansserif18, serif12, serif14, serif18, bserif12, bserif14, bserif18,
    iserif12, iserif14, iserif18, biserif12, biserif12j, biserif14, biserif18, clickfont,
    tabfont, smalltab, bigtab, gtrfret, lyricfont;

namespace {

// The next handle to give out, which is also the number given out so far. It stops at
// kFontHandles.
int g_currfonth = 0;

constexpr int kLargestTextSize = 4096;

// Family numbers: index into the families handed out so far; 0 is the
// system font.
std::mutex g_familyLock;
// Callers hold g_familyLock while they use the returned reference. Entries are appended and never
// removed or reordered, so a number once given out keeps its family.
std::vector<std::string>& FamilyTable() {
  static std::vector<std::string> table{host::kSystemFamily};
  return table;
}

// The font measured with when no port is current.
host::PortFont g_noPortFont;

// The fallback font is the one Font_SetFont stored while no port was current, so text can be
// measured before any port exists.
const host::PortFont& CurrentFont() { return GlobalDC ? GlobalDC->Font() : g_noPortFont; }

// The text as drawn: UTF-8, without control codes (which draw nothing).
std::string DrawnText(const char16_t* text) {
  if (!text) return std::string();
  std::u16string kept;
  for (const char16_t* p = text; *p; ++p) {
    // Tabs and line ends go too, so "A", tab, "B" is laid out as "AB" on a single line.
    if (*p >= 0x20 && *p != 0x7F) kept += *p;
  }
  if (kept.empty()) return std::string();
  return UnicodeToAnsi(kept.c_str());
}

// The caller owns the layout and releases it with g_object_unref. The family lookup takes
// g_familyLock, so this must not be called with that lock held.
PangoLayout* MakeLayout(const std::string& utf8, const host::PortFont& font) {
  PangoLayout* layout = pango_layout_new(host::TextContext());
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, FontFamilyName(font.family).c_str());
  pango_font_description_set_weight(desc, (font.style & kFontBold) ? PANGO_WEIGHT_BOLD
                                                                  : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, (font.style & kFontItalic) ? PANGO_STYLE_ITALIC
                                                                   : PANGO_STYLE_NORMAL);
  // At 72 dpi a point is a pixel; size 0 is the system size, 12. Sizes
  // beyond any page's are held, so a bad size cannot ask for glyph
  // images of gigabytes.
  const int size = font.size > 0 ? std::min(font.size, kLargestTextSize) : 12;
  // Pango counts sizes in 1/1024 of a point, so size 12 becomes 12288. The largest size held gives
  // 4194304, well within an int.
  pango_font_description_set_size(desc, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  // The layout has its own copy of the description, so this one can go. The attribute list below
  // is shared by reference count instead, and only our reference is dropped.
  pango_font_description_free(desc);
  if (font.style & kFontUnderline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  return layout;
}

// The logical box counts the advance of spaces, which an ink box would leave out. Font_TextOut
// depends on that to find the width of its leading space.
PangoRectangle LogicalBox(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  return logical;
}

int TextWidth(const std::string& utf8, const host::PortFont& font) {
  if (utf8.empty()) return 0;
  PangoLayout* layout = MakeLayout(utf8, font);
  const int width = LogicalBox(layout).width;
  g_object_unref(layout);
  return width;
}

}  // namespace

namespace gfxtrace {

void RecordText(const char* op, std::initializer_list<int> coords, const char16_t* text) {
  // The caller must already have a Scope open, since Outermost needs a depth of exactly 1.
  if (!GlobalDC || !GlobalDC->Recorder() || !Outermost()) return;
  host::DrawCall call;
  call.op = op;
  call.coords.assign(coords.begin(), coords.end());
  call.colour = GlobalDC->ForeColour();
  call.font = FontFamilyName(GlobalDC->Font().family);
  call.size = GlobalDC->Font().size;
  call.style = GlobalDC->Font().style;
  // The record takes the text before control codes are dropped, so it can differ from what is
  // drawn.
  call.text = text ? UnicodeToAnsi(text) : std::string();
  call.hasText = true;
  GlobalDC->Recorder()->Record(std::move(call));
}

}  // namespace gfxtrace

int Font2_ClaimFont(font2_block* handle) {
  if (!handle || g_currfonth >= kFontHandles) return -1;
  *handle = g_currfonth++;
  return 0;
}

void Font2_ClaimStartupFonts() {
  static bool claimed = false;
  if (claimed) return;
  claimed = true;
  // The position in this list is the handle number, provided nothing was claimed earlier.
  // Reordering it renumbers the fonts.
  font2_block* const order[kFontHandles] = {
      &channelfont,   &bserif10,     &sansserif12,   &sansserif14,   &sansserif18,
      &bsansserif12,  &bsansserif14, &bsansserif18,  &isansserif12,  &isansserif14,
      &isansserif18,  &bisansserif12, &bisansserif14, &bisansserif18, &serif12,
      &serif14,       &serif18,      &bserif12,      &bserif14,      &bserif18,
      &iserif12,      &iserif14,     &iserif18,      &biserif12,     &biserif12j,
      &biserif14,     &biserif18,    &clickfont,     &tabfont,       &smalltab,
      &bigtab,        &gtrfret,      &lyricfont};
  for (font2_block* h : order) Font2_ClaimFont(h);
}

// Nothing is checked here: unknown families and sizes out of range are settled when a layout is
// built.
int Font_SetFont(int family, int style, int size) {
  const host::PortFont font{family, style, size};
  if (GlobalDC) {
    GlobalDC->SetFont(font);
  } else {
    g_noPortFont = font;
  }
  return 0;
}

int16_t GetFontFromPString(const unsigned char* name) {
  if (!name) return kInvalidFontFamily;
  // The first byte is the length, so 3, 'A', 'b', 'c' reads as "Abc" and no terminator is needed.
  const std::string wanted(reinterpret_cast<const char*>(name) + 1, name[0]);
  const std::string family = host::ResolveFamily(wanted);
  // One lock covers both the set of names already reported and the family table.
  std::lock_guard<std::mutex> guard(g_familyLock);
  if (family.empty()) {
    static std::set<std::string> told;
    if (told.insert(wanted).second) {
      std::fprintf(stderr, "tallowmere: font family \"%s\" is not in the program's fonts; "
                           "its text uses %s\n", wanted.c_str(), host::kSystemFamily);
    }
    return kInvalidFontFamily;
  }
  std::vector<std::string>& table = FamilyTable();
  for (size_t i = 0; i < table.size(); ++i) {
    // Names that resolve to the same family share one number, and a name resolving to the system
    // family gets 0.
    if (table[i] == family) return static_cast<int16_t>(i);
  }
  // With this limit the highest number is 32766, which fits the int16_t answer.
  if (table.size() >= 32767) return kInvalidFontFamily;
  table.push_back(family);
  return static_cast<int16_t>(table.size() - 1);
}

// Returns a copy, because a reference into the table could dangle once the lock is released and
// another family is appended.
std::string FontFamilyName(int family) {
  std::lock_guard<std::mutex> guard(g_familyLock);
  const std::vector<std::string>& table = FamilyTable();
  if (family < 0 || static_cast<size_t>(family) >= table.size()) return host::kSystemFamily;
  return table[static_cast<size_t>(family)];
}

int Font_TextOut(int x, int y, const char16_t* text) {
  gfxtrace::Scope scope;
  gfxtrace::RecordText("Font_TextOut", {x, y}, text);
  if (!GlobalDC) return 0;
  x = host::Hold16(x);
  y = host::Hold16(y);
  const std::string plain = DrawnText(text);
  if (plain.empty()) return 0;
  const host::PortFont& font = GlobalDC->Font();
  // If the spaced box is 104 wide and the plain text 100, the space takes 4 and left is x - 3,
  // which puts the text at x + 1. A box 16 high gets its top at y - 13.
  PangoLayout* spaced = MakeLayout(" " + plain, font);
  const PangoRectangle box = LogicalBox(spaced);
  // The leading space lies before x + 1, where the text itself starts; the
  // box's top is 13/16 of its height above the baseline y.
  const int left = x + 1 - (box.width - TextWidth(plain, font));
  const int top = y - (13 * box.height) / 16;
  cairo_t* cr = GlobalDC->Context();
  cairo_save(cr);
  const host::Rgb c = GlobalDC->ForeColour();
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                       (c & 0xFF) / 255.0);
  // Pango draws from the layout's origin, and the box may be offset from it, so the offset is
  // taken off to land the box itself at left, top.
  cairo_move_to(cr, left - box.x, top - box.y);
  pango_cairo_show_layout(cr, spaced);
  cairo_restore(cr);
  g_object_unref(spaced);
  return 0;
}

int UniTextOut(host::Port*, int x, int y, const char16_t* text, int) {
  return Font_TextOut(x, y, text);
}

void SetTextColor(host::Port*, RGBColor colour) {
  if (GlobalDC) GlobalDC->SetForeColour(RgbOf(colour));
}

// The width leaves out the leading space that Font_TextOut adds. The length is ignored, so the
// text must end in a zero.
int UniGetTextExtentPoint32(host::Port*, const char16_t* text, int, SIZE* size) {
  const int width = TextWidth(DrawnText(text), CurrentFont());
  if (size) *size = SIZE{width, 0};
  return width;
}
