// Strips of equal images (the toolbar and keypad pictures) and their
// loading for the two keypad layouts.
//
// A picture is "pictures/pict-N.png" of the resource folder: a horizontal
// strip of cells. Adding it appends as many whole cells as its width holds
// (a part cell at the right end is left out); a missing picture adds
// nothing.
#ifndef TALLOWMERE_PLATFORM_IMAGELIST_H
#define TALLOWMERE_PLATFORM_IMAGELIST_H

#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include <cstdint>

#include "host/Port.h"

// A picture: RGB pixels, row-major, width × height.
struct Picture {
  int width = 0, height = 0;
  std::vector<host::Rgb> pixels;
};
// Picture N of the resource folder, or null when it is missing or unreadable.
std::unique_ptr<Picture> GetPicture(int id);
// Colour icon N ("icons/cicn-N.png"), or null likewise.
std::unique_ptr<Picture> GetColourIcon(int id);

// The platform part of an image strip: two off-screen pictures (cairo image
// surfaces), the images side by side in one and their masks in the other;
// image i is x = i * width .. (i + 1) * width, y = 0 .. height in both.
struct P_ImageList {
  P_ImageList(int width, int height);
  ~P_ImageList();
  P_ImageList(const P_ImageList&) = delete;
  P_ImageList& operator=(const P_ImageList&) = delete;
  cairo_surface_t* imageWorld = nullptr;  // null when it cannot be made
  cairo_surface_t* maskWorld = nullptr;
  int16_t height = 0, width = 0;
  int32_t count = 0;
  host::Rgb transparent = 0xFF00FF;  // magenta: pixels of it are not drawn
  std::vector<bool> masked;          // whether image i came with a mask
};

class GuiImageList {
 public:
  GuiImageList(int width, int height);
  ~GuiImageList();
  GuiImageList(const GuiImageList&) = delete;
  GuiImageList& operator=(const GuiImageList&) = delete;
  // Appends picture width / image width images: the whole picture is drawn
  // into them, scaled by nearest neighbour (so the magenta key stays
  // exact). Answers the index of the first, or -1 when nothing was added
  // (no picture, or narrower than one image).
  int AddBitmap(const Picture* picture);
  // The same with the mask picture drawn into the mask strip, inverted.
  int AddMaskedBitmap(const Picture* picture, const Picture* mask);
  // Image i at (x, y) of the current port (GlobalDC), at its size or scaled
  // to w x h (0 keeps that axis); magenta pixels leave the port as it was.
  // An index past the count draws nothing.
  void Draw(int i, int x, int y) const { Draw(i, x, y, 0, 0); }
  void Draw(int i, int x, int y, int w, int h) const;
  // Through its mask: white shows the image, black the port, grey between.
  void DrawMasked(int i, int x, int y) const;
  void BitmapSize(int* width, int* height) const;
  int Count() const { return int(p_->count); }
  int Width() const { return p_->width; }
  int Height() const { return p_->height; }
  // Pixel (x, y) of image i; of its mask likewise (0 without one).
  host::Rgb Pixel(int i, int x, int y) const;
  bool HasMask(int i) const { return i >= 0 && i < Count() && p_->masked[size_t(i)]; }
  host::Rgb MaskPixel(int i, int x, int y) const;

 private:
  P_ImageList* p_;
};

// The keypad layout the pictures and cursors are loaded for: Q4 until the
// user's choices say otherwise (GFX_Setup then runs again).
bool KeypadLayoutQ4();
void SetKeypadLayoutQ4(bool q4);

// The image lists by name ("Numpad_Dn", "Button_Left_In" ...), as the last
// loadToolbarButtonBitmaps made them; null for a name not made.
GuiImageList* ImageListNamed(const std::string& name);
// Destroys the lists of an earlier call and makes them for the layout
// (Q4 when `q4Layout`), filling each from its picture.
void loadToolbarButtonBitmaps(bool q4Layout);
// The picture numbers a list is filled from in a layout (the list first,
// then its mask picture, 0 for none), for tests and tools.
struct ImageListSource {
  std::string name;
  int width, height;
  int picture, mask;
};
std::vector<ImageListSource> ImageListSources(bool q4Layout);

#endif
