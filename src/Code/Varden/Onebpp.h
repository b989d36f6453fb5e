// onebpp: the engine's 1-bit page image.
//
// The image lives in an image record laid out as a one-sprite area of an
// older windowing system, all fields 32-bit little-endian words:
//   0 area size, 4 sprite count (1), 8 first sprite (16), 12 free (76 + image),
//   16 next sprite (60 + image), 20 name (12 bytes), 32 width in words - 1,
//   36 height - 1, 40 first bit (0), 44 last bit ((w - 1) mod 32), 48 image
//   offset (60), 52 mask offset (60), 56 mode (18), 60 palette (white,
//   white, black, black), 76 the image: h rows of ceil(w / 32) words.
// In a row, pixel c is bit (c mod 32) of word c / 32; 1 is black; the
// padding bits after the last pixel belong to no pixel.
//
// The page image is taken over from the application's bitmap (same row
// layout) by onebpp_tallowmerebmpsetup, which also finds the vertical
// segments (Vertsegs.h); a page without any vertical black run, including
// a page of no pixels, is refused with "Xnovsegs" and leaves no image.
// Queries clip to the image where they say so; the find operations start
// on a pixel of the colour they name (a failed check otherwise).
//
// onebpp_gen_ operations work on any record of this layout.
#ifndef TALLOWMERE_CODE_VARDEN_ONEBPP_H
#define TALLOWMERE_CODE_VARDEN_ONEBPP_H

#include <cstdint>

// A byte-per-pixel copy of a rectangle of the page; pixels outside the page
// read as 0.
struct subimage8bpp {
  int32_t top;
  int32_t left;
  int32_t nofrows;
  int32_t nofcols;
  unsigned char** rows;  // first byte of each row
  unsigned char* pixels;
};

const char* onebpp_tallowmerebmpsetup(const unsigned char* bitmap, int w, int h, int dotted);
void onebpp_tidyup();
int64_t onebpp_memoryforimage(int w, int h);
void onebpp_makeblankimage(unsigned char* record, int w, int h, const char* name);
void onebpp_makecopyofimage();
void onebpp_restorecopyofimage();
const char* onebpp_loadsetup(const char* fileref);
// Whether a page image is present.
int onebpp_haveimage();

int onebpp_getwidth();
int onebpp_getheight();
int onebpp_getnofwordsinrow();
uint32_t* onebpp_getrowptr(int row);
int onebpp_getpixel(int row, int column);
void onebpp_setpixel(int row, int column, int black);
void onebpp_erasehorizline(int row, int c0, int c1);
int onebpp_blackinrow(int row, int c0, int c1);
int onebpp_blackincol(int column, int r0, int r1);
int onebpp_blackinrect(int r0, int c0, int r1, int c1);
int onebpp_findrightofblack(int row, int column, int limit);
int onebpp_findleftofblack(int row, int column, int limit);
int onebpp_findtopofblack(int row, int column, int minrow);
int onebpp_findbottomofblack(int row, int column, int limit);
int onebpp_findrightofwhite(int row, int column, int limit);
int onebpp_findleftofwhite(int row, int column, int limit);
int onebpp_findtopofwhite(int row, int column, int minrow);
int onebpp_findbottomofwhite(int row, int column, int limit);
int onebpp_mostlyhorizgapcost(int r0, int c0, int r1, int c1, int w, const int* costs);
int onebpp_mostlyvertgapcost(int r0, int c0, int r1, int c1, int w, const int* costs);
int onebpp_threewidegapcount(int r0, int c0, int r1, int c1);
void onebpp_getarea8bpp(unsigned char* buffer, int top, int left, int rows, int columns);
void onebpp_create8bppsubimage(subimage8bpp* sub);
void onebpp_kill8bppsubimage(subimage8bpp* sub);

int onebpp_gen_getwidth(const unsigned char* record);
int onebpp_gen_getheight(const unsigned char* record);
int onebpp_gen_getnofwordsinrow(const unsigned char* record);
uint32_t* onebpp_gen_getrowptr(unsigned char* record, int row);
int onebpp_gen_getpixel(const unsigned char* record, int row, int column);
void onebpp_gen_setpixel(unsigned char* record, int row, int column, int black);
int onebpp_gen_blackinrow(const unsigned char* record, int row, int c0, int c1);
int onebpp_gen_blackinrect(const unsigned char* record, int r0, int c0, int r1, int c1);

#endif
