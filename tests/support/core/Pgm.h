// Grey test pages: the binary PGM files (P5, maxval 255) that the page
// scripts draw, read for tests, benchmarks and page generators.
#ifndef TALLOWMERE_TESTS_SUPPORT_CORE_PGM_H
#define TALLOWMERE_TESTS_SUPPORT_CORE_PGM_H

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct GreyPage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height, row by row, 0 black
  const uint8_t* row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
};

// False (and an empty page) for a file that is not a whole P5 PGM of maxval
// 255.
bool ReadPgm(const std::string& path, GreyPage* page);

}  // namespace testsupport

#endif
