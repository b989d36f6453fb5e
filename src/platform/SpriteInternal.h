// Helpers shared by the page-image loaders and writers; not for callers.
#ifndef TALLOWMERE_PLATFORM_SPRITEINTERNAL_H
#define TALLOWMERE_PLATFORM_SPRITEINTERNAL_H

#include "platform/Sprite.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"

// Loads message `msgno` into sp_error and answers its address.
sprite_error* SpriteError(int msgno);
int32_t SpriteModeForBits(int bits);
// True when an image of this many bytes fits an area whose size is a
// 32-bit count (with room for the headers and the probe's margin).
bool SpriteImageFits(int64_t imageBytes);
// Writes the area and sprite headers of a `width` x `rows` image, leaving
// the area size and first-sprite offset alone.
void SpriteFillHeader(sprite_areainfo* area, const char* name, int bits, int64_t width,
                      int64_t rows, int64_t rowBytes);

enum class SpriteFileKind { Other, Bmp, Tiff };
// The kind of an image file from its extension, else from its first bytes.
SpriteFileKind SpriteKindOfFile(const char16_t* path);

// The file-system form of a program path; false when it cannot be formed.
bool SpritePosixPath(const char16_t* path, std::string* out);
// Opens a program path for reading.
FILE* SpriteOpenRead(const char16_t* path);

// Loads a TIFF page through libtiff's RGBA raster even where the bilevel row
// reader would serve: the reference that tests compare the row reader with.
sprite_error* SpriteLoadTiffThroughRgba(sprite_areainfo* area, const char16_t* path);

// libtiff's own error and warning reports stay off: failures are seen
// through the results of its calls.
void SpriteTiffQuiet();

#endif
