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

  // The same two glyphs as a list with truth: the ring is a "0", the square
  // a look-alike that must not be accepted.
  ASSERT_TRUE(testsupport::WriteFileText(dir.Path("glyphs.tsv"),
                                         "p.tif\t12,10,24,26\t0\tdrawn\t16\tclean\np.tif\t30,30,38,38\t\tdrawn\t8\tclean\n"));
  r = testsupport::RunProgram(TM_TOOL, {"ocr", "--truth", dir.Path("glyphs.tsv"), "--priority", "--templates", t});
  EXPECT_EQ(r.out,
            "{\"ok\":true,\"glyphs\":1,\"correct\":1,\"wrong_accepted\":0,\"confusers\":1,\"confusers_accepted\":0,"
            "\"accuracy\":1.0000,\"clean14\":1,\"clean14_above99\":1,\"confusion\":{\"0\":{\"0\":1},"
            "\"confuser\":{\"-\":1}}}\n")
      << r.err;
  // The ring's two strokes, measured: found once each, the hole closed all round.
  r = testsupport::RunProgram(TM_TOOL, {"textchrs", "measure", dir.Path("t.txt"), dir.Path("glyphs.tsv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"characters\":{\"0\":{\"glyphs\":1,\"read\":1}}"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"compared\":1,\"found\":1,\"failed\":0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"top\":{\"angle\":[0.0,0.0,0.0,0.0,0.0],\"closed\":[100.0,100.0,100.0,100.0,100.0]"),
            std::string::npos)
      << r.out;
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
  // A truth list that is missing, or has a line that is no glyph.
  r = testsupport::RunProgram(TM_TOOL, {"ocr", "--truth", dir.Path("none.tsv")});
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(testsupport::WriteFileText(dir.Path("bad.tsv"), "p.tif\t3,3,3,9\t0\n"));
  r = testsupport::RunProgram(TM_TOOL, {"ocr", "--truth", dir.Path("bad.tsv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("bad.tsv:1: not a glyph line"), std::string::npos) << r.out;
  r = testsupport::RunProgram(TM_TOOL, {"textchrs", "measure", dir.Path("none.txt"), dir.Path("bad.tsv")});
  EXPECT_EQ(r.status, 1);
}

}  // namespace
