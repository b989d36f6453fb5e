// Collation shared by the free comparisons and the string classes.
#ifndef TALLOWMERE_CODE_UNICODE_UTILS_UNICOLLATE_H
#define TALLOWMERE_CODE_UNICODE_UTILS_UNICOLLATE_H

#include <cstddef>

namespace unicollate {

enum Mode {
  kIgnoreCase,  // case, width and composition ignored; diacritics count
  kCaseCounts,  // width and composition ignored; case and diacritics count
  kPlain,       // the default collation with no options
};

// The order of a[0..la) against b[0..lb): below 0, 0 or above 0.
int Compare(Mode mode, const char16_t* a, size_t la, const char16_t* b, size_t lb);

}  // namespace unicollate

#endif
