/*
 * Averages the values around the most crowded value, comparing each with every other, so the cost
 * grows with the square of the count.
 */
#include "host/CommonAverage.h"

int CommonAverage(const int* values, int count, int tolerance) {
  if (!values || count <= 0) return 0;
  int best = 0, result = 0;
  for (int i = 0; i < count; ++i) {
    int within = 0;
    long long sum = 0;
    for (int j = 0; j < count; ++j) {
      long long d = (long long)values[i] - values[j];
      if (d < 0) d = -d;
      if (d <= tolerance) {
        ++within;
        sum += values[j];
      }
    }
    // Strictly greater, so the first of equal groups wins: 1, 2, 10, 11 with tolerance 1 gives 3 /
    // 2 = 1.
    if (within > best) {
      best = within;
      result = int(sum / within);
    }
  }
  return result;
}
