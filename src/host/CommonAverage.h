// The robust mean the recognisers and the engine share: the mean of the
// largest group of values lying within a tolerance of one of them. Kept in
// the lowest layer because the engine may reach nothing above host/.
#ifndef TALLOWMERE_HOST_COMMONAVERAGE_H
#define TALLOWMERE_HOST_COMMONAVERAGE_H

// For each value in order, the values within `tolerance` of it (itself
// included) form its group; the integer mean of the first largest group is
// the answer. 0 for an empty or null array.
int CommonAverage(const int* values, int count, int tolerance);

#endif
