// Pre-processing of page pictures into the 1-bit page image of the page
// shown: grey map, histograms, the threshold that ignores stave lines,
// inversion of negative pages, skew search and rotation, quarter and half
// turns, speckle clean-up, cropping and the white border.
//
// Everything runs on the main thread, one picture at a time. Stages that
// take long open the progress dialog with their own title message:
//   531 threshold, 532 inversion, 533 half turn, 534 conversion to black
//   and white, 535 median, 536 right-angle test, 537 skew search,
//   538 rotation, 539 quarter turn, 540 resampling, 541 content search,
//   755 clean-up, 1173 crop.
#ifndef TALLOWMERE_IMAGEINPUT_PREPROCESS_H
#define TALLOWMERE_IMAGEINPUT_PREPROCESS_H

#include <cstdint>
#include <string>
#include <vector>

#include "imageinput/PageImage.h"
#include "imageinput/PixelAccess.h"
#include "imageinput/ScanNames.h"

namespace imageinput {

// QuickDraw rectangle: 16-bit top, left, bottom, right in page pixels.
struct Rect {
  int16_t top = 0, left = 0, bottom = 0, right = 0;
};

// What pre-processing keeps of the page shown: its 1-bit image, the size
// recorded for it, its resolution and the picture's name.
struct ScanPage {
  PageImage image;
  int width = 0;
  int height = 0;
  int dpi = 300;
  std::string imageName;
};

// Reads the picture's size and name back into the page record; every stage
// that replaces the picture calls it.
void ReadBackSize(ScanPage& page, const PageImage& picture);

// One palette colour with 16-bit components.
struct PaletteColour {
  uint16_t red = 0, green = 0, blue = 0;
};

// The picture being pre-processed and the settings the pipeline consults.
struct PreprocessState {
  ScanPage openScan;          // the result: its 1-bit image
  PageImage scannedgreyArea;  // the loaded picture (1, 4 or 8 bits)
  std::u16string scannedFile; // program path of the picture (its side file is "%s.stv")
  bool preview = false;       // a scan preview
  bool autoRotate = true;     // preference AutoRotate
  bool showBWWarning = false; // preference ShowBWWarning
  bool readUsingHNP = false;  // handwritten-music mode
  int currRotation = 0;
  const ScanStoreView* scans = nullptr;  // for the next scan name of a side-file image

  // What the last run found, for the tool and the tests.
  struct Result {
    double skew = 0;       // angle the page was rotated by (degrees)
    bool turned = false;   // a quarter turn anticlockwise was part of it
    bool inverted = false; // the picture was a negative
    int threshold = -1;    // grey threshold (0..255 scale), -1 for 1-bit input
    bool sideFile = false;
  } result;
};

// White level of the last threshold allowed to set it; -1 before the first.
extern int whitePos;

// ---- pipeline -------------------------------------------------------------

// Turns state.scannedgreyArea (levels 2, 16 or 256) into state.openScan's
// upright, deskewed, cleaned 1-bit image. False after message 445 (levels),
// 446 (no memory) or a preview without content.
bool PreProcessImage(PreprocessState& state, int levels, bool cropAfterScan);

// The 256-byte map from packed palette indices to packed grey levels, or
// null after message 617 when the palette has more than 256 colours.
const uint8_t* NormalisePalette(const PaletteColour* palette, int bitsPerPixel);

// hist has `levels` entries (2, 16 or 256).
void MakeHistogram(const PageImage& picture, double* hist, int levels);
// Inverts a negative picture in place (and makes the histogram again);
// answers whether it did.
bool AutoInvert(PreprocessState& state, double* hist, int levels);
void MakeNonStavelineHistogram(PreprocessState& state, double* hist, int levels);
int GetGreyThreshold(const double* hist, int levels, bool showProgress, bool keepWhite);
bool ResampleImageTo256(PreprocessState& state, int levels);
bool ConvertToBW(PreprocessState& state, int threshold);
double GetMSE(int first, int split, int end, const double* hist);

// ---- skew, rotation, turns ------------------------------------------------

// Skew of state.scannedgreyArea in degrees (near 90 for a page on its side).
double GetSkewAngle(PreprocessState& state, int levels, int threshold);
// The same on any picture: levels 2 (1-bit) or 256 (8-bit grey).
double SkewOfPicture(const PageImage& picture, int dpi, int levels, int threshold,
                     bool showProgress);

constexpr int kSkewMemoSize = 7296;  // 20 slots a degree, 3648 for 0 degrees
double FindAngle(double centre, double range, double step, std::vector<double>& memo,
                 const PageImage& picture, int dpi);
double GetA(double cosl, double sinl, const PageImage& picture, int uc, int vc, bool steep,
            int dpi);
double GetH(double cosl, double sinl, int v, bool* out, const PageImage& picture, int uc,
            bool steep);

// Rotates a 1-bit source into `destination` (angle 0: hands it over).
// False after message 446; the source is then unchanged.
bool RotateBWImage(double angle, PageImage& source, PageImage& destination);
// Rotates the 8-bit state.scannedgreyArea and thresholds it into
// state.openScan's image.
bool RotateGreyImage(PreprocessState& state, double angle, int threshold);

// True when the page lies on its side (its long dark runs are vertical).
bool IsAtRightAngle(const PageImage& picture, int dpi, int levels, int threshold);
// Turns the page a quarter anticlockwise when it lies on its side.
bool AutoRotate90(ScanPage& page);
bool Rotate90(PageImage& picture);    // quarter turn anticlockwise
bool Rotate90CW(PageImage& picture);  // quarter turn clockwise
bool Rotate90(ScanPage& page);
bool Rotate90CW(ScanPage& page);
void UpsideDown(ScanPage& page);      // half turn in place
uint8_t reverseEndian(uint8_t byte);

// ---- clean-up, cropping, border ------------------------------------------

// Fills holes in porous ink and removes specks. With no pixels given works on
// the page's image and shows its own progress.
void cleanUpImage(PreprocessState& state, uint8_t* pixels = nullptr, int rowBytes = 0);
void CleanUpPlane(const BitPlane& plane, int dpi, bool handwritten, bool showProgress);

// Content rectangle of the page's image widened by half an inch.
bool SetBoundary(ScanPage& page, Rect* rect);
bool Crop(ScanPage& page, const Rect& rect);
bool CropPicture(PageImage& picture, const Rect& rect);
bool autoCropImage(ScanPage& page);
void makewhiteborder(ScanPage& page);
void MakeWhiteBorder(const BitPlane& plane);
// 3 x 3 median of an 8-bit picture (levels 256) or majority of a 1-bit one
// (levels 2); other levels leave the picture as it is.
bool MedianFilter(PageImage& picture, int levels);

// Max and Min of two ints.
inline int Max(int a, int b) { return a > b ? a : b; }
inline int Min(int a, int b) { return a < b ? a : b; }

}  // namespace imageinput

#endif
