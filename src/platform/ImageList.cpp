#include "platform/ImageList.h"

#include <cairo.h>

#include <map>

#include "host/ResourceFolder.h"

namespace {
bool g_q4 = true;
}
bool KeypadLayoutQ4() { return g_q4; }
void SetKeypadLayoutQ4(bool q4) { g_q4 = q4; }

namespace {

std::unique_ptr<Picture> LoadPng(const std::string& sub, const std::string& name) {
  std::string folder = host::ResourceFolder(sub);
  if (folder.empty()) return nullptr;
  std::string path = folder + "/" + sub + "/" + name;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  auto p = std::make_unique<Picture>();
  p->width = cairo_image_surface_get_width(s);
  p->height = cairo_image_surface_get_height(s);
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

int GuiImageList::Cells(const Picture* p) const {
  if (!p || width_ <= 0 || height_ <= 0 || p->height < height_) return 0;
  return p->width / width_;
}

namespace {
std::vector<host::Rgb> Cut(const Picture* p, int cell, int w, int h, bool invert) {
  std::vector<host::Rgb> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      host::Rgb c = p->pixels[size_t(y * p->width + cell * w + x)];
      out.push_back(invert ? (~c & 0xFFFFFF) : c);
    }
  return out;
}
}  // namespace

int GuiImageList::AddBitmap(const Picture* picture) { return AddMaskedBitmap(picture, nullptr); }

int GuiImageList::AddMaskedBitmap(const Picture* picture, const Picture* mask) {
  int cells = Cells(picture);
  if (cells == 0) return -1;
  int first = Count();
  bool masked = mask && Cells(mask) >= cells;
  for (int i = 0; i < cells; ++i) {
    images_.push_back(Cut(picture, i, width_, height_, false));
    masks_.push_back(masked ? Cut(mask, i, width_, height_, true) : std::vector<host::Rgb>{});
  }
  return first;
}

host::Rgb GuiImageList::Pixel(int i, int x, int y) const {
  if (i < 0 || i >= Count() || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return images_[size_t(i)][size_t(y * width_ + x)];
}

host::Rgb GuiImageList::MaskPixel(int i, int x, int y) const {
  if (!HasMask(i) || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return masks_[size_t(i)][size_t(y * width_ + x)];
}

std::vector<ImageListSource> ImageListSources(bool q4) {
  std::vector<ImageListSource> out;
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
      add(name, pieces[i].width, 22, 251 + pressed * 5 + i, 196 + pressed * 5 + i, mask);
    }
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

GuiImageList* ImageListNamed(const std::string& name) {
  auto it = Lists().find(name);
  return it == Lists().end() ? nullptr : it->second.get();
}

void loadToolbarButtonBitmaps(bool q4Layout) {
  Lists().clear();
  for (const ImageListSource& s : ImageListSources(q4Layout)) {
    auto list = std::make_unique<GuiImageList>(s.width, s.height);
    if (s.picture) {
      std::unique_ptr<Picture> p = GetPicture(s.picture);
      std::unique_ptr<Picture> m = s.mask ? GetPicture(s.mask) : nullptr;
      if (m) list->AddMaskedBitmap(p.get(), m.get());
      else list->AddBitmap(p.get());
    }
    Lists()[s.name] = std::move(list);
  }
}
