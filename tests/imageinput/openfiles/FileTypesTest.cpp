// File kinds by extension, system type and first bytes; the page-count
// file reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "OpenFixture.h"
#include "imageinput/DscPages.h"
#include "imageinput/FileTypes.h"
#include "platform/File.h"
#include "support/core/TempFolder.h"
#include "support/core/Files.h"

namespace openfiles {
namespace {

// The test folders give file-system paths, while the code under test takes the program's
// colon-separated ones. A path that cannot be converted fails the test here but still comes back,
// empty.
std::u16string ProgramPath(const std::string& posix) {
  const std::u16string p = testsupport::ProgramPath(posix);
  EXPECT_FALSE(p.empty()) << posix;
  return p;
}

TEST(FileKinds, ByExtensionIgnoringCase) {
  const struct {
    const char16_t* ext;
    int kind;
  } cases[] = {
      {u".bmp", FILEKIND_BMP}, {u".BMP", FILEKIND_BMP},   {u".tif", FILEKIND_TIFF},
      {u".TIFF", FILEKIND_TIFF}, {u".Pdf", FILEKIND_PDF}, {u".opt", FILEKIND_SCORE},
      {u".png", 0},            {u"", 0},                  {u".tifx", 0},
  };
  // The whole extension has to match: ".tifx" is no TIFF, and 0 means no known kind.
  for (const auto& c : cases) EXPECT_EQ(FileKindOfExtension(c.ext), c.kind) << Utf8(c.ext);
  EXPECT_EQ(ExtensionOfPath(u":a.b:c"), u"");  // a dot in a folder name is no extension
  EXPECT_EQ(ExtensionOfPath(u":a:c.d.TIF"), u".TIF");
}

TEST(FileKinds, FromContents) {
  const testsupport::TempFolder folder("filekinds");
  ASSERT_TRUE(folder.Made());
  const std::string dir = folder.Path();
  const struct {
    const char* leaf;
    // A plain literal ends at its first zero byte, so the "midi" file holds just the four letters
    // MThd and is still known by them. The TIFF entries pass a length to keep their zeros.
    std::string bytes;
    const char16_t* ext;   // GetFileExtensionFromContents
    // The two answers differ for MIDI, which has a system type but gets no extension; "song.MID"
    // gets that type from its name, whatever its bytes. The TIFF number 42 has to be in the byte
    // order named by the first two letters, hence the refused "wrongorder".
    uint32_t type;         // SystemFileType
  } cases[] = {
      {"intel", std::string("II*\0rest", 8), u".tif", kFileTypeTiff},
      {"motorola", std::string("MM\0*rest", 8), u".tif", kFileTypeTiff},
      {"wrongorder", std::string("MM*\0rest", 8), u"", 0},
      {"pdf", "%PDF-1.4\n", u".pdf", kFileTypePdf},
      {"short", "%PD", u"", 0},
      {"score", "Manscrpt\5\0\0\0", u".opt", kFileTypeScore},
      {"midi", "MThd\0\0\0\6", u"", kFileTypeMidi},
      {"song.MID", "not a midi header", u"", kFileTypeMidi},
      {"text", "hello world", u"", 0},
      {"empty", "", u"", 0},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.leaf;
    testsupport::WriteFileText(path, c.bytes);
    const std::u16string p = ProgramPath(path);
    // Filled beforehand, so the function has to clear the buffer when it knows no kind, and for
    // the missing file below.
    char16_t ext[16] = u"junk";
    GetFileExtensionFromContents(p.c_str(), ext);
    EXPECT_EQ(std::u16string(ext), c.ext) << c.leaf;
    EXPECT_EQ(SystemFileType(p.c_str()), c.type) << c.leaf;
  }
  char16_t ext[16] = u"junk";
  GetFileExtensionFromContents((ProgramPath(dir) + u":missing").c_str(), ext);
  EXPECT_EQ(ext[0], 0);
}

TEST(DscPagesReader, CountsAndMedia) {
  const struct {
    const char* text;
    // Taken from the %%Pages comment, while the pages described come from the %%Page lines, so the
    // two can differ. A count that is negative, no number or too large for an int gives 0.
    int count;
    size_t pages;  // pages described
  } cases[] = {
      {"%!PS-Adobe-3.0\n%%Pages: 3\n%%Page: 1 1\n%%Page: 2 2\n%%Page: 3 3\n", 3, 3},
      {"%%Pages: (atend)\n%%Page: 1 1\n%%Trailer\n%%Pages: 1\n", 1, 1},
      {"%%Pages: (atend)\n%%Page: 1 1\n", 0, 1},  // promised count never given
      {"%%Pages: 0\n", 0, 0},
      {"%%Pages: -2\n", 0, 0},
      {"%%Pages: lots\n", 0, 0},
      {"%%Pages: 99999999999\n", 0, 0},
      {"%%Pages:\t2\r%%Page: 1 1\r%%Page: 2 2\r", 2, 2},  // old Mac line ends
      {"no comments at all", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    const DscPages d = ReadDscPagesFromText(c.text);
    EXPECT_EQ(d.count, c.count) << c.text;
    EXPECT_EQ(d.media.size(), c.pages) << c.text;
  }
}

TEST(DscPagesReader, PageMediaInPoints) {
  const DscPages d = ReadDscPagesFromText(
      "%%Pages: 4\n%%Page: 1 1\n%%PageMedia: y842x595\n%%Page: 2 2\n%%PageMedia: y841.89x595.28\n"
      "%%Page: 3 3\n%%PageMedia: garbage\n%%Page: 4 4\n%%PageMedia: y14400x-3\n"
      "%%Page: 5 5\n%%PageMedia: y-14400x-14400\n%%Page: 6 6\n%%PageMedia: ynanx1\n");
  // Six entries although %%Pages says 4: the stated count does not limit the pages described. The
  // height comes first in the comment, so y842x595 is 595 wide and 842 high.
  ASSERT_EQ(d.media.size(), 6u);
  EXPECT_DOUBLE_EQ(d.media[0].width, 595);
  EXPECT_DOUBLE_EQ(d.media[0].height, 842);
  EXPECT_NEAR(d.media[1].height, 841.89, 1e-9);
  EXPECT_EQ(d.media[2].width, 0);  // unreadable: unknown
  // A box given from its upper corner is rendered at its full size.
  EXPECT_DOUBLE_EQ(d.media[3].width, 3);
  EXPECT_DOUBLE_EQ(d.media[3].height, 14400);
  EXPECT_DOUBLE_EQ(d.media[4].width, 14400);
  EXPECT_DOUBLE_EQ(d.media[4].height, 14400);
  EXPECT_EQ(d.media[5].width, 0);
  // A line far longer than a DSC line is cut, not overrun.
  const std::string longLine = "%%Pages: 2\n%%Page: 1 1\n%%PageMedia: y10x" + std::string(5000, '9') + "\n";
  // The overlong line stands last, and the count read before it must survive.
  EXPECT_EQ(ReadDscPagesFromText(longLine).count, 2);
}

}  // namespace
}  // namespace openfiles
