// Reading the page-description file that Ghostscript's pdf2dsc script
// writes for a PDF: only what the import needs, the page count ("%%Pages:")
// and each page's media size ("%%PageMedia: y<height>x<width>", points).
//
// Notes:
//  1. "%%Pages: (atend)" defers the count to a later "%%Pages:" line.
//  2. A count that is missing, not a number, negative or above kMaxDscPages
//     reads as 0 pages (nothing to import).
//  3. Lines are read up to 255 bytes; the rest of a longer line is skipped.
//  4. A page without a readable media line has size 0 x 0 (unknown).
//  5. A negative media size (a box given from its upper corner) is its
//     magnitude: the page is rendered that large all the same.
#ifndef TALLOWMERE_IMAGEINPUT_DSCPAGES_H
#define TALLOWMERE_IMAGEINPUT_DSCPAGES_H

#include <cstdio>
#include <string>
#include <vector>

constexpr int kMaxDscPages = 100000;

struct DscPageSize {
  double width = 0;   // points
  double height = 0;
};

struct DscPages {
  int count = 0;
  std::vector<DscPageSize> media;  // by page from 1, for the pages described
};

DscPages ReadDscPages(FILE* file);
DscPages ReadDscPagesFromText(const std::string& text);

#endif
