// The pre-processing pipeline: grey map, histograms, inversion of negative
// pages, the grey threshold that ignores stave lines, resampling and the
// conversion to black and white, in the order PreProcessImage runs them.
//
// Histograms sample every 4th column of every 4th row and are normalised by
// (width / 4) x (height / 4), at least 1 so that tiny pictures divide safely.
#include <cmath>
#include <cstring>
#include <new>

#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "platform/File.h"
#include "platform/Hourglass.h"
#include "platform/Msgs.h"

namespace imageinput {

// Turns the loaded picture into the 1-bit page image. Early stages change scannedgreyArea, and the
// conversion or a rotation then moves the result into openScan.image, on which the later stages
// work. One histogram travels along: it is made again after an inversion and, for 8-bit pictures,
// rebuilt without long dark runs before the final threshold is taken. whitePos outlives each call:
// the threshold taken from the full histogram sets it, and the one taken from the rebuilt
// histogram reuses it.
int whitePos = -1;

namespace {

uint8_t g_map[256];

double SampleCount(const PageImage& pic) {
  // Sampling rounds up while this rounds down, so the shares can sum to more than 1: a 10 x 10
  // picture gives 9 samples divided by 4.
  const long n = long(pic.width() / 4) * long(pic.height() / 4);
  return n > 0 ? double(n) : 1.0;
}

// Grey level (or 1 for ink) of pixel x of a row at the picture's depth.
inline int LevelAt(const uint8_t* row, int x, int bpp) {
  switch (bpp) {
    case 8: return row[x];
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default: return IsInk(row, x);
  }
}

bool EndsWith(const std::u16string& s, const std::u16string& tail) {
  // The size test comes first because the unsigned subtraction would wrap for a text shorter than
  // the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// The palette must hold 2^b colours. The result is the shared g_map, which the next call
// overwrites, so it has to be used before then.
const uint8_t* NormalisePalette(const PaletteColour* palette, int b) {
  if (b <= 0 || b > 8 || (8 % b) != 0) {
    Msgs_Report(0, 617);
    return nullptr;
  }
  const int n = 1 << b;
  std::memset(g_map, 0, sizeof g_map);
  for (int i = 0; i < n; ++i) {
    const long c = long(n) * ((long(palette[i].red) + palette[i].green + palette[i].blue) / 3);
    // A mean component of 32768 at 4 bits gives 16 * 32768 / 65536 = level 8. One-bit levels are
    // reversed, so white becomes 0 and black 1, matching set bits as ink.
    const int level = b == 1 ? int(n - 1 - c / 65536) : int(c / 65536);
    for (int j = 0; j < 256; ++j)
      for (int s = 0; s < 8 / b; ++s)
        if (((j >> (s * b)) & (n - 1)) == i) g_map[j] = uint8_t(g_map[j] + (level << (s * b)));
  }
  return g_map;
}

void MakeHistogram(const PageImage& pic, double* hist, int levels) {
  for (int v = 0; v < levels; ++v) hist[v] = 0;
  if (pic.empty()) return;
  const int bpp = pic.bpp();
  for (int y = 0; y < pic.height(); y += 4) {
    const uint8_t* row = pic.row(y);
    for (int x = 0; x < pic.width(); x += 4) {
      const int v = LevelAt(row, x, bpp);
      if (v < levels) hist[v] += 1;
    }
  }
  const double n = SampleCount(pic);
  for (int v = 0; v < levels; ++v) hist[v] /= n;
}

// Compares the dark and light halves of the range of levels in use; a picture with a single level
// is left alone. At 2 levels entry 0 is paper, so it must outweigh entry 1. A tie counts as a
// negative in both cases.
bool AutoInvert(PreprocessState& state, double* hist, int levels) {
  int lo = -1, hi = 0;
  for (int v = 0; v < levels; ++v)
    if (hist[v] != 0) {
      if (lo < 0) lo = v;
      hi = v + 1;
    }
  if (lo < 0 || hi - lo < 2) return false;
  bool keep;
  if (levels == 2) {
    keep = hist[0] > hist[1];
  } else {
    const int mid = lo + (hi - lo) / 2;
    double dark = 0, light = 0;
    for (int v = lo; v < mid; ++v) dark += hist[v];
    for (int v = mid; v < hi; ++v) light += hist[v];
    keep = light > dark;
  }
  if (keep) return false;

  PageImage& pic = state.scannedgreyArea;
  OpenProgressDialog(532, true, false);
  const int W = pic.width(), H = pic.height(), bpp = pic.bpp();
  // Every pixel is inverted, a partly used last byte too; padding stays 0.
  const int fullBytes = bpp == 8 ? W : bpp == 4 ? W / 2 : W / 8;
  const int restPixels = bpp == 8 ? 0 : bpp == 4 ? W % 2 : W % 8;
  // The last pixel of an odd 4-bit row sits in the high nibble. A 1-bit row of 13 pixels has one
  // full byte and 5 pixels over, giving mask 0x1F.
  const uint8_t restMask = bpp == 4 ? 0xF0 : uint8_t((1u << restPixels) - 1);
  for (int y = 0; y < H; ++y) {
    if (y % 64 == 0) UpdateProgressDialog(100 * y / H);
    uint8_t* row = pic.row(y);
    for (int b = 0; b < fullBytes; ++b) row[b] = uint8_t(~row[b]);
    if (restPixels) row[fullBytes] ^= restMask;
  }
  MakeHistogram(pic, hist, levels);
  return true;
}

// Takes the fullest 20-level window in the lower half of the used range as black and, unless
// keepWhite holds the earlier value, the fullest in the upper half as white. With black 40 and
// white 220 the result is 175, three quarters of the way up, or 130 + 2 = 132 with keepWhite.
int GetGreyThreshold(const double* hist, int levels, bool showProgress, bool keepWhite) {
  if (showProgress) OpenProgressDialog(531, true, false);
  int first = levels, L = 0;
  for (int v = 0; v < levels; ++v)
    if (hist[v] != 0) {
      if (first == levels) first = v;
      L = v + 1;
    }
  if (whitePos < 0 || !keepWhite) whitePos = L - 1;
  int black = first, white = whitePos;
  double bestBlack = 0, bestWhite = 0;
  // The margins keep the window inside the used range. When that range spans 20 levels or fewer,
  // as with 16-level pictures, the loop never runs and black stays at the first level in use.
  for (int j = first + 10; j < L - 10; ++j) {
    double S = 0;
    for (int k = j - 10; k < j + 10; ++k) S += hist[k];
    if (j < (first + L) / 2) {
      if (S > bestBlack) {
        bestBlack = S;
        black = j;
      }
    } else if (!keepWhite) {
      if (S > bestWhite) {
        bestWhite = S;
        white = j;
      }
    }
  }
  whitePos = white;
  if (keepWhite) return (black + white) / 2 + black / 20;
  return (black + white + (white - black) / 2) / 2;
}

// Expects the full histogram in hist and reads the white level and a first threshold from it
// before clearing it. Samples at or above that threshold are not counted again, so the new
// histogram says little about paper; that is why the next threshold must keep whitePos.
void MakeNonStavelineHistogram(PreprocessState& state, double* hist, int levels) {
  if (levels != 256) return;
  const PageImage& pic = state.scannedgreyArea;
  if (pic.empty() || pic.bpp() != 8) return;
  // Long dark runs are counted as white; with no level above 5 % that is the
  // lightest level in use.
  int Wl = -1, last = 255;
  for (int v = 0; v < 256; ++v) {
    if (hist[v] > 0.05) Wl = v;
    if (hist[v] != 0) last = v;
  }
  if (Wl < 0) Wl = last;
  const int t = GetGreyThreshold(hist, 256, true, false);
  const bool turned = IsAtRightAngle(pic, state.openScan.dpi, 256, t);
  for (int v = 0; v < 256; ++v) hist[v] = 0;
  // An eighth of an inch, 37 pixels at 300 dpi: a dark run must last this long, or up to the
  // picture's edge, to be treated as a line.
  const int r = state.openScan.dpi / 8;
  const int W = pic.width(), H = pic.height();
  const int lines = turned ? W : H, len = turned ? H : W;
  for (int line = 0; line < lines; line += 4) {
    auto at = [&](int p) -> int { return turned ? pic.row(p)[line] : pic.row(line)[p]; };
    int p = 0;
    while (p < len) {
      const int level = at(p);
      if (level >= t) {
        p += 4;
        continue;
      }
      // Looks ahead along the run; a light sample within reach means a short dark mark, whose own
      // level is counted.
      bool light = false;
      for (int q = p + 4; q < p + r && q < len; q += 4)
        if (at(q) >= t) {
          light = true;
          break;
        }
      if (light) {
        hist[level] += 1;
        p += 4;
        continue;
      }
      const int limit = Min(p + r, len);
      int q = p + 4;
      // At 300 dpi the nine samples from p + 4 to p + 36 count as white, and the scan resumes at p
      // + 44.
      for (; q < limit; q += 4) hist[Wl] += 1;
      p = q + 4;
    }
  }
  const double n = SampleCount(pic);
  for (int v = 0; v < 256; ++v) hist[v] /= n;
}

bool ResampleImageTo256(PreprocessState& state, int levels) {
  PageImage& pic = state.scannedgreyArea;
  if (levels != 16 || pic.empty() || pic.bpp() != 4) return false;
  PageImage out;
  if (!out.Create(pic.width(), pic.height(), 8, pic.name().c_str())) {
    Msgs_Report(0, 446);
    return false;
  }
  OpenProgressDialog(540, true, false);
  for (int y = 0; y < pic.height(); ++y) {
    if (y % 64 == 0) UpdateProgressDialog(100 * y / pic.height());
    const uint8_t* src = pic.row(y);
    uint8_t* dst = out.row(y);
    // 17 spreads 0..15 over the full range, since 15 * 17 = 255; a threshold on the old scale
    // needs the same factor.
    for (int x = 0; x < pic.width(); ++x) dst[x] = uint8_t(LevelAt(src, x, 4) * 17);
  }
  pic.Swap(out);
  ReadBackSize(state.openScan, pic);
  return true;
}

bool ConvertToBW(PreprocessState& state, int threshold) {
  PageImage& pic = state.scannedgreyArea;
  if (pic.empty() || pic.bpp() != 8) return false;
  PageImage out;
  // The old page image is released before the new one is allocated, so on failure the page has no
  // 1-bit image while the grey picture remains.
  state.openScan.image.Free();
  if (!out.Create(pic.width(), pic.height(), 1, pic.name().c_str())) {
    Msgs_Report(0, 446);
    return false;
  }
  OpenProgressDialog(534, true, false);
  const uint8_t thr = uint8_t(threshold);  // the threshold as an 8-bit value
  const int W = pic.width();
  // Every pixel is converted, the last W mod 8 of a row too.
  for (int y = 0; y < pic.height(); ++y) {
    if (y % 64 == 0) UpdateProgressDialog(100 * y / pic.height());
    const uint8_t* src = pic.row(y);
    uint8_t* dst = out.row(y);
    int x = 0;
    for (; x + 8 <= W; x += 8) {
      unsigned b = 0;
      // Pixel x + k goes to bit k; a pixel equal to the threshold is paper.
      for (int k = 0; k < 8; ++k) b |= unsigned(src[x + k] < thr) << k;
      dst[x >> 3] = uint8_t(b);
    }
    for (; x < W; ++x)
      if (src[x] < thr) SetInk(dst, x);
  }
  pic.Free();
  state.openScan.image.Swap(out);
  ReadBackSize(state.openScan, state.openScan.image);
  return true;
}

// Adds up the weighted squared distances of both classes from their own means, without dividing by
// the weight. Levels 2 and 4 of weight 1 in one class have mean 3 and add 2. The 65536 mean of an
// empty class does no harm, as its weights are all 0.
double GetMSE(int first, int split, int end, const double* hist) {
  auto mean = [&](int a, int b) {
    double n = 0, s = 0;
    for (int v = a; v < b; ++v) {
      n += hist[v];
      s += v * hist[v];
    }
    return n > 0 ? s / n : 65536.0;
  };
  const double m1 = mean(first, split), m2 = mean(split, end);
  double e = 0;
  for (int v = first; v < split; ++v) e += (v - m1) * (v - m1) * hist[v];
  for (int v = split; v < end; ++v) e += (v - m2) * (v - m2) * hist[v];
  return e;
}

bool PreProcessImage(PreprocessState& state, int levels, bool cropAfterScan) {
  state.result = PreprocessState::Result();
  auto fail = [&]() {
    Hourglass_Off();
    CloseProgressDialog();
    return false;
  };
  if (levels < 2 || levels > 256) {
    Msgs_Report(0, 445);
    return false;
  }
  PageImage& grey = state.scannedgreyArea;
  // Other level counts give 0, which the depth test below then refuses.
  const int wantBpp = levels == 2 ? 1 : levels == 16 ? 4 : levels == 256 ? 8 : 0;
  if (grey.empty() || grey.bpp() != wantBpp) {
    Msgs_Report(0, 445);
    return false;
  }
  ReadBackSize(state.openScan, grey);

  // 2. A picture with a stave side file keeps its geometry and pixels; it
  // becomes a new scan under the next scan name.
  const bool side = !state.preview && !state.scannedFile.empty() &&
                    File_Exists((state.scannedFile + u".stv").c_str());
  state.result.sideFile = side;
  if (side) {
    const ScanStoreView empty;
    state.scannedFile = getNextScanName(state.scans ? *state.scans : empty, ScanNameTexts::Load());
  }
  // 3. A page rendered from a PDF: its temporary file goes, its name ends ".pdf".
  if (EndsWith(state.scannedFile, u".pdf.bmp")) {
    File_Delete(state.scannedFile.c_str());
    state.scannedFile.resize(state.scannedFile.size() - 4);
  }
  const bool full = !state.preview && !side;  // a page that may be turned and cleaned
  if (levels == 2 && state.showBWWarning && full) {
    Hourglass_Off();
    ShowBWWarningModalDlg();
    Hourglass_On();
  }

  double hist[256];
  MakeHistogram(grey, hist, levels);
  if (!side) state.result.inverted = AutoInvert(state, hist, levels);
  MakeNonStavelineHistogram(state, hist, levels);

  if (levels == 2) {
    double angle = 0;
    if (state.autoRotate && full) {
      angle = GetSkewAngle(state, 2, 1);
      // A skew this small is dropped, and at angle 0 RotateBWImage hands the picture over without
      // resampling it.
      if (std::abs(angle) < 0.12) angle = 0;
    }
    if (!RotateBWImage(angle, grey, state.openScan.image)) return fail();
    ReadBackSize(state.openScan, state.openScan.image);
    state.result.skew = angle;
    // A page on its side measures near 90 degrees, so a non-zero angle already includes the
    // quarter turn; testing again is needed only without a rotation.
    if (angle == 0 && full) state.result.turned = AutoRotate90(state.openScan);
  } else {
    // The rebuilt histogram is for 256 levels only, so a 16-level picture would otherwise inherit
    // the white level of an earlier page.
    if (levels == 16) whitePos = -1;  // set from this histogram's last level
    int threshold = GetGreyThreshold(hist, levels, true, true);
    if (levels == 16) {
      if (!ResampleImageTo256(state, 16)) return fail();
      // Levels 2 to 15 in use give threshold 8, which becomes 136, so old levels 0 to 7 turn to
      // ink.
      threshold *= 17;
      levels = 256;
    }
    state.result.threshold = threshold;
    if (state.autoRotate && full) {
      const double angle = GetSkewAngle(state, levels, threshold);
      // A failed rotation leaves no 1-bit image: the pipeline stops (446 shown).
      if (!RotateGreyImage(state, angle, threshold)) return fail();
      state.result.skew = angle;
    } else {
      if (!ConvertToBW(state, threshold)) return fail();
      if (full) state.result.turned = AutoRotate90(state.openScan);
    }
  }
  // Reports a large angle as a quarter turn plus the remaining skew: 91.5 becomes turned and 1.5.
  if (state.result.skew > 45) {
    state.result.turned = true;
    state.result.skew -= 90;
  }
  state.currRotation = 0;

  if (!side) {
    if (cropAfterScan && !state.preview) autoCropImage(state.openScan);
    cleanUpImage(state);
  }
  if (!state.preview) {
    makewhiteborder(state.openScan);
  } else {
    Rect r;
    // Only the answer matters here: a preview without content fails, and the rectangle is dropped.
    if (!SetBoundary(state.openScan, &r)) return fail();
  }
  Hourglass_Off();
  CloseProgressDialog();
  return true;
}

}  // namespace imageinput
