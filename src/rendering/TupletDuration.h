// The time n tuplet notes of total written duration d take: d x 3/2 for n
// a power of two from 2 to 256, else d x 2^(k-1) / n with 2^k the smallest
// power of two not below n (k at most 8). Counts below 2 take d as it is.
#ifndef TALLOWMERE_RENDERING_TUPLETDURATION_H
#define TALLOWMERE_RENDERING_TUPLETDURATION_H

int TupletDuration(int n, int d);

#endif
