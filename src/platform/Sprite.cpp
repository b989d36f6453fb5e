// The sprite area: creating an image, finding its sprite, reading its size,
// and the error block of the page-image layer.
#include "platform/Sprite.h"

#include "platform/SpriteInternal.h"
#include "host/ByteIO.h"

#include <cstring>

thread_local sprite_error sp_error;
int g_ImageNumberInFile = 0;

// Refills the calling thread's single block, so an answer keeps its text only until the next
// failure on that thread. The text is emptied first, so an earlier message cannot linger.
sprite_error* SpriteError(int msgno) {
  sp_error.errnum = 0;
  sp_error.errmess[0] = 0;
  UniLoadString(nullptr, static_cast<unsigned>(msgno), sp_error.errmess, 251);
  return &sp_error;
}

int Sprite_ModeBits(int32_t mode) {
  switch (mode) {
    case 18: case 25: return 1;
    case 20: case 27: return 4;
    case 21: case 28: return 8;
    default: return 0;
  }
}

// Together with Sprite_ModeBits this turns the synonyms into the written modes: 27 gives 4 bits,
// which gives 20.
int32_t SpriteModeForBits(int bits) {
  switch (bits) {
    case 1: return SPRITE_MODE_1BPP;
    case 4: return SPRITE_MODE_4BPP;
    case 8: return SPRITE_MODE_8BPP;
    default: return 0;
  }
}

// Counts in 64 bits and rounds up to whole words. A width of 33 needs 5 bytes at 1 bit, stored as
// 8; at 4 bits it takes 20, and at 8 bits 33 becomes 36.
int64_t Sprite_RowBytes(int bits, int64_t width) {
  if (width < 0 || width > INT32_MAX) return -1;
  int64_t bytes;
  switch (bits) {
    case 1: bytes = (width + 7) / 8; break;
    case 4: bytes = (width + 7) / 8 * 4; break;
    case 8: bytes = width; break;
    default: return -1;
  }
  return (bytes + 3) & ~int64_t{3};
}

// Leaves room for both headers and the 1024 bytes that Sprite_PreLoad adds, so sizes derived from
// the image still fit in 32 bits.
bool SpriteImageFits(int64_t imageBytes) {
  return imageBytes >= 0 && imageBytes <= int64_t{INT32_MAX} - 1024 - kSpriteImageStart;
}

// The caller must have checked the depth and the size, since the casts here are unchecked. It
// leaves areasize and firstoffset alone.
void SpriteFillHeader(sprite_areainfo* area, const char* name, int bits, int64_t width,
                      int64_t rows, int64_t rowBytes) {
  const int32_t imageBytes = static_cast<int32_t>(rowBytes * rows);
  area->numsprites = 1;
  area->freeoffset = imageBytes + 16;
  sprite_header* h = Sprite_Header(area);
  h->next = imageBytes;
  std::memset(h->name, 0, sizeof h->name);
  // Copies at most 11 characters; the cleared twelfth byte stays as the terminator, and a longer
  // name is cut.
  std::strncpy(h->name, name, sizeof h->name - 1);
  h->width = static_cast<int32_t>(rowBytes / 4 - 1);
  h->height = static_cast<int32_t>(rows - 1);
  h->firstbit = 0;
  // For 33 pixels at 1 bit, a row of 8 bytes has 64 - 33 = 31 unused bits. Sprite_ReadInfo needs
  // this to recover the exact width.
  h->padbits = static_cast<int32_t>(rowBytes * 8 - width * bits);
  h->imageoffset = 44;
  h->maskoffset = 44;
  h->mode = SpriteModeForBits(bits);
}

sprite_error* Sprite_Create(sprite_areainfo* area, const char* name, int width, int height,
                            int mode) {
  if (!area || !name) return SpriteError(707);
  const int bits = Sprite_ModeBits(mode);
  if (!bits) return SpriteError(701);
  const int64_t rowBytes = Sprite_RowBytes(bits, width);
  if (width < 1 || height < 1 || rowBytes < 0) return SpriteError(699);
  const int64_t imageBytes = rowBytes * height;
  // The area must hold both headers as well as the rows. The checks all come before the first
  // write, so a refused call leaves the area unchanged.
  if (!SpriteImageFits(imageBytes) || area->areasize < imageBytes + kSpriteImageStart)
    return SpriteError(699);
  // Zero is white paper at 1 bit but black at 4 and 8 bits.
  std::memset(Sprite_Image(area), 0, static_cast<size_t>(imageBytes));
  SpriteFillHeader(area, name, bits, width, height, rowBytes);
  return nullptr;
}

// The one sprite when `name` matches it exactly, else null.
static sprite_header* FindExact(sprite_areainfo* area, const char* name) {
  if (!area || !name || area->numsprites < 1) return nullptr;
  sprite_header* h = Sprite_Header(area);
  if (std::strncmp(h->name, name, sizeof h->name) != 0) return nullptr;
  // A name of 12 characters or more never matches the stored one.
  if (std::strlen(name) >= sizeof h->name) return nullptr;
  return h;
}

sprite_error* Sprite_Select(sprite_areainfo* area, const char* name, sprite_header** header) {
  sprite_header* h = FindExact(area, name);
  if (!h) return SpriteError(707);
  // A caller may pass null to test only whether the name exists. The pointer handed back lies
  // inside the area and lives as long as it does.
  if (header) *header = h;
  return nullptr;
}

sprite_error* Sprite_ReadInfo(sprite_areainfo* area, const char* name, sprite_info* info) {
  sprite_header* h = FindExact(area, name);
  if (!h) return SpriteError(707);
  const int bits = Sprite_ModeBits(h->mode);
  if (!bits) return SpriteError(701);
  const int32_t words = h->width + 1;
  int32_t width;
  // Undoes the rounding to whole words: 2 words less 31 unused bits give 64 - 31 = 33 pixels. At
  // the greater depths the unused bits are first turned into pixels.
  switch (bits) {
    case 1: width = words * 32 - h->padbits; break;
    case 4: width = words * 8 - h->padbits / 4; break;
    default: width = words * 4 - h->padbits / 8; break;
  }
  if (info) {
    info->width = width;
    info->height = h->height + 1;
    info->mask = 0;
    info->mode = h->mode;
  }
  return nullptr;
}

int Sprite_GetName(sprite_areainfo* area, char* name, int number) {
  if (!area || !name) return 0;
  if (number != 1 || area->numsprites < 1) {
    name[0] = 0;
    return 0;
  }
  const sprite_header* h = Sprite_Header(area);
  // The cap of 11 keeps the copy and its terminator within the caller's 12 bytes, even if the
  // stored name has no terminator.
  size_t n = strnlen(h->name, sizeof h->name - 1);
  std::memcpy(name, h->name, n);
  name[n] = 0;
  return static_cast<int>(n);
}

// Swaps the nibbles, then the pairs, then single bits: 0x01 becomes 0x10, 0x40 and at last 0x80.
void reverseEndian(unsigned char* byte) {
  unsigned b = *byte;
  b = ((b & 0xF0u) >> 4) | ((b & 0x0Fu) << 4);
  b = ((b & 0xCCu) >> 2) | ((b & 0x33u) << 2);
  b = ((b & 0xAAu) >> 1) | ((b & 0x55u) << 1);
  *byte = static_cast<unsigned char>(b);
}

// A plain mean, rounded down, that ignores alpha: pure red gives 255 / 3 = 85.
unsigned char greyValueFromTIFF(uint32_t pixel) {
  const uint32_t r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
  return static_cast<unsigned char>((r + g + b) / 3);
}

int32_t chartoint(const unsigned char* p) { return static_cast<int32_t>(host::ReadU32LE(p)); }
