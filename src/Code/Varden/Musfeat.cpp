// musfeat: edge features plus the aspect and the two size features.
#include "Code/Varden/Musfeat.h"

#include <cstdint>

#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Intmath.h"

namespace {

const int ln4 = 1453635;  // ln 4 x 2^20

}  // namespace

int musfeat_sizefeature(int size, int spacing) {
  // These limits keep the sums in 32 bits: 2047 x 2^20 plus less than 2^30 stays under 2^32, and
  // so does spacing x 1024.
  tm_insist(size >= 0 && size < 2048 && spacing > 0 && spacing < (1 << 22));
  const uint32_t a = (uint32_t(size) << 20) + uint32_t(spacing) * 256u;
  const int v = (intlog(a) - intlog(uint32_t(spacing) * 1024u) + ln4) >> 14;
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

int musfeat_aspect(int w, int h) {
  // The factor maps a right angle onto the top of the byte: 9000 x 29 + 512 = 261512, which
  // shifted by 10 gives 255.
  const int v = (intatan2deg100(w, h) * 29 + 512) >> 10;
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

void musfeat_features(unsigned char* out, const unsigned char* image, int w, int h, int spacing) {
  edgefeat_features(out, nullptr, nullptr, image, w, h);
  out[90] = static_cast<unsigned char>(musfeat_aspect(w, h));
  out[91] = static_cast<unsigned char>(musfeat_sizefeature(w, spacing));
  out[92] = static_cast<unsigned char>(musfeat_sizefeature(h, spacing));
  out[93] = 0;
}
