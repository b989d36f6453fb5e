// edgefeat: scaling, smoothing, block sums, features and distances.
//
// Notes:
//  1. The block grid: rows 1-6, 7-10, 11-12, 13-15, 16-18, 19-20, 21-24,
//     25-30; columns 1-7, 8-10, 11-15, none, none, 16-20, 21-23, 24-30.
//     Every feature region is a union of blocks. A block holds at most 42
//     pixels of at most 255 a share, so its two 16-bit halves never carry
//     into each other; region sums (at most 225 pixels) are kept unsigned
//     for the same reason.
//  2. With a border the largest gradient component is about 151 after the
//     shift, inside the filled part (0-225) of magangstable. Without one, an
//     image inked to its edge meets the unwritten zero rows 0 and 31 and can
//     reach 253: those pixels read the unfilled part of the table and add
//     nothing. The table is 256 wide so that no index can leave it.
//  3. An image without ink has no gradient anywhere: every feature is 0.
#include "Code/Varden/Edgefeat.h"

#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Code/Varden/Environ.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Smooth.h"

unsigned char magangstable[256][256][2];
unsigned char vardiststab[256][256];
unsigned char mainfmapping[4096];

namespace {

bool tablesmade = false;

unsigned char scaledimage[32][32];
int smoothedimage[32][32];
uint32_t nsewblocks[4][8][8];

// The block rows and columns: first and last grid index of each (an empty
// block has last < first).
const int blockfirst[8] = {1, 7, 11, 13, 16, 19, 21, 25};
const int blocklast[8] = {6, 10, 12, 15, 18, 20, 24, 30};
const int blockcolfirst[8] = {1, 8, 11, 16, 16, 16, 21, 24};
const int blockcollast[8] = {7, 10, 15, 15, 15, 20, 23, 30};

// Bands as ranges of blocks [first, last].
struct band {
  int first, last;
};
const band rows5[5] = {{0, 0}, {1, 2}, {3, 4}, {5, 6}, {7, 7}};
const band bands3[3] = {{0, 1}, {2, 5}, {6, 7}};
const band cols4[4] = {{0, 0}, {1, 2}, {5, 6}, {7, 7}};
const band bands2[2] = {{0, 3}, {4, 7}};

void makemagstable() {
  std::memset(magangstable, 0, sizeof magangstable);
  for (int i = 0; i <= 225; ++i)
    for (int j = 0; j <= i; ++j) {
      if (i == 0 && j == 0) continue;
      const double t = std::atan2(double(j), double(i)) / 0.785398164;
      const double r = std::sqrt(double(i * i + j * j)) / 318.19815;
      const unsigned char axis = static_cast<unsigned char>((1.0 - t) * r * 255.0);
      const unsigned char diag = static_cast<unsigned char>(t * r * 255.0);
      magangstable[i][j][0] = magangstable[j][i][0] = axis;
      magangstable[i][j][1] = magangstable[j][i][1] = diag;
    }
}

void makevardisttable() {
  for (int s = 0; s < 256; ++s) {
    const double half = s / 2.0;
    const double sigma = std::sqrt(half * half + 9.0);
    const double s2 = sigma * sigma, s4 = s2 * s2;
    for (int d = 0; d < 256; ++d) {
      const double d2 = double(d) * d, d4 = d2 * d2;
      const double g = d4 > 12100.0 * s4 ? 27.5 : d2 / (2.0 * (d4 / (12100.0 * s2) + s2));
      const double value = 8.0 * (std::log(sigma) + g);
      vardiststab[s][d] = value > 255.4 ? 255 : static_cast<unsigned char>(std::floor(value + 0.5));
    }
  }
}

void makemainfmapping() {
  for (int v = 0; v < 4096; ++v) {
    const int m = nearestint(0.5 * std::sqrt(double(v)) * std::sqrt(std::sqrt(double(v))));
    mainfmapping[v] = static_cast<unsigned char>(m > 255 ? 255 : m);
  }
}

void scaleimage(const unsigned char* image, int w, int h, int border) {
  tm_insist(image != nullptr && w >= 0 && h >= 0);
  tm_insist(w <= EDGEFEAT_MAXSIZE && h <= EDGEFEAT_MAXSIZE);
  std::memset(scaledimage, 0, sizeof scaledimage);
  const int a = 32 - 2 * border;
  const int32_t cellw = (w << 22) / a, firstx = (w << 22) / (2 * a), offx = (w << 22) / (3 * a);
  const int32_t cellh = (h << 22) / a, firsty = (h << 22) / (2 * a), offy = (h << 22) / (3 * a);
  // Every grid row samples the same columns: each grid column's samples
  // inside the image, worked out once.
  int cols[32][3], ncols[32];
  int kend = border;
  {
    int32_t cx = firstx;
    for (int k = border; k <= 31 - border; ++k, cx += cellw) {
      ncols[k] = 0;
      if (cx + offx >= 0) {
        const int at[3] = {(cx - offx) >> 22, cx >> 22, (cx + offx) >> 22};
        if (at[0] >= w) break;
        for (int c : at)
          if (c >= 0 && c < w) cols[k][ncols[k]++] = c;
      }
      kend = k + 1;
    }
  }
  int32_t cy = firsty;
  for (int j = border; j <= 31 - border; ++j, cy += cellh) {
    if (cy + offy < 0) continue;
    const int rows[3] = {(cy - offy) >> 22, cy >> 22, (cy + offy) >> 22};
    if (rows[0] >= h) break;
    const unsigned char* lines[3];
    int nlines = 0;
    for (int r : rows)
      if (r >= 0 && r < h) lines[nlines++] = image + static_cast<long>(r) * w;
    for (int k = border; k < kend; ++k) {
      const int* c = cols[k];
      int sum = 0;
      if (nlines == 3 && ncols[k] == 3) {
        for (const unsigned char* row : lines) sum += row[c[0]] + row[c[1]] + row[c[2]];
      } else {
        for (int l = 0; l < nlines; ++l)
          for (int i = 0; i < ncols[k]; ++i) sum += lines[l][c[i]];
      }
      scaledimage[j][k] = static_cast<unsigned char>(sum);
    }
  }
}

void smoothimage() {
  std::memset(smoothedimage, 0, sizeof smoothedimage);
  smoo3232_5x5(&smoothedimage[0][0], &scaledimage[0][0]);
}

// The gradient of every grid pixel of the blocks into the block sums of
// its planes: along each row, the sums and differences of the rows above
// and below are worked out once for every column.
void findmagangsblocks() {
  std::memset(nsewblocks, 0, sizeof nsewblocks);
  const int (*s)[32] = smoothedimage;
  for (int by = 0; by < 8; ++by)
    for (int y = blockfirst[by]; y <= blocklast[by]; ++y) {
      int across[32], down[32];
      for (int x = 0; x < 32; ++x) {
        across[x] = s[y - 1][x] + s[y + 1][x];
        down[x] = s[y - 1][x] - s[y + 1][x];
      }
      for (int bx = 0; bx < 8; ++bx)
        for (int x = blockcolfirst[bx]; x <= blockcollast[bx]; ++x) {
          const int gx = across[x - 1] - across[x + 1];
          const int gy = down[x - 1] + down[x + 1];
          const int X = (gx < 0 ? -gx : gx) >> 4, Y = (gy < 0 ? -gy : gy) >> 4;
          const unsigned char* shares = magangstable[X & 255][Y & 255];
          const uint32_t axis = shares[0], diag = uint32_t(shares[1]) << 16;
          const int axisplane = X > Y ? (gx >= 0 ? 2 : 3) : (gy >= 0 ? 0 : 1);
          const int dplane = gy >= 0 ? (gx < 0 ? 0 : 2) : (gx >= 0 ? 1 : 3);
          nsewblocks[axisplane][by][bx] += axis;
          nsewblocks[dplane][by][bx] += diag;
        }
    }
}

// The sum of one half of a plane over a region of blocks.
uint32_t regionsum(int plane, int high, band rb, band cb) {
  uint32_t sum = 0;
  for (int by = rb.first; by <= rb.last; ++by)
    for (int bx = cb.first; bx <= cb.last; ++bx) sum += nsewblocks[plane][by][bx];
  return high ? sum >> 16 : sum & 0xFFFF;
}

unsigned char mainmap(uint32_t raw) { return edgefeat_mapmain(raw); }
unsigned char fastmap(uint32_t raw) { return edgefeat_mapfast(raw); }

void mainfeatures(unsigned char* out) {
  int n = 0;
  for (int plane = 0; plane < 2; ++plane)
    for (const band& r : rows5)
      for (const band& c : bands3) out[n++] = mainmap(regionsum(plane, 0, r, c));
  for (int plane = 2; plane < 4; ++plane)
    for (const band& r : bands3)
      for (const band& c : cols4) out[n++] = mainmap(regionsum(plane, 0, r, c));
  for (int plane : {2, 3, 0, 1})
    for (const band& r : bands3)
      for (const band& c : bands3) out[n++] = mainmap(regionsum(plane, 1, r, c));
}

void fastfeatures(unsigned char* out) {
  int n = 0;
  for (int plane = 0; plane < 2; ++plane)
    for (const band& r : bands3)
      for (const band& c : bands2) out[n++] = fastmap(regionsum(plane, 0, r, c));
  for (int plane = 2; plane < 4; ++plane)
    for (const band& r : bands2)
      for (const band& c : bands3) out[n++] = fastmap(regionsum(plane, 0, r, c));
  for (int plane : {2, 3, 0, 1})
    for (const band& r : bands2)
      for (const band& c : bands2) out[n++] = fastmap(regionsum(plane, 1, r, c));
}

void features(unsigned char* main, unsigned char* fast, unsigned char* veryfast, const unsigned char* image,
              int w, int h, int border) {
  tm_insist(main != nullptr);
  if (!tablesmade) edgefeat_init();
  scaleimage(image, w, h, border);
  smoothimage();
  findmagangsblocks();
  mainfeatures(main);
  if (fast == nullptr) return;
  fastfeatures(fast);
  if (veryfast == nullptr) return;
  for (int i = 0; i < 6; ++i) {
    veryfast[i] = static_cast<unsigned char>((fast[i] + fast[i + 6]) >> 1);
    veryfast[6 + i] = static_cast<unsigned char>((fast[12 + i] + fast[18 + i]) >> 1);
  }
}

}  // namespace

const char* edgefeat_init() {
  makemagstable();
  makevardisttable();
  makemainfmapping();
  tablesmade = true;
  return nullptr;
}

void edgefeat_tidyup() {}

unsigned char edgefeat_mapmain(uint32_t raw) {
  if (!tablesmade) edgefeat_init();
  return raw >= 4096 ? 255 : mainfmapping[raw];
}
unsigned char edgefeat_mapfast(uint32_t raw) { return static_cast<unsigned char>(raw / 32 > 255 ? 255 : raw / 32); }

void edgefeat_features(unsigned char* main, unsigned char* fast, unsigned char* veryfast,
                       const unsigned char* image, int w, int h) {
  features(main, fast, veryfast, image, w, h, 3);
}

void edgefeat_borderlessfeatures(unsigned char* main, const unsigned char* image, int w, int h) {
  features(main, nullptr, nullptr, image, w, h, 0);
}

namespace {

// The terms of words [0, nwords); stops once the sum passes limit, or once
// the sum with the least the words after it can add (floors, by blocks of
// four words) passes it.
inline int refdistterms(const unsigned char* f, const uint32_t* words, int nwords, int sum, int limit,
                        const int32_t* floors) {
  const unsigned char* tab = &vardiststab[0][0];
  int k = 0;
#ifdef __SSE2__
  // Four words a vector: their bytes are (mean, spread) pairs, so with the
  // features spread to every other byte, |feature - mean| in the low byte of
  // each 16-bit lane and the spread in its high byte make up the table
  // index spread x 256 + difference directly.
  const __m128i lowbytes = _mm_set1_epi16(0x00FF), zero = _mm_setzero_si128();
  for (; k + 4 <= nwords; k += 4) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + k));
    const __m128i fv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f + 2 * k)), zero);
    const __m128i m = _mm_and_si128(r, lowbytes);
    const __m128i d = _mm_or_si128(_mm_subs_epu8(fv, m), _mm_subs_epu8(m, fv));
    const __m128i index = _mm_or_si128(_mm_andnot_si128(lowbytes, r), d);
    alignas(16) uint16_t at[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
    sum += tab[at[0]] + tab[at[1]] + tab[at[2]] + tab[at[3]] + tab[at[4]] + tab[at[5]] + tab[at[6]] + tab[at[7]];
    if (sum + (floors ? floors[(k + 4) / 4] : 0) > limit) return sum + (floors ? floors[(k + 4) / 4] : 0);
  }
#endif
  for (; k < nwords; ++k) {
    const uint32_t word = words[k];
    int d0 = f[2 * k] - int(word & 255), d1 = f[2 * k + 1] - int((word >> 16) & 255);
    d0 = d0 < 0 ? -d0 : d0;
    d1 = d1 < 0 ? -d1 : d1;
    sum += tab[(word & 0xFF00) | uint32_t(d0)] + tab[((word >> 16) & 0xFF00) | uint32_t(d1)];
    if ((k & 3) == 3 && floors && sum + floors[(k + 1) / 4] > limit) return sum + floors[(k + 1) / 4];
    if ((k & 7) == 7 && sum > limit) break;
  }
  return sum;
}

}  // namespace

int edgefeat_refdist(const unsigned char* f, const uint32_t* words, int n) {
  tm_insist(n % 2 == 0 && n >= 0);
  if (!tablesmade) edgefeat_init();
  return refdistterms(f, words, n / 2, 0, 0x7FFFFFFF, nullptr);
}

int edgefeat_refdistupto(const unsigned char* f, const uint32_t* words, int n, int start, int limit,
                         const int32_t* floors) {
  tm_insist(n % 2 == 0 && n >= 0);
  if (!tablesmade) edgefeat_init();
  if (floors != nullptr && start + floors[0] > limit) return start + floors[0];
  return refdistterms(f, words, n / 2, start, limit, floors);
}

void edgefeat_refdistfloors(const uint32_t* words, int nwords, int32_t* floors) {
  for (int j = 0; 4 * j <= nwords; ++j) floors[j] = edgefeat_minrefdist(words + 4 * j, nwords - 4 * j);
}

int edgefeat_minrefdist(const uint32_t* words, int nwords) {
  if (!tablesmade) edgefeat_init();
  int sum = 0;
  for (int k = 0; k < nwords; ++k) sum += vardiststab[(words[k] >> 8) & 255][0] + vardiststab[words[k] >> 24][0];
  return sum;
}
