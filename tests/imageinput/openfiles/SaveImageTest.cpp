// Saving the opened page as TIFF, BMP and PICT, and the remembered paths.
#include <gtest/gtest.h>

#include "OpenFixture.h"
#include "document/PageStoreLinks.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/PixelAccess.h"
#include "imageinput/SaveImage.h"
#include "platform/File.h"
#include "platform/Sprite.h"
#include "support/core/TempFolder.h"

namespace openfiles {
namespace {

using SaveImage = OpenFilesTest;

// Turns a POSIX path into the form the save functions take. It uses EXPECT_FALSE because a fatal
// assertion cannot be used in a function that returns a value; a path that cannot be converted
// fails the test, but the empty string still goes back to the caller.
std::u16string Program(const std::string& posix) {
  const std::u16string p = testsupport::ProgramPath(posix);
  EXPECT_FALSE(p.empty()) << posix;
  return p;
}

TEST_F(SaveImage, TiffRoundTripAndRememberedPath) {
  WriteBmp(Path("page.bmp"), 300, 200, 300, 2);
  Open({Path("page.bmp")});
  ASSERT_EQ(m_stored.size(), 1u);
  // Emptied first, so that the zero found after the failed save shows that this save remembered
  // nothing.
  TIFFileChecked[0] = 0;

  // A folder that does not exist: nothing is remembered.
  EXPECT_FALSE(SaveTIFFFile(Program(Path("missing/page.tif")).c_str()));
  EXPECT_EQ(TIFFileChecked[0], 0);

  const std::u16string out = Program(Path("saved.tif"));
  ASSERT_TRUE(SaveTIFFFile(out.c_str()));
  EXPECT_EQ(std::u16string(TIFFileChecked), out);
  EXPECT_EQ(std::u16string(tiffPath), out);
  // The next save goes to the remembered file.
  EXPECT_TRUE(SaveTIFFFile(TIFFileChecked));

  int size = 0, w = 0, h = 0, mode = 0, dpi = 0;
  // A null result means success here. The size it fills in is what the buffer below is built from.
  ASSERT_EQ(Sprite_PreLoad(out.c_str(), &size, &w, &h, &mode, &dpi, true), nullptr);
  imageinput::PageImage& shown = OpenedPage().openScan.image;
  EXPECT_EQ(w, shown.width());
  EXPECT_EQ(h, shown.height());
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(dpi, 300);
  // The sprite starts 16 bytes into the area, so the buffer must be larger than the size just
  // reported. Both fields are set before Sprite_Load, which is handed only the pointer and the
  // path and has no other argument to tell it the buffer's length.
  std::vector<uint8_t> area(size_t(size) + 2048);
  auto* a = reinterpret_cast<sprite_areainfo*>(area.data());
  a->areasize = int32_t(area.size());
  a->firstoffset = 16;
  ASSERT_EQ(Sprite_Load(a, out.c_str()), nullptr);
  // The loaded copy's row length is worked out apart from the shown image's rows, and pixels are
  // compared instead of bytes, so different padding at the row ends would not matter.
  const int rowBytes = int(Sprite_RowBytes(1, w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(imageinput::IsInk(Sprite_Image(a) + size_t(y) * rowBytes, x),
                imageinput::IsInk(shown.row(y), x)) << x << "," << y;
}

TEST_F(SaveImage, BmpAndPictShareTheirRememberedPath) {
  WriteBmp(Path("page.bmp"), 300, 200, 300);
  Open({Path("page.bmp")});
  const std::u16string bmp = Program(Path("saved.bmp")), pict = Program(Path("saved.pict"));
  ASSERT_TRUE(SaveBMPFile(bmp.c_str()));
  EXPECT_EQ(std::u16string(BmpFileChecked), bmp);
  ASSERT_TRUE(SavePICTFile(pict.c_str()));
  // Both savers write the same buffer, so the PICT path has replaced the BMP path. The local copy
  // in bmp is what still finds the first file below.
  EXPECT_EQ(std::u16string(BmpFileChecked), pict);
  EXPECT_EQ(std::u16string(bmpPath), pict);
  EXPECT_FALSE(SaveWaveFile(bmp.c_str()));
  // A BMP written from the shown page carries its resolution.
  int size = 0, w = 0, h = 0, mode = 0, dpi = 0;
  ASSERT_EQ(Sprite_PreLoad(bmp.c_str(), &size, &w, &h, &mode, &dpi, true), nullptr);
  EXPECT_EQ(dpi, 300);
}

// No Open call comes first, so there is no page to save; the call must return false and leave the
// emptied path empty.
TEST_F(SaveImage, NothingOpenedNothingSaved) {
  BmpFileChecked[0] = 0;
  EXPECT_FALSE(SaveBMPFile(Program(Path("x.bmp")).c_str()));
  EXPECT_EQ(BmpFileChecked[0], 0);
}

}  // namespace
}  // namespace openfiles
