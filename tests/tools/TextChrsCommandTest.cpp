// The textchrs and ocr subcommands: a training text compiled into a
// template file, a drawn glyph read against it, and the failures.
#include <gtest/gtest.h>

#include <string>

#include "pagegen/lib/Bitmap.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Any side: closed share 0-100, open position anywhere.
const char kAny[] = "0 100 0 100 0 255 0 255 0 0\n";
// A ring ("0"): its ink and a required hole closed on every side; and an
// "x" that needs a hole it will not find on a solid glyph.
std::string Training() {
  std::string any4 = std::string(kAny) + kAny + kAny + kAny;
  std::string closed4;
  for (int i = 0; i < 4; ++i) closed4 += "75 100 75 100 0 255 0 255 0 0\n";
  return "/ring/ '0' 0 2 0 0 0 0 0 1\n"
         "/ink/ 0 16 0 16 0 16 0 16 0 16 0 16 0 0 1 1 0 16 0 16 1 1\n" + any4 +
         "/hole/ 6 10 6 10 0 16 0 16 0 16 0 16 0 0 1 1 0 16 0 16 0 1\n" + closed4 +
         "/cross/ 'x' 0 1 0 0 0 0 0 0\n"
         "/hole/ 6 10 6 10 0 16 0 16 0 16 0 16 0 0 1 1 0 16 0 16 0 1\n" + closed4 + "0\n";
}

class TextChrsCommand : public ::testing::Test {
 protected:
  testsupport::TempFolder dir{"tm-textchrscmd"};
};

TEST_F(TextChrsCommand, CompilesATrainingTextAndReadsAGlyphWithIt) {
  ASSERT_TRUE(testsupport::WriteFileText(dir.Path("t.txt"), Training()));
  auto r = testsupport::RunProgram(TM_TOOL, {"textchrs", "compile", dir.Path("t.txt"), dir.Path("TextChrs")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"ok\":true,\"templates\":2,\"bytes\":1564}\n");
  EXPECT_EQ(testsupport::ReadFileBytes(dir.Path("TextChrs")).size(), 1564u);

  pagegen::Bitmap page(40, 40);
  page.fill(10, 12, 26, 24);
  for (int y = 13; y < 23; ++y)
    for (int x = 15; x < 21; ++x) page.set(y, x, 0);
  page.fill(30, 30, 38, 38);
  std::string error;
  ASSERT_TRUE(pagegen::WriteTiff(page, 300, dir.Path("p.tif"), &error)) << error;
  const std::string t = dir.Path("TextChrs");
  r = testsupport::RunProgram(TM_TOOL, {"ocr", dir.Path("p.tif"), "12,10,24,26", "--priority", "--templates", t});
  EXPECT_EQ(r.out, "{\"ok\":true,\"char\":\"0\",\"score\":100}\n") << r.err;
  // The solid square has no hole; only "x" may be the answer, at score 0.
  r = testsupport::RunProgram(TM_TOOL, {"ocr", dir.Path("p.tif"), "30,30,38,38", "--only-x", "--templates", t});
  EXPECT_EQ(r.out, "{\"ok\":true,\"char\":\"x\",\"score\":0}\n") << r.err;
}

TEST_F(TextChrsCommand, FailuresAreReported) {
  auto r = testsupport::RunProgram(TM_TOOL, {"textchrs", "compile", dir.Path("none.txt"), dir.Path("out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(dir.Path("none.txt")), std::string::npos) << r.out;
  EXPECT_FALSE(testsupport::ReadFileBytes(dir.Path("out")).size());
  r = testsupport::RunProgram(TM_TOOL, {"textchrs", "make", "a", "b"});
  EXPECT_EQ(r.status, 2);
  r = testsupport::RunProgram(TM_TOOL, {"ocr", dir.Path("none.tif"), "0,0,1,1"});
  EXPECT_EQ(r.status, 1);
  r = testsupport::RunProgram(TM_TOOL, {"ocr", dir.Path("none.tif"), "0,0,1"});
  EXPECT_EQ(r.status, 2);
}

}  // namespace
