// Fonts and text: the claimed handles, families by name, the pinned set,
// where Font_TextOut puts its text and how wide text measures.
#include "platform/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <string>

#include "host/FontSet.h"
#include "PortTestSupport.h"

namespace {

// These tests drive the text layer against a 200 by 60 port made current through GlobalDC. A
// family name becomes a number through Family, Font_SetFont selects that number with a style and
// size, and the measuring and drawing calls then use the selection, so their results depend on the
// latest Font_SetFont. Expected widths come from separate Pango layouts, and drawn text is judged
// by reading the port's pixels back.
constexpr host::Rgb kWhite = 0xFFFFFF;

// Builds a Pascal string: a length byte, then the characters. "DejaVu Sans" becomes the byte 11
// followed by 11 letters. The length is narrowed to one char, so a name must stay within 255
// bytes.
int16_t Family(const char* name) {
  std::string p(1, static_cast<char>(std::char_traits<char>::length(name)));
  p += name;
  return GetFontFromPString(reinterpret_cast<const unsigned char*>(p.c_str()));
}

// The logical width of text in one font file alone, laid out by Pango on
// its own at 72 dpi: what the program's measure must agree with.
int PangoWidth(const char* file, const char* family, int points, const char* text) {
  // A configuration holding only the given file keeps the machine's other fonts from answering to
  // the family name.
  FcConfig* config = FcConfigCreate();
  FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file));
  PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  // This drops only the local reference; the font map took its own when the configuration was set.
  FcConfigDestroy(config);
  PangoContext* context = pango_font_map_create_context(map);
  // At 72 dpi one point is one pixel, so a size in points gives widths directly comparable with
  // the port's pixels.
  pango_cairo_context_set_resolution(context, 72);
  cairo_font_options_t* options = cairo_font_options_create();
  // With hinting and metric hinting off, glyph advances keep their fractions and are rounded only
  // in the final extents. Rounding each glyph first could shift the width of a longer text by
  // several pixels.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* desc = pango_font_description_from_string(family);
  // Pango takes sizes in units of 1/1024 point, so 20 points is passed as 20480.
  pango_font_description_set_size(desc, points * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, text, -1);
  PangoRectangle logical;
  // The logical rectangle counts advances, not inked pixels, so spaces and side bearings belong to
  // the width.
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  g_object_unref(context);
  g_object_unref(map);
  return logical.width;
}

class FontsTest : public ::testing::Test {
 protected:
  FontsTest() : port_(200, 60) { GlobalDC = &port_; }
  // The body runs before port_ is destroyed, so GlobalDC never points at a dead port between
  // tests.
  ~FontsTest() override { GlobalDC = nullptr; }
  host::PortRect InkBox() const { return porttest::InkBox(port_); }
  host::Port port_;
};

TEST_F(FontsTest, StartUpClaimsThirtyThreeHandlesInOrder) {
  Font2_ClaimStartupFonts();
  EXPECT_EQ(channelfont, 0);
  EXPECT_EQ(bserif10, 1);
  EXPECT_EQ(serif12, 14);
  EXPECT_EQ(biserif12j, 24);
  EXPECT_EQ(lyricfont, 32);
  // The value 77 is a marker: a refused claim must leave the caller's variable as it was.
  font2_block extra = 77;
  EXPECT_EQ(Font2_ClaimFont(&extra), -1);  // there is no handle 33
  EXPECT_EQ(extra, 77);
}

TEST_F(FontsTest, FamiliesByNameComeFromThePinnedSet) {
  struct Case {
    const char* name;
    const char* family;
  };
  const Case cases[] = {
      {"Times", "Nimbus Roman"},
      {"Helvetica", "Nimbus Sans"},
      {"Nimbus Roman", "Nimbus Roman"},
      {"DejaVu Sans", "DejaVu Sans"},
      {"Geneva", "DejaVu Sans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int16_t number = Family(c.name);
    ASSERT_NE(number, kInvalidFontFamily);
    EXPECT_EQ(FontFamilyName(number), c.family);
    EXPECT_EQ(Family(c.name), number);  // stable
  }
  EXPECT_EQ(Family("DejaVu Sans"), 0);  // the system font
  // Only the pinned files: none of the machine's other fonts.
  for (const std::string& f : host::Families()) {
    EXPECT_TRUE(f == "Nimbus Roman" || f == "Nimbus Sans" || f == "DejaVu Sans") << f;
  }
}

TEST_F(FontsTest, AMissingFamilyIsToldOnceAndDrawsInTheSystemFont) {
  // The capture has to span both lookups, since the test is about how often the two together write
  // the message.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Family("Comic Nonesuch"), kInvalidFontFamily);
  EXPECT_EQ(Family("Comic Nonesuch"), kInvalidFontFamily);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("Comic Nonesuch"), std::string::npos);
  // The first and last occurrence coincide only if the name appears once. The check above is
  // needed too, because two failed searches would also compare equal.
  EXPECT_EQ(told.find("Comic Nonesuch"), told.rfind("Comic Nonesuch"));
  EXPECT_EQ(FontFamilyName(kInvalidFontFamily), "DejaVu Sans");
  Font_SetFont(kInvalidFontFamily, 0, 16);
  const int missing = UniGetTextExtentPoint32(nullptr, u"Allegro", 0, nullptr);
  Font_SetFont(0, 0, 16);
  EXPECT_EQ(missing, UniGetTextExtentPoint32(nullptr, u"Allegro", 0, nullptr));
}

TEST_F(FontsTest, WidthIsPangosWidthOfThePinnedFamily) {
  struct Case {
    const char* name;
    const char* file;
    const char* family;
    int points;
    const char16_t* text;
    const char* utf8;
  };
  // The UTF-16 and UTF-8 columns must spell the same text, as one goes to the measured function
  // and the other to Pango. The last row leaves ASCII, where the two encodings differ in length.
  const Case cases[] = {
      {"Times", "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf", "Nimbus Roman",
       20, u"Sonata", "Sonata"},
      {"Helvetica", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
       "Nimbus Sans", 12, u"Allegro ma non troppo", "Allegro ma non troppo"},
      {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans", 14,
       u"Ré\u00e9 ÿ", "Ré\u00e9 ÿ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Font_SetFont(Family(c.name), 0, c.points);
    // Starting from -1 shows that both fields are really written: cx receives the width and cy a
    // zero.
    SIZE size{-1, -1};
    // A count of 0 does not mean an empty text here; the whole string up to its terminator is
    // measured.
    const int width = UniGetTextExtentPoint32(GlobalDC, c.text, 0, &size);
    EXPECT_EQ(width, PangoWidth(c.file, c.family, c.points, c.utf8));
    EXPECT_EQ(size.cx, width);
    EXPECT_EQ(size.cy, 0);
  }
  // Longer than 255 bytes: the whole text is measured, as it is drawn.
  std::u16string longer(300, u'e');
  Font_SetFont(Family("Times"), 0, 10);
  EXPECT_GT(UniGetTextExtentPoint32(nullptr, longer.c_str(), 0, nullptr),
            UniGetTextExtentPoint32(nullptr, longer.substr(0, 255).c_str(), 0, nullptr));
  // Bold is wider than plain.
  const int plain = UniGetTextExtentPoint32(nullptr, u"Sonata", 0, nullptr);
  // Family and size repeat the earlier selection, so the style alone accounts for the difference.
  Font_SetFont(Family("Times"), kFontBold, 10);
  EXPECT_GT(UniGetTextExtentPoint32(nullptr, u"Sonata", 0, nullptr), plain);
}

TEST_F(FontsTest, TextStartsAtXPlusOneAboveItsBaselineWithSmoothEdges) {
  Font_SetFont(Family("Helvetica"), 0, 24);
  SetTextColor(GlobalDC, RGB(0, 0, 0));
  Font_TextOut(20, 40, u"HH");
  const host::PortRect ink = InkBox();
  // The text begins at 20 + 1; the three further pixels leave room for the blank left side of the
  // H.
  EXPECT_GE(ink.left, 21);
  EXPECT_LE(ink.left, 24);
  // The box of " HH" has its top 13/16 of its height above y; the glyphs sit
  // on the layout's own baseline inside that box.
  PangoLayout* layout = pango_layout_new(host::TextContext());
  PangoFontDescription* desc = pango_font_description_from_string("Nimbus Sans");
  pango_font_description_set_size(desc, 24 * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, " HH", -1);
  PangoRectangle box;
  pango_layout_get_pixel_extents(layout, nullptr, &box);
  // The product is formed before the integer division, so the fraction is not lost: a box 32
  // pixels high would have its top at 40 - 26 = 14. Pango's baseline is measured down from that
  // top, in its own units.
  const int baseline = 40 - 13 * box.height / 16 + pango_layout_get_baseline(layout) / PANGO_SCALE;
  g_object_unref(layout);
  EXPECT_GE(ink.bottom, baseline);  // capitals stand on the baseline
  EXPECT_LE(ink.bottom, baseline + 1);
  EXPECT_LE(ink.top, baseline - 16);  // a 24-point capital is ~17 pixels tall
  int grey = 0;
  for (int y = ink.top; y < ink.bottom; ++y) {
    for (int x = ink.left; x < ink.right; ++x) {
      const host::Rgb p = port_.Pixel(x, y);
      // Black text on white leaves other values only where an edge was blended.
      grey += p != 0 && p != kWhite;
    }
  }
  EXPECT_GT(grey, 0);  // glyphs are anti-aliased
}

TEST_F(FontsTest, NullEmptyAndControlTextsDrawNothing) {
  Font_SetFont(0, 0, 12);
  const char16_t* const texts[] = {nullptr, u"", u"\x01\x0d\x04\x1f"};
  for (const char16_t* t : texts) {
    EXPECT_EQ(Font_TextOut(10, 30, t), 0);
    EXPECT_EQ(UniTextOut(GlobalDC, 10, 30, t, 0), 0);
    EXPECT_EQ(UniGetTextExtentPoint32(GlobalDC, t, 0, nullptr), 0);
  }
  // InkBox reports -1 as the right edge when the port holds no ink.
  EXPECT_EQ(InkBox().right, -1);
  GlobalDC = nullptr;  // no port: nothing drawn, nothing fails
  EXPECT_EQ(Font_TextOut(10, 30, u"x"), 0);
}

TEST_F(FontsTest, HaloTextAndItsTrace) {
  GFX_Setup();
  host::DrawRecorder recorder;
  port_.SetRecorder(&recorder);
  Font_SetFont(Family("Times"), kFontItalic, 20);
  GFX_DrawHighlightedText(40, 40, u"ff", RGB(0, 0, 0x40), RGB(255, 0, 0));
  // port_ outlives the local recorder, so the recorder must be detached before it goes out of
  // scope.
  port_.SetRecorder(nullptr);
  int halo = 0, ink = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 200; ++x) {
      // Only unblended pixels match, so each colour must fill some pixels completely.
      halo += port_.Pixel(x, y) == 0xFF0000u;
      ink += port_.Pixel(x, y) == 0x40u;
    }
  }
  EXPECT_GT(halo, 0);
  EXPECT_GT(ink, 0);
  // Comparing the whole string also proves that no inner drawing call adds a line. The colour
  // shown is the text's, not the halo's.
  EXPECT_EQ(recorder.Text(),
            "GFX_DrawHighlightedText 40 40 #000040 font=\"Nimbus Roman\" size=20 style=2 "
            "text=\"ff\"\n");
}

}  // namespace
