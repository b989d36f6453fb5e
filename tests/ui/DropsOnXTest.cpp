// Files dragged from another program onto a window, on a real X server.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Thread.h"
#include "host/Window.h"
#include "host/gtk/Display.h"
#include "document/ScanIndex.h"
#include "imageinput/OpenQueue.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "ui/DesktopDocuments.h"

namespace {


// Settles twice with 20 ms between, so that events the X server delivers just after xdotool exits
// are handled before the next step.
void XDo(const std::vector<std::string>& args) {
  testsupport::RunProgram("/usr/bin/xdotool", args);
  host::gtk::Settle();
  usleep(20000);
  host::gtk::Settle();
}

// Runs the drag source as a child process, so the drop crosses a real process boundary, and judges
// success by nScans growing by one.
TEST(DropsOnX, ATiffDraggedFromAnotherProgramIsStoredAsAScan) {
  host::MarkMainThread();
  std::string why;
  ASSERT_TRUE(host::gtk::StartDisplay(&why)) << why;
  GFX_Setup();
  testsupport::TempFolder dir("tm-drop");
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string savedData = data ? data : "";
  // Set before SetUpWorkFolder runs, so that the lookup of the data folder already sees the
  // temporary one.
  setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
  ASSERT_TRUE(SetUpWorkFolder());
  setupScanned();
  const int before = nScans;
  const std::string tiff = dir.Path("dropped page.TIF");
  TIFF* t = TIFFOpen(tiff.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 400);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 400);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // 400 pixels at 1 bit each make 50 bytes a row; zero bits are white under MINISWHITE, so the
  // page is blank.
  unsigned char row[50] = {};
  for (uint32_t y = 0; y < 400; ++y) TIFFWriteScanline(t, row, y, 0);
  TIFFClose(t);

  ResetOpenQueueForTesting();
  UsePageStoreForOpenedPages();
  InstallDropHandler();

  // The target: a window of the window layer, right of the source.
  WindowRef target = 0;
  ASSERT_EQ(noErr, FW_GetNewCWindow(&target, 128, nullptr, nullptr, false, 0));
  FW_ShowWindow(target);
  SetWindowPos(target, 1, 400, 100, 300, 300, 0);
  host::gtk::Settle();

  // Slashes stay as they are, but the space in the name becomes %20; the name check below thus
  // also shows that the drop decodes the URI.
  gchar* escaped = g_uri_escape_string(tiff.c_str(), "/", FALSE);
  const std::string uri = std::string("file://") + escaped;
  g_free(escaped);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t source = fork();
  ASSERT_GE(source, 0);
  // Between fork and exec the child makes only async-signal-safe calls, and _exit skips the exit
  // handlers it inherited from the test.
  if (source == 0) {
    dup2(out[1], 1);
    execl(TM_DRAG_SOURCE, TM_DRAG_SOURCE, "60", "100", uri.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, the read below returns 0 instead of blocking if the source
  // exits without writing.
  close(out[1]);
  char ready[6] = {};
  ASSERT_EQ(read(out[0], ready, 6), 6);
  close(out[0]);
  host::gtk::Settle();

  XDo({"mousemove", "120", "160"});
  XDo({"mousedown", "1"});
  // Small steps give the source motion to start a drag from; from x = 410 on they lie over the
  // target.
  for (int x = 130; x <= 550; x += 20) XDo({"mousemove", std::to_string(x), "200"});
  XDo({"mousemove", "550", "250"});
  XDo({"mouseup", "1"});
  // The drop is handled in this process's main loop, so the wait keeps settling it, for at least 2
  // s (100 × 20 ms) unless a scan arrives sooner.
  for (int i = 0; i < 100 && nScans == before; ++i) {
    host::gtk::Settle();
    usleep(20000);
  }
  ASSERT_EQ(nScans, before + 1);
  EXPECT_EQ(std::u16string(ScanList[before].scanName), u"dropped page.TIF");
  EXPECT_EQ(ScanList[before].dpi, 300);

  kill(source, SIGTERM);
  waitpid(source, nullptr, 0);
  FW_DisposeWindow(target);
  g_OpenQueueLinks = OpenQueueLinks();
  ResetOpenQueueForTesting();
  host::gtk::StopDisplay();
  setenv("XDG_DATA_HOME", savedData.c_str(), 1);
}

}  // namespace
