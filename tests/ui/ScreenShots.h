// Screenshots of the X server's screen for the window and dialog tests, and
// their comparison with golden pictures (TM_WRITE_GOLDENS=1 rewrites them).
#ifndef TALLOWMERE_TESTS_UI_SCREENSHOTS_H
#define TALLOWMERE_TESTS_UI_SCREENSHOTS_H

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Port.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace uitest {

// The pixels (0xRRGGBB) of a PNG file; empty when it cannot be read.
inline std::vector<host::Rgb> PngPixels(const std::string& png, int* width = nullptr,
                                        int* height = nullptr) {
  std::vector<host::Rgb> pixels;
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pixels.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
    if (width) *width = w;
    if (height) *height = h;
  }
  cairo_surface_destroy(s);
  return pixels;
}

// The screen's pixels of a global rectangle, through ImageMagick's import;
// with `keep`, the PNG is also copied there.
inline std::vector<host::Rgb> Screenshot(const host::PortRect& r, const std::string& keep = "") {
  testsupport::TempFolder dir("tm-ui");
  std::string png = dir.Path("shot.png");
  char crop[64];
  std::snprintf(crop, sizeof crop, "%dx%d+%d+%d", r.right - r.left, r.bottom - r.top, r.left, r.top);
  testsupport::RunProgram("/usr/bin/import", {"-window", "root", "-crop", crop, "+repage", png});
  if (!keep.empty()) testsupport::RunProgram("/bin/cp", {png, keep});
  return PngPixels(png);
}

// Pixels of a screenshot of `r` that differ from the golden picture, -1 when
// the sizes differ or the golden cannot be read. With TM_WRITE_GOLDENS set
// the screenshot becomes the golden.
inline long DifferFromGolden(const host::PortRect& r, const std::string& golden) {
  const bool write = std::getenv("TM_WRITE_GOLDENS") != nullptr;
  const std::vector<host::Rgb> shot = Screenshot(r, write ? golden : "");
  int w = 0, h = 0;
  const std::vector<host::Rgb> want = PngPixels(golden, &w, &h);
  if (want.size() != shot.size() || w != r.right - r.left || h != r.bottom - r.top) return -1;
  long changed = 0;
  for (size_t i = 0; i < shot.size(); ++i) changed += shot[i] != want[i];
  return changed;
}

}  // namespace uitest

#endif
