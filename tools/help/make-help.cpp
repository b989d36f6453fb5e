// Typesets the manual (tools/help/manual.txt) as "VKL Help.pdf" with Pango
// and cairo: A4 pages, DejaVu Sans, fixed metadata, so the same source
// gives the same bytes.
//
//   make-help SOURCE OUT.pdf
//
// The source: "= Title" once, "== Heading" for sections, paragraphs split
// by empty lines.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Cairo's PDF surface and the layout code below both count in points, so these sizes need no
// conversion.
constexpr double kPageWidth = 595.28, kPageHeight = 841.89;  // A4 in points
constexpr double kMargin = 72;
// 595.28 - 144 = 451.28 points between the side margins.
constexpr double kTextWidth = kPageWidth - 2 * kMargin;
// Used for both the creation and the modification date; the clock's time would make the bytes
// differ from run to run.
const char* const kStamp = "2026-01-01T00:00:00Z";

struct Block {
  int level;  // 0 paragraph, 1 title, 2 heading
  std::string text;
};

// Gathers lines into one paragraph, joined by single spaces, until an empty line, a heading or the
// end of the source closes it. So "a", "b", "" gives one level 0 block "a b".
std::vector<Block> Blocks(const std::string& source) {
  std::vector<Block> blocks;
  std::istringstream in(source);
  std::string line, paragraph;
  auto flush = [&] {
    // An empty paragraph adds no block, so several empty lines in a row act as one.
    if (!paragraph.empty()) blocks.push_back({0, paragraph});
    paragraph.clear();
  };
  while (std::getline(in, line)) {
    // The space is part of the mark: a line such as "==x" matches neither test and joins the
    // paragraph as text.
    if (line.rfind("== ", 0) == 0) {
      flush();
      blocks.push_back({2, line.substr(3)});
    } else if (line.rfind("= ", 0) == 0) {
      flush();
      blocks.push_back({1, line.substr(2)});
    } else if (line.empty()) {
      flush();
    } else {
      paragraph += (paragraph.empty() ? "" : " ") + line;
    }
  }
  // The last paragraph need not have an empty line after it.
  flush();
  return blocks;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-help SOURCE OUT.pdf\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make-help: %s cannot be read\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const std::vector<Block> blocks = Blocks(text.str());

  cairo_surface_t* pdf = cairo_pdf_surface_create(argv[2], kPageWidth, kPageHeight);
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, "Tallowmere Help");
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_AUTHOR, "Tallowmere");
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATOR, "Tallowmere make-help");
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATE_DATE, kStamp);
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_MOD_DATE, kStamp);
  cairo_t* cr = cairo_create(pdf);
  // Layout in points, unhinted, so the metrics do not depend on a screen.
  PangoFontMap* fonts = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(fonts);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  // At 72 dots per inch one point of font size is one unit of the PDF surface; Pango's usual 96
  // would set the text a third too large.
  pango_cairo_context_set_resolution(context, 72);

  double y = kMargin;
  int page = 1;
  // Reads `page` by reference, so it has to run before the page is shown and the number goes up.
  auto footer = [&] {
    PangoLayout* l = pango_layout_new(context);
    PangoFontDescription* d = pango_font_description_from_string("DejaVu Sans 9");
    pango_layout_set_font_description(l, d);
    pango_layout_set_width(l, int(kTextWidth * PANGO_SCALE));
    pango_layout_set_alignment(l, PANGO_ALIGN_CENTER);
    pango_layout_set_text(l, std::to_string(page).c_str(), -1);
    // The layout's top goes half a margin above the paper's edge, at 841.89 - 36 = 805.89.
    cairo_move_to(cr, kMargin, kPageHeight - kMargin / 2);
    pango_cairo_show_layout(cr, l);
    pango_font_description_free(d);
    g_object_unref(l);
  };
  for (const Block& b : blocks) {
    PangoLayout* l = pango_layout_new(context);
    const char* font = b.level == 1 ? "DejaVu Sans Bold 20" : b.level == 2 ? "DejaVu Sans Bold 13"
                                                                          : "DejaVu Sans 10.5";
    PangoFontDescription* d = pango_font_description_from_string(font);
    pango_layout_set_font_description(l, d);
    pango_layout_set_width(l, int(kTextWidth * PANGO_SCALE));
    pango_layout_set_wrap(l, PANGO_WRAP_WORD);
    pango_layout_set_spacing(l, int(2.5 * PANGO_SCALE));
    pango_layout_set_text(l, b.text.c_str(), -1);
    int w = 0, h = 0;
    // The height is that of the wrapped text, so width, font and spacing must be set before this.
    pango_layout_get_size(l, &w, &h);
    const double height = double(h) / PANGO_SCALE;
    const double before = b.level == 2 ? 14 : 0, after = b.level == 1 ? 18 : b.level == 2 ? 6 : 9;
    // A heading keeps some of its section with it.
    const double needed = before + height + (b.level == 2 ? 60 : 0);
    // A heading 16 points high needs 14 + 16 + 60 = 90, so it moves to a new page once y passes
    // 679.89. The test on y keeps a block taller than the page from leaving a blank page before
    // it.
    if (y + needed > kPageHeight - kMargin && y > kMargin) {
      footer();
      cairo_show_page(cr);
      ++page;
      y = kMargin;
    } else {
      // Space before a heading is dropped at the top of a page.
      y += y > kMargin ? before : 0;
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, kMargin, y);
    pango_cairo_show_layout(cr, l);
    y += height + after;
    pango_font_description_free(d);
    g_object_unref(l);
  }
  // The loop ends a page only when a further block needs room, so the last one is closed here.
  footer();
  cairo_show_page(cr);
  cairo_font_options_destroy(options);
  g_object_unref(context);
  g_object_unref(fonts);
  cairo_destroy(cr);
  cairo_surface_finish(pdf);
  // Finishing writes out the rest of the file, so the status is read after it, to catch late write
  // errors, and before the surface is destroyed.
  const cairo_status_t status = cairo_surface_status(pdf);
  cairo_surface_destroy(pdf);
  // Fontconfig's caches are given back, so a leak check sees none.
  cairo_debug_reset_static_data();
  // Comes after the layout objects and cairo's own font data are gone, since those still use
  // Fontconfig.
  FcFini();
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "make-help: %s: %s\n", argv[2], cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
