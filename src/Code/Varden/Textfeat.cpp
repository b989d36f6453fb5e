// textfeat: letter feature vectors and measures.
#include "Code/Varden/Textfeat.h"

#include <cstdint>
#include <cstring>

#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Intmath.h"

namespace {

// The 64-bit product keeps a large difference times 1024 from overflowing. Half the divisor is
// added with the sign of the numerator, because division truncates towards zero: ratio(7, 4, 10)
// is (3072 + 5) / 10 = 307, and ratio(4, 7, 10) is -307.
int ratio(int a, int b, int scale) {
  const int64_t num = (int64_t(a) - b) * 1024;
  const int64_t den = scale < 1 ? 1 : scale;
  const int64_t q = (num >= 0 ? num + den / 2 : num - den / 2) / den;
  return int(q);
}

}  // namespace

int textfeat_aspect(int w, int h) {
  const int a = intatan2(w, h);
  // Adding 512 before dividing by 1024 rounds to nearest. The result must fit a byte, since
  // textfeat_features stores it with memset.
  return (a * 160 + 512) / 1024;
}

void textfeat_features(unsigned char* main, unsigned char* fast, unsigned char* veryfast,
                       const unsigned char* image, int w, int h) {
  tm_insist(main != nullptr && fast != nullptr && veryfast != nullptr);
  edgefeat_features(main, fast, veryfast, image, w, h);
  // Filling the whole tail with one byte gives the aspect several places in a comparison over the
  // main vector.
  std::memset(main + EDGEFEAT_NMAIN, textfeat_aspect(w, h), TEXTFEAT_NMAIN - EDGEFEAT_NMAIN);
}

int textfeat_boldf(const unsigned char* image, int w, int h) {
  if (h < 1 || w < 1) return 0;
  int ink = 0;
  for (int i = 0, n = w * h; i < n; ++i) ink += image[i] != 0;
  // The factor 2^14 scales the root by 128, so 100 ink pixels in 20 rows give 1280 / 20 = 64. The
  // product fits an int while ink is below 131,072.
  return intsqrt(ink * 16384) / h;
}

int textfeat_bot_abot(int bottom, int baseline, int scale) { return ratio(bottom, baseline, scale); }
int textfeat_top_atop(int top, int xheightline, int scale) { return ratio(top, xheightline, scale); }
int textfeat_top_Btop(int top, int capitalline, int scale) { return ratio(top, capitalline, scale); }
// With b as 0 this is a plain quotient: capital height 30 over height 20 gives 1536.
int textfeat_aBhtDIVht(int height, int capitalheight) { return ratio(capitalheight, 0, height); }
int textfeat_enwdDIVwd(int width, int enwidth) { return ratio(enwidth, 0, width); }

int textfeat_atnbot_abot(int bottom, int baseline, int scale) { return intatan2(bottom - baseline, scale); }
int textfeat_atntop_atop(int top, int xheightline, int scale) { return intatan2(top - xheightline, scale); }
int textfeat_atntop_Btop(int top, int capitalline, int scale) { return intatan2(top - capitalline, scale); }
int textfeat_atnaBhtDIVht(int height, int capitalheight) { return intatan2(capitalheight, height); }
int textfeat_atnenwdDIVwd(int width, int enwidth) { return intatan2(enwidth, width); }

void textfeat_tidyup() {}
