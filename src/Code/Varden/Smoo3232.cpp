// smoo3232: 1-4-5-4-1 smoothing of a 32 x 32 byte image, separable.
#include "Code/Varden/Environ.h"
#include "Code/Varden/Smooth.h"

void smoo3232_5x5(int* out, const unsigned char* in) {
  tm_insist(out != nullptr && in != nullptr);
  static const int v[5] = {1, 4, 5, 4, 1};
  int rows[32][32];
  // Down the columns first, then along the rows; outside the image is 0.
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c) {
      int s = 0;
      for (int d = -2; d <= 2; ++d)
        if (r + d >= 0 && r + d < 32) s += v[d + 2] * in[(r + d) * 32 + c];
      rows[r][c] = s;
    }
  for (int r = 1; r <= 30; ++r)
    for (int c = 0; c < 32; ++c) {
      int s = 0;
      for (int d = -2; d <= 2; ++d)
        if (c + d >= 0 && c + d < 32) s += v[d + 2] * rows[r][c + d];
      out[r * 32 + c] = s;
    }
}
