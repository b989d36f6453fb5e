// Drawing ports: cairo RGB24 image surfaces with a QuickDraw-like state.
//
// A port is what the drawing layer draws into: a window's backing surface,
// an off-screen picture or a printer page. It holds the pen (location, size,
// copy or exclusive-or mode, solid or 50% grey pattern), the fore and back
// colours, a clip rectangle and the text font. Coordinates are port pixels,
// (0, 0) the top-left pixel, y growing downwards; rectangles include left and
// top and exclude right and bottom.
//
// Lines, rectangles, ovals and polygons are drawn without anti-aliasing, so
// every pixel they touch holds exactly the fore colour and recolouring by
// exact match (changeBlockColour) stays exact. Glyphs are anti-aliased.
//
// Exclusive-or: each touched pixel becomes pixel ^ fore, bit by bit, so
// drawing the same shape twice restores the port (a fore colour made as
// a ^ b turns colour a into b and back).
//
// Every coordinate is held to 16 bits: values beyond the int16 range are
// clamped to it, never wrapped.
//
// A port may carry a DrawRecorder: the drawing layer records each call
// there in the caller's own coordinates, so tests and the tool's trace can
// compare drawings as text.
//
// A port is used by one thread at a time: callers that share one hold the
// drawing lock (GlobalDCMutex).
#ifndef TALLOWMERE_HOST_PORT_H
#define TALLOWMERE_HOST_PORT_H

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace host {

// 0x00RRGGBB, as an RGB24 pixel holds it.
typedef uint32_t Rgb;

enum class PenMode { Copy, Xor };
enum class PenPattern { Solid, Grey50 };  // Grey50: a 2 x 2 checker, (0, 0) set

struct PortPoint {
  int x = 0;
  int y = 0;
};

struct PortRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

struct PenState {
  PortPoint location;
  int size = 1;  // a square pen of size x size pixels, below and right of the location
  PenMode mode = PenMode::Copy;
  PenPattern pattern = PenPattern::Solid;
};

// The text font of a port: a family number of the font layer, QuickDraw
// style bits (1 bold, 2 italic, 4 underline) and a size in points, which at
// 72 dpi are pixels.
struct PortFont {
  int family = 0;
  int style = 0;
  int size = 12;
};

// One recorded drawing call. Coordinates are the caller's (for the GFX_
// calls: work-area units, y upwards); text is UTF-8.
struct DrawCall {
  std::string op;
  std::vector<int> coords;
  Rgb colour = 0;
  std::string font;  // family name; empty for calls that draw no text
  int size = 0;
  int style = 0;
  std::string text;
  bool hasText = false;
  // One line: op, the coordinates, "#rrggbb", then for text calls the font,
  // size, style and the text in double quotes (quotes and backslashes
  // escaped, control characters as \xNN).
  std::string Line() const;
};

class DrawRecorder {
 public:
  void Record(DrawCall call);
  const std::vector<DrawCall>& Calls() const { return calls_; }
  // Every call's line, each ended by a newline.
  std::string Text() const;
  void Clear() { calls_.clear(); }

 private:
  std::vector<DrawCall> calls_;
};

// Clamps a coordinate to the int16 range.
int Hold16(long long v);

class Port {
 public:
  // A white port of width x height pixels (each at least 1; larger than
  // 32767 is cut to it). The clip is the whole port.
  Port(int width, int height);
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The pixel at (x, y); 0 outside the port.
  Rgb Pixel(int x, int y) const;
  // Sets one pixel (clipped), whatever the pen.
  void SetPixel(int x, int y, Rgb colour);
  // Direct access to the rows (4 bytes a pixel, stride bytes a row). Call
  // Changed() after writing.
  uint8_t* Data();
  int Stride() const;
  void Changed(const PortRect& area);

  // The cairo surface and a context on it (its clip is the port's clip).
  // Code that draws through cairo itself flushes with Changed().
  cairo_surface_t* Surface() const { return surface_; }
  cairo_t* Context() const { return cr_; }

  // Pen.
  const PenState& Pen() const { return pen_; }
  void SetPen(const PenState& pen);
  void MoveTo(int x, int y);
  void SetPenSize(int size);  // at least 1
  void SetPenMode(PenMode mode) { pen_.mode = mode; }
  void SetPenPattern(PenPattern pattern) { pen_.pattern = pattern; }

  // Colours.
  Rgb ForeColour() const { return fore_; }
  Rgb BackColour() const { return back_; }
  void SetForeColour(Rgb colour) { fore_ = colour & 0xFFFFFF; }
  void SetBackColour(Rgb colour) { back_ = colour & 0xFFFFFF; }

  // Clip: always inside the port.
  PortRect Clip() const { return clip_; }
  void SetClip(const PortRect& clip);
  void ClearClip();

  // Font.
  const PortFont& Font() const { return font_; }
  void SetFont(const PortFont& font) { font_ = font; }

  // Drawing with the pen, in the fore colour, pen mode and pattern.
  // A line from the pen to (x, y), ending with the pen there; the pen
  // square is swept along it, so both ends are covered.
  void LineTo(int x, int y);
  void FrameRect(const PortRect& r);  // the pen inside the rectangle
  void PaintRect(const PortRect& r);
  void EraseRect(const PortRect& r);  // in the back colour, copy
  void FrameOval(const PortRect& r);
  void PaintOval(const PortRect& r);
  // Fills the polygon (pixel centres inside, even-odd rule).
  void PaintPolygon(const std::vector<PortPoint>& points);

  // Copies a rectangle of another port (or of this one) with its top-left
  // at (x, y); clipped on both sides.
  void CopyFrom(const Port& source, const PortRect& from, int x, int y);

  // Writes the port as a PNG file; false when it cannot be written.
  bool WritePng(const std::string& path) const;

  DrawRecorder* Recorder() const { return recorder_; }
  void SetRecorder(DrawRecorder* recorder) { recorder_ = recorder; }

 private:
  void Span(int y, int x0, int x1);  // pixels x0 .. x1 - 1 of row y
  void PaintMask(const PortRect& box, const std::vector<uint8_t>& mask);
  void FillPath(bool oval, const PortRect& r, const std::vector<PortPoint>* points);

  int width_;
  int height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
  PenState pen_;
  Rgb fore_ = 0x000000;
  Rgb back_ = 0xFFFFFF;
  PortRect clip_;
  PortFont font_;
  DrawRecorder* recorder_ = nullptr;
};

// An off-screen picture: a port that is no window's.
std::unique_ptr<Port> NewPicture(int width, int height);

// A counting semaphore (the drawing lock has a count of 1): Wait blocks
// without a time limit.
class Semaphore {
 public:
  explicit Semaphore(int count) : count_(count) {}
  void Wait();
  void Signal();

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  int count_;
};

}  // namespace host

// The port every GFX_ and Font_ call draws into; null until one is set.
extern host::Port* GlobalDC;

#endif
