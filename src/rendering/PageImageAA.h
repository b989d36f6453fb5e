// Drawing a 1-bit page image at any scale: reductions in grey levels (each
// output pixel's grey grows with the share of ink in the block of scan
// pixels it covers, so thin stave lines and stems never vanish), 1:1 and
// enlargements directly in paper and ink, with the background round the
// page, a frame and a drop shadow.
//
// Main thread, with GlobalDCMutex held by the caller.
#ifndef TALLOWMERE_RENDERING_PAGEIMAGEAA_H
#define TALLOWMERE_RENDERING_PAGEIMAGEAA_H

#include <cstdint>
#include <vector>

#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"  // the scanner-preview rectangle
#include "host/Port.h"
#include "platform/Sprite.h"

// Port pixels, y downwards.
struct PageRect {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// The grey buffer indices by level: 32 is paper, 255 the darkest.
extern const uint8_t kAAGrey[8];

// Preference: draw reductions in greys (on by default).
extern bool AntiAliase;
// Preference: the background and shadow colours of the keypad layout.
extern bool UseQ4KeyPad;
// The desk colour round a page image, the strip and the staff-name margin:
// 28 with the desk colour preference, else 27.
int PaneBackgroundColour();

// Draws the stave overlay of the scanned-image window over its page: x and
// the image's top edge in work-area units (y upwards) and the scale. Set by
// that window; null draws none.
using StaveOverlayHook = void (*)(int x, int top, const sprite_scalefactors& scale);
extern StaveOverlayHook g_DrawStavesOverlay;

// A 1-bit image's rows as the grey path reads them.
struct AAImageBits {
  const unsigned char* bits = nullptr;
  int64_t rowBytes = 0;
  int width = 0;
  int height = 0;
};
struct AAPreview {
  bool on = false;
  int top = 0, left = 0, bottom = 0, right = 0;
};

// The grey index of each output pixel of columns x0 .. x1 and rows y0 .. y1
// (inclusive, relative to the scaled image) into `out`, row by row; pixels
// whose block lies beyond the image are g[0]. False (out empty) for a scale
// with a factor of 0 or below or an inverted range.
bool AAGreyIndices(const AAImageBits& image, const sprite_scalefactors& scale, int x0, int x1,
                   int y0, int y1, const AAPreview& preview, std::vector<uint8_t>* out);

// The image of `page` with its bottom-left corner at *pos (work-area units,
// y upwards; the top row is port row -pos.y - height) at *scale, into
// `port`. clip: the port pixels to draw (null: the whole image); it is
// clipped to the image, and to the grey buffer when greys are drawn.
// border: paint the background round the page, the frame and the shadow.
// A scale factor of 0 or below, an inverted clip, a missing image or one of
// 0 x 0 pixels draws nothing.
void drawSpriteAA(readscanattr* page, wimp_point* pos, sprite_scalefactors* scale,
                  host::Port* port, PageRect* clip, bool border);

#endif
