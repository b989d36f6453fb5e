/*
 * Loads PNG pictures, cuts them into strips of equal cells and draws single cells into GlobalDC. A
 * strip keeps its images and masks in two cairo surfaces of the same layout, so one x offset, i *
 * width, serves both. Adding a picture replaces the surfaces with wider ones and then raises the
 * count that the drawing and pixel calls check. loadToolbarButtonBitmaps walks the table from
 * ImageListSources to fill a map of named strips, which ImageListNamed searches; it has to run
 * before a name can be found.
 */
#include "platform/ImageList.h"

#include <cairo.h>

#include <algorithm>
#include <map>

#include "host/ResourceFolder.h"

namespace {
bool g_q4 = true;
}
bool KeypadLayoutQ4() { return g_q4; }
// Stores the choice and reloads nothing; the named lists stay as they are until
// loadToolbarButtonBitmaps runs again.
void SetKeypadLayoutQ4(bool q4) { g_q4 = q4; }

namespace {

std::unique_ptr<Picture> LoadPng(const std::string& sub, const std::string& name) {
  std::string folder = host::ResourceFolder(sub);
  if (folder.empty()) return nullptr;
  std::string path = folder + "/" + sub + "/" + name;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  // On failure cairo returns an error surface rather than null, so the status is tested and the
  // surface is still destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  auto p = std::make_unique<Picture>();
  p->width = cairo_image_surface_get_width(s);
  p->height = cairo_image_surface_get_height(s);
  // The stride is in bytes and may exceed width * 4, so rows are stepped on the byte pointer
  // before the cast to 32-bit pixels; the mask drops the unused or alpha byte.
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < p->width; ++x)
      p->pixels.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
  cairo_surface_destroy(s);
  return p;
}

}  // namespace

std::unique_ptr<Picture> GetPicture(int id) { return LoadPng("pictures", "pict-" + std::to_string(id) + ".png"); }
std::unique_ptr<Picture> GetColourIcon(int id) { return LoadPng("icons", "cicn-" + std::to_string(id) + ".png"); }

namespace {

cairo_surface_t* World(int width, int height) {
  // Sizes below 1 are raised to 1. A new cairo image surface starts zeroed, so cells not yet drawn
  // are black. The caller owns the result.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, width), std::max(1, height));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

uint32_t* Row(cairo_surface_t* s, int y) {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
}

// A world `width` wide holding the old one's pixels at the left.
bool Widen(cairo_surface_t** world, int oldWidth, int width, int height) {
  cairo_surface_t* grown = World(width, height);
  // On failure the old world is untouched and still belongs to the caller.
  if (!grown) return false;
  if (*world) {
    cairo_surface_flush(*world);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < oldWidth; ++x) Row(grown, y)[x] = Row(*world, y)[x];
    cairo_surface_destroy(*world);
  }
  // Cairo must be told about pixels written straight into the surface's memory.
  cairo_surface_mark_dirty(grown);
  *world = grown;
  return true;
}

// The picture drawn into x0 .. x0 + w of the world, nearest neighbour.
void DrawScaled(cairo_surface_t* world, const Picture& p, int x0, int w, int h, bool invert) {
  cairo_surface_flush(world);
  for (int y = 0; y < h; ++y) {
    // Samples at the centre of the target row: 56 picture rows into 28 give row 1 for y = 0 and
    // row 55 for y = 27. Since 2y + 1 is less than 2h, the result stays below p.height; the 64-bit
    // product avoids overflow.
    const int sy = int((2LL * y + 1) * p.height / (2LL * h));
    for (int x = 0; x < w; ++x) {
      const int sx = int((2LL * x + 1) * p.width / (2LL * w));
      host::Rgb c = p.pixels[size_t(sy) * size_t(p.width) + size_t(sx)];
      // Inverting turns black mask art into 255, which DrawMasked takes as full image, and white
      // into 0.
      Row(world, y)[x0 + x] = invert ? (~c & 0xFFFFFF) : c;
    }
  }
  cairo_surface_mark_dirty(world);
}

// DrawScaled indexes pixels without checks, so the vector must match the stated size exactly.
bool Usable(const Picture* p) {
  return p && p->width > 0 && p->height > 0 && p->pixels.size() == size_t(p->width) * size_t(p->height);
}

}  // namespace

// Both worlds start one cell wide with a count of 0; the first picture added replaces them, and
// nothing is copied from them.
P_ImageList::P_ImageList(int w, int h) : height(int16_t(h)), width(int16_t(w)) {
  imageWorld = World(w, h);
  maskWorld = World(w, h);
}

P_ImageList::~P_ImageList() {
  if (imageWorld) cairo_surface_destroy(imageWorld);
  if (maskWorld) cairo_surface_destroy(maskWorld);
}

// The list owns p_ and deletes it, which is why the class cannot be copied.
GuiImageList::GuiImageList(int width, int height) : p_(new P_ImageList(width, height)) {}
GuiImageList::~GuiImageList() { delete p_; }

int GuiImageList::AddBitmap(const Picture* picture) { return AddMaskedBitmap(picture, nullptr); }

int GuiImageList::AddMaskedBitmap(const Picture* picture, const Picture* mask) {
  P_ImageList& l = *p_;
  if (!Usable(picture) || !l.imageWorld || l.width <= 0 || l.height <= 0) return -1;
  // Whole cells only: a picture 90 wide with cells of 28 gives 3, and its 90 columns are then
  // squeezed into 84.
  const int n = picture->width / l.width;
  if (n == 0) return -1;
  const bool withMask = Usable(mask) && l.maskWorld;
  const int first = l.count, oldWidth = l.count * l.width, width = (l.count + n) * l.width;
  if (!Widen(&l.imageWorld, oldWidth, width, l.height)) return -1;
  // The mask strip grows even when no mask is given, so that image i stays at the same x in both;
  // its new cells remain black.
  if (l.maskWorld && !Widen(&l.maskWorld, oldWidth, width, l.height)) return -1;
  DrawScaled(l.imageWorld, *picture, oldWidth, n * l.width, l.height, false);
  if (withMask) DrawScaled(l.maskWorld, *mask, oldWidth, n * l.width, l.height, true);
  // The count rises after both strips have grown, so a failed add does not expose new indices.
  l.count += n;
  l.masked.resize(size_t(l.count), false);
  for (int i = first; i < l.count; ++i) l.masked[size_t(i)] = withMask;
  return first;
}

host::Rgb GuiImageList::Pixel(int i, int x, int y) const {
  const P_ImageList& l = *p_;
  // A bad index or position answers 0, which cannot be told from a black pixel.
  if (!l.imageWorld || i < 0 || i >= l.count || x < 0 || y < 0 || x >= l.width || y >= l.height) return 0;
  cairo_surface_flush(l.imageWorld);
  return Row(l.imageWorld, y)[i * l.width + x] & 0xFFFFFF;
}

host::Rgb GuiImageList::MaskPixel(int i, int x, int y) const {
  const P_ImageList& l = *p_;
  if (!HasMask(i) || !l.maskWorld || x < 0 || y < 0 || x >= l.width || y >= l.height) return 0;
  cairo_surface_flush(l.maskWorld);
  // This is the stored, inverted value: 0xFFFFFF where the mask picture was black.
  return Row(l.maskWorld, y)[i * l.width + x] & 0xFFFFFF;
}

void GuiImageList::BitmapSize(int* width, int* height) const {
  if (width) *width = p_->width;
  if (height) *height = p_->height;
}

void GuiImageList::Draw(int i, int x, int y, int w, int h) const {
  const P_ImageList& l = *p_;
  host::Port* port = GlobalDC;
  if (!port || !l.imageWorld || i < 0 || i >= l.count) return;
  if (w <= 0) w = l.width;
  if (h <= 0) h = l.height;
  cairo_surface_flush(l.imageWorld);
  for (int dy = 0; dy < h; ++dy) {
    const int sy = int((2LL * dy + 1) * l.height / (2LL * h));
    for (int dx = 0; dx < w; ++dx) {
      // Centre sampling inside the cell, as in DrawScaled: a cell 20 wide drawn 40 wide reads
      // column 0 at dx = 0 and column 19 at dx = 39, so it does not reach the neighbouring image.
      const int sx = int((2LL * dx + 1) * l.width / (2LL * w));
      const host::Rgb c = Row(l.imageWorld, sy)[i * l.width + sx] & 0xFFFFFF;
      if (c != l.transparent) port->SetPixel(x + dx, y + dy, c);
    }
  }
  port->Changed({x, y, x + w, y + h});
}

void GuiImageList::DrawMasked(int i, int x, int y) const {
  const P_ImageList& l = *p_;
  host::Port* port = GlobalDC;
  if (!port || !l.imageWorld || !l.maskWorld || i < 0 || i >= l.count) return;
  cairo_surface_flush(l.imageWorld);
  cairo_surface_flush(l.maskWorld);
  for (int dy = 0; dy < l.height; ++dy)
    for (int dx = 0; dx < l.width; ++dx) {
      const host::Rgb c = Row(l.imageWorld, dy)[i * l.width + dx] & 0xFFFFFF;
      // The key colour is skipped whatever the mask says.
      if (c == l.transparent) continue;
      const host::Rgb m = Row(l.maskWorld, dy)[i * l.width + dx] & 0xFFFFFF;
      const host::Rgb under = port->Pixel(x + dx, y + dy);
      host::Rgb out = 0;
      for (int shift : {16, 8, 0}) {
        const int a = int((m >> shift) & 0xFF), s = int((c >> shift) & 0xFF), d = int((under >> shift) & 0xFF);
        // Blends one channel by its own mask value, with 127 added to round to nearest: image 200
        // over port 100 with mask 128 gives (25600 + 12700 + 127) / 255 = 150. Mask 0 gives back
        // the port's value, so an image added without a mask leaves the port's colours unchanged.
        out |= host::Rgb((s * a + d * (255 - a) + 127) / 255) << shift;
      }
      port->SetPixel(x + dx, y + dy, out);
    }
  port->Changed({x, y, x + l.width, y + l.height});
}

std::vector<ImageListSource> ImageListSources(bool q4) {
  std::vector<ImageListSource> out;
  // Takes both layouts' picture numbers and keeps the one for q4; the mask number is the same in
  // either layout.
  auto add = [&](const std::string& name, int w, int h, int q4Id, int stdId, int mask = 0) {
    out.push_back({name, w, h, q4 ? q4Id : stdId, mask});
  };
  add("Numpad_Dn", 28, 28, 216, 161);
  add("Numpad_Dn_Voice1", 28, 28, 217, 162);
  add("Numpad_Dn_Voice2", 28, 28, 218, 163);
  add("Numpad_Dn_Voice3", 28, 28, 277, 265);
  add("Numpad_Dn_Voice4", 28, 28, 278, 266);
  add("Numpad_Up", 28, 28, 219, 164);
  add("Numpad_Up_Dark", 28, 28, 220, 165);
  add("NumpadHz_Dn", 56, 28, 221, 166);
  add("NumpadHz_Dn_Voice1", 56, 28, 222, 167);
  add("NumpadHz_Dn_Voice2", 56, 28, 223, 168);
  add("NumpadHz_Dn_Voice3", 56, 28, 279, 263);
  add("NumpadHz_Dn_Voice4", 56, 28, 280, 264);
  add("NumpadHz_Up", 56, 28, 224, 169);
  add("NumpadVt_Dn_Voice1", 28, 56, 226, 171);
  add("NumpadVt_Dn_Voice2", 28, 56, 227, 172);
  add("NumpadVt_Dn_Voice3", 28, 56, 281, 267);
  add("NumpadVt_Dn_Voice4", 28, 56, 282, 268);
  add("NumpadVt_Up", 28, 56, 228, 173);
  // Three consecutive pictures a tab, in this order: Tab5_On (t = 4, s = 2) is 243 in the Q4
  // layout and 188 in the other.
  static const char* const kTabStates[] = {"_Grey", "_Light", "_On"};
  for (int t = 0; t < 5; ++t)
    for (int s = 0; s < 3; ++s)
      add("Tab" + std::to_string(t + 1) + kTabStates[s], q4 ? 22 : 20, q4 ? 25 : 18, 229 + t * 3 + s,
          174 + t * 3 + s);
  const struct {
    const char* name;
    int q4Width, q4Id, stdId;
  } voices[] = {{"Voice1", 22, 244, 189}, {"Voice2", 20, 246, 191}, {"Voice3", 20, 273, 269},
                {"Voice4", 20, 275, 271}, {"AllVoices", 28, 248, 193}};
  for (const auto& v : voices) {
    add(std::string(v.name) + "_Off", q4 ? v.q4Width : 20, q4 ? 24 : 18, v.q4Id, v.stdId);
    // The "_On" picture directly follows the "_Off" one, so the table holds just the first number.
    add(std::string(v.name) + "_On", q4 ? v.q4Width : 20, q4 ? 24 : 18, v.q4Id + 1, v.stdId + 1);
  }
  const struct {
    const char* name;
    int width;
  } pieces[] = {{"Button_Left", 2}, {"Button_Right", 2}, {"Button_Middle", 1}, {"Button_MidLeft", 1},
                {"Button_MidRight", 1}};
  for (int pressed = 0; pressed < 2; ++pressed)
    for (int i = 0; i < 5; ++i) {
      std::string name = std::string(pieces[i].name) + (pressed ? "_In" : "");
      // The middle pieces go without their mask.
      int mask = i == 2 ? 0 : 206 + pressed * 5 + i;
      // The pressed set follows five numbers after the released one: Button_Right_In (pressed = 1,
      // i = 1) uses picture 257 or 202 with mask 212.
      add(name, pieces[i].width, 22, 251 + pressed * 5 + i, 196 + pressed * 5 + i, mask);
    }
  // These have picture 0, so the loader makes them as empty lists: their names are found, but
  // their count is 0.
  for (int pressed = 0; pressed < 2; ++pressed)
    for (int i = 0; i < 5; ++i)
      out.push_back({std::string(pieces[i].name) + (pressed ? "_In" : "") + "_Mask", pieces[i].width, 22, 0, 0});
  return out;
}

namespace {
std::map<std::string, std::unique_ptr<GuiImageList>>& Lists() {
  static std::map<std::string, std::unique_ptr<GuiImageList>> lists;
  return lists;
}
}  // namespace

// The map keeps ownership; the pointer is valid until the next loadToolbarButtonBitmaps, so look
// the name up again after a layout change.
GuiImageList* ImageListNamed(const std::string& name) {
  auto it = Lists().find(name);
  return it == Lists().end() ? nullptr : it->second.get();
}

void loadToolbarButtonBitmaps(bool q4Layout) {
  // Destroys the earlier lists first, which ends the life of pointers already handed out.
  Lists().clear();
  for (const ImageListSource& s : ImageListSources(q4Layout)) {
    auto list = std::make_unique<GuiImageList>(s.width, s.height);
    if (s.picture) {
      // A picture that fails to load is null and adds nothing, yet its list is still stored under
      // its name; a mask that fails to load leaves the image to be added without one.
      std::unique_ptr<Picture> p = GetPicture(s.picture);
      std::unique_ptr<Picture> m = s.mask ? GetPicture(s.mask) : nullptr;
      if (m) list->AddMaskedBitmap(p.get(), m.get());
      else list->AddBitmap(p.get());
    }
    Lists()[s.name] = std::move(list);
  }
}
