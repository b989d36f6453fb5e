// The NIFF library's fraction: a signed 16-bit numerator and denominator.
// In memory the numerator is the low 16 bits of one 32-bit value, which this
// layout gives on our little-endian target; the file form is written field
// by field by the NIFF I/O library.
#ifndef TALLOWMERE_EXPORT_NIFFIO_NIFFRATIONAL_H
#define TALLOWMERE_EXPORT_NIFFIO_NIFFRATIONAL_H

#include <cstdint>

struct RATIONAL {
  int16_t numerator;
  int16_t denominator;
};

#endif
