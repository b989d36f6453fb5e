// musfeat: the 94-byte feature vector of a music symbol image.
//
//   bytes 0-89  the main edge features (Edgefeat.h, border 3)
//   byte 90     aspect: atan(w / h) in 1/100 degree x 29 / 1024, rounded;
//               0 for a thin upright shape, 255 for a flat wide one
//   byte 91     relative width, byte 92 relative height (size feature)
//   byte 93     0
//
// The size feature of a size in pixels against the stave spacing (1/1024
// px) is 64 x ln(1 + 4 x size in spacings), rounded down, in integers:
// (intlog(size x 2^20 + spacing x 256) - intlog(spacing x 1024) + ln 4) >> 14,
// clipped to 0..255.
#ifndef TALLOWMERE_CODE_VARDEN_MUSFEAT_H
#define TALLOWMERE_CODE_VARDEN_MUSFEAT_H

enum { MUSFEAT_NFEATURES = 94 };

// image: w x h bytes, 0 background, 1 ink; spacing > 0 in 1/1024 pixel.
void musfeat_features(unsigned char* out, const unsigned char* image, int w, int h, int spacing);
int musfeat_sizefeature(int size, int spacing);
int musfeat_aspect(int w, int h);

#endif
