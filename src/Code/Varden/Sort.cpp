// sort: qsort, distinct records and the three sorts of the text reader.
#include "Code/Varden/Sort.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Code/Varden/Environ.h"

// Hands the records to std::qsort, which promises no order among records that compare equal.
// Counts of 0 and 1 skip the call, so records may then be null.
void qksort(void* records, int n, int size, sort_compare compare) {
  tm_insist(compare != nullptr && size > 0 && n >= 0);
  if (n > 1) std::qsort(records, static_cast<size_t>(n), static_cast<size_t>(size), compare);
}

// Sorting brings equal records together, so comparing with the last kept one is enough: 3 1 3 2
// sorts to 1 2 3 3 and answers 3. What lies past that count is left over.
int makedistinct(void* records, int n, int size, sort_compare compare) {
  if (n <= 1) return n;
  qksort(records, n, size, compare);
  char* base = static_cast<char*>(records);
  int kept = 1;
  for (int i = 1; i < n; ++i) {
    char* rec = base + static_cast<size_t>(i) * size;
    char* last = base + static_cast<size_t>(kept - 1) * size;
    if (compare(last, rec) != 0) {
      // memcpy must not be given overlapping blocks, so a record already in place is not copied.
      if (kept != i) std::memcpy(base + static_cast<size_t>(kept) * size, rec, static_cast<size_t>(size));
      ++kept;
    }
  }
  return kept;
}

void sortrefpattsbestfirst(int32_t* entries, int n) {
  tm_insist(entries != nullptr || n == 0);
  // The int16_t cast restores the sign: a low half of 0xFFFF is -1 and sorts before 0.
  auto distance = [](int32_t e) { return static_cast<int16_t>(static_cast<uint32_t>(e) & 0xFFFFu); };
  std::sort(entries, entries + std::max(n, 0), [&](int32_t a, int32_t b) { return distance(a) < distance(b); });
}

void sortposstextshapesleftright(posstextshape* records, int n) {
  tm_insist(records != nullptr || n == 0);
  auto centre = [](const posstextshape& s) { return s.left + s.width / 2; };
  std::sort(records, records + std::max(n, 0), [&](const posstextshape& a, const posstextshape& b) {
    if (centre(a) != centre(b)) return centre(a) < centre(b);
    return a.top < b.top;
  });
}

void insertionsortforvsegs(textvseg* records, int n) {
  tm_insist(records != nullptr || n == 0);
  for (int i = 1; i < n; ++i) {
    textvseg r = records[i];
    int j = i - 1;
    // Strict comparisons stop at an equal record, which keeps the sort stable.
    while (j >= 0 && (records[j].column > r.column || (records[j].column == r.column && records[j].top > r.top))) {
      records[j + 1] = records[j];
      --j;
    }
    records[j + 1] = r;
  }
}
