// ioutils: white-space-separated tokens and lines of an engine data file.
//
// Both answer the number of characters stored in buf (at most n - 1, always
// zero-terminated), 0 at the end of the file. The character that ends the
// token or line is pushed back. A token longer than the buffer loses the
// one character that did not fit; the next call goes on with the rest.
#ifndef TALLOWMERE_CODE_VARDEN_IOUTILS_H
#define TALLOWMERE_CODE_VARDEN_IOUTILS_H

#include <cstdio>

int ioutils_scan(FILE* f, char* buf, int n);     // separators: \t \n \v \f \r space
int ioutils_getline(FILE* f, char* buf, int n);  // separators: \n \v \f \r

#endif
