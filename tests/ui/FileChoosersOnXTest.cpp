// GTK's open and save dialogs on a real X server, driven with xdotool while
// they run modally.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/FileChooser.h"
#include "host/Thread.h"
#include "host/gtk/Display.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Focuses the dialog titled `title` and sends it `steps`, again every
// round until `Done`.
class ChooserKeys {
 public:
  ChooserKeys(const std::string& title, std::vector<std::vector<std::string>> steps) {
    thread_ = std::thread([this, title, steps] {
      for (int round = 0; round < 10 && !done_; ++round) {
        testsupport::RunProgram("/usr/bin/xdotool",
                                {"search", "--sync", "--name", "^" + title + "$", "windowfocus", "--sync"});
        // The chooser reads its folder after it shows: keys sent before
        // that find no list to act on.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        for (const auto& step : steps) {
          if (done_) break;
          testsupport::RunProgram("/usr/bin/xdotool", step);
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        for (int i = 0; i < 20 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~ChooserKeys() {
    done_ = true;
    thread_.join();
  }
  void Done() { done_ = true; }

  // Puts `text` on the clipboard for the dialog to paste. Typed into the
  // location entry a character at a time, a path races the entry's inline
  // completion on a loaded machine ("two.tifwo.tif"); pasted whole, it
  // arrives complete, and a repeated round replaces it rather than adding.
  static void ToClipboard(const std::string& text) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class FileChoosersOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::MarkMainThread();
    std::string why;
    started_ = host::gtk::StartDisplay(&why);
    // The choosers would note the files in the user's recent list.
    if (started_) g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
  }
  static void TearDownTestSuite() { host::gtk::StopDisplay(); }
  void SetUp() override { ASSERT_TRUE(started_); }
  static bool started_;
};
bool FileChoosersOnX::started_ = false;

TEST_F(FileChoosersOnX, OpenTakesEveryFileShownAndATypedPath) {
  testsupport::TempFolder dir("tm-open-x");
  for (const char* leaf : {"one.tif", "two.tif"}) std::ofstream(dir.Path(leaf)) << "II*";
  std::ofstream(dir.Path("hidden.txt")) << "text";
  host::OpenRequest request;
  request.formats = {"TIFF images"};
  request.startFolder = dir.Path();
  request.shows = [](const std::string& path, int) { return path.size() > 4 && path.substr(path.size() - 4) == ".tif"; };
  {
    ChooserKeys keys("Open", {{"key", "ctrl+a"}, {"key", "Return"}});
    host::OpenReply reply = host::ChooseFilesToOpen(request);
    keys.Done();
    ASSERT_TRUE(reply.confirmed);
    std::sort(reply.paths.begin(), reply.paths.end());
    EXPECT_EQ(reply.paths, (std::vector<std::string>{dir.Path("one.tif"), dir.Path("two.tif")}));
  }
  {
    ChooserKeys::ToClipboard(dir.Path("two.tif"));
    ChooserKeys keys("Open", {{"key", "ctrl+l"}, {"key", "ctrl+a"}, {"key", "ctrl+v"}, {"key", "Return"}});
    host::OpenReply reply = host::ChooseFilesToOpen(request);
    keys.Done();
    ASSERT_TRUE(reply.confirmed);
    EXPECT_EQ(reply.paths, std::vector<std::string>{dir.Path("two.tif")});
  }
  {
    ChooserKeys keys("Open", {{"key", "Escape"}});
    EXPECT_FALSE(host::ChooseFilesToOpen(request).confirmed);
    keys.Done();
  }
}

TEST_F(FileChoosersOnX, SaveProposesTheNameAndTakesTheTypedPath) {
  testsupport::TempFolder dir("tm-save-x");
  host::SaveRequest request;
  request.formats = {"Score documents", "MusicXML"};
  request.startFolder = dir.Path();
  request.proposedName = "Song.opt";
  request.checkLabel = "Optimise MIDI for playback";
  request.checkEnabled = false;
  const std::string typed = dir.Path("typed name.xml");
  ChooserKeys::ToClipboard(typed);
  ChooserKeys keys("Save As", {{"key", "ctrl+a"}, {"key", "ctrl+v"}, {"key", "Return"}});
  host::SaveReply reply = host::ChooseFileToSave(request);
  keys.Done();
  ASSERT_TRUE(reply.confirmed);
  EXPECT_EQ(reply.path, typed);
  EXPECT_EQ(reply.format, 0);
}

TEST_F(FileChoosersOnX, PrintToAFileTakesThePagesTyped) {
  testsupport::TempFolder dir("tm-print-x");
  host::PrintRequest request;
  request.title = "Print";
  request.firstPage = 1;
  request.lastPage = 3;
  request.proposedFile = dir.Path("printed.pdf");
  ChooserKeys keys("Print", {{"key", "alt+e"}, {"type", "--delay", "20", "2-3"}, {"key", "alt+p"}});
  host::PrintReply reply = host::ChoosePrintJob(request);
  keys.Done();
  ASSERT_TRUE(reply.confirmed);
  EXPECT_EQ(reply.firstPage, 2);
  EXPECT_EQ(reply.lastPage, 3);
  EXPECT_EQ(reply.pdfPath, dir.Path("printed.pdf"));
  EXPECT_FALSE(reply.send);
  EXPECT_GT(reply.paper.width, 0);
}

}  // namespace
