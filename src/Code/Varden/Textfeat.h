// textfeat: the feature vectors and the size and position measures of a
// letter image (one byte a pixel, 0 or 1, w columns by h rows).
//
//   main (96 bytes)      the 90 main edge features (border 3), then the
//                        aspect six times (bytes 90-95)
//   fast (40 bytes)      the fast edge features
//   very fast (12 bytes) the very-fast edge features
//
// Aspect = round(intatan2(w, h) x 160 / 1024): 0 for a thin upright letter,
// 251 for a flat one. Boldness = intsqrt(ink x 2^14) / h, truncating.
//
// The five measures, in this order everywhere: bottom against the baseline,
// top against the x-height line, top against the capital line, capital
// height against the letter's height, en width against the letter's width.
// Each has a ratio form (1/1024) and an angle form (intatan2 units). The
// text levels give the position measures the letter's height as their
// scale, and the trainer of the learned text file does the same.
#ifndef TALLOWMERE_CODE_VARDEN_TEXTFEAT_H
#define TALLOWMERE_CODE_VARDEN_TEXTFEAT_H

enum {
  TEXTFEAT_NMAIN = 96,
  TEXTFEAT_NFAST = 40,
  TEXTFEAT_NVFAST = 12,
  TEXTFEAT_NMEASURES = 5,
};

void textfeat_features(unsigned char* main, unsigned char* fast, unsigned char* veryfast,
                       const unsigned char* image, int w, int h);
int textfeat_aspect(int w, int h);
// 0 for an image with no rows.
int textfeat_boldf(const unsigned char* image, int w, int h);

// Ratio forms, rounded (halves away from zero); a scale or a denominator
// below 1 counts as 1.
int textfeat_bot_abot(int bottom, int baseline, int scale);
int textfeat_top_atop(int top, int xheightline, int scale);
int textfeat_top_Btop(int top, int capitalline, int scale);
int textfeat_aBhtDIVht(int height, int capitalheight);
int textfeat_enwdDIVwd(int width, int enwidth);
// Angle forms.
int textfeat_atnbot_abot(int bottom, int baseline, int scale);
int textfeat_atntop_atop(int top, int xheightline, int scale);
int textfeat_atntop_Btop(int top, int capitalline, int scale);
int textfeat_atnaBhtDIVht(int height, int capitalheight);
int textfeat_atnenwdDIVwd(int width, int enwidth);

void textfeat_tidyup();

#endif
