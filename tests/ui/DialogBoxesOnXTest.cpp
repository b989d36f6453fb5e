// The small dialogs on a real X server: where each opens, what it looks
// like (goldens), real keys through XTest, and the progress dialog drawn
// and Escape seen while the main thread works without handling events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "host/Alert.h"
#include "host/Dialog.h"
#include "host/Keys.h"
#include "host/Window.h"
#include "host/gtk/Display.h"
#include "host/Thread.h"
#include "imageinput/OpenDialogs.h"
#include "imageinput/OpenDocuments.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Progress.h"
#include "platform/DialogKit.h"
#include "platform/Gfx.h"
#include "platform/Kbd.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "reading/StaveFinding.h"
#include "reading/task/CopyPage.h"
#include "reading/task/ReadingTask.h"
#include "rendering/BadTiming.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "ui/Choices.h"
#include "ui/DialogBoxes.h"
#include "ui/Dialogs.h"
#include "ScreenShots.h"

#include <cairo-pdf.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

namespace {

const std::string kGoldens = std::string(TM_TEST_DATA) + "/ui/";
// The largest difference from a golden that ExpectPlaceAndGolden accepts: 40 passes, 41 fails.
constexpr long kChangedBudget = 40;

// Sends real input through xdotool. The result is dropped, so a failed call shows only through the
// missing effect on the dialog.
void XDo(const std::vector<std::string>& args) { testsupport::RunProgram("/usr/bin/xdotool", args); }

// The content's top-left as the X server has it.
host::PortPoint ServerPlace(DialogRef dialog) {
  ::Display* d = XOpenDisplay(nullptr);
  // A connection of its own asks the server directly, so the answer doesn't come from the
  // toolkit's record of the window. Without a connection the place is -1, -1.
  if (!d) return {-1, -1};
  ::Window child;
  int x = -1, y = -1;
  // Translates the window's own origin into root window coordinates, which gives the content's
  // place on the screen.
  XTranslateCoordinates(d, host::gtk::XWindowOf(HostWindow(dialog)), DefaultRootWindow(d), 0, 0, &x, &y,
                        &child);
  XCloseDisplay(d);
  return {x, y};
}

// Where CentreDialog puts it: the screen less the toolbar and the pane.
host::PortPoint Centred(DialogRef dialog) {
  // The expected place is worked out from the client area and the content's present size, so a
  // golden check needs no fixed coordinates.
  Rect area;
  GetClientRect(0, &area);
  const host::PortRect c = HostWindow(dialog)->Content();
  return CentredPlace(FromRect(area), c.right - c.left, c.bottom - c.top);
}

class DialogBoxesOnX : public ::testing::Test {
 protected:
  // Runs once for the whole suite: the tests share one display, one set of installed dialogs and
  // the two windows made here. Anything a test changes in the globals stays for the next one
  // unless it is put back.
  static void SetUpTestSuite() {
    host::MarkMainThread();
    std::string why;
    started_ = host::gtk::StartDisplay(&why);
    // A blinking cursor would make a screenshot depend on the moment it was taken. GTK has default
    // settings only when there is a display, hence the condition.
    if (started_) g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
    GFX_Setup();
    InstallDialogAlerts();
    InstallDialogBoxes();
    SetAboutTexts("1.0", "2026-01-01");
    // Opening help from a warning does nothing during the tests.
    SetWarningHelpOpener([](const char16_t*) {});
    imageinput::ProgressRecord().quiet = true;
    // The toolbar along the top and the view-pages pane at the left.
    Rect bar;
    // The bar starts under the menu bar and the pane starts where the bar ends. With a menu bar of
    // 25 pixels the bar covers rows 25 to 52 and the pane rows 52 to 880.
    bar.top = int16_t(host::MenuBarHeight());
    bar.left = 0;
    bar.bottom = int16_t(bar.top + 27);
    bar.right = 1440;
    FW_NewCWindow(&mainWin, &bar, "", true, 0, 0, false, 0, 0, false, 0);
    ViewToolbar = true;
    Rect pane;
    pane.top = int16_t(bar.bottom);
    pane.left = 0;
    pane.bottom = 880;
    pane.right = 260;
    FW_NewCWindow(&viewpagesPane, &pane, "", true, 0, 0, false, 0, 0, false, 0);
    const std::u16string leaf = u"Sonata page 1.tif";
    // copy adds no terminator, so the next line writes the closing zero.
    leaf.copy(scannedFile, leaf.size());
    scannedFile[leaf.size()] = 0;
  }
  // Undoes the setup while the display is still open: the windows go first, then the hooks are
  // cleared, and the display is stopped last.
  static void TearDownTestSuite() {
    FW_DisposeWindow(viewpagesPane);
    FW_DisposeWindow(mainWin);
    viewpagesPane = mainWin = 0;
    SetWarningHelpOpener(nullptr);
    host::SetAlertBackend(nullptr);
    host::SetDialogKeyFilter(nullptr);
    host::gtk::StopDisplay();
  }
  // A fatal failure in SetUp keeps the test body from running, so no test touches a display that
  // didn't start.
  void SetUp() override { ASSERT_TRUE(started_); }
  static bool started_;
};
bool DialogBoxesOnX::started_ = false;

// Inside a modal run: a timer waits for the dialog, runs `look` on it once,
// then sends keys until it has gone.
struct ModalVisit {
  std::function<DialogRef()> dialog;
  std::function<void(DialogRef)> look;
  std::vector<std::vector<std::string>> keys{{"key", "Return"}};
  bool looked = false;
  int rounds = 0;
};

// The timer callback, called by the modal loop's own event handling. It always asks to continue,
// even when it has nothing left to do, because RunVisited removes the source itself and needs its
// id to stay valid.
gboolean Visit(gpointer data) {
  auto* v = static_cast<ModalVisit*>(data);
  host::gtk::Settle();
  const DialogRef d = v->dialog();
  // While no dialog is up the tick does nothing and isn't counted. Once it is up, keys are sent
  // for at most 40 rounds.
  if (!d || ++v->rounds > 40) return G_SOURCE_CONTINUE;
  if (!v->looked) {
    // Set before look runs, so looked tells that the dialog came up, not that the checks on it
    // passed.
    v->looked = true;
    // The pause with a second Settle gives late drawing time to reach the screen before a
    // screenshot is taken.
    g_usleep(200000);
    host::gtk::Settle();
    v->look(d);
  }
  const host::PortRect r = HostWindow(d)->Content();
  // The pointer goes 10 pixels inside the content, because without a window manager X may deliver
  // keys to the window under the pointer.
  XDo({"mousemove", std::to_string(r.left + 10), std::to_string(r.top + 10)});
  for (const auto& k : v->keys) XDo(k);
  return G_SOURCE_CONTINUE;
}

// run has to stay in a modal loop that handles events, or the timer never fires. The first visit
// comes after about 300 ms, and the timer is gone before v can go out of scope.
void RunVisited(ModalVisit* v, const std::function<void()>& run) {
  const guint timer = g_timeout_add(300, Visit, v);
  run();
  g_source_remove(timer);
  host::gtk::Settle();
}

void ExpectPlaceAndGolden(DialogRef d, const std::string& golden) {
  // Two independent answers are compared: the place worked out from the client area and the place
  // the server reports.
  const host::PortPoint want = Centred(d), got = ServerPlace(d);
  EXPECT_EQ(got.x, want.x) << golden;
  EXPECT_EQ(got.y, want.y) << golden;
  // A negative result means there was no picture to compare, so it is checked apart from the
  // budget; it would otherwise pass as a small difference.
  const long changed = uitest::DifferFromGolden(HostWindow(d)->Content(), kGoldens + golden);
  EXPECT_GE(changed, 0) << golden << ": no screenshot, or not its size";
  EXPECT_LE(changed, kChangedBudget) << golden;
}

TEST_F(DialogBoxesOnX, ProgressIsCentredAndDrawnAtEachValue) {
  for (bool note : {false, true})
    for (int value : {0, 50, 100}) {
      // The dialog is opened afresh for each of the six combinations, so no drawing is left over
      // from the value before. The value 50 with a note is compared with progress-50-note.png.
      OpenProgressDialog(int16_t(742), true, note);
      UpdateProgressDialog(value);
      host::gtk::Settle();
      ExpectPlaceAndGolden(progressDlg, "progress-" + std::to_string(value) + (note ? "-note" : "") + ".png");
      CloseProgressDialog();
    }
}

TEST_F(DialogBoxesOnX, EachWarningIsCentredAndMatchesItsGolden) {
  const std::u16string pages = u"2, 5";
  // The shared text buffer is filled by hand, terminator included, before the warnings open.
  pages.copy(btwarning_str, pages.size());
  btwarning_str[pages.size()] = 0;
  for (int dialog : {148, 161, 164, 168, 169, 178, 180, 181, 184}) {
    ModalVisit v;
    v.dialog = [] { return warningDlg; };
    v.look = [dialog](DialogRef d) { ExpectPlaceAndGolden(d, "warning-" + std::to_string(dialog) + ".png"); };
    bool flag = false;
    int item = 0;
    // The flags are switched on again in each pass, so no warning depends on what an earlier one
    // left behind.
    for (bool* shown : {&ShowBWWarning, &ShowScannedPageWarning, &ShowBTWarning, &ShowTWAINWarning,
                        &ShowAccuracyWarning, &ShowBadStavesWarning, &ShowPercussionStavesWarning,
                        &ShowTigerScanWarning, &ShowHandwrittenWarning})
      *shown = true;
    RunVisited(&v, [&] { item = RunWarningByNumber(dialog, &flag); });
    // If the warning never opened, look and its golden check never ran, and this is what reports
    // it.
    EXPECT_TRUE(v.looked) << dialog;
    EXPECT_EQ(item, 1) << dialog;
    // The flag started out false, so the call itself must have set it.
    EXPECT_TRUE(flag) << dialog;
  }
}

TEST_F(DialogBoxesOnX, ResolutionAndPasswordMatchTheirGoldens) {
  // An empty callback takes the place of the real work while the dialog is tested; it is cleared
  // again after the loop.
  g_OpenQueueLinks.setDpi = [] {};
  for (int dpi : {299, 250}) {
    openScan.dpi = dpi;
    ModalVisit v;
    v.dialog = [] { return dpiDlg; };
    v.look = [dpi](DialogRef d) { ExpectPlaceAndGolden(d, "resolution-" + std::to_string(dpi) + ".png"); };
    RunVisited(&v, [] { ShowDpiModalDlg(); });
    EXPECT_TRUE(v.looked);
    // Accepting the dialog turns 299 into 300 and leaves 250 as it is.
    EXPECT_EQ(openScan.dpi, dpi == 299 ? 300 : 250);
  }
  g_OpenQueueLinks.setDpi = nullptr;
  ModalVisit v;
  v.dialog = [] { return pdfpasswordDlg; };
  bool typed = false;
  v.look = [&typed](DialogRef d) {
    // Typed while the dialog is open, so the golden shows the filled field. The Return that Visit
    // sends afterwards ends the dialog, and the password is then read from g_PDFPassword.
    XDo({"type", "--delay", "30", "letmein"});
    host::gtk::Settle();
    g_usleep(200000);
    host::gtk::Settle();
    typed = true;
    ExpectPlaceAndGolden(d, "password-typed.png");
  };
  RunVisited(&v, [] { ShowPDFPasswordModalDlg(); });
  EXPECT_TRUE(typed);
  EXPECT_EQ(std::u16string(g_PDFPassword), u"letmein");
}

TEST_F(DialogBoxesOnX, TheAboutBoxIsCentredAndMatchesItsGolden) {
  // This call returns with the dialog still open, so the test needs no visit and disposes of the
  // dialog itself, clearing the global reference afterwards.
  OpenAboutDlg();
  ASSERT_NE(aboutDlg, 0);
  host::gtk::Settle();
  g_usleep(200000);
  host::gtk::Settle();
  ExpectPlaceAndGolden(aboutDlg, "about.png");
  FW_DisposeDialog(aboutDlg);
  aboutDlg = 0;
}

TEST_F(DialogBoxesOnX, RealKeysEndTheWarningsAsTheirButtons) {
  struct Case {
    int dialog;
    std::vector<std::string> key;
    int item;
  } cases[] = {
      // Escape ends a one-button warning as OK does: the box keeps its tick.
      {148, {"key", "Escape"}, 1},
      {148, {"key", "ctrl+period"}, 1},
      {169, {"key", "Escape"}, 2},
      {169, {"key", "ctrl+period"}, 2},
      {169, {"key", "Return"}, 1},
  };
  for (const Case& c : cases) {
    ModalVisit v;
    v.dialog = [] { return warningDlg; };
    v.look = [](DialogRef) {};
    // Replaces the default Return, so only the key under test can end the warning.
    v.keys = {c.key};
    bool flag = false;
    int item = 0;
    ShowBWWarning = ShowAccuracyWarning = true;
    RunVisited(&v, [&] { item = RunWarningByNumber(c.dialog, &flag); });
    EXPECT_EQ(item, c.item) << c.dialog << " " << c.key[1];
    // The flag must come back true whichever button the key stood for, item 1 or item 2.
    EXPECT_TRUE(flag) << c.dialog << " " << c.key[1];
  }
}

// A checksum of a global rectangle's pixels, read straight from the server.
long Checksum(::Display* x, const host::PortRect& r) {
  // Reads from the root window, so the result is whatever is visible in that place, including what
  // lies behind a dialog that has closed.
  XImage* image = XGetImage(x, DefaultRootWindow(x), r.left, r.top, unsigned(r.right - r.left),
                            unsigned(r.bottom - r.top), AllPlanes, ZPixmap);
  // A sum can't be negative, so -1 marks a failed reading.
  if (!image) return -1;
  long sum = 0;
  // Each pixel's low 24 bits are weighted by its column plus one, so a shift sideways changes the
  // sum: a pixel of value 1 adds 1 in column 0 and 4 in column 3. Rows carry no weight.
  for (int y = 0; y < r.bottom - r.top; ++y)
    for (int col = 0; col < r.right - r.left; ++col) sum += long(image->f.get_pixel(image, col, y) & 0xFFFFFF) * (col + 1);
  image->f.destroy_image(image);
  return sum;
}

TEST_F(DialogBoxesOnX, ReturnShowsTheDefaultButtonPressedBeforeTheWarningEnds) {
  ShowBWWarning = true;
  std::vector<long> frames;
  long idle = -1;
  host::PortRect button;
  // Atomic because the main thread clears it while the watcher reads it. frames and idle are plain
  // variables, which the main thread reads only after the join.
  std::atomic<bool> sampling{false};
  std::thread watcher;
  ModalVisit v;
  v.dialog = [] { return warningDlg; };
  v.look = [&](DialogRef d) {
    const host::PortRect c = HostWindow(d)->Content();
    const host::PortRect& r = DialogRecord(d)->Item(1)->rect;
    // The item's rectangle is relative to the content, so the content's origin is added to get
    // screen coordinates.
    button = {c.left + r.left, c.top + r.top, c.left + r.right, c.top + r.bottom};
    sampling = true;
    // The watcher uses its own X connection and its own copy of the rectangle. It records the idle
    // button first, then samples about every 2 ms, at most 300 times.
    watcher = std::thread([&frames, &idle, &sampling, button] {
      ::Display* x = XOpenDisplay(nullptr);
      if (!x) return;
      idle = Checksum(x, button);
      for (int i = 0; i < 300 && sampling; ++i) {
        frames.push_back(Checksum(x, button));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      XCloseDisplay(x);
    });
    // Visit sends Return as soon as look returns, so this wait gives the watcher time to record
    // the idle state first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  int item = 0;
  RunVisited(&v, [&] { item = RunWarningByNumber(148, nullptr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sampling = false;
  // If the warning never opened, no thread was started and there is nothing to join.
  if (watcher.joinable()) watcher.join();
  ::Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const long gone = Checksum(x, button);
  XCloseDisplay(x);
  // Frames that show neither the idle button nor what lies behind the
  // closed warning: the button shown pressed while the warning was up.
  int pressed = 0;
  // With idle 500 and gone 900, the frames 500, 620, 900 count one pressed frame. Failed readings
  // of -1 are left out.
  for (long f : frames) pressed += f >= 0 && f != idle && f != gone;
  EXPECT_EQ(item, 1);
  // If the idle button looked the same as what lies behind it, the sums could not tell a closed
  // warning from an open one.
  EXPECT_NE(idle, gone);
  EXPECT_GT(pressed, 0);
}

TEST_F(DialogBoxesOnX, EscapeLeavesTheResolutionDialogOpen) {
  g_OpenQueueLinks.setDpi = [] {};
  openScan.dpi = 400;
  bool stillOpen = false;
  ModalVisit v;
  v.dialog = [] { return dpiDlg; };
  // Escape is sent inside look, before Visit sends Return, so the dialog must survive the first
  // key and end by the second.
  v.look = [&stillOpen](DialogRef d) {
    const host::PortRect r = HostWindow(d)->Content();
    XDo({"mousemove", std::to_string(r.left + 10), std::to_string(r.top + 10)});
    XDo({"key", "Escape"});
    host::gtk::Settle();
    g_usleep(300000);
    host::gtk::Settle();
    // Compared with the reference look was given, so a dialog closed in the meantime doesn't count
    // as open.
    stillOpen = dpiDlg == d;
  };
  RunVisited(&v, [] { ShowDpiModalDlg(); });
  g_OpenQueueLinks.setDpi = nullptr;
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(openScan.dpi, 400);
}

TEST_F(DialogBoxesOnX, TabAndShiftTabMoveTheFocusBetweenFields) {
  std::string why;
  ASSERT_TRUE(LoadDialogResources(kGoldens + "every-item-dialog.tsv", &why)) << why;
  // The destructor loads the usual dialogs again on any way out, including an ASSERT that returns
  // early. TALLOWMERE_RESOURCES must be set, as a std::string can't be built from a null pointer.
  struct Restore {
    ~Restore() {
      std::string error;
      LoadDialogResources(std::string(std::getenv("TALLOWMERE_RESOURCES")) + "/dialogs.tsv", &error);
    }
  } restore;
  DialogRef d = 0;
  ASSERT_EQ(FW_GetNewDialog(&d, 900, nullptr, nullptr, true), noErr);
  listDlg = d;
  host::Dialog* rec = DialogRecord(d);
  std::vector<host::Control*> fields;
  // Collects the edit fields and lists in item order, the order in which Tab is expected to move.
  for (host::DialogItem& it : rec->items)
    if (it.control && (it.control->type == host::ControlType::EditText ||
                       it.control->type == host::ControlType::List))
      fields.push_back(it.control);
  ASSERT_GE(fields.size(), 2u);
  std::vector<host::Control*> seen;
  ModalVisit v;
  v.dialog = [d] { return d; };
  v.look = [&](DialogRef) {
    XDo({"key", "Tab"});
    host::gtk::Settle();
    // Read after Settle, since the key arrives as an event and the focus moves only once it is
    // handled.
    seen.push_back(rec->focus);
    XDo({"key", "shift+Tab"});
    host::gtk::Settle();
    seen.push_back(rec->focus);
  };
  // The focus starts on the first field, so Tab must lead to the second and shift+Tab back again.
  rec->focus = fields[0];
  host::DialogChanged(rec, fields[0]);
  RunVisited(&v, [rec] { host::RunDialogModal(rec); });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], fields[1]);
  EXPECT_EQ(seen[1], fields[0]);
  FW_DisposeDialog(d);
  listDlg = 0;
}

TEST_F(DialogBoxesOnX, MouseDialogNearTheCornerStaysTwoPixelsInside) {
  const host::PortRect a = host::AvailableArea();
  // The pointer is in place before MouseDialog is called. The expected corner is two pixels inside
  // the available area, not at the pointer's own offset of 4 and 40.
  XDo({"mousemove", std::to_string(a.left + 4), std::to_string(a.top + 40)});
  host::gtk::Settle();
  DialogRef d = 0;
  ASSERT_TRUE(OpenModelessDialog(&d, 152, {}, nullptr));
  FW_ShowWindow(d);
  MouseDialog(d);
  host::gtk::Settle();
  const host::PortPoint got = ServerPlace(d);
  EXPECT_EQ(got.x, a.left + 2);
  EXPECT_EQ(got.y, a.top + 2);
  CloseModelessDialog(&d);
  host::gtk::Settle();
}

// Long work on the main thread handles no events: the dialog is drawn by
// its flushes, and Escape is read from the server's key map.
TEST_F(DialogBoxesOnX, EscapeHeldDuringBlockingWorkIsSeenAndTheProgressCloses) {
  OpenProgressDialog(int16_t(742), false, true);
  ASSERT_NE(progressDlg, 0);
  host::gtk::Settle();
  host::DialogItem* bar = DialogRecord(progressDlg)->Item(2);
  const host::PortRect c = HostWindow(progressDlg)->Content();
  // A probe of one pixel, 20 pixels in from the bar's left end and halfway down it: a bar from row
  // 40 to row 52 is probed at row 46 of the content.
  const host::PortRect probe{c.left + bar->rect.left + 20, c.top + (bar->rect.top + bar->rect.bottom) / 2,
                             c.left + bar->rect.left + 21, c.top + (bar->rect.top + bar->rect.bottom) / 2 + 1};
  // The program is in front while its work runs (no window manager here
  // hands the focus back after the earlier dialogs).
  host::SetFrontProcess(true);
  std::atomic<bool> barShown{false}, pressed{false};
  std::thread user([&] {
    // The bar is on the screen while the work runs; then Escape is held.
    for (int i = 0; i < 100 && !barShown; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const std::vector<host::Rgb> px = uitest::Screenshot(probe);
      barShown = !px.empty() && px[0] == 0x3584E4;
    }
    XDo({"keydown", "Escape"});
    pressed = true;
  });
  bool stopped = false;
  for (int i = 0; i < 1000 && !stopped; ++i) {
    // The values run from 50 to 99 and start over, so the bar changes on each pass but stays at
    // least half full, which keeps its left part filled for the probe.
    UpdateProgressDialog(50 + i % 50);
    g_usleep(10000);
    // pressed is tested first, so a stop counts only after the helper thread has sent the key.
    if (pressed && Kbd_EscapePressed()) {
      CloseProgressDialog();
      stopped = true;
    }
  }
  // Joined before the key is released, so keyup can't come ahead of keydown and leave Escape held
  // for the following tests.
  user.join();
  XDo({"keyup", "Escape"});
  host::gtk::Settle();
  EXPECT_TRUE(barShown);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(progressDlg, 0);
}

// A real PDF import: the resolution asked first, then page after page
// rendered without the loop running; Escape held stops it and the progress
// dialog goes.
TEST_F(DialogBoxesOnX, EscapeHeldDuringABlockingPdfImportStopsItAndClosesTheProgress) {
  testsupport::TempFolder dir("tm-pdf-escape");
  // Set before the work folder is set up, so the folder's place is meant to be taken from the
  // temporary directory.
  setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
  ASSERT_TRUE(SetUpWorkFolder());
  ResetOpenQueueForTesting();
  const std::string pdf = dir.Path("forty pages.pdf");
  constexpr int kPages = 40;
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  for (int page = 0; page < kPages; ++page) {
    for (int line = 0; line < 5; ++line) {
      cairo_rectangle(cr, 60, 100 + line * 8, 475, 1);
      cairo_fill(cr);
    }
    cairo_show_page(cr);
  }
  // Releasing both the context and the surface completes the PDF on disk, which must happen before
  // the import reads it.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  static int s_pages = 0;
  // A static is reachable from a callback that captures nothing, but it is initialised only once,
  // so it is reset by hand in case the test is repeated in one process.
  s_pages = 0;
  g_OpenQueueLinks.setDpi = [] { ++s_pages; };
  // The resolution is taken as asked (its dialog has tests of its own):
  // no window takes the focus from the program before the import.
  g_OpenDialogHooks.dpi = [] {};
  host::SetFrontProcess(true);
  // Where the progress bar's left end will show: the dialog is centred.
  Rect area;
  GetClientRect(0, &area);
  const DialogResource* progress = FindDialogResource(138);
  ASSERT_NE(progress, nullptr);
  // The dialog isn't open yet, so its place is computed from the resource's size in the same way
  // Centred does it.
  const host::PortPoint at = CentredPlace(FromRect(area), progress->width, progress->height);
  const host::PortRect bar = progress->items[1].rect;
  // Only 2 pixels in from the bar's left end, so that even a small progress value colours the
  // probe.
  const int probeX = at.x + bar.left + 2, probeY = at.y + (bar.top + bar.bottom) / 2;
  std::atomic<bool> barShown{false}, pressed{false}, done{false};
  // Polls the probe about every millisecond and holds Escape once the bar's colour shows. done
  // ends the wait if the import finishes first; without an X connection the key is sent at once.
  std::thread user([&] {
    ::Display* x = XOpenDisplay(nullptr);
    for (int i = 0; x && i < 5000 && !barShown && !done; ++i) {
      XImage* image = XGetImage(x, DefaultRootWindow(x), probeX, probeY, 1, 1, AllPlanes, ZPixmap);
      if (image) {
        barShown = (image->f.get_pixel(image, 0, 0) & 0xFFFFFF) == 0x3584E4;
        image->f.destroy_image(image);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (x) XCloseDisplay(x);
    // Held down rather than tapped, because the import looks at the keyboard only now and then
    // between pieces of work.
    XDo({"keydown", "Escape"});
    pressed = true;
  });
  // Blocks this thread until the import ends or is stopped, which is why the key has to come from
  // the other one.
  HandleDocuments({pdf});
  done = true;
  user.join();
  XDo({"keyup", "Escape"});
  host::gtk::Settle();
  // Puts back default links and the real resolution dialog, so the later checks can fail without
  // leaving this test's callbacks in place.
  g_OpenQueueLinks = OpenQueueLinks();
  g_OpenDialogHooks.dpi = ShowDpiModalDialog;
  ResetOpenQueueForTesting();
  EXPECT_TRUE(barShown);
  EXPECT_TRUE(pressed);
  // s_pages counts the calls of setDpi during the import; fewer than 40 shows that it stopped
  // before the last page.
  EXPECT_LT(s_pages, kPages);
  EXPECT_EQ(progressDlg, 0);
}

}  // namespace
