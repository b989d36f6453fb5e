// The committed fixture documents are what their maker makes, and each opens
// in the editor's fixture as the page it describes.
#include <gtest/gtest.h>

#include <string>

#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "document/PageRecord.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "support/editor/EditorFixture.h"

namespace {

TEST(EditFixtureDocuments, CommittedCopiesAreWhatTheMakerMakes) {
  testsupport::TempFolder dir;
  const testsupport::ToolResult made = testsupport::RunProgram(TM_EDIT_FIXTURES, {dir.Path()});
  ASSERT_EQ(0, made.status) << made.err;
  for (const std::string& name : testsupport::EditDocumentNames()) {
    const std::string leaf = name + ".opt";
    EXPECT_EQ(testsupport::ReadFileText(dir.Path(leaf)),
              testsupport::ReadFileText(std::string(TM_TEST_DATA) + "/edit/" + leaf))
        << leaf << ": remake with make-edit-fixtures tests/data/edit";
  }
}

TEST(EditFixtureDocuments, PagesLayOutAsDescribed) {
  {
    testsupport::EditorFixture f("two-voices");
    // Two systems of four staves, the invisible one not drawn, and one
    // rectangle for every drawn object.
    EXPECT_EQ(6, ndstaves);
    EXPECT_EQ(ndrawn, openScan.nObjRects);
    EXPECT_EQ(6, pagenstaves);
  }
  {
    testsupport::EditorFixture f("full");
    EXPECT_EQ(4096, ndrawn);
    EXPECT_EQ(12, ndstaves);
  }
}

}  // namespace
