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

class GuiImageList {
 public:
  GuiImageList(int width, int height) : width_(width), height_(height) {}
  // Appends the picture's whole cells; answers the index of the first one,
  // or -1 when nothing was added (no picture, or narrower than a cell).
  int AddBitmap(const Picture* picture);
  // The same, each cell followed in the mask store by its inverted mask cell.
  int AddMaskedBitmap(const Picture* picture, const Picture* mask);
  int Count() const { return int(images_.size()); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Pixel (x, y) of image i; masks[i] likewise (empty without a mask).
  host::Rgb Pixel(int i, int x, int y) const;
  bool HasMask(int i) const { return i >= 0 && i < int(masks_.size()) && !masks_[size_t(i)].empty(); }
  host::Rgb MaskPixel(int i, int x, int y) const;

 private:
  int Cells(const Picture* p) const;
  int width_, height_;
  std::vector<std::vector<host::Rgb>> images_, masks_;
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
