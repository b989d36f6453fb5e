// Drawn music-symbol shapes for the classifier's tests and sweeps: simple geometric
// renderings of a few classes at a given stave spacing, with random
// variation of size, stroke weight, slant and speckle, so that references
// can be made from some renders and tried on others.
#ifndef TALLOWMERE_TOOLS_LEARNED_DRAWNSHAPES_H
#define TALLOWMERE_TOOLS_LEARNED_DRAWNSHAPES_H

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace shapes {

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  Image(int width, int height) : w(width), h(height), px(size_t(width) * height, 0) {}
  void set(int x, int y) {
    if (x >= 0 && x < w && y >= 0 && y < h) px[size_t(y) * w + x] = 1;
  }
  unsigned char at(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h ? px[size_t(y) * w + x] : 0; }
  void rect(double x0, double y0, double x1, double y1) {
    for (int y = int(std::floor(y0)); y < int(std::ceil(y1)); ++y)
      for (int x = int(std::floor(x0)); x < int(std::ceil(x1)); ++x) set(x, y);
  }
  // A stroke of half-width r from (x0, y0) to (x1, y1).
  void line(double x0, double y0, double x1, double y1, double r) {
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double px0 = x + 0.5 - x0, py0 = y + 0.5 - y0;
        const double t = len2 > 0 ? std::clamp((px0 * dx + py0 * dy) / len2, 0.0, 1.0) : 0.0;
        const double ex = px0 - t * dx, ey = py0 - t * dy;
        if (ex * ex + ey * ey <= r * r) set(x, y);
      }
  }
  // An elliptical ring (inner radii 0 for a filled ellipse).
  void ring(double cx, double cy, double rx, double ry, double thick) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        const double d = u * u + v * v;
        const double ix = std::max(0.1, rx - thick), iy = std::max(0.1, ry - thick);
        const double ui = (x + 0.5 - cx) / ix, vi = (y + 0.5 - cy) / iy;
        if (d <= 1.0 && (thick <= 0 || ui * ui + vi * vi > 1.0)) set(x, y);
      }
  }
};

// The classes drawn, by type code.
inline const std::vector<int>& Codes() {
  static const std::vector<int> codes = {40, 90, 91, 92, 150, 404, 408};
  return codes;
}

// One render of `code` at spacing S pixels; rng varies it.
inline Image Draw(int code, double S, std::mt19937& rng) {
  std::uniform_real_distribution<double> j(-1.0, 1.0);
  const double k = 1.0 + 0.07 * j(rng);       // size
  const double t = S * (0.13 + 0.03 * j(rng));  // stroke half-width base
  auto dim = [&](double v) { return std::max(2, int(std::lround(v * S * k))); };
  Image im(1, 1);
  switch (code) {
    case 40: {  // whole rest: a filled block
      im = Image(dim(1.2), dim(0.5));
      im.rect(0, 0, im.w, im.h);
      break;
    }
    case 90: {  // sharp: two uprights, two thick rising bars
      im = Image(dim(1.0), dim(2.8));
      const double w = im.w, h = im.h;
      im.line(0.3 * w, 0.08 * h, 0.3 * w, h, t * 0.7);
      im.line(0.7 * w, 0, 0.7 * w, 0.92 * h, t * 0.7);
      im.line(0.05 * w, 0.4 * h, 0.95 * w, 0.3 * h, t * 1.4);
      im.line(0.05 * w, 0.7 * h, 0.95 * w, 0.6 * h, t * 1.4);
      break;
    }
    case 91: {  // flat: an upright and a bowl at its foot
      im = Image(dim(0.8), dim(2.4));
      const double w = im.w, h = im.h;
      im.line(0.12 * w, 0, 0.12 * w, h, t * 0.7);
      im.ring(0.45 * w, 0.78 * h, 0.45 * w, 0.2 * h, t * 1.6);
      break;
    }
    case 92: {  // natural
      im = Image(dim(0.7), dim(2.8));
      const double w = im.w, h = im.h;
      im.line(0.15 * w, 0, 0.15 * w, 0.72 * h, t * 0.7);
      im.line(0.85 * w, 0.28 * h, 0.85 * w, h, t * 0.7);
      im.line(0.15 * w, 0.4 * h, 0.85 * w, 0.3 * h, t * 1.4);
      im.line(0.15 * w, 0.72 * h, 0.85 * w, 0.62 * h, t * 1.4);
      break;
    }
    case 150: {  // augmentation dot
      im = Image(dim(0.4), dim(0.4));
      im.ring(im.w / 2.0, im.h / 2.0, im.w / 2.0, im.h / 2.0, 0);
      break;
    }
    case 404: {  // the digit 4 of a time signature
      im = Image(dim(1.5), dim(2.0));
      const double w = im.w, h = im.h;
      im.line(0.65 * w, 0, 0.65 * w, h, t * 1.5);
      im.line(0.65 * w, 0, 0.05 * w, 0.7 * h, t);
      im.line(0.05 * w, 0.7 * h, 0.95 * w, 0.7 * h, t);
      break;
    }
    case 408: {  // the digit 8
      im = Image(dim(1.4), dim(2.0));
      const double w = im.w, h = im.h;
      im.ring(0.5 * w, 0.26 * h, 0.4 * w, 0.26 * h, t * 1.4);
      im.ring(0.5 * w, 0.73 * h, 0.48 * w, 0.27 * h, t * 1.6);
      break;
    }
  }
  // Speckle: a few pixels of the outline flipped.
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x) {
      const bool edge = im.at(x, y) != im.at(x + 1, y) || im.at(x, y) != im.at(x, y + 1);
      if (edge && rng() % 20 == 0) im.px[size_t(y) * im.w + x] ^= 1;
    }
  return im;
}

// A down flag of n tails (strokes of slope about 0.9 hanging from the top
// left), `gap` pixels apart; an up flag is the same turned upside down.
inline Image Flag(int n, double S, double gap, bool down) {
  const int w = int(std::lround(1.1 * S)), h = int(std::lround(S * 1.2 + gap * (n - 1) + 0.9 * w));
  Image im(w, h);
  for (int i = 0; i < n; ++i) {
    const double y0 = 1 + gap * i;
    im.line(0, y0, w, y0 + 0.9 * w, S * 0.15);
  }
  if (!down) {
    Image up(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (im.at(x, y)) up.set(x, h - 1 - y);
    return up;
  }
  return im;
}

}  // namespace shapes

#endif
