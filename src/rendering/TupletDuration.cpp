/*
 * Scales a tuplet's written duration to the time it takes: n = 3 with d = 96 gives 64.
 */
#include "rendering/TupletDuration.h"

int TupletDuration(int n, int d) {
  if (n < 2) return d;
  int power = 1, k = 0;
  while (power < n && k < 8) {
    power <<= 1;
    ++k;
  }
  if (power == n) return d * 3 / 2;
  return int(long(d) * (1L << (k - 1)) / n);
}
