// Ports: our own rasteriser for pen lines, frames and fills (so every pixel
// is exactly the fore colour, and exclusive-or touches each pixel once), and
// cairo without anti-aliasing for the coverage of ovals and polygons.
#include "host/Port.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

host::Port* GlobalDC = nullptr;

namespace host {

int Hold16(long long v) {
  if (v < -32768) return -32768;
  if (v > 32767) return 32767;
  return static_cast<int>(v);
}

namespace {

PortRect Intersect(const PortRect& a, const PortRect& b) {
  PortRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give the all-zero rectangle instead of one with negative sides.
  if (r.Empty()) r = PortRect{};
  return r;
}

void AppendEscaped(std::string& out, const std::string& text) {
  out += '"';
  // The loop variable is unsigned so that UTF-8 bytes of 0x80 and above do not compare as
  // negative, and so below 0x20; they pass through unchanged, while a tab becomes \x09.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

}  // namespace

std::string DrawCall::Line() const {
  std::string line = op;
  for (int c : coords) line += ' ' + std::to_string(c);
  char buf[16];
  std::snprintf(buf, sizeof buf, " #%06x", static_cast<unsigned>(colour & 0xFFFFFF));
  line += buf;
  if (hasText) {
    line += " font=";
    AppendEscaped(line, font);
    line += " size=" + std::to_string(size) + " style=" + std::to_string(style) + " text=";
    AppendEscaped(line, text);
  }
  return line;
}

void DrawRecorder::Record(DrawCall call) { calls_.push_back(std::move(call)); }

std::string DrawRecorder::Text() const {
  std::string out;
  for (const DrawCall& c : calls_) out += c.Line() + '\n';
  return out;
}

Port::Port(int width, int height)
    : width_(std::clamp(width, 1, 32767)), height_(std::clamp(height, 1, 32767)) {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  cr_ = cairo_create(surface_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  // When cairo cannot create a surface it returns an error surface, not a null pointer, and its
  // data is null. The drawing methods make the same test and then draw nothing.
  if (data) {
    std::memset(data, 0xFF, static_cast<size_t>(cairo_image_surface_get_stride(surface_)) *
                                static_cast<size_t>(height_));
  }
  cairo_surface_mark_dirty(surface_);
  clip_ = PortRect{0, 0, width_, height_};
}

Port::~Port() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

uint8_t* Port::Data() {
  // Drawing that cairo still holds back must reach memory before the bytes are read or written
  // directly. Changed() is the other half of the pair: it tells cairo that memory has moved on.
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_);
}

int Port::Stride() const { return cairo_image_surface_get_stride(surface_); }

void Port::Changed(const PortRect& area) {
  // Callers may pass an area that reaches outside the port, as FrameRect does with its unclipped
  // rectangle; it is cut to the surface here.
  PortRect r = Intersect(area, PortRect{0, 0, width_, height_});
  if (!r.Empty()) {
    cairo_surface_mark_dirty_rectangle(surface_, r.left, r.top, r.right - r.left,
                                       r.bottom - r.top);
  }
}

Rgb Port::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  if (!data) return 0;
  uint32_t v;
  std::memcpy(&v, data + static_cast<size_t>(y) * static_cast<size_t>(Stride()) +
                      static_cast<size_t>(x) * 4,
              4);
  // The top byte of an RGB24 pixel is unused and may hold anything, so it is masked off to let
  // colours be compared exactly.
  return v & 0xFFFFFF;
}

void Port::SetPixel(int x, int y, Rgb colour) {
  // The clip always lies inside the port, so this one test also keeps the write within the
  // surface's memory.
  if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
  uint8_t* data = Data();
  if (!data) return;
  uint32_t v = colour & 0xFFFFFF;
  std::memcpy(data + static_cast<size_t>(y) * static_cast<size_t>(Stride()) +
                  static_cast<size_t>(x) * 4,
              &v, 4);
  Changed(PortRect{x, y, x + 1, y + 1});
}

void Port::SetPen(const PenState& pen) {
  pen_ = pen;
  pen_.location.x = Hold16(pen.location.x);
  pen_.location.y = Hold16(pen.location.y);
  pen_.size = std::clamp(pen.size, 1, 32767);
}

void Port::MoveTo(int x, int y) {
  pen_.location.x = Hold16(x);
  pen_.location.y = Hold16(y);
}

void Port::SetPenSize(int size) { pen_.size = std::clamp(size, 1, 32767); }

void Port::SetClip(const PortRect& clip) {
  clip_ = Intersect(clip, PortRect{0, 0, width_, height_});
  // Clipping in cairo can only shrink the current clip, so the old one is reset first; otherwise a
  // larger clip would never take effect.
  cairo_reset_clip(cr_);
  cairo_rectangle(cr_, clip_.left, clip_.top, clip_.right - clip_.left, clip_.bottom - clip_.top);
  cairo_clip(cr_);
}

void Port::ClearClip() { SetClip(PortRect{0, 0, width_, height_}); }

// Pixels x0 .. x1 - 1 of row y, clipped, in the pen's mode and pattern. The
// caller has flushed the surface and marks the area changed.
void Port::Span(int y, int x0, int x1) {
  if (y < clip_.top || y >= clip_.bottom) return;
  x0 = std::max(x0, clip_.left);
  x1 = std::min(x1, clip_.right);
  if (x0 >= x1) return;
  unsigned char* row = cairo_image_surface_get_data(surface_) +
                       static_cast<size_t>(y) * static_cast<size_t>(Stride());
  uint32_t* px = reinterpret_cast<uint32_t*>(row);
  int step = 1;
  // Grey50 sets the pixels where x + y is even, counted from the port's origin and not the
  // shape's, so neighbouring shapes join without a seam. On row 3 a span from x = 4 starts at 5
  // and goes on to 7 and 9.
  if (pen_.pattern == PenPattern::Grey50) {
    if (((x0 + y) & 1) != 0) ++x0;
    step = 2;
  }
  if (pen_.mode == PenMode::Xor) {
    for (int x = x0; x < x1; x += step) px[x] = (px[x] ^ fore_) & 0xFFFFFF;
  } else {
    for (int x = x0; x < x1; x += step) px[x] = fore_;
  }
}

void Port::LineTo(int x, int y) {
  x = Hold16(x);
  y = Hold16(y);
  int x0 = pen_.location.x, y0 = pen_.location.y;
  // The pen moves before any early return, so a line that is wholly clipped away still leaves it
  // at the new end.
  pen_.location = PortPoint{x, y};
  const int n = pen_.size;
  PortRect box{std::min(x0, x), std::min(y0, y), std::max(x0, x) + n, std::max(y0, y) + n};
  box = Intersect(box, clip_);
  if (box.Empty() || !cairo_image_surface_get_data(surface_)) return;
  if (n > 1) {
    // A wide pen: the square swept from one end to the other, filled as one
    // polygon (the hull of the square at both ends), so the cost does not
    // grow with the pen and exclusive-or touches each pixel once.
    const PortPoint corners[8] = {{x0, y0}, {x0 + n, y0}, {x0, y0 + n}, {x0 + n, y0 + n},
                                  {x, y},   {x + n, y},   {x, y + n},   {x + n, y + n}};
    std::vector<PortPoint> pts(corners, corners + 8);
    // Andrew's monotone chain needs the points ordered by x, then y: the first loop below builds
    // one side of the hull from left to right, the second the other side on the way back.
    std::sort(pts.begin(), pts.end(), [](const PortPoint& a, const PortPoint& b) {
      return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    auto cross = [](const PortPoint& o, const PortPoint& a, const PortPoint& b) {
      // Differences can pass 65535 once the pen size is added, so their products do not fit in 32
      // bits and are taken as long long.
      return static_cast<long long>(a.x - o.x) * (b.y - o.y) -
             static_cast<long long>(a.y - o.y) * (b.x - o.x);
    };
    // Sixteen slots suffice: the first pass keeps at most 8 points and the second adds at most 7.
    std::vector<PortPoint> hull(16);
    size_t k = 0;
    // Points that make no strict turn are popped, which removes repeated corners as well as those
    // on a straight edge. A line of zero length therefore leaves the plain pen square.
    for (size_t i = 0; i < pts.size(); ++i) {
      while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
      hull[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
      while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
      hull[k++] = pts[i - 1];
    }
    // The second pass ends on the point the first began with, so that repeat is dropped.
    hull.resize(k > 0 ? k - 1 : 0);
    FillPath(true, PortRect{}, &hull);
    return;
  }
  cairo_surface_flush(surface_);
  // One pixel wide: Bresenham's steps, both ends included, no pixel twice.
  int dx = std::abs(x - x0), dy = -std::abs(y - y0);
  int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  // err weighs the steps in x and y against each other, and e2 is taken once so that both tests
  // see the same value. From (0, 0) to (3, 1), dx is 3, dy is -1 and err starts at 2; the pixels
  // are (0, 0), (1, 0), (2, 1) and (3, 1).
  int err = dx + dy;
  for (;;) {
    Span(y0, x0, x0 + 1);
    if (x0 == x && y0 == y) break;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
  Changed(box);
}

void Port::FrameRect(const PortRect& r0) {
  PortRect r{Hold16(r0.left), Hold16(r0.top), Hold16(r0.right), Hold16(r0.bottom)};
  if (r.Empty() || !cairo_image_surface_get_data(surface_)) return;
  cairo_surface_flush(surface_);
  const int n = pen_.size;
  // When opposite sides would meet or overlap, the whole rectangle is filled row by row. With a
  // width of 5 and a pen of 3, the left side covers columns 0 to 2 and the right side 2 to 4, so
  // exclusive-or would hit column 2 twice and undo it.
  if (r.right - r.left <= 2 * n || r.bottom - r.top <= 2 * n) {
    for (int y = r.top; y < r.bottom; ++y) Span(y, r.left, r.right);
  } else {
    for (int y = r.top; y < r.bottom; ++y) {
      if (y < r.top + n || y >= r.bottom - n) {
        Span(y, r.left, r.right);
      } else {
        Span(y, r.left, r.left + n);
        Span(y, r.right - n, r.right);
      }
    }
  }
  Changed(r);
}

void Port::PaintRect(const PortRect& r0) {
  PortRect r = Intersect(
      PortRect{Hold16(r0.left), Hold16(r0.top), Hold16(r0.right), Hold16(r0.bottom)}, clip_);
  if (r.Empty() || !cairo_image_surface_get_data(surface_)) return;
  cairo_surface_flush(surface_);
  for (int y = r.top; y < r.bottom; ++y) Span(y, r.left, r.right);
  Changed(r);
}

void Port::EraseRect(const PortRect& r) {
  // PaintRect takes its colour, mode and pattern from the port, so they are swapped for the call
  // and put back afterwards.
  PenState keep = pen_;
  Rgb fore = fore_;
  pen_.mode = PenMode::Copy;
  pen_.pattern = PenPattern::Solid;
  fore_ = back_;
  PaintRect(r);
  fore_ = fore;
  pen_ = keep;
}

// Applies a coverage mask over box (one byte a pixel, non-zero covered).
void Port::PaintMask(const PortRect& box, const std::vector<uint8_t>& mask) {
  cairo_surface_flush(surface_);
  const int w = box.right - box.left;
  // Each row is broken into runs of covered pixels and handed to Span, which applies clip, mode
  // and pattern. With box.left at 10, a row of 0 1 1 0 1 becomes the spans 11 to 13 and 14 to 15,
  // ends excluded.
  for (int y = box.top; y < box.bottom; ++y) {
    const uint8_t* m = mask.data() + static_cast<size_t>(y - box.top) * static_cast<size_t>(w);
    int x = box.left;
    while (x < box.right) {
      while (x < box.right && !m[x - box.left]) ++x;
      int start = x;
      while (x < box.right && m[x - box.left]) ++x;
      if (x > start) Span(y, start, x);
    }
  }
  Changed(box);
}

// Ovals and polygons: cairo finds the covered pixels (pixel centres inside,
// no anti-aliasing) in an 8-bit mask over the visible box.
void Port::FillPath(bool oval, const PortRect& r, const std::vector<PortPoint>* points) {
  PortRect bounds;
  if (points) {
    if (points->size() < 3) return;
    // The bounds start inside out so that the first point sets all four sides. The largest x can
    // serve as the excluded right edge, because the centre of that pixel column already lies
    // beyond it.
    bounds = PortRect{32767, 32767, -32768, -32768};
    for (const PortPoint& p : *points) {
      bounds.left = std::min(bounds.left, Hold16(p.x));
      bounds.top = std::min(bounds.top, Hold16(p.y));
      bounds.right = std::max(bounds.right, Hold16(p.x));
      bounds.bottom = std::max(bounds.bottom, Hold16(p.y));
    }
  } else {
    bounds = PortRect{Hold16(r.left), Hold16(r.top), Hold16(r.right), Hold16(r.bottom)};
  }
  // The mask is only as large as the visible part, so a huge shape costs no more than the clip
  // area.
  PortRect box = Intersect(bounds, clip_);
  if (box.Empty() || !cairo_image_surface_get_data(surface_)) return;
  const int w = box.right - box.left, h = box.bottom - box.top;
  cairo_surface_t* maskSurface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* mc = cairo_create(maskSurface);
  cairo_set_antialias(mc, CAIRO_ANTIALIAS_NONE);
  // Under the even-odd rule the area inside both ellipses counts as uncovered, which is what turns
  // two nested ovals into a ring.
  cairo_set_fill_rule(mc, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_translate(mc, -box.left, -box.top);
  auto ellipse = [mc](double l, double t, double rr, double b) {
    // An inset oval with no area is skipped, so a pen too wide for the frame fills it solid: an
    // oval 10 wide with a pen of 5 has an inner width of 0. Scaling by zero would also put the
    // cairo context into an error state.
    if (rr <= l || b <= t) return;
    cairo_save(mc);
    cairo_translate(mc, (l + rr) / 2, (t + b) / 2);
    cairo_scale(mc, (rr - l) / 2, (b - t) / 2);
    // Without a new sub-path, cairo would draw a line from the end of the first ellipse to the
    // start of the second.
    cairo_new_sub_path(mc);
    cairo_arc(mc, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(mc);
    cairo_restore(mc);
  };
  if (points) {
    cairo_move_to(mc, Hold16((*points)[0].x), Hold16((*points)[0].y));
    for (size_t i = 1; i < points->size(); ++i) {
      cairo_line_to(mc, Hold16((*points)[i].x), Hold16((*points)[i].y));
    }
    cairo_close_path(mc);
  } else {
    ellipse(bounds.left, bounds.top, bounds.right, bounds.bottom);
    if (!oval) {
      // A framed oval: the ring between the oval and the one inset by the pen.
      const int n = pen_.size;
      ellipse(bounds.left + n, bounds.top + n, bounds.right - n, bounds.bottom - n);
    }
  }
  cairo_set_source_rgba(mc, 0, 0, 0, 1);
  cairo_fill(mc);
  cairo_destroy(mc);
  cairo_surface_flush(maskSurface);
  const unsigned char* md = cairo_image_surface_get_data(maskSurface);
  const int ms = cairo_image_surface_get_stride(maskSurface);
  std::vector<uint8_t> mask(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  if (md) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The two row lengths differ: cairo pads its rows, so ms can be larger than w, while the
        // copy is packed tightly as PaintMask expects.
        mask[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
            md[static_cast<size_t>(y) * static_cast<size_t>(ms) + static_cast<size_t>(x)] >= 128;
      }
    }
  }
  cairo_surface_destroy(maskSurface);
  PaintMask(box, mask);
}

void Port::FrameOval(const PortRect& r) { FillPath(false, r, nullptr); }
void Port::PaintOval(const PortRect& r) { FillPath(true, r, nullptr); }
void Port::PaintPolygon(const std::vector<PortPoint>& points) {
  FillPath(true, PortRect{}, &points);
}

void Port::CopyFrom(const Port& source, const PortRect& given, int x, int y) {
  const PortRect from0{Hold16(given.left), Hold16(given.top), Hold16(given.right),
                       Hold16(given.bottom)};
  x = Hold16(x);
  y = Hold16(y);
  PortRect from = Intersect(from0, PortRect{0, 0, source.width_, source.height_});
  if (from.Empty()) return;
  // Where the source rectangle was cut on the left or top, the target moves by the same amount.
  // With given.left at -3 and x at 10, copying starts at source column 0 and target column 13.
  x += from.left - from0.left;
  y += from.top - from0.top;
  PortRect to = Intersect(
      PortRect{x, y, x + (from.right - from.left), y + (from.bottom - from.top)}, clip_);
  if (to.Empty()) return;
  // The target's clip in turn moves the source start: if x is 13 and the clip begins at 15, two
  // more source columns are skipped.
  const int sx = from.left + (to.left - x), sy = from.top + (to.top - y);
  const int w = to.right - to.left, h = to.bottom - to.top;
  cairo_surface_flush(source.surface_);
  const unsigned char* src = cairo_image_surface_get_data(source.surface_);
  uint8_t* dst = Data();
  if (!src || !dst) return;
  const size_t ss = static_cast<size_t>(source.Stride()), ds = static_cast<size_t>(Stride());
  // All rows go through a buffer first, so copying within one port works when the two rectangles
  // overlap. Pixels are copied as they are; pen mode, pattern and colours play no part.
  std::vector<uint8_t> rows(static_cast<size_t>(w) * 4 * static_cast<size_t>(h));
  for (int r = 0; r < h; ++r) {
    std::memcpy(rows.data() + static_cast<size_t>(r) * static_cast<size_t>(w) * 4,
                src + static_cast<size_t>(sy + r) * ss + static_cast<size_t>(sx) * 4,
                static_cast<size_t>(w) * 4);
  }
  for (int r = 0; r < h; ++r) {
    std::memcpy(dst + static_cast<size_t>(to.top + r) * ds + static_cast<size_t>(to.left) * 4,
                rows.data() + static_cast<size_t>(r) * static_cast<size_t>(w) * 4,
                static_cast<size_t>(w) * 4);
  }
  Changed(to);
}

bool Port::WritePng(const std::string& path) const {
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::unique_ptr<Port> NewPicture(int width, int height) {
  return std::make_unique<Port>(width, height);
}

void Semaphore::Wait() {
  std::unique_lock<std::mutex> guard(lock_);
  // The count is tested again under the lock after each wake-up, so a spurious one, or another
  // thread that took the count first, just leads to more waiting.
  ready_.wait(guard, [this] { return count_ > 0; });
  --count_;
}

void Semaphore::Signal() {
  std::lock_guard<std::mutex> guard(lock_);
  // A signal that finds nobody waiting stays in the count, and a later Wait can take it without
  // blocking. No owner is tracked, so a different thread may signal than the one that waited.
  ++count_;
  ready_.notify_one();
}

}  // namespace host
