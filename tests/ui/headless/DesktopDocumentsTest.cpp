/*
 * Checks how requests from the desktop become entries in the open queue: dropped URIs, open, print
 * and quit requests, and quit signals. The fixture redirects the data folder into a temporary one,
 * resets the queue and puts recording functions in its links. The tests then write small files,
 * send them in and compare the recorded paths, hints and alerts. The recorders reach the running
 * test through file-level pointers, so these must be set before anything is opened and cleared
 * before the test object goes.
 */
#include "ui/DesktopDocuments.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "host/Alert.h"
#include "host/Events.h"
#include "host/Thread.h"
#include "imageinput/OpenQueue.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/WorkFolder.h"
#include "support/core/Files.h"
#include "support/core/TempFolder.h"

namespace {

// Points at the running test's list from SetUp to TearDown and is null otherwise; the recorders
// use it unchecked.
std::vector<std::string>* g_opened = nullptr;

std::string Posix(const char16_t* path) {
  std::string out;
  File_PosixPath(path, &out);
  return out;
}
// This link passes no argument, so the path is read from the front entry of the queue, whereas a
// score's path comes with its block.
void RecordImage() { g_opened->push_back(Posix(g_FilesToOpen[0])); }
void RecordScore(const message_block* block) { g_opened->push_back(Posix(block->path)); }

// A small 1-bit page at 300 dpi.
void WriteTiff(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 64);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // 64 pixels of 1 bit fill exactly these 8 bytes; zero bits are white under MINISWHITE, so the
  // page is blank.
  unsigned char row[8] = {};
  for (int y = 0; y < 8; ++y) TIFFWriteScanline(t, row, uint32_t(y), 0);
  TIFFClose(t);
}

// Works byte by byte, so a space becomes %20, a colon %3A, and a UTF-8 letter outside ASCII one
// escape for each of its bytes. The unsigned type keeps bytes above 127 valid for isalnum and two
// digits long in hex.
std::string Uri(const std::string& path) {
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      out += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

class DesktopDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    const char* data = std::getenv("XDG_DATA_HOME");
    // Copied before the setenv below, which may invalidate the pointer getenv returned.
    savedData_ = data ? data : "";
    setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
    ASSERT_TRUE(SetUpWorkFolder());
    ResetOpenQueueForTesting();
    g_opened = &opened_;
    // Starts from default links, so that only the two recorders set next differ from them.
    g_OpenQueueLinks = OpenQueueLinks();
    g_OpenQueueLinks.setDpi = RecordImage;
    g_OpenQueueLinks.LoadManscrpt = RecordScore;
    host::SetAlertObserver([this](const host::AlertRequest& r, int) { alerts_.push_back(r.text); });
  }
  // The alert observer captures this object and g_opened points into it, so both are dropped here
  // while the object still exists.
  void TearDown() override {
    host::SetAlertObserver(nullptr);
    g_OpenQueueLinks = OpenQueueLinks();
    ResetOpenQueueForTesting();
    g_opened = nullptr;
    setenv("XDG_DATA_HOME", savedData_.c_str(), 1);
  }
  std::string Path(const std::string& leaf) { return dir_.Path(leaf); }
  testsupport::TempFolder dir_{"tm-desktop"};
  std::vector<std::string> opened_;
  std::vector<std::string> alerts_;
  std::string savedData_;
};

TEST_F(DesktopDocumentsTest, DropsTakeTheProgramsKindsOfLocalFilesOnly) {
  WriteTiff(Path("capital.TIF"));
  WriteTiff(Path("picture.png"));  // a TIFF named as something else
  WriteTiff(Path("scan"));         // known by its contents
  WriteTiff(Path("na:me é.tif"));  // kept as the real path
  testsupport::WriteFileText(Path("song.opt"), "any score document");
  std::filesystem::create_directory(Path("folder.tif"));
  // An empty `opened` list means that the drop is ignored without a message.
  struct Case {
    std::vector<std::string> uris;
    std::vector<std::string> opened;
  } cases[] = {
      {{Uri(Path("capital.TIF"))}, {Path("capital.TIF")}},
      {{Uri(Path("picture.png"))}, {}},
      {{Uri(Path("scan"))}, {Path("scan")}},
      {{Uri(Path("na:me é.tif"))}, {Path("na:me é.tif")}},
      {{Uri(Path("song.opt"))}, {Path("song.opt")}},
      {{Uri(Path("folder.tif"))}, {}},
      {{"http://example.org/a.tif", "file://elsewhere" + Path("scan"), "not a uri", Uri(Path("missing.tif"))},
       {}},
  };
  for (const Case& c : cases) {
    opened_.clear();
    EXPECT_EQ(DragAndDropReceiveHandler(0, nullptr, c.uris), 0);
    EXPECT_EQ(opened_, c.opened) << c.uris[0];
    // Accepted files are opened and taken off the queue within the call, so nothing may be left
    // over for the next case.
    EXPECT_EQ(g_NFilesToOpen, 0);
  }
  // The streamed text is evaluated only when the check fails, so alerts_[0] is not read from an
  // empty list.
  EXPECT_TRUE(alerts_.empty()) << alerts_[0];
}

TEST_F(DesktopDocumentsTest, ADropOfAThousandFilesQueuesTheFirst400) {
  std::vector<std::string> uris;
  for (int i = 0; i < 1000; ++i) {
    // Starting at 1000 keeps each name four digits long: the files run from s1000 to s1999, and
    // the 400th, i = 399, is s1399.
    const std::string p = Path("s" + std::to_string(1000 + i) + ".opt");
    testsupport::WriteFileText(p, "x");
    uris.push_back(Uri(p));
  }
  DragAndDropReceiveHandler(0, nullptr, uris);
  ASSERT_EQ(opened_.size(), 400u);
  EXPECT_EQ(opened_.back(), Path("s1399.opt"));
}

// The parallel hints as the queue holds them when its first file opens.
std::vector<std::u16string>* g_hints = nullptr;
void RecordHints(const message_block* block) {
  // Only the first call finds the list empty and takes the snapshot; later calls would see a queue
  // already shortened.
  if (g_hints->empty())
    for (int i = 0; i < g_NFilesToOpen; ++i) g_hints->push_back(g_FileExtensionsToOpen[i]);
  RecordScore(block);
}

TEST_F(DesktopDocumentsTest, OpenedDocumentsQueueWithTheirKindsHintsAndMidiIsRefusedEachTime) {
  // The explicit length of 12, 8 letters and 4 bytes, keeps the zero bytes that a plain literal
  // would end at.
  testsupport::WriteFileText(Path("a-score"), std::string("Manscrpt\5\0\0\0", 12));
  WriteTiff(Path("b-page"));
  testsupport::WriteFileText(Path("c-document"), "%PDF-1.4\n");
  const std::string midi("MThd\0\0\0\6\0\1\0\2\1\0", 14);
  testsupport::WriteFileText(Path("d-song"), midi);
  testsupport::WriteFileText(Path("e-tune.mid"), midi);
  std::vector<std::u16string> hints;
  g_hints = &hints;
  g_OpenQueueLinks.LoadManscrpt = RecordHints;
  // The two MIDI files, one known by its contents alone, stand between the others to show that a
  // refusal does not stop the rest. The hints keep the order given, while the PDF reaches neither
  // recorder.
  EXPECT_EQ(HandleDesktopRequest(kDesktopOpenDocuments, {Path("d-song"), Path("a-score"), Path("b-page"),
                                                         Path("e-tune.mid"), Path("c-document")}),
            0);
  EXPECT_EQ(hints, (std::vector<std::u16string>{u".opt", u".tif", u".pdf"}));
  EXPECT_EQ(opened_, (std::vector<std::string>{Path("a-score"), Path("b-page")}));
  char16_t text[512];
  Msgs_Lookup(637, text, 512);
  std::string refused;
  for (const char16_t* c = text; *c; ++c) refused += char(*c);
  EXPECT_EQ(std::count(alerts_.begin(), alerts_.end(), refused), 2);
}

// Lines may end in CR LF or LF alone. The list keeps its entries percent-encoded; decoding is left
// to PathOfFileUri, which accepts an empty host or localhost and refuses another.
TEST(UriList, CommentsAndBlankLinesAreLeftOut) {
  EXPECT_EQ(UrisOfUriList("# from a file manager\r\nfile:///a.tif\r\n\r\nfile:///b%20c.pdf\n"),
            (std::vector<std::string>{"file:///a.tif", "file:///b%20c.pdf"}));
  std::string path;
  ASSERT_TRUE(PathOfFileUri("file:///b%20c.pdf", &path));
  EXPECT_EQ(path, "/b c.pdf");
  EXPECT_TRUE(PathOfFileUri("file://localhost/x", &path));
  EXPECT_FALSE(PathOfFileUri("file://elsewhere/x", &path));
}

TEST_F(DesktopDocumentsTest, RequestsThatOpenNothingLeaveTheQueueAlone) {
  ASSERT_TRUE(QueueFileToOpen(u":waiting.tif", u".tif"));
  int quits = 0;
  // The hook captures nothing, so it finds the local count through this static pointer, which is
  // set anew on each run.
  static int* counter = nullptr;
  counter = &quits;
  g_QuitApplicationHook = [] { return ++*counter, 0; };
  struct Case {
    uint32_t code;
    std::vector<std::string> documents;
  } cases[] = {
      {kDesktopOpenDocuments, {"MTMS"}},  // a scan has come: never the queue
      {kDesktopOpenApplication, {}},
      {kDesktopPrintDocuments, {Path("x.tif")}},
  };
  for (const Case& c : cases) {
    HandleDesktopRequest(c.code, c.documents);
    ASSERT_EQ(g_NFilesToOpen, 1);
    EXPECT_EQ(std::u16string(g_FilesToOpen[0]), u":waiting.tif");
    EXPECT_EQ(std::u16string(g_FileExtensionsToOpen[0]), u".tif");
  }
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(HandleDesktopRequest(kDesktopQuit, {}), 0);
  EXPECT_EQ(quits, 1);
  // Cleared because the hook's pointer leads to a local that ends with this test.
  g_QuitApplicationHook = nullptr;
}

TEST_F(DesktopDocumentsTest, QuitSignalsReachTheQuitHandlerOnceOnTheMainLoop) {
  static int quits = 0;
  static bool onMain = true;
  quits = 0;
  g_QuitApplicationHook = [] {
    ++quits;
    // Once one call arrives off the main thread, the flag stays false for the remaining signals.
    onMain = onMain && host::IsMainThread();
    return 0;
  };
  InstallQuitSignals();
  InstallQuitSignals();  // a second call changes nothing
  int expected = 0;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    ++expected;
    kill(getpid(), sig);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The hook runs from the loop, not inside kill, so the loop is stepped until the count rises
    // or five seconds pass.
    while (quits < expected && std::chrono::steady_clock::now() < until) {
      host::StepHeadlessLoop();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(quits, expected) << sig;
  }
  // Nothing more comes later.
  for (int i = 0; i < 20; ++i) host::StepHeadlessLoop();
  EXPECT_EQ(quits, 3);
  EXPECT_TRUE(onMain);
  g_QuitApplicationHook = nullptr;
}

}  // namespace
