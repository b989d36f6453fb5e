/*
 * Tests how preferences travel between the file, the globals and the preferences dialog. Load
 * reads the file into the globals, setupChoices puts them into dialog items, updateChoices takes
 * the items back and stores them, and cancelChoices restores the languages the dialog opened with.
 * The fixture points HOME and XDG_CONFIG_HOME into a temporary folder, so the user's real settings
 * stay untouched. Calling Prefs_UseFile and then Load again plays a new start of the program.
 */
#include "ui/Choices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "document/Backup.h"
#include "document/PageStoreLinks.h"
#include "document/RecentFiles.h"
#include "document/ScoreFile.h"
#include "host/Events.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "imageinput/Scanning.h"
#include "pagetext/TextTypes.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/Preferences.h"
#include "platform/WindowLayer.h"
#include "reading/rhythm/Voices.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"
#include "rendering/PageImageAA.h"
#include "rendering/ScoreRenderer.h"
#include "Code/Unicode/Utils/UniString.h"
#include "support/core/TempFolder.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string Posix(const char16_t* path) {
  std::string out;
  File_PosixPath(path, &out);
  return out;
}

// A stand-in for the preferences dialog: its two buttons; the panes' items
// live in the kit's table (no pane is shown).
const char kPrefsDialog[] =
    "dialog\t900\t300\t300\tPrefs\tmodeless\t1\t2\n"
    "item\t1\t4\t200,260,280,280\tbutton\t0\tOK\n"
    "item\t2\t4\t100,260,180,280\tbutton\t0\tCancel\n";

class ChoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    for (const char* var : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* v = std::getenv(var);
      saved_.emplace_back(var, v ? v : "");
    }
    setenv("HOME", dir_.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.Path(".config").c_str(), 1);
    file_ = dir_.Path(".config/tallowmere/preferences");
    Prefs_UseFile(file_);
  }
  void TearDown() override {
    // The dialog goes first, and the preferences leave the temporary file before dir_ is deleted
    // along with the fixture.
    if (prefsDlg) FW_DisposeDialog(prefsDlg);
    prefsDlg = 0;
    Prefs_UseFile("");
    for (const auto& [var, value] : saved_) setenv(var.c_str(), value.c_str(), 1);
  }
  // Replaces the whole file, so the values of an earlier case are gone, and names it again to have
  // it read afresh. The stream is a temporary that closes at the end of its statement, before that
  // call.
  void Store(const std::string& lines) {
    std::filesystem::create_directories(dir_.Path(".config/tallowmere"));
    std::ofstream(file_) << "[Tallowmere]\n" << lines;
    Prefs_UseFile(file_);
  }
  void Load() {
    loadGChoices();
    loadChoices();
  }
  void OpenPrefs() {
    host::SetMainScreen(host::ScreenInfo{});
    GFX_Setup();
    const std::string table = dir_.Path("dialogs.tsv");
    std::ofstream(table) << kPrefsDialog;
    std::string error;
    ASSERT_TRUE(LoadDialogResources(table, &error)) << error;
    ASSERT_EQ(FW_GetNewDialog(&prefsDlg, 900, nullptr, nullptr, false), noErr);
    origNPrefItems = 2;
    currPrefsPane = 9;
    for (int16_t& v : prefChecked) v = 0;
  }
  std::string Documents() { return dir_.Path("Documents/Tallowmere"); }
  testsupport::TempFolder dir_{"tm-choices"};
  std::string file_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(ChoicesTest, AFreshStartTakesEveryDefaultAndWritesTheGoldenFile) {
  Load();
  EXPECT_TRUE(std::filesystem::is_directory(Documents()));
  EXPECT_EQ(Posix(OpenDir), Documents());
  EXPECT_EQ(Posix(SaveDir), Documents());
  EXPECT_FALSE(UseQ4KeyPad);  // no partner program here
  updateGChoices();
  saveChoices();
  std::string written = ReadAll(file_);
  // The temporary folder's name changes from run to run, so it is replaced by a fixed mark before
  // the comparison. Paths are stored in program form: /tmp/x is looked for as :tmp:x. The loop
  // ends because the mark does not contain the path.
  std::string home = dir_.Path();  // as a program path, ':' for '/'
  for (char& c : home) c = c == '/' ? ':' : c;
  for (size_t at; (at = written.find(home)) != std::string::npos;) written.replace(at, home.size(), "@HOME@");
  EXPECT_EQ(written, ReadAll(std::string(TM_TEST_DATA) + "/ui/fresh-preferences"));
}

TEST_F(ChoicesTest, StoredValuesAreReadWithTheirComparisonsAndCorrections) {
  const std::string longText(300, 'x');
  struct Case {
    std::string stored;
    // "true" is matched without regard to case, and other words such as "yes" or "1" count as
    // false. Numbers out of range are corrected: interface 0 becomes 1, a period of -3 becomes 5,
    // and a count of 9 recent files becomes 5, which makes entry 4 the last. Text where a number
    // belongs gives the default, here 300 and 132.
    std::function<bool()> holds;
  } cases[] = {
      {"Read slurs, hairpins and ties=true\n", [] { return ReadSlursTies; }},
      {"Read slurs, hairpins and ties=TRUE\n", [] { return ReadSlursTies; }},
      {"Read slurs, hairpins and ties=yes\n", [] { return !ReadSlursTies; }},
      {"Read slurs, hairpins and ties=1\n", [] { return !ReadSlursTies; }},
      {"Print guitar tab rhythm=False\n", [] { return !g_PrintGuitarTabRhythm; }},
      {"Scanning interface=0\n", [] { return g_ScanningInterface == 1; }},
      {"Scanning interface=2\n", [] { return g_ScanningInterface == 2; }},
      {"Auto save period=-3\n", [] { return g_AutoSavePeriod == 5; }},
      {"Auto save period=12\n", [] { return g_AutoSavePeriod == 12; }},
      {"Number of recent files=-1\nRecent file 0=:a\n", [] { return g_NRecentFiles == 0; }},
      {"Number of recent files=9\nRecent file 4=:e\nRecent file 5=:f\n",
       [] { return g_NRecentFiles == 5 && std::u16string(g_RecentFileList[4]) == u":e"; }},
      {"Scanner resolution=three hundred\nDetail width=wide\n",
       [] { return g_SystemScannerResolution == 300 && detailToolWin.width == 132; }},
      {"Selected scanner=" + longText + "\n", [] { return g_SystemScannerName.size() == 255; }},
      {"Open Directory=" + longText + "\nSave Directory=" + longText + "\nWeb Browser File=" +
           std::string(600, 'w') + "\nRecent file 0=" + longText + "\nNumber of recent files=1\n",
       [] {
         // Long texts are cut, not refused: paths of 300 characters to 259 and the browser's 600
         // to 511, which leaves room for a closing zero in 260 and 512.
         return Uni_strlen(OpenDir) == 259 && Uni_strlen(SaveDir) == 259 &&
                Uni_strlen(WebBrowserFile) == 511 && Uni_strlen(g_RecentFileList[0]) == 259;
       }},
      {"Scanning preview area left=70000\nDetail anchor=300\n",
       [] { return Preview.left == INT16_MAX && detailToolWin.corner == 1; }},
  };
  // The last case holds a number too large for 16 bits: 70000 must stop at 32767 and not wrap
  // round to 4464.
  for (const Case& c : cases) {
    Store(c.stored);
    Load();
    EXPECT_TRUE(c.holds()) << c.stored.substr(0, 80);
  }
}

// The two folders count as a pair: with the save folder missing, the stored open folder is ignored
// and both get the documents subfolder, which is created. With both present they are taken as
// written.
TEST_F(ChoicesTest, AnOpenFolderWithoutASaveFolderGivesBothTheDocumentsSubfolder) {
  Store("Open Directory=:somewhere:else\n");
  Load();
  EXPECT_EQ(Posix(OpenDir), Documents());
  EXPECT_EQ(Posix(SaveDir), Documents());
  EXPECT_TRUE(std::filesystem::is_directory(Documents()));
  Store("Open Directory=:a\nSave Directory=:b\n");
  Load();
  EXPECT_EQ(std::u16string(OpenDir), u":a");
  EXPECT_EQ(std::u16string(SaveDir), u":b");
}

TEST_F(ChoicesTest, TheDialogsChoicesAreTakenStoredAndTheReadingOnesLastOneRun) {
  Load();
  OpenPrefs();
  setupChoices();
  EXPECT_EQ(Icon_GetSelect(prefsDlg, 4), 1);   // anti-aliasing starts on
  EXPECT_EQ(Icon_GetSelect(prefsDlg, 24), 1);  // TWAIN
  EXPECT_EQ(Icon_GetSelect(prefsDlg, 27), 1);
  EXPECT_EQ(Icon_GetSelect(prefsDlg, 33), 1);
  char16_t period[256];
  Icon_GetText(prefsDlg, 37, period);
  EXPECT_EQ(std::u16string(period), u"5");

  Icon_SetSelect(prefsDlg, 4, 0);  // the user turns anti-aliasing off
  // Items 24 and 22 decide the scanning interface, giving 1 and 0; items 27 and 28 decide the drag
  // mode, where 28 gives 1.
  Icon_SetSelect(prefsDlg, 24, 0);
  Icon_SetSelect(prefsDlg, 22, 1);  // the automatic scan, for this run
  Icon_SetSelect(prefsDlg, 27, 0);
  Icon_SetSelect(prefsDlg, 28, 1);
  for (int item : {2, 18, 19, 25, 35, 21}) Icon_SetSelect(prefsDlg, item, 1);
  // A period of 0 is taken as 5, the same correction a bad value in the file gets.
  Icon_SetText(prefsDlg, 37, u"0");
  // Switched on first, so that the false found later must come from updateChoices.
  CScoreRenderer::SetSmoothing(true);
  updateChoices();
  EXPECT_FALSE(AntiAliase);
  EXPECT_FALSE(CScoreRenderer::Smoothing());
  EXPECT_EQ(g_ScanningInterface, 0);
  EXPECT_EQ(OutputDragMode, 1);
  EXPECT_EQ(g_AutoSavePeriod, 5);
  EXPECT_TRUE(ReadText && ReadArticulation && ReadSmallNotes && AdvancedCorrection && ReadGuitarFrames);
  EXPECT_TRUE(OneVoice);
  std::string stored;
  ASSERT_TRUE(Prefs_StoredValue(u"Scanning interface", &stored));
  EXPECT_EQ(stored, "0");
  ASSERT_TRUE(Prefs_StoredValue(u"Anti aliase image", &stored));
  EXPECT_EQ(stored, "False");

  Prefs_UseFile(file_);  // the next start
  // What is stored and what a new start takes up differ: the file holds "0" and "False" for the
  // scanning interface and anti-aliasing, yet they come back as 1 and true. The drag mode and
  // OneVoice do persist, while the reading choices fall back to off.
  Load();
  EXPECT_EQ(g_ScanningInterface, 1);
  EXPECT_EQ(OutputDragMode, 1);
  EXPECT_TRUE(OneVoice);
  EXPECT_FALSE(ReadText || ReadArticulation || ReadSmallNotes || AdvancedCorrection || ReadGuitarFrames ||
               g_ReadUsingHNP);
  EXPECT_TRUE(AntiAliase);
}

TEST_F(ChoicesTest, CancelRestoresTheLanguageOfTheOpening) {
  Load();
  OpenPrefs();
  Language = instLang = 2;
  // setupChoices remembers both languages at this point; the change from 2 to 4 comes after it, so
  // cancelChoices has something to bring back.
  setupChoices();
  Language = instLang = 4;
  cancelChoices();
  EXPECT_EQ(Language, 2);
  EXPECT_EQ(instLang, 2);
}

TEST_F(ChoicesTest, ANewKeypadLayoutMakesTheScoreWindowAndItsCompanionsAgain) {
  Load();
  OpenPrefs();
  auto make = [](WindowRef* w) {
    Rect r{10, 10, 200, 200};
    ASSERT_EQ(noErr, FW_NewCWindow(w, &r, "w", true, 0, 0, true, 0, 0, false, 0));
  };
  make(&outputWin);
  make(&detailWin);
  make(&paletteWin);
  make(&outputBar);
  DialogRef dialog = 0;
  ASSERT_EQ(FW_GetNewDialog(&dialog, 900, nullptr, nullptr, false), noErr);
  keysigDlg = dialog;
  // Static, so that the handlers below can reach it without a capture; it outlives the test, hence
  // the clear.
  static std::vector<std::string> heard;
  heard.clear();
  host::InstallEventHandler(HostWindow(outputWin), {{host::kWindowClass, host::kWindowDeactivated}},
                            [](host::Window*, host::Event&) { heard.push_back("score deactivated"); return 0; });
  host::InstallEventHandler(HostWindow(dialog), {{host::kWindowClass, host::kWindowClose}},
                            [](host::Window*, host::Event&) { heard.push_back("key dialog closed"); return 0; });
  static WindowRef remade = 0;
  // The hook makes a plain window in place of the real score window. It sets outputWin itself, and
  // remade lets the test check that this window is the one left in use.
  g_ChoicesHooks.createOutput = [] {
    heard.push_back("score made");
    Rect r{10, 10, 200, 200};
    FW_NewCWindow(&outputWin, &r, "again", true, 0, 0, true, 0, 0, false, 0);
    remade = outputWin;
  };
  UseQ4KeyPad = false;
  setupChoices();
  updateChoices();  // the layout unchanged: nothing is made again
  EXPECT_TRUE(heard.empty());
  Icon_SetSelect(prefsDlg, 33, 0);
  Icon_SetSelect(prefsDlg, 34, 1);
  updateChoices();
  EXPECT_TRUE(UseQ4KeyPad);
  // The order matters: the old score window hears of its deactivation and the key dialog of its
  // closing before the new score window is made.
  EXPECT_EQ(heard, (std::vector<std::string>{"score deactivated", "key dialog closed", "score made"}));
  EXPECT_EQ(detailWin, 0);
  EXPECT_EQ(paletteWin, 0);
  EXPECT_EQ(outputBar, 0);
  EXPECT_EQ(outputWin, remade);
  g_ChoicesHooks = ChoicesHooks();
  FW_DisposeWindow(outputWin);
  outputWin = 1;
  FW_DisposeDialog(dialog);
  keysigDlg = 0;
  UseQ4KeyPad = false;
}

}  // namespace
