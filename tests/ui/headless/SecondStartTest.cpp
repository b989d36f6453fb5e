/*
 * Checks what happens when the program is started while another start already holds the page
 * store. The test process claims the store itself and runs the built program as the second start,
 * then looks at its exit status and output. Files handed over arrive in the test's own open queue,
 * but only while the headless loop is stepped, so each hand-over is followed by StepUntil. The
 * last test puts a silent lock holder in the first program's place. The environment, the queue's
 * links and the claim on the store are shared by the whole process, so the fixture sets them up
 * and puts them back around each test.
 */
#include "ui/SecondStart.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "host/Events.h"
#include "host/Thread.h"
#include "imageinput/OpenQueue.h"
#include "platform/File.h"
#include "platform/WorkFolder.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// RecordImage is a plain function with no fixture to refer to, so it reaches the list of the
// running test through this pointer, which SetUp sets before it installs the link.
std::vector<std::string>* g_opened = nullptr;
void RecordImage() {
  std::string posix;
  File_PosixPath(g_FilesToOpen[0], &posix);
  g_opened->push_back(posix);
}

// Two programs on one page store: this test is the first, the program
// started from it the second.
class SecondStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"}) {
      const char* v = std::getenv(var);
      saved_.emplace_back(var, v ? v : "");
    }
    // The folders must be set before SetUpWorkFolder, since the store path is built from its
    // result just below.
    setenv("HOME", dir_.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.Path("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.Path("config").c_str(), 1);
    ASSERT_TRUE(SetUpWorkFolder());
    std::u16string store = std::u16string(ZodedUruraPath) + u":ZodedUrura_v5";
    ASSERT_TRUE(File_PosixPath(store.c_str(), &store_));
    ResetOpenQueueForTesting();
    g_opened = &opened_;
    g_OpenQueueLinks = OpenQueueLinks();
    g_OpenQueueLinks.setDpi = RecordImage;
  }
  void TearDown() override {
    ReleasePageStore();
    g_OpenQueueLinks = OpenQueueLinks();
    ResetOpenQueueForTesting();
    for (const auto& [var, value] : saved_) setenv(var.c_str(), value.c_str(), 1);
  }
  // The program, started in the test's folder.
  testsupport::ToolResult Second(const std::vector<std::string>& args) {
    // The child inherits the working folder, so a bare name such as b.tif must be made into a full
    // path by the second start before the first can open it. The folder is put back before
    // returning.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    std::vector<std::string> all = {"--headless"};
    all.insert(all.end(), args.begin(), args.end());
    auto r = testsupport::RunProgram(std::string(TM_BINARY_DIR) + "/tallowmere", all);
    std::filesystem::current_path(here);
    return r;
  }
  // Gives up after 400 rounds, at least two seconds of waiting. It reports nothing then; the check
  // after the call fails instead.
  void StepUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      host::StepHeadlessLoop();
      usleep(5000);
    }
  }
  testsupport::TempFolder dir_{"tm-second"};
  std::string store_;
  std::vector<std::pair<std::string, std::string>> saved_;
  std::vector<std::string> opened_;
};

void WriteTiff(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // Eight pixels of one bit each fill exactly one byte, so this is a whole row.
  unsigned char row[1] = {};
  for (uint32_t y = 0; y < 8; ++y) TIFFWriteScanline(t, row, y, 0);
  TIFFClose(t);
}

TEST_F(SecondStartTest, TheSecondStartHandsItsFilesToTheFirstAndEnds) {
  WriteTiff(dir_.Path("b.tif"));
  std::string message;
  ASSERT_EQ(ClaimPageStore(store_, {}, &message), PageStoreClaim::Taken);
  const auto r = Second({"b.tif"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Tallowmere 0"), std::string::npos) << "the second start went on: " << r.out;
  StepUntil([&] { return !opened_.empty(); });
  EXPECT_EQ(opened_, std::vector<std::string>{dir_.Path("b.tif")});

  // With no files the first is asked to come to the front.
  static int raised = 0;
  // The lambda captures nothing and can use `raised` only because that is static.
  g_BringToFrontHook = [] { ++raised; };
  EXPECT_EQ(Second({}).status, 0);
  StepUntil([&] { return raised > 0; });
  EXPECT_EQ(raised, 1);
  g_BringToFrontHook = nullptr;
}

TEST_F(SecondStartTest, APageStoreTooDeepForASocketFileStillHandsOver) {
  // A Unix socket address has room for about a hundred bytes of path, so a folder name of 120
  // letters leaves none for a socket file inside the store.
  const std::string deep = dir_.Path(std::string(120, 'd'));
  setenv("XDG_DATA_HOME", deep.c_str(), 1);
  ASSERT_TRUE(SetUpWorkFolder());
  std::u16string store = std::u16string(ZodedUruraPath) + u":ZodedUrura_v5";
  ASSERT_TRUE(File_PosixPath(store.c_str(), &store_));
  WriteTiff(dir_.Path("c.tif"));
  std::string message;
  ASSERT_EQ(ClaimPageStore(store_, {}, &message), PageStoreClaim::Taken);
  EXPECT_EQ(Second({"c.tif"}).status, 0);
  StepUntil([&] { return !opened_.empty(); });
  EXPECT_EQ(opened_, std::vector<std::string>{dir_.Path("c.tif")});
}

TEST_F(SecondStartTest, AHolderThatDoesNotAnswerIsNeverTakenOverOneThatEndedIs) {
  // The child takes the lock and then sleeps. The pipe tells the test when the lock is held;
  // without it the second start could run first and find the store free.
  const std::string lock = store_ + "/Tallowmere.lock";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // Holds the lock and listens to nobody.
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    flock(fd, LOCK_EX);
    if (write(ready[1], "r", 1) != 1) _exit(1);
    pause();
    // _exit ends the child without the clean-up of the test process it was copied from.
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const auto refused = Second({"b.tif"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("does not answer"), std::string::npos) << refused.err;
  // The holder ends as a crashed program would: its lock goes with it.
  kill(holder, SIGKILL);
  // Once this returns the child is gone, and the system has released its lock with its last open
  // descriptor.
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  const auto taken = Second({"--trace"});
  EXPECT_EQ(taken.status, 0) << taken.err;
  EXPECT_NE(taken.err.find("the event loop runs"), std::string::npos) << taken.err;
  std::string message;
  // The second start has ended by now, so the store must be free again.
  EXPECT_EQ(ClaimPageStore(store_, {}, &message), PageStoreClaim::Taken);
}

}  // namespace
