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
#include "support/score/StreamBuilder.h"
#include "document/ItemStream.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"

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
namespace {

// Streams without their end marker, with markers doubled, and a chord cut
// short at the stream's end: every object can be selected and the caret
// placed anywhere without reading past a stream.
TEST(EditFixtureDocuments, DamagedStreamsAreBounded) {
  testsupport::EditorFixture page("full");
  testsupport::ScoreBuilder s(3);
  testsupport::ChordFields c;
  c.notes = {testsupport::NoteByte(16)};
  s.Slot(0).AbsoluteText(kMiscTitle, 500, 40, u"Damaged").EndOfPage();
  s.Slot(1).StavePosition(100, 100).Barline(9).Clef(1).Chord(c).EndOfLine().EndOfLine()
      .Chord(c).EndOfLine().EndOfPage();
  s.Slot(2).StavePosition(100, 200).Barline(9).Clef(7).Chord(c).EndOfLine()
      .Raw({0x24, 0x14, 0x00});  // four notes announced, none there
  s.Install();
  LayOutShownPage();
  for (int i = 0; i < ndrawn; ++i) {
    page.Select(i);
    for (int stave = -2; stave <= ndstaves; ++stave) {
      page.Caret(stave, 10 * i);
      seteditBlock();
    }
  }
  SUCCEED();
}

}  // namespace
