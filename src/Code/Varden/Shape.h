// The shape record: an object cut out of the page, its box on the page and
// its pixels as a bit-stream image (Bitstrea.h).
//
// Pixel (r, c) from the top-left corner is bit r x width + c of `image`,
// ceil(height x width / 32) words owned by the record; a copy of a record
// handed out by a query shares the image and does not own it. An empty
// shape has top = left = -1, height = width = 0 and no image.
#ifndef TALLOWMERE_CODE_VARDEN_SHAPE_H
#define TALLOWMERE_CODE_VARDEN_SHAPE_H

#include <cstdint>

struct shaperecord {
  int32_t top;
  int32_t left;
  int32_t height;
  int32_t width;
  uint32_t* image;
  int32_t state;  // connected components: -1 live, -2 deleted; else a kind code
  int32_t index;
};

#endif
