// smooth, smoo3232: Gaussian smoothing of int arrays and of a 32 x 32 byte
// image, in integers.
//
// A kernel holds the centre weight, the weights at distance 1, 2, ... and a
// terminating 0; centre once and every other weight twice sum to exactly
// 2048. There are 27, one per sigma 2^(k/16) for k = -15, -9, -3 and the
// odd k from 1 to 47; kernelfromscale picks the one whose interval holds s.
//
// Scales up to 8 convolve directly; 8 < s < 256 go through repeated 1-2-1
// sums at growing steps and a kernel on the coarser grid. Values above
// 2^20 - 1 are halved first (and the result scaled back) so that every sum
// stays within 32 bits. Zeroed edges read 0 outside the array; mirrored
// edges read element k + 1 at place -k and element n - k at place n - 1 + k
// (a read that would leave the array is a failed check).
#ifndef TALLOWMERE_CODE_VARDEN_SMOOTH_H
#define TALLOWMERE_CODE_VARDEN_SMOOTH_H

// The kernel for scale s, and its sigma.
const int* kernelfromscale(double s);
double smooth_kernelsigma(const int* kernel);

void smooth_scaled_zeroed(int* a, int n, double scale);
void smooth_scaled_mirrored(int* a, int n, double scale);
void smooth_addbump(int* a, int n, int height, int centre, double scale);
void smooth_1_2_1(int* a, int n);
// out: 32 x 32 ints, rows 1 to 30 written; in: 32 x 32 bytes.
void smoo3232_5x5(int* out, const unsigned char* in);
void smooth_tidyup();

#endif
