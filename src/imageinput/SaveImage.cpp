// The page image savers.
#include "imageinput/SaveImage.h"

#include "document/PageStoreLinks.h"
#include "imageinput/OpenQueue.h"
#include "platform/Sprite.h"

// Three savers share Save and differ in the writer and in the pair of remembered paths they set:
// TIFF has its own pair, BMP and PICT share one. The paths change only after the writer has
// succeeded, so a failed save keeps the earlier ones.
char16_t TIFFileChecked[260] = {};
char16_t BmpFileChecked[260] = {};

namespace {

void Remember(char16_t* a, char16_t* b, const char16_t* path) {
  int i = 0;
  // Cuts the path to 259 units, leaving the last of 260 for the terminator.
  for (; path[i] && i < 259; ++i) a[i] = b[i] = path[i];
  a[i] = b[i] = 0;
}

using Writer = sprite_error* (*)(sprite_areainfo*, const char16_t*);

bool Save(Writer write, const char16_t* path, char16_t* checked, char16_t* defaultPath) {
  if (!path || !*path) return false;
  imageinput::PageImage& image = OpenedPage().openScan.image;
  UseOpenedPageAsShown();
  // The writers answer 707 for a missing image themselves.
  auto* area = image.empty() ? nullptr
                             : reinterpret_cast<sprite_areainfo*>(
                                   const_cast<uint8_t*>(image.area().data()));
  // A non-null error from the writer means failure.
  if (write(area, path)) return false;
  Remember(checked, defaultPath, path);
  return true;
}

}  // namespace

bool SaveTIFFFile(const char16_t* path) { return Save(Sprite_SaveTIFF, path, TIFFileChecked, tiffPath); }
bool SaveBMPFile(const char16_t* path) { return Save(Sprite_Save, path, BmpFileChecked, bmpPath); }
bool SavePICTFile(const char16_t* path) { return Save(Sprite_SavePict, path, BmpFileChecked, bmpPath); }
bool SaveWaveFile(const char16_t*) { return false; }
