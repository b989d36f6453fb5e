/*
 * Runs the program's start-up and shut-down and judges them from outside, by exit status, trace,
 * alerts and files left behind. StartupTest::Start forks a child that parses the arguments and
 * calls RunTallowmere with its stderr sent to a file; Stages then reduces that text to the order
 * of the stages. Further tests check the option parser by itself, run the built program through
 * /usr/bin/env, and call the window and splash functions directly in this process. Runs within one
 * StartupTest share a home folder, so a first run often prepares the files that a later one needs.
 */
#include "app/Startup.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "host/Alert.h"
#include "host/Clock.h"
#include "host/Events.h"
#include "host/FreeSpace.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "platform/DialogKit.h"
#include "platform/Hourglass.h"
#include "platform/Msgs.h"
#include "platform/WindowLayer.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "ui/Choices.h"
#include "ui/Startup.h"
#include "ui/Toolbars.h"
#include "ui/ViewPages.h"

namespace fs = std::filesystem;

namespace {

// The status is the exit code, or 128 plus the signal number if the child was killed; err is all
// it wrote to stderr.
struct Outcome {
  int status = -1;
  std::string err;
};

// The text of message `id` (ASCII texts).
std::string MessageText(int id) {
  char16_t buffer[512];
  Msgs_Lookup(static_cast<int16_t>(id), buffer, 512);
  std::string out;
  for (const char16_t* p = buffer; *p; ++p) out += static_cast<char>(*p);
  return out;
}

// Every file and folder under `root` with its bytes, to compare trees.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  // The error_code forms do not throw, so a root that does not exist yet gives an empty map.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), root).string();
    // A folder is entered as a slash, which tells it from an empty file of the same name.
    tree[rel] = it->is_regular_file() ? testsupport::ReadFileText(it->path().string()) : "/";
  }
  return tree;
}

// The whole program in a child process with its own home, so each run
// starts from nothing and leaves this process as it was.
class StartupTest : public ::testing::Test {
 protected:
  // The variables are set in this process and inherited by the forked child. Data and config get
  // separate folders so that their trees can be compared apart.
  void SetUp() override {
    host::MarkMainThread();
    setenv("HOME", dir_.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.Path("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.Path("config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  Outcome Start(std::vector<std::string> args, const std::function<void()>& setup = nullptr) {
    // They go in front because a "--" in args ends the options, and after it they would be taken
    // for documents.
    args.insert(args.begin(), {"--headless", "--trace"});
    const std::string log = dir_.Path("stderr.txt");
    // Output still buffered at the fork would exist in both processes and be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      // Runs in the child only, after stderr is redirected: faults, observers and variables set
      // here do not reach the tests, and anything it prints lands in the log.
      if (setup) setup();
      StartupOptions o;
      std::string why;
      // Stays 2 when the command line is refused.
      int status = 2;
      if (ParseCommandLine(args, &o, &why)) status = RunTallowmere(o);
      std::fflush(nullptr);
      // _exit skips the exit handlers and static destructors that the child inherited from the
      // test program. It does not flush the streams either, hence the fflush before it.
      _exit(status);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    Outcome r;
    // A crash cannot pass for a normal end: a child killed by SIGTERM, signal 15, gives 143.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    // Read only after waitpid, when the child can write no more.
    r.err = testsupport::ReadFileText(log);
    return r;
  }
  std::string Prefs() { return dir_.Path("config/tallowmere/preferences"); }
  std::string Store() { return dir_.Path("data/Morvantic/ZodedUrura_v5"); }
  // A new folder for each test, since the fixture is built anew, but the same one for all Start
  // calls within a test.
  testsupport::TempFolder dir_{"tm-startup"};
};

// The stage lines in the order they came.
std::vector<std::string> Stages(const std::string& err) {
  std::vector<std::string> out;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("start-up ", 0) == 0 || line.rfind("DedaduzUV_Initialise ", 0) == 0 ||
        line.rfind("shut-down ", 0) == 0)
      out.push_back(line.substr(0, line.find(':')));
  return out;
}

TEST_F(StartupTest, TracesEveryStageInOrder) {
  const Outcome r = Start({});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> want;
  // 29 start-up stages, 12 inner steps and 9 shut-down stages make 50 lines. The inner steps
  // belong to stage 17, whose own line is written before its work, so they stand between 17 and
  // 18.
  for (int i = 1; i <= 29; ++i) {
    want.push_back("start-up " + std::to_string(i));
    if (i == 17)
      for (int k = 1; k <= 12; ++k) want.push_back("DedaduzUV_Initialise " + std::to_string(k));
  }
  for (int i = 1; i <= 9; ++i) want.push_back("shut-down " + std::to_string(i));
  EXPECT_EQ(Stages(r.err), want) << r.err;
  EXPECT_NE(r.err.find("the event loop runs"), std::string::npos);
  // A clean run leaves every choice stored.
  EXPECT_NE(testsupport::ReadFileText(Prefs()).find("View Pages Pane Size X"), std::string::npos);
}

TEST_F(StartupTest, FailureTable) {
  // Cases that end at once are compared with the trees before them, which says more when there are
  // files that could have been changed.
  ASSERT_EQ(Start({}).status, 0);  // the work folder and the preferences exist
  struct Case {
    const char* name;
    std::function<void()> inject;
    int message;       // 0: none expected
    bool endsAtOnce;   // status 1, nothing written
    bool loopRuns;
    // Messages that must not appear in the trace, for cases just on the accepted side of a limit.
    std::vector<int> notShown;
  };
  auto space = [](int64_t bytes) {
    // bytes is captured by value in both lambdas because they are called long after space has
    // returned.
    return [bytes] { host::SetFreeSpaceForTesting([bytes](const std::string&) { return bytes; }); };
  };
  auto depth = [](int bits) {
    return [bits] {
      host::ScreenInfo s;
      s.bitsPerPixel = bits;
      host::SetMainScreen(s);
    };
  };
  // The cases sit on both sides of the limits. 0xFFFFF is one byte below 0x100000 and ends the
  // program with 449; from 0x100000 the loop runs with the warning 451; at 0x400000 neither is
  // shown. A depth of 4 bits is refused and 8 is accepted.
  const std::vector<Case> cases = {
      {"system too old", [] { StartupFaultsInUse().systemVersion = 0x0850; }, 639, true, false, {}},
      {"free space 0xFFFFF", space(0xFFFFF), 449, true, false, {}},
      {"page-image areas", [] { StartupFaultsInUse().failAllocationsAtStage = 13; }, 454, false, false, {}},
      {"start-up tables", [] { StartupFaultsInUse().failAllocationsAtStage = 17; }, 455, false, false, {}},
      {"depth 4", depth(4), 444, false, false, {}},
      {"depth 8", depth(8), 0, false, true, {444}},
      {"free space 0x100000", space(0x100000), 451, false, true, {449}},
      {"free space 0x400000", space(0x400000), 0, false, true, {449, 451}},
      // A query that fails says so and goes on.
      {"free space unknown", space(-1), 0, false, true, {449, 451}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto prefs = Tree(dir_.Path("config")), work = Tree(dir_.Path("data"));

    // With the old file gone, preferences found afterwards must come from this run. Cases that end
    // at once keep the file, because there it has to stay unchanged.
    if (!c.endsAtOnce) fs::remove(Prefs());
    const Outcome r = Start({}, c.inject);
    if (c.message) {
      EXPECT_NE(r.err.find(MessageText(c.message)), std::string::npos) << r.err;
    }
    for (int m : c.notShown) EXPECT_EQ(r.err.find(MessageText(m)), std::string::npos) << r.err;
    // Tied to the text of the case's name; if the name is changed there and not here, this check
    // silently drops out.
    if (std::string(c.name) == "free space unknown") {
      EXPECT_NE(r.err.find("free space of the work folder cannot be measured"), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find("the event loop runs") != std::string::npos, c.loopRuns) << r.err;
    if (c.endsAtOnce) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(Stages(r.err).back().rfind("start-up", 0), 0u) << "no shut-down stage runs";
      EXPECT_EQ(Tree(dir_.Path("config")), prefs);
      EXPECT_EQ(Tree(dir_.Path("data")), work);
    } else {
      // Even when start-up is given up at a later stage, the program goes through the whole
      // shut-down and its exit status is 0.
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Stages(r.err).back(), "shut-down 9");
      // The choices are written even when the loop never ran.
      EXPECT_NE(testsupport::ReadFileText(Prefs()).find("Splash screen"), std::string::npos);
    }
  }
}

// A data file missing from the resources: the instrument names end the
// program after the whole shut-down, the outline table is left zero without
// a word, the character templates say so and start-up goes on.
TEST_F(StartupTest, MissingDataFiles) {
  struct Case {
    const char* file;
    bool loopRuns;
    bool alert;
  };
  // A missing instrtext raises an alert and keeps the loop from running, otable gives no alert,
  // and TextChrs gives one while the loop still runs. All three end with status 0.
  for (const Case& c : {Case{"instrtext", false, true}, Case{"otable", true, false}, Case{"TextChrs", true, true}}) {
    SCOPED_TRACE(c.file);
    const std::string copy = dir_.Path(std::string("res-") + c.file);
    // The file is removed from a private copy, so the resources that other tests use stay whole.
    fs::copy(TM_RESOURCES, copy, fs::copy_options::recursive);
    fs::remove(copy + "/" + c.file);
    const Outcome r = Start({}, [copy] { setenv("TALLOWMERE_RESOURCES", copy.c_str(), 1); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("the event loop runs") != std::string::npos, c.loopRuns) << r.err;
    EXPECT_EQ(r.err.find("alert") != std::string::npos, c.alert) << r.err;
    EXPECT_EQ(Stages(r.err).back(), "shut-down 9");
  }
}

TEST_F(StartupTest, AnApplicationFolderThatDoesNotFitEndsAtOnce) {
  // A path over 258 bytes would be cut short and name another folder.
  std::string deep = dir_.Path("r");
  while (deep.size() < 300) deep += "/" + std::string(40, 'd');
  // The path grows by 41 bytes a turn until it has at least 300, well over the limit, while the
  // single folder names stay short enough for the file system.
  fs::create_directories(deep);
  // The link puts real resources at the end of the long path, so only the length can be the reason
  // for the refusal.
  fs::create_directory_symlink(TM_RESOURCES, deep + "/resources");
  const std::string folder = deep + "/resources";
  const Outcome r = Start({}, [folder] { setenv("TALLOWMERE_RESOURCES", folder.c_str(), 1); });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(MessageText(638)), std::string::npos) << r.err;
  // No earlier run in this test could have made the folder, so its absence shows that the program
  // ended before creating it.
  EXPECT_FALSE(fs::exists(dir_.Path("data"))) << "the work folder is not made";
  EXPECT_FALSE(fs::exists(Prefs()));
}

TEST_F(StartupTest, EitherBackupNameAsksOnceAndCancelDeletesIt) {
  // This run creates the work folder into which the backup file is written below.
  ASSERT_EQ(Start({}).status, 0);
  for (const char* name : {"_BackupFile_", "_QZBackupFile_"}) {
    SCOPED_TRACE(name);
    const std::string backup = Store() + "/" + name;
    testsupport::WriteFileText(backup, "not a score");
    const Outcome r = Start({"--alert-answers=2"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string q = MessageText(515);
    const size_t at = r.err.find(q);
    ASSERT_NE(at, std::string::npos) << r.err;
    // The search goes on one character after the first hit, so a second question would be found.
    EXPECT_EQ(r.err.find(q, at + 1), std::string::npos) << "asked once";
    // A stage writes its line before it works, so text ahead of the line of stage 6 was written no
    // later than stage 5.
    EXPECT_LT(at, r.err.find("start-up 6:")) << "asked at stage 5";
    EXPECT_FALSE(fs::exists(backup));
  }
}

TEST_F(StartupTest, ARestoreWaitsForTheHandlersAndTheTimer) {
  ASSERT_EQ(Start({}).status, 0);
  testsupport::WriteFileText(Store() + "/_BackupFile_", "not a score");
  // Answer 1 takes the restore, where answer 2 in the test above deletes the file. The backup
  // holds no score, yet the run must still end with status 0.
  const Outcome r = Start({"--alert-answers=1"});
  EXPECT_EQ(r.status, 0) << r.err;
  const size_t restored = r.err.find("loadBackup: restoring");
  ASSERT_NE(restored, std::string::npos) << r.err;
  // The question comes early but the restore only after the line of stage 25. Were that line
  // missing, find would return npos and the comparison would fail.
  EXPECT_GT(restored, r.err.find("start-up 25:"));
}

// A SIGTERM that comes while start-up runs (here during the backup
// question) waits for the loop, which then quits through the whole
// shut-down before the program was ever idle.
TEST_F(StartupTest, ASignalDuringStartUpIsTakenOnceTheLoopRuns) {
  ASSERT_EQ(Start({}).status, 0);
  testsupport::WriteFileText(Store() + "/_BackupFile_", "not a score");
  const Outcome r = Start({"--alert-answers=2"}, [] {
    // The observer is called for the backup question, so the signal arrives in the child during
    // stage 5. Without a handler it would kill the child and the status would be 143.
    host::SetAlertObserver([](const host::AlertRequest&, int) { raise(SIGTERM); });
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("the event loop runs"), std::string::npos) << r.err;
  // The quit is taken before the loop reports its first idle moment, so this line must be absent
  // although the loop did run.
  EXPECT_EQ(r.err.find("first idle"), std::string::npos) << r.err;
  EXPECT_EQ(Stages(r.err).back(), "shut-down 9");
}

TEST(StartupCommandLine, Options) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  const std::vector<Case> cases = {
      {{"--headless", "--trace", "a.tif", "b.tif"}, true},
      {{"--commands=23806,32017"}, true},
      {{"--dialog-answers=answers.txt", "--alert-answers=1,2"}, true},
      {{"--", "--odd-name.tif"}, true},
      {{"--bogus"}, false},
      {{"--commands="}, false},
      {{"--commands=1,,2"}, false},
      {{"--commands=save"}, false},
      {{"--alert-answers=x"}, false},
      {{"--dialog-answers="}, false},
  };
  // A bare "--" ends the options, so a name beginning with dashes can follow it. Lists refuse an
  // empty value, an empty entry as in 1,,2 and anything that is not a number.
  for (const Case& c : cases) {
    StartupOptions o;
    std::string why;
    EXPECT_EQ(ParseCommandLine(c.args, &o, &why), c.ok) << c.args[0] << ": " << why;
  }
  StartupOptions o;
  std::string why;
  ASSERT_TRUE(ParseCommandLine({"--commands=23806,7", "x.tif", "--", "--y.tif"}, &o, &why));
  EXPECT_EQ(o.commands, (std::vector<int32_t>{23806, 7}));
  // Names before and after the "--" go into one list in the order given.
  EXPECT_EQ(o.documents, (std::vector<std::string>{"x.tif", "--y.tif"}));
}

// The program itself: bad options and an unreachable display end before
// anything starts.
TEST(StartupProgram, RefusesBadOptionsAndAnUnreachableDisplay) {
  testsupport::TempFolder home("tm-startup-prog");
  const std::string exe = std::string(TM_BINARY_DIR) + "/tallowmere";
  // Passed to /usr/bin/env ahead of the program name, so the variables hold for that one run and
  // this process keeps its own.
  const std::vector<std::string> env = {"HOME=" + home.Path(), "XDG_DATA_HOME=" + home.Path("data"),
                                        "XDG_CONFIG_HOME=" + home.Path("config")};
  auto run = [&](std::vector<std::string> args, const std::string& display) {
    std::vector<std::string> all = env;
    all.push_back("DISPLAY=" + display);
    all.push_back(exe);
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::RunProgram("/usr/bin/env", all);
  };
  for (const auto& args : std::vector<std::vector<std::string>>{{"--bogus"}, {"--commands=a,b"}}) {
    const auto r = run(args, "");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
  }
  // No --headless here and a display number where no server is expected. The end is status 1 with
  // a hint at --headless, unlike status 2 with the usage text for bad options.
  const auto r = run({}, ":4711");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(home.Path("data"))) << "nothing started";
  EXPECT_FALSE(fs::exists(home.Path("config")));
  // Help is a normal result: status 0 and text on standard output, while the usage text for a bad
  // option goes to stderr.
  const auto help = run({"--help"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--dialog-answers"), std::string::npos);
}

// Headless: the page on the command line is stored and read; once idle the
// Save As command saves it where the dialog's answer says, and the program
// quits. The document resaves byte for byte and exports valid MusicXML.
TEST(StartupProgram, HeadlessSaveAs) {
  testsupport::TempFolder home("tm-startup-save");
  const std::string out = home.Path("OUT.opt"), answers = home.Path("answers.txt");
  // One line answers one dialog: the kind, a tab, then the path to use.
  testsupport::WriteFileText(answers, "save\t" + out + "\n");
  const auto r = testsupport::RunProgram(
      "/usr/bin/env", {"HOME=" + home.Path(), "XDG_DATA_HOME=" + home.Path("data"),
                       "XDG_CONFIG_HOME=" + home.Path("config"), std::string(TM_BINARY_DIR) + "/tallowmere",
                       "--headless", "--dialog-answers=" + answers, "--commands=23806",
                       std::string(TM_TEST_DATA) + "/engrave/staves/piano.tif"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(fs::exists(out)) << r.err;
  // The tool loads the saved document, writes it again and reports whether the two files are
  // equal.
  const auto resave = testsupport::RunProgram(TM_TOOL, {"resave", out, home.Path("again.opt")});
  EXPECT_NE(resave.out.find("\"identical\":true"), std::string::npos) << resave.out << resave.err;
  const std::string xml = home.Path("out.xml");
  const auto exported = testsupport::RunProgram(TM_TOOL, {"export", "musicxml", out, xml});
  ASSERT_EQ(exported.status, 0) << exported.out << exported.err;
  EXPECT_NE(testsupport::ReadFileText(xml).find("<note>"), std::string::npos) << "the page was read";
  const std::string catalog = std::string(TM_SHARED_DIR) + "/musicxml-1.0/catalog.xml";
  // Only the validation depends on the catalog. The save, the resave and the export have been
  // checked by now, though the test is still reported as skipped.
  if (!fs::exists(catalog)) GTEST_SKIP() << "no MusicXML 1.0 DTD here";
  // --nonet forbids fetching the DTD from the network, so it has to come from the local catalog.
  const auto valid = testsupport::RunProgram(
      "/usr/bin/env", {"XML_CATALOG_FILES=" + catalog, "/usr/bin/xmllint", "--noout", "--nonet", "--valid", xml});
  EXPECT_EQ(valid.status, 0) << valid.err;
}

// Where stages 14 and 15 put the pane and the main toolbar.
TEST(StartupWindows, PaneAndToolbarPlaces) {
  host::MarkMainThread();
  host::SetMenuBarHeight(22);
  host::SetAvailableArea({0, 22, 1440, 900});
  // Called after the menu bar and the area are set, since the places checked below follow from
  // these sizes.
  Screen_CacheModeInfo();
  g_TMViewPagesPaneSizeX = 300;
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "toolbar shown" : "toolbar hidden");
    ViewToolbar = shown;
    SetUpViewPagesPane();
    host::Window* pane = HostWindow(viewpagesPane);
    ASSERT_NE(pane, nullptr);
    // Below a 26 pixel toolbar the pane starts at 22 + 26 = 48; without one it starts at 21, a
    // pixel above the lower edge of the menu bar.
    const int top = shown ? 22 + 26 : 22 - 1;
    EXPECT_EQ(pane->Content().top, top);
    EXPECT_EQ(pane->Content().left, 0);
    EXPECT_EQ(pane->Content().right - pane->Content().left, 300);
    EXPECT_EQ(pane->Content().bottom, 900);
    // Half of the pane's height less 19, rounded down: (900 - 48 - 19) / 2 = 416 with the toolbar
    // and (900 - 21 - 19) / 2 = 430 without.
    EXPECT_EQ(g_Display_ViewPagesDividerPos, (900 - top - 19) / 2);
    EXPECT_TRUE(pane->Visible());
  }
  SetUpMainToolbar();
  host::Window* bar = HostWindow(mainWin);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Content().left, 0);
  EXPECT_EQ(bar->Content().top, 22);
  EXPECT_EQ(bar->Content().right, 1440);
  // From 22 to 48, so the toolbar ends exactly where the pane begins when both are shown.
  EXPECT_EQ(bar->Content().bottom - bar->Content().top, 26);
  EXPECT_TRUE(bar->Visible());
  // An ASSERT, because the loop below reads nine entries.
  ASSERT_EQ(mainTBn, 9);
  // Scan and its menu arrow, joined, open PDF, open, the preferences and
  // help after a separator, the web page after another.
  const int codes[9] = {1, 2, 36, 0, -1, 5, 6, -1, 7};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(mainTB[i].code, codes[i]) << "entry " << i + 1;
  EXPECT_EQ(mainTB[0].left, 4);
  // One pixel lies between Scan and its arrow.
  EXPECT_EQ(mainTB[1].left, mainTB[0].left + mainTB[0].width + 1);
  // Has to close both windows made here, as the empty window order shows; otherwise they would
  // still be open for later tests in this process.
  ReleaseStartupResources();
  EXPECT_TRUE(host::WindowOrder().empty());
}

// The splash stays up for two seconds on the monotonic clock while the
// loop goes on, then closes.
TEST(StartupWindows, SplashLastsTwoSeconds) {
  host::MarkMainThread();
  uint64_t now = 1000000;
  // The clock refers to the local now, so it must be removed before the test returns.
  host::SetClockForTesting([&now] { return now; });
  ShowLoadingScreen(0);
  EXPECT_TRUE(LoadingScreenShown());
  // The splash still needs the picture, so this call must not free it. The picture goes when the
  // splash closes, without a second clearLoader, as the last check shows.
  clearLoader();
  EXPECT_NE(loadingpict, nullptr) << "the picture stays while the splash is up";
  // 1.99 seconds after the start the splash must still be up; another 0.02 brings it to 2.01 and
  // the timer closes it. Both moments lie 10 milliseconds from the limit.
  now += 1990000;
  host::FireDueTimers();
  EXPECT_TRUE(LoadingScreenShown());
  now += 20000;
  host::FireDueTimers();
  EXPECT_FALSE(LoadingScreenShown());
  EXPECT_EQ(loadingpict, nullptr);
  host::SetClockForTesting(nullptr);
}

}  // namespace
