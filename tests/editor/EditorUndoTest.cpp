// The editor's side of the undo ring: what a snapshot keeps of the editor,
// and how it comes back on the page the snapshot restored.
#include <gtest/gtest.h>

#include <memory>

#include "document/UndoRing.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/Selection.h"
#include "platform/WindowLayer.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "support/editor/EditorFixture.h"

namespace {

using testsupport::EditorFixture;

int g_restored = 0;

TEST(EditorUndo, SelectionNotesAndScrollGoWithASnapshot) {
  EditorFixture page("two-voices");
  InstallEditorUndoHooks();
  g_EditorWindows.viewRestored = [] { ++g_restored; };
  // A chord selected with one note chosen, in a multi-selection.
  ASSERT_TRUE(page.Select(7, {1}));
  addMultiSelection(7);
  addMultiSelection(12);
  outputHScroll = 40;
  outputVScroll = -300;
  auto slot = std::make_unique<UndoSlot>();
  g_UndoHooks.CaptureEditorState(slot.get());

  clearSelection();
  outputHScroll = outputVScroll = 0;
  g_UndoHooks.RestoreEditorState(slot.get());
  EXPECT_EQ("edit=7 sel=7 multi=[7,12] notes=[1]", EditorFixture::SelectionText());
  EXPECT_EQ(40, outputHScroll);
  EXPECT_EQ(-300, outputVScroll);
  EXPECT_EQ(1, g_restored);
  // The edit block holds the chord again.
  EXPECT_EQ(4, editMode);
  EXPECT_EQ(7, OrigBytes);

  // A snapshot of a longer page: what this page has no object for stays
  // unselected.
  slot->editrectn = ndrawn + 5;
  slot->editmultn[1] = int16_t(ndrawn);
  g_UndoHooks.RestoreEditorState(slot.get());
  EXPECT_EQ("edit=-1 sel=-1 multi=[7] notes=[1]", EditorFixture::SelectionText());
  g_EditorWindows.viewRestored = nullptr;
  g_UndoHooks = UndoHooks{};
  outputHScroll = outputVScroll = 0;
}

TEST(EditorUndo, FullPageAndEmptyPage) {
  EditorFixture full("full");
  // Every object of a full page can be selected, the last one included.
  EXPECT_TRUE(full.Select(4095));
  EXPECT_FALSE(full.Select(4096));
  // A page with no drawn objects has no insertion point.
  ndrawn = 0;
  ndstaves = 0;
  full.Caret(-2, 100);
  EXPECT_FALSE(seteditBlock());
  full.Caret(0, 100);
  EXPECT_FALSE(seteditBlock());
}

}  // namespace
