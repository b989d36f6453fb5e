// Helpers of the page-image tests: PGM pages, 1-bit pictures drawn from
// text, and measures of what a page holds (long runs, small components).
#ifndef TALLOWMERE_TESTS_IMAGEINPUT_PAGETOOLS_H
#define TALLOWMERE_TESTS_IMAGEINPUT_PAGETOOLS_H

#include <string>
#include <vector>

#include "imageinput/PageImage.h"

namespace pagetools {

// An 8-bit grey picture from a binary PGM (P5, maxval 255); empty on failure.
imageinput::PageImage ReadPgm(const std::string& path);
std::string PagePath(const std::string& name);  // a page drawn by the render script

// A 1-bit picture from rows of '#' (ink) and '.' (paper).
imageinput::PageImage FromText(const std::vector<std::string>& rows);
// A blank 1-bit or grey picture filled with `value` (ink / grey level).
imageinput::PageImage Filled(int width, int height, int bpp, int value);
// Grey page thresholded at 128 into 1 bit.
imageinput::PageImage ToBits(const imageinput::PageImage& grey);

// Rows holding a horizontal run of ink at least `length` long.
int RowsWithRun(const imageinput::PageImage& bits, int length);
// Number of 8-connected ink components whose size lies in [minSize, maxSize].
int Components(const imageinput::PageImage& bits, int minSize, int maxSize);
long InkCount(const imageinput::PageImage& bits);
bool SamePixels(const imageinput::PageImage& a, const imageinput::PageImage& b);
// Padding bits beyond the width are all zero in every row.
bool PaddingClear(const imageinput::PageImage& bits);

}  // namespace pagetools

#endif
