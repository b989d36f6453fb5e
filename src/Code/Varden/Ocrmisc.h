// ocrmisc: the line reader's numeric helpers.
//
//   ocrmisc_init        fills the Gaussian table (1,024 bytes: entry i is
//                       exp(-(i / 256)^2 / 2) x 255, rounded)
//   addbump             adds a Gaussian of standard deviation `width` bins
//                       and mass about weight x 1,024 around `centre`
//   adduniform          spreads value x 1,024 evenly over `count` bins
//   smooth1dim19point   a 19-tap smoothing whose taps lie `step` / 4,096
//                       bins apart; taps outside the array are left out
#ifndef TALLOWMERE_CODE_VARDEN_OCRMISC_H
#define TALLOWMERE_CODE_VARDEN_OCRMISC_H

void ocrmisc_init();
int ocrmisc_normaltab(int i);
// Failed check before ocrmisc_init, for width <= 0 or weight outside 0..1023.
void addbump(int* histogram, int centre, int width, int weight, int length);
void adduniform(int* histogram, int value, int count);
void smooth1dim19point(const int* source, int* destination, int count, int step);
void ocrmisc_tidyup();

#endif
