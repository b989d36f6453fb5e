// smoo3232: 1-4-5-4-1 smoothing of a 32 x 32 byte image, separable.
#include "Code/Varden/Environ.h"
#include "Code/Varden/Smooth.h"

void smoo3232_5x5(int* out, const unsigned char* in) {
  tm_insist(out != nullptr && in != nullptr);
  // Down the columns first, then along the rows; outside the image is 0
  // (two rows and two columns of zeros round it). Only rows 1-30 are made.
  int padded[36][32];
  for (int c = 0; c < 32; ++c) padded[0][c] = padded[1][c] = padded[34][c] = padded[35][c] = 0;
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c) padded[r + 2][c] = in[r * 32 + c];
  int rows[32][36];
  for (int r = 1; r <= 30; ++r) {
    int* t = rows[r];
    t[0] = t[1] = t[34] = t[35] = 0;
    for (int c = 0; c < 32; ++c)
      t[c + 2] = padded[r][c] + 4 * padded[r + 1][c] + 5 * padded[r + 2][c] + 4 * padded[r + 3][c] + padded[r + 4][c];
    for (int c = 0; c < 32; ++c) out[r * 32 + c] = t[c] + 4 * t[c + 1] + 5 * t[c + 2] + 4 * t[c + 3] + t[c + 4];
  }
}
