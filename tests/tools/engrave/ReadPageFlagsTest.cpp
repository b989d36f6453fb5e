// A read engraved page is put in order when it is copied into the score,
// not when it is first drawn: the score a read saves is the one
// saved again after laying the page out, and both export the same
// MusicXML, two voices and all.
#include <gtest/gtest.h>

#include <string>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

TEST(ReadPageFlags, DrawingAReadPageChangesNothing) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const std::string page = std::string(TM_ENGRAVED_CORPUS) + "/piano-p1-300.tif";
  auto r = testsupport::RunProgram(TM_TOOL, {"read", page, dir.Path("read.opt")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The edit tool lays the page out as the score window does, then saves.
  r = testsupport::RunProgram(TM_TOOL, {"edit", dir.Path("read.opt"), dir.Path("drawn.opt"), "--script", "-"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testsupport::ReadFileText(dir.Path("read.opt")), testsupport::ReadFileText(dir.Path("drawn.opt")));
  for (const char* name : {"read", "drawn"}) {
    r = testsupport::RunProgram(TM_TOOL, {"export", "musicxml", dir.Path(std::string(name) + ".opt"),
                                          dir.Path(std::string(name) + ".xml")});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string xml = testsupport::ReadFileText(dir.Path("read.xml"));
  EXPECT_EQ(xml, testsupport::ReadFileText(dir.Path("drawn.xml")));
  // The lower voice is written against the upper one.
  EXPECT_NE(std::string::npos, xml.find("<backup>"));
}

}  // namespace
