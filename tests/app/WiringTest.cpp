#include "app/Wiring.h"

#include <gtest/gtest.h>

#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "document/StaveChannels.h"
#include "editor/Editor.h"
#include "editor/ScoreClicks.h"
#include "export/MIDIWriter.h"
#include "imageinput/OpenQueue.h"
#include "reading/task/ReadingTask.h"
#include "text/TextTemplates.h"
#include "ui/WindowStandIns.h"

namespace {

// Start-up leaves the opened pages going to the page store, and the shown
// page and the buttons at the headless state of their libraries.
TEST(Wiring, InstallsThePageStoreForOpenedPages) {
  g_PageStoreHooks = PageStoreHooks();
  g_OpenQueueLinks = OpenQueueLinks();
  InstallProgramHooks();
  EXPECT_NE(g_PageStoreHooks.LoadMainSprite, nullptr);
  EXPECT_NE(g_OpenQueueLinks.setDpi, nullptr);
  EXPECT_NE(g_OpenQueueLinks.LoadManscrpt, nullptr);
  EXPECT_EQ(g_PageStoreHooks.ShownPage, nullptr);
  EXPECT_NE(g_ScoreWindow.instrumentButtons, nullptr);
  EXPECT_EQ(&Buttons(), g_ScoreWindow.instrumentButtons());
  // Pages marked to be read start the reading task.
  EXPECT_EQ(g_OpenQueueLinks.autoReadPages, autoReadPages);
  // A saved score and a saved MIDI file ask the bad-timing warning first,
  // and the shown page is laid out by the page drawing.
  EXPECT_NE(g_ScoreDocHooks.reportBadTiming, nullptr);
  EXPECT_NE(g_MIDIBadTimingCheck, nullptr);
  EXPECT_NE(g_ScoreWindow.drawOpenPageInvisibly, nullptr);
  // Save and Save As go through the file dialogs.
  EXPECT_NE(g_ScoreDocHooks.FileSave, nullptr);
  EXPECT_NE(g_ScoreDocHooks.FileSaveAs, nullptr);
  // An edit marks its page edited in the view-pages pane.
  EXPECT_NE(g_EditorWindows.updateEditedFlag, nullptr);
  // The score window's clicks are the editor's, its menus and dialogs the
  // windows'.
  EXPECT_EQ(g_EditorAnswers.outputClicked, ScoreWindowClicked);
  EXPECT_NE(g_ScoreClickLinks.popUpMenu, nullptr);
  EXPECT_NE(g_ScoreClickLinks.openDialog, nullptr);
}

// Start-up loads the shipped character templates, digits among them.
TEST(Wiring, LoadsTheCharacterTemplates) {
  nNewChars = 0;
  LoadStartupData();
  ASSERT_GT(nNewChars, 0u);
  bool digit = false;
  for (uint32_t i = 0; i < nNewChars; ++i) digit = digit || NewChars[i].character == '7';
  EXPECT_TRUE(digit);
}

}  // namespace
