/*
 * Checks the help menu, the help documents, web pages and the lookup of partner programs, letting
 * the desktop's own launching run a real handler. That handler is a shell script in a private
 * desktop folder; it writes its arguments to a record file, which WaitForRecord polls for, reads
 * and deletes. The folder and its environment variables are set up once for the whole run, while
 * the fixture resets the browser choice and gathers alerts for each test.
 */
#include "ui/Help.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/Transfer.h"
#include "host/Alert.h"
#include "host/Launch.h"
#include "platform/Menu.h"
#include "support/core/TempFolder.h"

namespace {

// The desktop the tests see: a data folder whose one handler, for HTML
// files, records its argument. Set before GIO first reads the folders.
struct Desktop {
  testsupport::TempFolder folder{"tm-desktop"};
  std::string Record() const { return folder.Path("got"); }
  std::string Recorder() const { return folder.Path("record"); }
  Desktop() {
    std::filesystem::create_directories(folder.Path("data/applications"));
    std::filesystem::create_directories(folder.Path("config"));
    // Writing to ".part" and renaming means the record appears complete, so a poll cannot catch it
    // half written. printf puts each argument on its own line, which would show an address that
    // was split in two.
    std::ofstream(Recorder()) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << Record() << ".part\"\nmv \""
                              << Record() << ".part\" \"" << Record() << "\"\n";
    chmod(Recorder().c_str(), 0755);
    std::ofstream(folder.Path("data/applications/tm-record.desktop"))
        << "[Desktop Entry]\nType=Application\nName=Record\nExec=" << Recorder()
        << " %u\nMimeType=text/html;application/pdf;\n";
    std::ofstream(folder.Path("config/mimeapps.list"))
        << "[Default Applications]\ntext/html=tm-record.desktop\napplication/pdf=tm-record.desktop\n";
    setenv("XDG_DATA_HOME", folder.Path("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.Path("config").c_str(), 1);
  }
};
Desktop& TheDesktop() {
  static Desktop desktop;
  return desktop;
}
// Building the desktop in an initialiser sets the variables before a test body can touch GIO.
const bool kDesktopReady = (TheDesktop(), true);

// Waits up to 100 times 50 ms, about 5 seconds, since the handler runs as its own process. A
// timeout gives an empty text; deleting the record keeps the next wait from reading this one.
std::string WaitForRecord() {
  const std::string path = TheDesktop().Record();
  for (int i = 0; i < 100 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return text;
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kDesktopReady);
    setenv("TALLOWMERE_RESOURCES", TM_RESOURCES, 1);
    WebBrowserFile[0] = 0;
    host::SetScriptedAnswers({});
    // The observer holds this fixture's address, so TearDown must remove it before the fixture
    // goes.
    host::SetAlertObserver([this](const host::AlertRequest& r, int) { alerts_.push_back(r.text); });
  }
  void TearDown() override {
    host::SetAlertObserver(nullptr);
    setenv("TALLOWMERE_RESOURCES", TM_RESOURCES, 1);
    WebBrowserFile[0] = 0;
    Menu_DisposeAll();
  }
  void ChooseBrowser(const std::string& posix) {
    const std::u16string p = testsupport::ProgramPath(posix);
    std::copy(p.begin(), p.end(), WebBrowserFile);
    WebBrowserFile[p.size()] = 0;
  }
  std::vector<std::string> alerts_;
};

TEST_F(HelpTest, TheHelpMenuGetsFiveEntries) {
  SetHelpMenu();  // no Help menu: nothing, and no crash
  ASSERT_TRUE(Menu_InstallBar(166));  // the score window's bar, with the Help menu
  SetHelpMenu();
  const Menu* help = Menu_Find(kHelpMenuId);
  ASSERT_NE(help, nullptr);
  ASSERT_EQ(help->items.size(), 5u);
  // The 0 at index 3 holds the separator's place and is not compared.
  const uint32_t commands[] = {32000, 32006, 32018, 0, 32001};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(help->items[i].separator, i == 3) << i;
    if (i != 3) {
      EXPECT_EQ(help->items[i].command, commands[i]) << i;
    }
  }
  EXPECT_EQ(help->items[1].text, u"Scanning Tips");
}

TEST_F(HelpTest, TheHelpCommandsHandTheirDocumentsToTheDesktopsHandler) {
  // The web command has no address of the project's pages: the manual.
  const struct {
    uint32_t command;
    const char* file;
  } cases[] = {{kHelpManualCommand, "VKL Help.pdf"},
               {kHelpScanTipsCommand, "ScanTipsL.htm"},
               {kHelpHandwritingCommand, "HandwritingTips.htm"},
               {kHelpWebCommand, "VKL Help.pdf"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(DoHelpCommand(c.command));
    // GIO hands a handler of "%u" a file's URI as its local path.
    const std::string file = std::string(TM_RESOURCES) + "/" + c.file;
    // Waiting inside the loop matters, because the launches share one record file.
    const std::string got = WaitForRecord();
    EXPECT_TRUE(got == host::FileUri(file) + "\n" || got == file + "\n") << c.command << ": " << got;
  }
  EXPECT_TRUE(alerts_.empty());
  // A help file that is missing: message 578.
  testsupport::TempFolder empty("tm-nohelp");
  // The folder holds the message text but no documents, so the help file is not found while
  // message 578 can still be worded.
  std::ofstream(empty.Path("strings.tsv")) << "578\tcannot show\n";
  setenv("TALLOWMERE_RESOURCES", empty.Path().c_str(), 1);
  DoHelpCommand(kHelpHandwritingCommand);
  ASSERT_EQ(alerts_.size(), 1u);
}

TEST_F(HelpTest, WebPagesWithoutAHandlerGoToTheChosenBrowserOnly) {
  // No handler and no browser chosen: 0, nothing shown.
  EXPECT_EQ(OpenWebPage(u"https://example.org/"), 0);
  EXPECT_TRUE(alerts_.empty());
  // The chosen browser gets the address as its one argument, never a shell.
  ChooseBrowser(TheDesktop().Recorder());
  // Quotes, ';' and $HOME would be split or expanded by a shell; the record must hold them
  // unchanged.
  const char16_t* address = u"https://example.org/a?b='c';d=$HOME\"e";
  EXPECT_EQ(OpenWebPage(address), 0);
  EXPECT_EQ(WaitForRecord(), "https://example.org/a?b='c';d=$HOME\"e\n");
  // A browser that cannot run: message 578.
  testsupport::TempFolder dir("tm-browser");
  // A file written this way has no execute permission, so starting it fails.
  std::ofstream(dir.Path("not a program")) << "text";
  ChooseBrowser(dir.Path("not a program"));
  EXPECT_NE(OpenWebPage(u"https://example.org/"), 0);
  EXPECT_EQ(alerts_.size(), 1u);
}

TEST_F(HelpTest, PartnerProgramsAreLookedForOnce) {
  ResetPartnerLookupsForTesting();
  OutputScoreVersion = 3;
  // The first call does the lookup and the second reuses its result, so the count stays at 1.
  // Finding nothing also moves OutputScoreVersion from 3 to 5. Q4Installed keeps its own result
  // and brings the count to 2.
  EXPECT_FALSE(CantavelInstalled());
  EXPECT_FALSE(CantavelInstalled());
  EXPECT_EQ(PartnerLookups(), 1);
  EXPECT_EQ(OutputScoreVersion, 5);
  EXPECT_EQ(g_CantavelVersionInstalled, 0);
  EXPECT_FALSE(Q4Installed());
  EXPECT_FALSE(Q4Installed());
  EXPECT_EQ(PartnerLookups(), 2);
}

}  // namespace
