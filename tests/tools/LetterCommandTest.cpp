// The letter subcommand: a drawn letter read against references made from
// it, its measures against given levels, and the failures.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Textfeat.h"
#include "Code/Varden/Textlref.h"
#include "pagegen/lib/Bitmap.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Draws a small ring as the letter 'o', builds a file of learned references from that same
// drawing, and runs the letter subcommand on both. Put32 stores a number low byte first and
// PutWords packs feature bytes on top of it; Learned uses the two to lay out the file record by
// record. Since the reference is taken from the drawn pixels, the expected scores can be worked
// out by hand. The failure test varies one argument at a time and looks for the message in the
// JSON.
void Put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// Takes the n feature bytes in pairs, one 32-bit word for each pair: 96 bytes become 48 words, or
// 192 bytes of the file. n should be even, as an odd last byte is dropped, and b must already be
// large enough.
void PutWords(std::vector<unsigned char>& b, size_t at, const unsigned char* f, int n) {
  for (int k = 0; k < n / 2; ++k) Put32(b, at + 4 * size_t(k), edgefeat_refword(f[2 * k], 0, f[2 * k + 1], 0));
}

class LetterCommand : public ::testing::Test {
 protected:
  testsupport::TempFolder dir{"tm-lettercmd"};
  pagegen::Bitmap page{40, 40};
  // The letter covers rows 10 to 25 and columns 12 to 23, so its bottom edge lies at 26, the first
  // of the --levels given below.
  const int top = 10, left = 12, w = 12, h = 16;

  void SetUp() override {
    ASSERT_TRUE(dir.Made());
    page.fill(top, left, top + h, left + w);
    page.fill(top + 3, left + 3, top + h - 3, left + w - 3);  // fill sets; clear the hole
    // The hole is 6 by 10 pixels, which leaves a ring 3 pixels thick with 192 - 60 = 132 pixels of
    // ink; the bold check below counts on that number.
    for (int r = top + 3; r < top + h - 3; ++r)
      for (int c = left + 3; c < left + w - 3; ++c) page.set(r, c, 0);
  }
  std::string Tiff(const pagegen::Bitmap& b, const std::string& leaf) {
    std::string path = dir.Path(leaf), error;
    EXPECT_TRUE(pagegen::WriteTiff(b, 300, path, &error)) << error;
    return path;
  }
  // One reference at every level, exactly the drawn ring, for 'o'.
  std::string Learned() {
    // Only the letter's own box is copied, row after row, so that the features are those of the
    // cropped ring without the page around it.
    std::vector<unsigned char> ring(size_t(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ring[size_t(y * w + x)] = static_cast<unsigned char>(page.get(top + y, left + x));
    unsigned char m[TEXTFEAT_NMAIN], f[TEXTFEAT_NFAST], v[TEXTFEAT_NVFAST];
    edgefeat_init();
    textfeat_features(m, f, v, ring.data(), w, h);
    // The vector starts as zeros, so fields not set below are zero in the file. Its size is the
    // header plus one record of each of the four kinds.
    std::vector<unsigned char> b(TEXTLREF_HEADERSIZE + TCLASS_SIZE + TMAINREF_SIZE + TFASTREF_SIZE + TVFASTREF_SIZE);
    Put32(b, 4, 1);
    Put32(b, 12, 1);
    Put32(b, 16, 1);
    Put32(b, 20, 1);
    // The records follow the header in a fixed order: class, main, fast, very fast. Here at is the
    // start of the current record and must grow by that record's size before the next is filled.
    size_t at = TEXTLREF_HEADERSIZE;
    b[at] = 'o';
    at += TCLASS_SIZE;
    b[at + 8] = 'o';
    // This 800 comes back as "min" in the output and is what the raw score of 864 is measured
    // against.
    Put32(b, at + 20, 800);
    Put32(b, at + 24, 1);
    PutWords(b, at + 48, m, 96);
    at += TMAINREF_SIZE;
    Put32(b, at + 4, 1);
    Put32(b, at + 8, 30000);
    PutWords(b, at + 20, f, 40);
    at += TFASTREF_SIZE;
    Put32(b, at + 4, 1);
    Put32(b, at + 8, 30000);
    PutWords(b, at + 20, v, 12);
    const std::string path = dir.Path("Text");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    return path;
  }
};

TEST_F(LetterCommand, ReadsADrawnLetter) {
  const std::string learned = Learned();
  auto r = testsupport::RunProgram(TM_TOOL, {"letter", Tiff(page, "o.tif"), "--learned", learned, "--levels",
                                             "26,14,6", "--en", "10"});
  ASSERT_EQ(r.status, 0) << r.err;
  // raw 96 x 9; relative 9 x (864 - 800); cost between 10 and 46.
  EXPECT_NE(r.out.find("\"candidates\":[{\"char\":\"o\",\"raw\":864,\"min\":800,\"rel\":576,\"cost\":16}]"),
            std::string::npos)
      << r.out;
  // The 132 pixels of ink are scaled by 16384 before the integer root and the result is divided by
  // the height of 16.
  EXPECT_NE(r.out.find("\"bold\":" + std::to_string(intsqrt(132 * 16384) / h)), std::string::npos) << r.out;
  // bottom 26 on the baseline; top 10 four rows above the x-height line.
  const std::string m = "\"measures\":[[0,0],[" + std::to_string(textfeat_top_atop(10, 14, h)) + "," +
                        std::to_string(textfeat_atntop_atop(10, 14, h)) + "],";
  EXPECT_NE(r.out.find(m), std::string::npos) << r.out;
}

TEST_F(LetterCommand, FailuresAreReported) {
  const std::string learned = Learned();
  // The blank page has no pixel set. The bar on the wide one runs from column 5 to 120, about 115
  // pixels, which is over the limit of 100.
  pagegen::Bitmap blank(30, 30), wide(130, 20);
  wide.fill(5, 5, 10, 120);
  std::ofstream(dir.Path("bad"), std::ios::binary) << "not learned";
  struct {
    std::vector<std::string> args;
    const char* message;
  } const rows[] = {
      {{"letter", Tiff(blank, "blank.tif"), "--learned", learned}, "no ink"},
      {{"letter", Tiff(wide, "wide.tif"), "--learned", learned}, "a letter is read up to 100 x 80"},
      {{"letter", Tiff(page, "o.tif"), "--learned", dir.Path("bad")}, "cannot load the learned text references"},
      {{"letter", Tiff(page, "o.tif"), "--learned", dir.Path("absent")}, "Xreaddat"},
      {{"letter", Tiff(page, "o.tif"), "--levels", "1,2"}, "--levels takes"},
      {{"letter", dir.Path("absent.tif")}, "absent.tif"},
      {{"letter"}, "the letter image is missing"},
  };
  for (const auto& row : rows) {
    auto r = testsupport::RunProgram(TM_TOOL, row.args);
    // Any status but 0 will do here; the message tells the failures apart, and it must be in the
    // JSON on stdout.
    EXPECT_NE(r.status, 0) << row.message;
    EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos);
    EXPECT_NE(r.out.find(row.message), std::string::npos) << r.out;
  }
}

}  // namespace
