// ocrmisc: Gaussian bumps and a 19-point smoothing for the line reader.
#include "Code/Varden/Ocrmisc.h"

#include <cmath>

#include "Code/Varden/Environ.h"

namespace {

// Entry i lies i / 256 deviations from the centre, so the table ends just short of 4 deviations.
// Entry 256, one deviation out, is 155.
unsigned char normaltab[1024];
int initialised = 0;

// The centre weight plus twice the other nine is 26 + 2 x 115 = 256, which is why
// smooth1dim19point divides by 256.
const int kWeights[10] = {26, 25, 23, 20, 16, 12, 8, 6, 3, 2};

}  // namespace

void ocrmisc_init() {
  for (int i = 0; i < 1024; ++i) {
    const double x = i / 256.0;
    normaltab[i] = static_cast<unsigned char>(std::floor(std::exp(-0.5 * x * x) * 255 + 0.5));
  }
  initialised = 1;
}

int ocrmisc_normaltab(int i) {
  tm_insist(initialised && i >= 0 && i < 1024);
  return normaltab[i];
}

void addbump(int* histogram, int centre, int width, int weight, int length) {
  tm_insist(initialised && width > 0 && weight >= 0 && weight <= 1023);
  if (weight == 0) return;
  // s is the table distance of one bin in 64ths: for width 4 it is 4096, so bin 4 reads entry 4 x
  // 4096 / 64 = 256, one deviation.
  const int s = 16384 / width;
  const int64_t a = int64_t(weight) * s / 1024;
  if (centre >= 0 && centre < length) histogram[centre] += int((a * normaltab[0] / 256 * 1641) / 64);
  for (int64_t j = 1; j < 4 * int64_t(width); ++j) {
    const int64_t t = j * s / 64;
    if (t > 1023 || normaltab[t] == 0) break;
    const int add = int((a * normaltab[t] / 256 * 1641) / 64);
    if (add == 0) break;
    // Each side is tested alone, so a bump near an end keeps the part that falls inside.
    const int64_t up = centre + j, down = centre - j;
    if (up >= 0 && up < length) histogram[up] += add;
    if (down >= 0 && down < length) histogram[down] += add;
  }
}

void adduniform(int* histogram, int value, int count) {
  if (count <= 0) return;
  // The division truncates: value 1 over 3 bins adds 341 to each, 1,023 in all.
  const int add = int(int64_t(value) * 1024 / count);
  for (int i = 0; i < count; ++i) histogram[i] += add;
}

// The two arrays must not overlap, as later bins still read source places left of i.
void smooth1dim19point(const int* source, int* destination, int count, int step) {
  for (int i = 0; i < count; ++i) {
    int64_t sum = int64_t(kWeights[0]) * source[i];
    for (int k = 1; k <= 9; ++k) {
      // The half bin (2048) rounds a tap to its nearest bin.
      const int64_t base = int64_t(i) * 4096 + 2048;
      const int64_t right = (base + int64_t(k) * step) / 4096;
      const int64_t left = base - int64_t(k) * step;
      // Floor division for the taps left of the array's start.
      const int64_t l = left >= 0 ? left / 4096 : -((-left + 4095) / 4096);
      if (right >= 0 && right < count) sum += int64_t(kWeights[k]) * source[right];
      if (l >= 0 && l < count) sum += int64_t(kWeights[k]) * source[l];
    }
    destination[i] = int((sum + 128) / 256);
  }
}

void ocrmisc_tidyup() {}
