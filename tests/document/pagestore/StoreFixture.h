// A fresh page store folder for each test, the page store's state reset,
// and the messages shown while the test ran.
#ifndef TALLOWMERE_TESTS_DOCUMENT_PAGESTORE_STOREFIXTURE_H
#define TALLOWMERE_TESTS_DOCUMENT_PAGESTORE_STOREFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Sprite.h"
#include "support/core/TempFolder.h"
#include "support/core/Files.h"

namespace pagestoretest {

namespace fs = std::filesystem;

std::u16string Program(const fs::path& p);

// The text message `msgno` shows (formatted with `arg` when it takes one).
std::string MessageText(int msgno, int arg = 0);

// A 1-bit page image of width x height pixels in a Mem_ block; `ink` says
// which pixels are black.
template <class F>
sprite_areainfo* MakePage(int width, int height, F ink);
sprite_areainfo* NewBlankPage(int width, int height);
int64_t AreaBytes(sprite_areainfo* area);  // headers and rows

struct StoreTest : testing::Test {
  void SetUp() override;
  void TearDown() override;
  fs::path Store() const { return root / "Morvantic" / "ZodedUrura_v5"; }
  // Messages shown since the test began (UTF-8 texts).
  bool Shown(int msgno, int arg = 0) const;
  // Adds a scan record with this store number directly to the table.
  void AddRecord(int scanId, const char16_t* name = u"page");

  testsupport::TempFolder folder{"tm-pagestore"};  // removed after TearDown
  fs::path root;
  std::vector<std::string> alerts;
};

template <class F>
sprite_areainfo* MakePage(int width, int height, F ink) {
  sprite_areainfo* area = NewBlankPage(width, height);
  const int rowBytes = int(Sprite_RowBytes(1, width));
  unsigned char* rows = Sprite_Image(area);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (ink(x, y)) rows[size_t(y) * rowBytes + x / 8] |= uint8_t(1u << (x % 8));
  return area;
}

}  // namespace pagestoretest

#endif
