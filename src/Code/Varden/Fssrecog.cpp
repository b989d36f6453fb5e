// fssrecog: the fixed-size symbol recogniser.
#include "Code/Varden/Fssrecog.h"

#include <cstdint>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Intmath.h"

int shapeistoosmallforfss(const shaperecord* shape) {
  tm_insist(shape != nullptr);
  int h = shape->height, w = shape->width;
  int small = findscal_percent(8);
  if (h < small || w < small) return 1;
  int large = findscal_percent(100);
  if (h > large || w > large) return 0;
  int c = findscal_percent(173);
  int d = idiv(c * c, 100);
  if (static_cast<int64_t>(h) * w < d) return 1;
  int64_t ink = shape->image == nullptr ? 0 : bitstrea_count(shape->image, 0, static_cast<int64_t>(h) * w);
  return ink < d ? 1 : 0;
}

void fssrecog_find() {}
void fssrecog_tidyup() {}
