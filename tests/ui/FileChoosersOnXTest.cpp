// GTK's open and save dialogs on a real X server, driven with xdotool while
// they run modally.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "host/FileChooser.h"
#include "host/Thread.h"
#include "host/gtk/Display.h"
#include "imageinput/OpenQueue.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/WorkFolder.h"
#include "rendering/EditorState.h"
#include "rendering/MusicFont.h"
#include "rendering/OutimageHeight.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "support/score/SharedDtds.h"
#include "ui/Choices.h"
#include "ui/FileDialogs.h"
#include "ScreenShots.h"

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

// Steps run on the main thread while a dialog's own loop runs, one every
// 0.7 s; a step answering false is tried again at the next tick.
class MainSteps {
 public:
  explicit MainSteps(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
    id_ = g_timeout_add(700, &MainSteps::Tick, this);
  }
  ~MainSteps() {
    if (id_) g_source_remove(id_);
  }
  bool AllRan() const { return next_ == steps_.size(); }

 private:
  static gboolean Tick(gpointer data) {
    auto* s = static_cast<MainSteps*>(data);
    if (s->next_ < s->steps_.size() && s->steps_[s->next_]()) ++s->next_;
    if (s->next_ < s->steps_.size()) return G_SOURCE_CONTINUE;
    s->id_ = 0;
    return G_SOURCE_REMOVE;
  }
  std::vector<std::function<bool()>> steps_;
  size_t next_ = 0;
  guint id_ = 0;
};

// The shown dialog titled `title`, or null.
GtkWidget* ShownDialog(const char* title) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
    if (t && std::strcmp(t, title) == 0 && gtk_widget_get_mapped(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
  }
  g_list_free(all);
  return found;
}

// The first widget under `root` (internal children too) whose type is named
// `type`, or that is a combo box when `type` is null.
GtkWidget* FindWidget(GtkWidget* root, const char* type) {
  if (type ? std::strcmp(G_OBJECT_TYPE_NAME(root), type) == 0 : GTK_IS_COMBO_BOX(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  struct Search {
    const char* type;
    GtkWidget* found;
  } search{type, nullptr};
  gtk_container_forall(GTK_CONTAINER(root), [](GtkWidget* child, gpointer data) {
    auto* s = static_cast<Search*>(data);
    if (!s->found) s->found = FindWidget(child, s->type);
  }, &search);
  return search.found;
}

// A widget's place on the screen.
host::PortRect OnScreen(GtkWidget* w) {
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  GtkWidget* top = gtk_widget_get_toplevel(w);
  int x = 0, y = 0, ox = 0, oy = 0;
  gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y);
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  return {ox + x, oy + y, ox + x + a.width, oy + y + a.height};
}

void ClickAt(const host::PortRect& r) {
  testsupport::RunProgram("/usr/bin/xdotool", {"mousemove", std::to_string((r.left + r.right) / 2),
                                               std::to_string((r.top + r.bottom) / 2), "click", "1"});
}
void Keys(std::vector<std::string> keys) {
  keys.insert(keys.begin(), "key");
  testsupport::RunProgram("/usr/bin/xdotool", keys);
}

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

// The program's open dialog with its list of formats opened: a golden
// picture of the dialog and the list, leaving out the folder's path (a
// temporary folder's name) and the places of the desktop (the user's own).
// Both pages shown are then chosen, and both reach the page store's entry.
TEST_F(FileChoosersOnX, TheOpenDialogShowsItsFormatsAndTakesBothPages) {
  testsupport::TempFolder dir("tm-open-golden");
  const std::string scans = std::string(TM_TEST_DATA) + "/ui/score-scans/";
  std::filesystem::copy_file(scans + "page-1.tif", dir.Path("one.tif"));
  std::filesystem::copy_file(scans + "page-2.tif", dir.Path("two.tif"));
  std::ofstream(dir.Path("notes.txt")) << "text";
  for (const char* leaf : {"one.tif", "two.tif", "notes.txt"}) {
    const utimbuf fixed{1577880000, 1577880000};  // 1 January 2020
    utime(dir.Path(leaf).c_str(), &fixed);
  }
  static std::vector<std::u16string> stored;
  stored.clear();
  const OpenQueueLinks links = g_OpenQueueLinks;
  g_OpenQueueLinks = OpenQueueLinks{};
  g_OpenQueueLinks.setDpi = [] { stored.push_back(g_FilesToOpen[0]); };
  // The start folder as a folder path ends in its separator.
  const std::u16string folder = testsupport::ProgramPath(dir.Path()) + u":";
  ASSERT_LT(folder.size(), std::size(OpenDir));
  std::fill(std::begin(OpenDir), std::end(OpenDir), u'\0');
  std::copy(folder.begin(), folder.end(), OpenDir);
  long changed = -2;
  host::PortRect shown;
  MainSteps steps({
      [] { return ShownDialog("Open") != nullptr; },
      [] {
        // The chooser lists its folder once it shows.
        GtkWidget* combo = FindWidget(ShownDialog("Open"), nullptr);
        if (!combo || !gtk_widget_get_mapped(combo)) return false;
        ClickAt(OnScreen(combo));
        return true;
      },
      [&] {
        GtkWidget* dialog = ShownDialog("Open");
        shown = OnScreen(dialog);
        shown.bottom = std::min(shown.bottom + 160, 900);
        const std::vector<host::PortRect> skipped = {OnScreen(FindWidget(dialog, "GtkPathBar")),
                                                     OnScreen(FindWidget(dialog, "GtkPlacesSidebar"))};
        const std::string golden = std::string(TM_TEST_DATA) + "/ui/open-dialog-formats.png";
        const bool write = std::getenv("TM_WRITE_GOLDENS") != nullptr;
        const std::vector<host::Rgb> shot = uitest::Screenshot(shown, write ? golden : "");
        int w = 0, h = 0;
        const std::vector<host::Rgb> want = uitest::PngPixels(golden, &w, &h);
        if (want.size() != shot.size() || w != shown.right - shown.left) {
          changed = -1;
        } else {
          changed = 0;
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const int gx = shown.left + x, gy = shown.top + y;
              bool skip = false;
              for (const host::PortRect& r : skipped)
                skip |= gx >= r.left && gx < r.right && gy >= r.top && gy < r.bottom;
              if (!skip) changed += shot[size_t(y) * w + x] != want[size_t(y) * w + x];
            }
        }
        Keys({"Escape"});
        return true;
      },
      [] {
        Keys({"ctrl+a", "Return"});
        return true;
      },
  });
  FileOpen(false);
  for (int i = 0; i < 50 && g_NFilesToOpen > 0; ++i) host::gtk::Settle();
  g_OpenQueueLinks = links;
  EXPECT_TRUE(steps.AllRan());
  EXPECT_GE(changed, 0) << "no picture of the dialog, or not the golden's size";
  EXPECT_LE(changed, (shown.right - shown.left) * (shown.bottom - shown.top) / 200);
  ASSERT_EQ(stored.size(), 2u);
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::u16string>{dir.Program("one.tif"), dir.Program("two.tif")}));
  ResetOpenQueueForTesting();
}

// Save As of a score with MusicXML chosen in the dialog's list of formats:
// the proposed name follows the format, and the path pasted in gets a
// MusicXML file, valid against the DTD where the DTDs are found.
TEST_F(FileChoosersOnX, SaveAsWithMusicXmlChosenWritesItWhereTyped) {
  testsupport::TempFolder dir("tm-save-xml-x");
  std::filesystem::create_directories(dir.Path("store/ZodedUrura_v5/Transfers"));
  struct Store {
    explicit Store(const std::u16string& work) : was(ZodedUruraPath) { Use(work); }
    ~Store() {
      nScans = 0;
      Use(was);
    }
    static void Use(const std::u16string& path) {
      std::fill(std::begin(ZodedUruraPath), std::end(ZodedUruraPath), u'\0');
      std::copy(path.begin(), path.end(), ZodedUruraPath);
    }
    const std::u16string was;
  } store(testsupport::ProgramPath(dir.Path("store")));
  GFX_Setup();
  setupScanned();
  Font2_ClaimStartupFonts();
  CMusicFont::RegisterFont();
  CMusicFont::InitSymbols();
  InstallPageDrawing();
  SetUnitFactors();
  // The score alone: no window shows it here.
  const auto shown = g_ScoreDocHooks.ShowOpenedScore;
  g_ScoreDocHooks.ShowOpenedScore = nullptr;
  const std::string score = std::string(TM_TEST_DATA) + "/render/pages.opt";
  const bool loaded = LoadManscrptFile(testsupport::ProgramPath(score).c_str(), false, false);
  g_ScoreDocHooks.ShowOpenedScore = shown;
  ASSERT_TRUE(loaded);
  const std::string typed = dir.Path("typed song.xml");
  ChooserKeys::ToClipboard(typed);
  std::string proposed;
  MainSteps steps({
      [] {
        GtkWidget* d = ShownDialog("Save As");
        GtkWidget* combo = d ? FindWidget(d, nullptr) : nullptr;
        if (!combo || !gtk_widget_get_mapped(combo)) return false;
        ClickAt(OnScreen(combo));
        return true;
      },
      [] {
        // MusicXML is the fourth of the five score formats.
        Keys({"Home", "Down", "Down", "Down", "Return"});
        return true;
      },
      [&] {
        GtkWidget* d = ShownDialog("Save As");
        if (gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(d))) {
          proposed = name;
          g_free(name);
        }
        Keys({"ctrl+a", "ctrl+v", "Return"});
        return true;
      },
  });
  FileSaveAs(23806);
  EXPECT_TRUE(steps.AllRan());
  EXPECT_GT(proposed.size(), 4u);
  EXPECT_EQ(".xml", proposed.substr(proposed.size() - std::min<size_t>(4, proposed.size()))) << proposed;
  ASSERT_TRUE(std::filesystem::exists(typed));
  EXPECT_NE(testsupport::ReadFileText(typed).find("<score-partwise"), std::string::npos);
  const std::string dtds = testsupport::MusicXmlDtdFolder("1.0");
  if (!dtds.empty()) {
    const auto valid = testsupport::RunProgram(
        "/usr/bin/env", {"XML_CATALOG_FILES=" + dtds + "/catalog.xml", "/usr/bin/xmllint", "--noout", "--nonet",
                         "--valid", typed});
    EXPECT_EQ(valid.status, 0) << valid.err;
  }
  NumPages = CurrentPage = 0;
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
