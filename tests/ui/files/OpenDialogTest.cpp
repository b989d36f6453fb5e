/*
 * Follows one open answer with two tab-separated paths from the dialog through to the stored
 * pages, where both must be loaded and no alert raised.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpenFixture.h"
#include "host/DialogAnswers.h"
#include "host/FileChooser.h"
#include "ui/FileDialogs.h"

namespace {

class OpenDialog : public openfiles::OpenFilesTest {
 protected:
  // Queued answers are shared by the whole process, so they are cleared before the base fixture
  // takes down its own state.
  void TearDown() override {
    host::SetDialogAnswers({});
    openfiles::OpenFilesTest::TearDown();
  }
};

TEST_F(OpenDialog, BothChosenPagesAreStored) {
  openfiles::WriteTiff(Path("one.tif"), {400}, 400, 300);
  openfiles::WriteTiff(Path("two \xc3\xa9 page"), {400}, 400, 300);  // known by its first bytes
  std::vector<host::DialogAnswer> a;
  std::string error;
  ASSERT_TRUE(host::ParseDialogAnswers("open\t" + Path("one.tif") + "\t" + Path("two \xc3\xa9 page") + "\n", &a, &error));
  host::SetDialogAnswers(a);
  FileOpen(false);
  ASSERT_EQ(m_stored.size(), 2u);
  EXPECT_TRUE(m_stored[0].loaded && m_stored[1].loaded);
  EXPECT_EQ(m_stored[1].dpi, 300);
  EXPECT_TRUE(m_alerts.empty());
}

}  // namespace
