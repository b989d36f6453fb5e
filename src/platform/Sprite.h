// Page images in memory: the sprite area and its one sprite.
//
// Every page image is one block: a 16-byte area header, one 44-byte sprite
// header and the rows, top row first, each padded to whole 32-bit words. The
// page store keeps these bytes as the stored form of a scan, so the layout is
// a stored format: all fields are 32-bit little-endian (the machine's order).
//
// Pixels:
//   1 bit:  pixel x is bit (x mod 8) of byte x / 8 (bit 0 is the leftmost
//           pixel); 1 is ink (black), 0 paper (white).
//   4 bits: two pixels a byte, the left one in the high nibble; grey 0 (black)
//           to 15 (white).
//   8 bits: one byte a pixel, grey 0 (black) to 255 (white).
//
// Functions that can fail answer null for success or &sp_error, which holds
// the text of the failing message.
#ifndef TALLOWMERE_PLATFORM_SPRITE_H
#define TALLOWMERE_PLATFORM_SPRITE_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Sprite modes written; 25, 27 and 28 are read as synonyms of 18, 20 and 21.
enum : int32_t {
  SPRITE_MODE_1BPP = 18,
  SPRITE_MODE_4BPP = 20,
  SPRITE_MODE_8BPP = 21,
};

// The area header at offset 0 of the block.
struct sprite_areainfo {
  int32_t areasize;    // bytes available; after a load, image bytes + 16
  int32_t numsprites;  // always 1
  int32_t firstoffset; // offset of the sprite header: 16
  int32_t freeoffset;  // image bytes + 16
};

// The sprite header at offset 16 of the block.
struct sprite_header {
  int32_t next;        // the image data size in bytes (rows x bytes per row)
  char name[12];       // zero-terminated, at most 11 characters
  int32_t width;       // row length in 32-bit words, minus 1
  int32_t height;      // rows, minus 1
  int32_t firstbit;    // 0
  int32_t padbits;     // unused bits at the end of each row
  int32_t imageoffset; // from the sprite header: 44
  int32_t maskoffset;  // 44 (no mask)
  int32_t mode;        // 18, 20 or 21
};

static_assert(sizeof(sprite_areainfo) == 16, "area header is a stored format");
static_assert(sizeof(sprite_header) == 44, "sprite header is a stored format");

// Size of both headers: the image starts at this offset of the area.
constexpr int32_t kSpriteImageStart = 60;

// The largest page side in pixels: page rectangles are 16-bit. A file that
// declares more is refused (message 726) before any pixel is decoded.
constexpr int64_t kSpriteMaxSide = 32767;

struct sprite_info {
  int32_t width;  // pixels
  int32_t height; // rows
  int32_t mask;   // always 0
  int32_t mode;
};

// The drawn size is the image size x multiplier / divider.
struct sprite_scalefactors {
  int32_t xmul;
  int32_t ymul;
  int32_t xdiv;
  int32_t ydiv;
};
typedef sprite_scalefactors scale_block;

struct wimp_point {
  int32_t x;
  int32_t y;
};

// The page-image layer's error block: number (always 0) and message text.
struct sprite_error {
  int32_t errnum;
  char16_t errmess[254];
};
// One block a thread, so the reading task and the main thread never write
// each other's text.
extern thread_local sprite_error sp_error;

// The page of a multi-page TIFF file (from 0) that the loaders read; set by
// whoever opens a file.
extern int g_ImageNumberInFile;

// Bits per pixel of a mode (synonyms included), or 0 for any other mode.
int Sprite_ModeBits(int32_t mode);
// Bytes in one row of `width` pixels at `bits` per pixel, a multiple of 4;
// -1 for a depth other than 1, 4 or 8 or a width out of range.
int64_t Sprite_RowBytes(int bits, int64_t width);
// The first byte of the image rows of the area's sprite.
inline unsigned char* Sprite_Image(sprite_areainfo* area) {
  return reinterpret_cast<unsigned char*>(area) + kSpriteImageStart;
}
inline sprite_header* Sprite_Header(sprite_areainfo* area) {
  return reinterpret_cast<sprite_header*>(reinterpret_cast<unsigned char*>(area) + 16);
}

// Probes an image file (".bmp", ".tif", ".tiff", or by its contents). Sprite
// form (raw false): depth = the mode, size = image bytes + 1024, width = row
// words - 1, height = rows - 1. Raw form: depth = bits per pixel, size = image
// bytes, width and height in pixels. A file of another kind, or a depth that
// is not 1, 4 or 8, leaves the mode unset.
sprite_error* Sprite_PreLoad(const char16_t* path, int* size, int* width, int* height,
                             int* depth, int* dpi, bool raw);
// Fills the area (whose areasize says its room) from a BMP or TIFF file.
sprite_error* Sprite_Load(sprite_areainfo* area, const char16_t* path);
sprite_error* Sprite_ReadInfo(sprite_areainfo* area, const char* name, sprite_info* info);
// Writes a cleared image of `width` x `height` pixels; the caller has set the
// area size and the first-sprite offset.
sprite_error* Sprite_Create(sprite_areainfo* area, const char* name, int width, int height,
                            int mode);
sprite_error* Sprite_Select(sprite_areainfo* area, const char* name, sprite_header** header);
// Copies the name of sprite `number` (only 1 exists) into `name` (12 bytes)
// and answers its length; another number gives "" and 0.
int Sprite_GetName(sprite_areainfo* area, char* name, int number);

// Reverses the bit order of one byte in place.
void reverseEndian(unsigned char* byte);
// Grey 0-255 of a packed RGBA pixel from libtiff (red in bits 0-7).
unsigned char greyValueFromTIFF(uint32_t pixel);
// The little-endian 32-bit integer at p (unaligned).
int32_t chartoint(const unsigned char* p);

// Page-image output.
//
// The BMP writer stores the resolution of the shown page when it is given
// that page's image, else 96 dpi; the TIFF and PICT writers store the shown
// page's resolution. The document layer says which image is shown.
struct ShownPageImage {
  const sprite_areainfo* image; // null when no page is shown
  int dpi;
};
using ShownPageQuery = ShownPageImage (*)();
void Sprite_SetShownPageQuery(ShownPageQuery query);

sprite_error* Sprite_Save(sprite_areainfo* area, const char16_t* path);
sprite_error* Sprite_SaveMem(sprite_areainfo* area, const unsigned char* bits,
                             const char16_t* path);
sprite_error* Sprite_SaveTIFF(sprite_areainfo* area, const char16_t* path);
sprite_error* Sprite_SavePict(sprite_areainfo* area, const char16_t* path);
// Identity scale factors and translation table (2, 16 or 256 entries).
sprite_error* PC_Wimp_ReadPixTrans(sprite_areainfo* area, scale_block* factors,
                                   unsigned char* table);

// The scaled plotter's colour indices (the drawing half copies them into the
// current port). The image's bottom-left corner is at `pos` in work-area
// units, y growing upwards, so its top row is window row -pos.y - scaled
// height. `paint` holds the window pixels to paint (right and bottom
// inclusive) and is clipped to the image in place; `indices` receives
// (right - left + 1) x (bottom - top + 1) indices of the buffer colour
// table, row by row.
//   1 bit, scaled: ink PCColour[table[1]]; paper 32 when table[0] is the
//   paper colour 12, else 48. With `shade` on (a scanner preview of the shown
//   page), pixels outside its rectangle (image pixels, right and bottom
//   exclusive) get 160 for ink and 92 for paper, and paper inside gets 32.
//   4 and 8 bits, 1:1: PCColour[table[value]] for colour numbers 0-15,
//   higher numbers as that grey on the paper ramp.
struct SpritePlotRect {
  int32_t top, left, bottom, right;
};
struct SpritePlotShade {
  bool on;
  int32_t top, left, bottom, right;
};
enum class SpritePlotResult {
  Nothing, // no such sprite, bad scale, or nothing of the image to paint
  Drawn,
  BadMode, // not a 1-, 4- or 8-bit image: the caller reports message 701
};
SpritePlotResult Sprite_PlotIndices(sprite_areainfo* area, const char* name,
                                    const wimp_point& pos, const sprite_scalefactors& factors,
                                    const unsigned char* table, const unsigned char pcColour[16],
                                    const SpritePlotShade& shade, SpritePlotRect* paint,
                                    std::vector<unsigned char>* indices);

// The drawing half: plots the image into GlobalDC through the buffer colour
// table (platform/Gfx.h), clipped to paint_rect, which then holds the
// rectangle drawn (right and bottom inclusive). An unsupported mode shows
// message 701; an unknown name, a bad scale or nothing to paint draws
// nothing. Always answers 0. The preview shading applies to the image the
// preview query names (none until one is set).
int Sprite_PlotScaled(sprite_areainfo* area, const char* name, const wimp_point& pos,
                      const sprite_scalefactors& factors, const unsigned char* table);
using PreviewShadeQuery = SpritePlotShade (*)(const sprite_areainfo* area);
void Sprite_SetPreviewShadeQuery(PreviewShadeQuery query);

#endif
