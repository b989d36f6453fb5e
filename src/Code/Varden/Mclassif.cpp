// mclassif: the fixed-size symbol classifier.
//
// Notes:
//  1. A distance is only needed as far as it could still change the choice
//     of candidates (at most the code's reject distance, + 299 for a flag,
//     which the flag step may bring 300 nearer); past that it stops early,
//     which is exact because every term of a distance is at least 0. The
//     choice is made in one pass (see choice below), so no table of every
//     match is kept or sorted.
//  2. A flag profile holds at most 633 positions (the zero in front and 632
//     bins). A wider or taller image than that only has what fits counted;
//     no bin past the last is ever touched.
//  3. A time-signature half without ink, or with no rows, gives no
//     candidate; no column search goes beyond the image.
//  4. Equal distances go to the earlier reference in the file, so that a
//     classification never depends on the order a sort would leave.
//  5. A flag reference keeps its own code: the tail count only decides
//     between references (300 nearer for the number it sees, 300 further
//     with none seen). Were every flag match renamed to the number counted,
//     one missed tail would override references that all agree, and a
//     tail is missed on real pages: a stave line through a stem-up flag's
//     top is erased with the root of its first tail, whose rest is then too
//     small a shape to keep, or whose profile peak falls under the strength
//     floor (thin strokes of a light threshold); at close spacings two
//     tails run together. Three tails were read as two that way.
#include "Code/Varden/Mclassif.h"

#include <cstdlib>
#include <cstring>

#include "Code/Varden/Config.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Musfeat.h"
#include "Code/Varden/Sort.h"

namespace {

struct matchinfo {
  int32_t distance;
  int32_t reference;
  int32_t code;
};
matchinfo matches[MCLASSIF_MATCHTABLE];
int nofmatches = 0;

unsigned char* timesigimage = nullptr;
unsigned char* stavebraceimage = nullptr;

const double vprojtangents[MCLASSIF_FLAGSLOPES] = {0.4, 0.52, 0.64, 0.78, 0.9, 1.02, 1.14, 1.26, 1.38, 1.5};

// nearestint(x x tangent k) for x = 0 .. 499, made once.
int slopeoffset(int k, int x) {
  static int offsets[MCLASSIF_FLAGSLOPES][EDGEFEAT_MAXSIZE + 1];
  static bool made = false;
  if (!made) {
    for (int t = 0; t < MCLASSIF_FLAGSLOPES; ++t)
      for (int v = 0; v <= EDGEFEAT_MAXSIZE; ++v) offsets[t][v] = nearestint(v * vprojtangents[t]);
    made = true;
  }
  return offsets[k][x];
}

// A profile: position 0 is a zero kept in front of bin 0, bin k is
// position k + 1.
struct flagprojection {
  int32_t length;  // positions in use
  int32_t p[MCLASSIF_FLAGBINS + 1];
};

struct flagpeak {
  int32_t position;
  int32_t strength;
  int32_t dead;
  int32_t order;  // place before the sort, for ties
};

int matchcompare(const void* a, const void* b) {
  const matchinfo* x = static_cast<const matchinfo*>(a);
  const matchinfo* y = static_cast<const matchinfo*>(b);
  if (x->distance != y->distance) return x->distance < y->distance ? -1 : 1;
  return x->reference < y->reference ? -1 : x->reference > y->reference;
}

int peakcompare(const void* a, const void* b) {
  const flagpeak* x = static_cast<const flagpeak*>(a);
  const flagpeak* y = static_cast<const flagpeak*>(b);
  if (x->position != y->position) return x->position < y->position ? -1 : 1;
  return x->order < y->order ? -1 : x->order > y->order;
}

// The slope's profile score: the best rise (B), the best fall before it
// (A) and twice the highest value, each rise or fall paying for its
// length.
int bestflagpeakscore(const int32_t* p, int n) {
  int best = 0, bestrise = 0, bestfall = 0;
  int minrise = 0, maxfall = 0;  // running min of 3p[i] - i (i >= 1), max of 3p[k] + k
  bool haverise = false;
  for (int j = 0; j < n; ++j) {
    if (p[j] > best) best = p[j];
    if (j >= 1) {
      // A: 3 (p[k] - p[j]) - (j - k) over k < j.
      const int fall = maxfall - (3 * p[j] + j);
      if (fall > bestfall) bestfall = fall;
      // B: 3 (p[j] - p[i]) - (j - i) over 1 <= i < j.
      if (haverise) {
        const int rise = (3 * p[j] - j) - minrise;
        if (rise > bestrise) bestrise = rise;
      }
      const int r = 3 * p[j] - j;
      if (!haverise || r < minrise) minrise = r;
      haverise = true;
    }
    const int f = 3 * p[j] + j;
    if (j == 0 || f > maxfall) maxfall = f;
  }
  return bestfall + bestrise + 2 * best;
}

int findflagtailsin(const int32_t* p, int n, int s, flagpeak* peaks) {
  const int minstrength = findscal_forstavepercent(s, 200);
  int npeaks = 0;
  for (int m = 1; m + 1 < n; ++m) {
    if (p[m] < p[m - 1] || p[m] < p[m + 1]) continue;
    const int v = p[m], floor34 = 3 * v / 4;
    int left = m - 1, right = m + 1;
    while (left >= 0 && p[left] > floor34) --left;
    while (right < n && p[right] > floor34) ++right;
    if (3 * v >= minstrength && npeaks < MCLASSIF_FLAGBINS) {
      peaks[npeaks].position = (left + right) / 2;
      peaks[npeaks].strength = 3 * v;
      peaks[npeaks].dead = 0;
      peaks[npeaks].order = npeaks;
      ++npeaks;
    }
  }
  int strongest = 0;
  for (int i = 0; i < npeaks; ++i)
    if (peaks[i].strength > strongest) strongest = peaks[i].strength;
  for (int i = 0; i < npeaks; ++i)
    if (2 * peaks[i].strength <= strongest) peaks[i].dead = 1;
  qksort(peaks, npeaks, sizeof(flagpeak), peakcompare);
  const int near = findscal_forstavepercent(s, 40);
  for (int i = 0; i < npeaks; ++i)
    for (int j = 0; j < npeaks; ++j) {
      if (j == i || peaks[j].dead) continue;
      if (std::abs(peaks[j].position - peaks[i].position) >= near) continue;
      if (peaks[j].strength > peaks[i].strength || (peaks[j].strength == peaks[i].strength && j < i)) {
        peaks[i].dead = 1;
        break;
      }
    }
  int kept = 0;
  for (int i = 0; i < npeaks; ++i)
    if (!peaks[i].dead) peaks[kept++] = peaks[i];
  for (int i = 0; i < kept; ++i) peaks[i].order = i;
  qksort(peaks, kept, sizeof(flagpeak), peakcompare);
  return kept;
}

int counttailsinpeaks(const flagpeak* peaks, int n, int s) {
  const int lo = findscal_forstavepercent(s, 40);
  const int hi = findscal_forstavepercent(s, config_recogoldesymbols() ? 130 : 110);
  auto outside = [&](int k) {
    const int gap = peaks[k + 1].position - peaks[k].position;
    return gap < lo || gap > hi;
  };
  if (n < 2) return n;
  if (outside(0)) return 1;
  if (n == 2) return 2;
  if (outside(1)) return 2;
  if (n == 3) return 3;
  if (outside(2)) return 3;
  return 4;
}

// The choice keeps, for each of up to five codes, its best passing match
// (final distance below the code's reject distance), codes ordered by that
// match, distance first and reference second. This is what sorting all
// the matches and walking them for the first five codes gives, found in one
// pass: a match can only change the choice when it beats the best of its
// own code, or, when five codes are held and its code is not among them,
// the fifth. So every distance is wanted only up to that bound (and the
// reject distance), and stops as soon as it passes it: the terms are never
// negative, so what stops could not have been chosen.
struct choice {
  int count;
  matchinfo held[MCLASSIF_MAXCANDIDATES];
};

// The largest final distance of `code` that could still change the choice.
int choicelimit(const choice& c, int code) {
  int limit = mclassif_absoluterejectthresh(code) - 1;
  for (int k = 0; k < c.count; ++k)
    if (c.held[k].code == code) return limit < c.held[k].distance - 1 ? limit : c.held[k].distance - 1;
  // References come in file order, so a later one must be strictly nearer.
  if (c.count == MCLASSIF_MAXCANDIDATES && c.held[c.count - 1].distance - 1 < limit)
    limit = c.held[c.count - 1].distance - 1;
  return limit;
}

void choose(choice& c, const matchinfo& m) {
  int at = 0;
  while (at < c.count && c.held[at].code != m.code) ++at;
  if (at == c.count) at = c.count < MCLASSIF_MAXCANDIDATES ? c.count++ : MCLASSIF_MAXCANDIDATES - 1;
  c.held[at] = m;
  for (; at > 0 && matchcompare(&c.held[at], &c.held[at - 1]) < 0; --at) {
    const matchinfo t = c.held[at];
    c.held[at] = c.held[at - 1];
    c.held[at - 1] = t;
  }
}

void classify(const unsigned char* image, int w, int h, int s, symbolclist* out) {
  out->count = 0;
  nofmatches = 0;
  const int spacing = findstav_spacingforstave(s);
  unsigned char features[MUSFEAT_NFEATURES];
  musfeat_features(features, image, w, h, spacing);

  choice c{};
  int tails[2] = {-1, -1};  // up, down: counted once each, when a flag first needs them
  const int nrefs = muslref_nofmain();
  const fssrefpatt* refs = muslref_fssrefs();
  for (int r = 0; r < nrefs && nofmatches < MCLASSIF_MATCHTABLE; ++r) {
    const fssrefpatt* ref = refs + r;
    const int code = ref->type;
    if (code == MOC_STAVEBRACE || !muslref_patwithinsizebounds(ref, w, h, spacing)) continue;
    const bool flag = mocgcalc_typeisflag(code);
    const int down = flag && mocgcalc_typeisdownflag(code);
    int d = 0;
    bool exact = false;  // d already measured in full
    if (flag && tails[down] < 0) {
      // The tails are not counted yet: the widest window a flag may need
      // (its final distance may be 300 less) decides whether to count them.
      d = muslref_patrefdistupto(features, ref, mclassif_absoluterejectthresh(code) + 299);
      if (d > mclassif_absoluterejectthresh(code) + 299) continue;
      tails[down] = mclassif_countflagtails(image, w, h, s, down);
      exact = true;
    }
    // The flag step (note 5): a flag whose tails the image does not show
    // moves away, one that shows its own number moves nearer.
    int shift = 0;
    if (flag) {
      const int n = tails[down];
      if (n == 0) shift = 300;
      if (n == mocgcalc_nflagsinsymbol(code)) shift = -300;
    }
    const int limit = choicelimit(c, code);
    if (limit < 0) continue;
    if (!exact) d = muslref_patrefdistupto(features, ref, limit - shift);
    if (d > limit - shift) continue;
    const int final = d + shift < 0 ? 0 : d + shift;
    matches[nofmatches++] = matchinfo{final, r, code};
    choose(c, matches[nofmatches - 1]);
  }
  out->count = c.count;
  for (int k = 0; k < c.count; ++k) {
    out->c[k].code = c.held[k].code;
    out->c[k].cost = mclassif_compcostfromclassifierdist(c.held[k].distance, c.held[k].code);
  }
}

bool bboxcouldbetimesig(int left, int top, int right, int bottom, int s) {
  if (findstav_noflines(s) != 5) return false;
  const int x = (left + right) / 2, tolerance = findscal_forstavepercent(s, 25);
  return std::abs(bottom - findstav_botlineposn(s, x)) <= tolerance &&
         std::abs(top - findstav_toplineposn(s, x)) <= tolerance && right - left >= findscal_forstavepercent(s, 80);
}

// Rows [first, first + rows) of the image, cut to their inked columns,
// classified. False (and no classification) for a half without ink.
bool classifyhalf(const unsigned char* image, int w, int h, int first, int rows, int s, symbolclist* out) {
  out->count = 0;
  if (first < 0) first = 0;
  if (first + rows > h) rows = h - first;
  if (rows <= 0 || w <= 0) return false;
  int l = w, r = -1;
  for (int y = first; y < first + rows; ++y)
    for (int x = 0; x < w; ++x)
      if (image[long(y) * w + x]) {
        if (x < l) l = x;
        if (x > r) r = x;
      }
  if (r < 0) return false;
  const int cw = r - l + 1;
  heapmem_zalloc(&timesigimage, cw * rows);
  for (int y = 0; y < rows; ++y) std::memcpy(timesigimage + long(y) * cw, image + long(first + y) * w + l, size_t(cw));
  classify(timesigimage, cw, rows, s, out);
  heapmem_free(&timesigimage);
  return out->count > 0;
}

symbolclist recogastimesig(const unsigned char* image, int left, int top, int right, int bottom, int s) {
  symbolclist result{};
  const int w = right - left, h = bottom - top, x = (left + right) / 2;
  const int t = findstav_toplineposn(s, x), mid = findstav_middleposn(s, x), b = findstav_botlineposn(s, x);
  const int upperfirst = t - top > 0 ? t - top : 0;
  const int upperrows = (mid - t) - upperfirst;
  const int lowerfirst = mid - top;
  const int lowerrows = (b < bottom ? b : bottom) - mid;
  symbolclist upper, lower;
  if (!classifyhalf(image, w, h, upperfirst, upperrows, s, &upper)) return result;
  if (!classifyhalf(image, w, h, lowerfirst, lowerrows, s, &lower)) return result;
  if (!muslref_symbolistoptimesig(upper.c[0].code) || !muslref_symbolisbottimesig(lower.c[0].code)) return result;
  result.count = 1;
  result.c[0].code = muslref_timesigtypefromtopbot(upper.c[0].code, lower.c[0].code);
  result.c[0].cost = (upper.c[0].cost + lower.c[0].cost) / 3;
  return result;
}

int flathotspot(const unsigned char* image, int left, int top, int right, int bottom) {
  const int w = right - left, h = bottom - top;
  const int row = (top + bottom) / 2, col = (left + right) / 2;
  int first = h - findscal_forposnpercent(row, col, 150);
  if (first < 0) first = 0;
  const int used = h - first, cap = (w + 3) / 6;
  int64_t weight = 0, moment = 0;
  for (int r = first, c = used; r < h; ++r, --c) {
    int count = 0;
    for (int x = c / 3 < 0 ? 0 : c / 3; x < w; ++x) count += image[long(r) * w + x] != 0;
    if (count > cap) count = cap;
    weight += count;
    moment += int64_t(count) * r;
  }
  if (weight == 0) return bottom - findscal_forposnpercent(row, col, 70);
  return top + nearestint(double(moment) / double(weight));
}

int findaccidhotspot(const unsigned char* image, int left, int top, int right, int bottom, const symbolclist& list) {
  const int w = right - left, h = bottom - top;
  for (int i = 0; i < list.count; ++i) {
    const int code = list.c[i].code;
    if (code < MOC_SHARP || code > MOC_NATURALSHARP) continue;
    if (code == MOC_FLAT || code == MOC_DOUBLEFLAT) return flathotspot(image, left, top, right, bottom);
    int64_t weight = 0, moment = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (image[long(y) * w + x]) {
          ++weight;
          moment += y;
        }
    if (weight == 0) break;
    return top + nearestint(double(moment) / double(weight));
  }
  return (top + bottom) / 2;
}

}  // namespace

int mclassif_point5thresh(int code) {
  return code == 101 || code == MOC_REPEATDOT || code == MOC_AUGDOT ? 3200 : 3700;
}

int mclassif_absoluterejectthresh(int code) {
  int extra = 0;
  if (code >= 40 && code <= 42)
    extra = 250;
  else if (mocgcalc_typeisflag(code) || mocgcalc_typeisclef(code) || code == MOC_REPEATDOT)
    extra = 500;
  else if (code == MOC_SHARP || code == MOC_FLAT || (code >= 402 && code <= 409) || code == 412 || code == 416)
    extra = 1000;
  else if ((code >= 92 && code <= 96) || code == MOC_AUGDOT || mocgcalc_typeisexpression(code))
    extra = 300;
  return mclassif_point5thresh(code) + extra;
}

int mclassif_compcostfromclassifierdist(int distance, int code) {
  const int over = distance > 1500 ? distance - 1500 : 0;
  return idiv(1024 * over, mclassif_point5thresh(code) - 1500);
}

int mclassif_countflagtails(const unsigned char* image, int w, int h, int s, int down) {
  tm_insist(image != nullptr && w >= 0 && h >= 0 && w <= EDGEFEAT_MAXSIZE && h <= EDGEFEAT_MAXSIZE);
  flagprojection* proj = nullptr;
  heapmem_zalloc(&proj, MCLASSIF_FLAGSLOPES * static_cast<int>(sizeof(flagprojection)));
  for (int k = 0; k < MCLASSIF_FLAGSLOPES; ++k) {
    const int length = h + slopeoffset(k, w);
    proj[k].length = length + 1 > MCLASSIF_FLAGBINS + 1 ? MCLASSIF_FLAGBINS + 1 : length + 1;
  }
  // Column by column: within one column and slope the bins of successive
  // rows are successive, so each column adds as one run. An up flag counts
  // rows from the bottom (bin = (h - y) - offset): its columns are taken
  // upside down, row y' = h - 1 - y landing in bin y' + 1 - offset.
  int32_t column[EDGEFEAT_MAXSIZE];
  const int rows = h;
  for (int x = 0; x < w; ++x) {
    int ink = 0;
    for (int y = 0; y < rows; ++y) ink += column[down ? y : rows - 1 - y] = image[long(y) * w + x] != 0;
    if (ink == 0) continue;
    const int shift = down ? 0 : 1;
    for (int k = 0; k < MCLASSIF_FLAGSLOPES; ++k) {
      const int offset = slopeoffset(k, x);
      // Row y goes to bin y + shift - offset, kept when 0 <= bin and
      // bin + 1 < length (position bin + 1 exists).
      int first = offset - shift, end = proj[k].length - 1 + offset - shift;
      if (first < 0) first = 0;
      if (end > rows) end = rows;
      int32_t* p = proj[k].p;
      const int to = 1 + shift - offset;
      for (int y = first; y < end; ++y) p[y + to] += column[y];
    }
  }
  int best = -1, bestscore = -1;
  for (int k = 0; k < MCLASSIF_FLAGSLOPES; ++k) {
    const int score = bestflagpeakscore(proj[k].p, proj[k].length);
    if (score > bestscore) {
      bestscore = score;
      best = k;
    }
  }
  tm_insist(best >= 0);
  flagpeak* peaks = nullptr;
  heapmem_zalloc(&peaks, MCLASSIF_FLAGBINS * static_cast<int>(sizeof(flagpeak)));
  const int n = findflagtailsin(proj[best].p, proj[best].length, s, peaks);
  const int tails = counttailsinpeaks(peaks, n, s);
  heapmem_free(&peaks);
  heapmem_free(&proj);
  return tails;
}

symbolclist mclassif_classifyobject(const unsigned char* image, int w, int h, int s) {
  symbolclist list{};
  classify(image, w, h, s, &list);
  return list;
}

symbolclist mclassif_image(const unsigned char* image, int left, int top, int right, int bottom, int* hotspot) {
  tm_insist(image != nullptr && right >= left && bottom >= top);
  const int s = findstav_neareststave((top + bottom) / 2, (left + right) / 2);
  symbolclist list{};
  if (bboxcouldbetimesig(left, top, right, bottom, s)) list = recogastimesig(image, left, top, right, bottom, s);
  if (list.count == 0) classify(image, right - left, bottom - top, s, &list);
  if (hotspot != nullptr) *hotspot = findaccidhotspot(image, left, top, right, bottom, list);
  return list;
}

int mclassif_isstavebrace(const unsigned char* image, int w, int h) {
  const int tw = w, th = h / 4;
  if (tw < 2 || tw > 250 || th < 2 || th > 250) return 0;
  heapmem_zalloc(&stavebraceimage, tw * th);
  for (int y = 0; y < th; ++y) std::memcpy(stavebraceimage + long(y) * tw, image + long(4 * y) * w, size_t(tw));
  const int spacing = findscal_getspacing();
  unsigned char features[MUSFEAT_NFEATURES];
  musfeat_features(features, stavebraceimage, tw, th, spacing);
  heapmem_free(&stavebraceimage);
  const int nrefs = muslref_nofmain();
  for (int r = 0; r < nrefs; ++r)
    if (muslref_fsscodeofmref(r) == MOC_STAVEBRACE && muslref_withinsizebounds(tw, th, spacing, r) &&
        muslref_mainrefdistupto(features, r, 3700) <= 3700)
      return 1;
  return 0;
}

void mclassif_tidyup() {
  heapmem_free(&timesigimage);
  heapmem_free(&stavebraceimage);
  nofmatches = 0;
}

int mclassif_nofmatches() { return nofmatches; }

void mclassif_match(int i, int* distance, int* reference, int* code) {
  tm_insist(i >= 0 && i < nofmatches);
  *distance = matches[i].distance;
  *reference = matches[i].reference;
  *code = matches[i].code;
}
