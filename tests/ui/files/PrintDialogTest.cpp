/*
 * Runs CPrintManager::OnPrint with prepared dialog replies and checks the outcome in two places:
 * in LastPrint, the record of the pages printed, and in the PDF itself through pdfinfo. The
 * fixture installs the print dialog and clears the print target before a test, and undoes both
 * afterwards.
 */
#include "ui/PrintDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "ScoreDocFixture.h"
#include "document/ManuscriptStore.h"
#include "host/DialogAnswers.h"
#include "host/FileChooser.h"
#include "rendering/Printing.h"
#include "support/core/RunTool.h"

namespace {

class PrintDialogTest : public scoredoc::ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    host::SetFileChooserBackend({});
    InstallPrintDialog();
    g_PrintTarget = PrintTarget{};
  }
  void TearDown() override {
    g_PrintDialog = nullptr;
    g_PrintTarget = PrintTarget{};
    host::SetDialogAnswers({});
    ScoreDocTest::TearDown();
  }
  void Answer(const std::string& line) {
    std::vector<host::DialogAnswer> a;
    std::string error;
    ASSERT_TRUE(host::ParseDialogAnswers(line, &a, &error)) << error;
    host::SetDialogAnswers(a);
  }
};

TEST_F(PrintDialogTest, PagesTwoToThreeOfThreeGoToTheFileAnswered) {
  InstallFullScore();
  ASSERT_EQ(NumPages, 3);
  const std::string pdf = File("pages two and three.pdf");
  Answer("print\t2-3\t" + pdf + "\n");
  CPrintManager::OnPrint();
  EXPECT_EQ(CPrintManager::LastPrint().pages, (std::vector<int>{2, 3}));
  const testsupport::ToolResult info = testsupport::RunProgram("/usr/bin/pdfinfo", {pdf});
  // The range includes both ends, so 2-3 makes two pages.
  EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out << info.err;
}

TEST_F(PrintDialogTest, ACancelledDialogPrintsNothingAndSaysNothing) {
  InstallFullScore();
  Answer("cancel\n");
  TakeAlerts();
  // LastPrint returns a reference to a record that outlasts a print, so it is emptied first;
  // otherwise the pages of an earlier print could pass for this one's.
  CPrintManager::LastPrint() = CPrintManager::Record{};
  CPrintManager::OnPrint();
  EXPECT_TRUE(CPrintManager::LastPrint().pages.empty());
  EXPECT_TRUE(TakeAlerts().empty());
  // A paper the dialog chose is the one the page is fitted to.
  host::SetFileChooserBackend({nullptr, nullptr, [&](const host::PrintRequest& r) {
                                 EXPECT_EQ(r.lastPage, 3);
                                 host::PrintReply reply;
                                 reply.confirmed = true;
                                 reply.firstPage = reply.lastPage = 1;
                                 reply.pdfPath = File("letter.pdf");
                                 // The paper is measured in 600ths of an inch: 5100 by 6600 is 8.5
                                 // by 11 inches, and at 72 points an inch that is the 612 by 792
                                 // expected below.
                                 reply.paper = host::PaperArea{5100, 6600, 100, 100, 100, 100};
                                 return reply;
                               }});
  CPrintManager::OnPrint();
  const testsupport::ToolResult info = testsupport::RunProgram("/usr/bin/pdfinfo", {File("letter.pdf")});
  EXPECT_NE(info.out.find("612 x 792 pts (letter)"), std::string::npos) << info.out;
  host::SetFileChooserBackend({});
}

}  // namespace
