// The scanning flow over a fake capture plug-in, and the transfer file of
// the scan program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Scanning.h"
#include "platform/File.h"
#include "platform/WorkFolder.h"
#include "support/core/TempFolder.h"

namespace {

// A scanner as the fake plug-in offers it, and what the flow asked of it.
struct FakeScanner {
  std::vector<std::string> names = {"Fake Scanner"};
  std::vector<int> depths = {1, 8};
  std::vector<int> resolutions = {150, 300, 600};
  unsigned width = 8500, height = 11000;
  bool feeder = false;
  int performResult = 0;
  // Asked for:
  int dpi = -1, bits = -1, prepares = 0, performs = 0;
  int region[4] = {-1, -1, -1, -1};  // left, right, top, bottom
};
// One global holds the fake scanner because the entry functions below capture nothing. They read
// it when called, so a test may change it after SetUp.
FakeScanner g_fake;

// Builds the table of entry points through which the scanning flow reaches a plug-in. The list
// functions copy at most max items and return how many they wrote, and the two prepare functions
// record their arguments for the tests to check.
CaptureEntries FakeEntries() {
  CaptureEntries e;
  e.Initialise = [] { return 1; };
  e.Finalise = [] {};
  e.GetScannerList1 = [](char (*names)[256], int max) {
    int n = 0;
    for (const std::string& s : g_fake.names)
      if (n < max) std::snprintf(names[n++], 256, "%s", s.c_str());
    return n;
  };
  // An empty name list makes opening fail as well as listing, so clearing names is enough to act
  // as a machine with no scanner.
  e.OpenScanner = [](const char*) { return g_fake.names.empty() ? 0 : 1; };
  e.GetColourDepthsSupported1 = [](int* d, int max) {
    int n = 0;
    for (int v : g_fake.depths)
      if (n < max) d[n++] = v;
    return n;
  };
  e.GetResolutionsSupported1 = [](int* r, int max) {
    int n = 0;
    for (int v : g_fake.resolutions)
      if (n < max) r[n++] = v;
    return n;
  };
  e.GetPageWidth = [] { return g_fake.width; };
  e.GetPageHeight = [] { return g_fake.height; };
  e.HasAutoDocumentFeeder = [] { return g_fake.feeder ? 1 : 0; };
  e.PrepareForScan = [](int dpi, int bits, int) {
    g_fake.dpi = dpi;
    g_fake.bits = bits;
    ++g_fake.prepares;
    return 1;
  };
  e.PrepareForScanOfRegion = [](int dpi, int bits, int l, int r, int t, int b, int) {
    g_fake.dpi = dpi;
    g_fake.bits = bits;
    g_fake.region[0] = l, g_fake.region[1] = r, g_fake.region[2] = t, g_fake.region[3] = b;
    ++g_fake.prepares;
    return 1;
  };
  e.PerformScan = [] {
    ++g_fake.performs;
    return g_fake.performResult;
  };
  // The folder and file name point at no real picture, so tests that go through the plug-in check
  // what was asked of the scanner and not a page.
  e.GetImageLocation = [](char* folder, int size) { std::snprintf(folder, size_t(size), "/nonexistent"); };
  e.GetImageName = [] { return "none.tif"; };
  return e;
}

std::vector<host::AlertRequest> g_alerts;

class Scanning : public ::testing::Test {
 protected:
  // Gives each test a fresh fake scanner, an empty alert list and a work folder of its own. The
  // alert backend records each message and answers with its default item, so no test waits for a
  // user. One test calls this again for each of its cases.
  void SetUp() override {
    ResetScanningForTesting();
    ResetOpenQueueForTesting();
    g_fake = FakeScanner();
    m_entries = FakeEntries();
    UseCaptureEntries(&m_entries);
    g_SystemScannerName.clear();
    g_alerts.clear();
    host::SetAlertBackend([](const host::AlertRequest& r) {
      g_alerts.push_back(r);
      return r.defaultItem;
    });
    std::copy(std::begin(ZodedUruraPath), std::end(ZodedUruraPath), m_saved);
    ASSERT_TRUE(File_ProgramPath(m_dir.Path(), ZodedUruraPath, 261));
    // The parent comes first because mkdir makes one level at a time. The results are ignored, so
    // a second SetUp in the same test goes on when the folders are already there.
    mkdir(m_dir.Path("ZodedUrura_v5").c_str(), 0777);
    mkdir(m_dir.Path("ZodedUrura_v5/Transfers").c_str(), 0777);
    nScans = 0;
  }
  // The flow was given a pointer to m_entries, a member of this object, so that pointer is
  // withdrawn here before the fixture is destroyed.
  void TearDown() override {
    host::SetAlertBackend(nullptr);
    UseCaptureEntries(nullptr);
    SetScanProgramPath("");
    ResetScanningForTesting();
    std::copy(std::begin(m_saved), std::end(m_saved), ZodedUruraPath);
  }
  // With the default empty text only the id has to match, since find of an empty string succeeds
  // at position 0.
  bool Shown(int id, const std::string& text = "") const {
    for (const host::AlertRequest& r : g_alerts)
      if (r.id == id && r.text.find(text) != std::string::npos) return true;
    return false;
  }
  // Writes each header word as four bytes, lowest first, then the rows straight after: 300 (0x12c)
  // becomes 2c 01 00 00. The number of words is left to the caller so that a header cut short can
  // be written too. The stream closes on return, so the data is in the file before ScanReceived
  // reads it.
  void WriteTransfer(const std::vector<uint32_t>& head, const std::vector<uint8_t>& rows) {
    std::ofstream f(TransferFilePath(), std::ios::binary);
    for (uint32_t v : head)
      for (int i = 0; i < 4; ++i) f.put(char((v >> (8 * i)) & 0xff));
    f.write(reinterpret_cast<const char*>(rows.data()), std::streamsize(rows.size()));
  }

  testsupport::TempFolder m_dir{"tm-scan"};
  CaptureEntries m_entries;
  char16_t m_saved[261] = {};
};

// The cases place the goal from 300 up to below 400 when faster is set, and from 400 up to below
// 600 otherwise: {200, 400, 600} gives 200 and 400. If even the lowest offer is above the goal, as
// with {600}, the user gets a message and dpi keeps its -1.
TEST_F(Scanning, AutomaticScanTakesTheLargestOfferedResolutionUpToItsGoal) {
  struct Case {
    std::vector<int> offered;
    bool faster;
    int dpi;  // -1: nothing scanned
  } cases[] = {
      {{150, 300, 600}, true, 300},  {{150, 300, 600}, false, 300},
      {{200, 400, 600}, false, 400}, {{200, 400, 600}, true, 200},
      {{600}, true, -1},
  };
  for (const Case& c : cases) {
    // Run again for each case so that dpi is back at -1 and alerts of the case before are gone.
    SetUp();
    g_fake.resolutions = c.offered;
    g_ScanningInterface = 0;
    g_AutomaticScanFaster = c.faster;
    g_ScanningAnotherPage = false;
    ScanThread();
    EXPECT_EQ(g_fake.dpi, c.dpi) << c.offered.size() << " faster " << c.faster;
    if (c.dpi < 0) {
      EXPECT_TRUE(Shown(132, "cannot be scanned automatically"));
    }
  }
}

// A result of 0 means that no listed resolution is low enough, as for 150 against {200, 300}.
// ScanPage has to refuse that value.
TEST(ScanningDpi, ValidateDpiTakesTheLargestNotAboveTheWish) {
  const int list[] = {200, 300};
  EXPECT_EQ(validateDpi(250, list, 2), 200);
  EXPECT_EQ(validateDpi(300, list, 2), 300);
  EXPECT_EQ(validateDpi(150, list, 2), 0);
  EXPECT_FALSE(ScanPage(true, 0, nullptr, 0));  // a resolution of 0 scans nothing
}

// The bits of a row are rounded up to whole 32-bit words: 33 pixels of 1 bit need two words, 8
// bytes, and 3 pixels of 24 bits are 9 bytes, padded to 12. A depth that is not supported, such as
// 2, gives 0.
TEST(ScanningDpi, RowBytesArePaddedToFourBytes) {
  struct Case {
    int width, bits, bytes;
  } cases[] = {{10, 1, 4}, {33, 1, 8}, {10, 4, 8}, {5, 8, 8}, {8, 8, 8}, {3, 24, 12}, {10, 2, 0}};
  for (const Case& c : cases) EXPECT_EQ(calcRowBytes(c.width, c.bits), c.bytes) << c.width << "/" << c.bits;
}

// 1200 is a multiple of 50 and still dropped, while 600 stays, so there is an upper limit as well.
// The preview resolution is the lowest one offered, even if it is not kept: 75 in the first case.
TEST_F(Scanning, ScannerResolutionsKeepMultiplesOfFiftyAndGiveThePreviewResolution) {
  struct Case {
    std::vector<int> offered, kept;
    int preview;
  } cases[] = {
      {{75, 150, 1200}, {150}, 75},
      {{100, 300, 600}, {100, 300, 600}, 100},
      {{300, 400}, {300, 400}, 300},
  };
  for (const Case& c : cases) {
    g_fake.resolutions = c.offered;
    ScannerInfo info;
    GetSystemScannerInfo(&info);
    EXPECT_TRUE(info.UIcontrollable);
    EXPECT_EQ(std::vector<int>(info.resolutions, info.resolutions + info.nReses), c.kept);
    EXPECT_EQ(info.previewdpi, c.preview);
  }
}

TEST_F(Scanning, ScanAfterAPreviewCoversTheContentFound) {
  g_ScanningInterface = 1;
  g_ScannerInfo.pageWidth = 8.5f;
  g_ScannerInfo.pageHeight = 11;
  g_ScannerInfo.canGrey = true;
  g_ScannerInfo.resolutions[0] = 300;
  g_ScannerInfo.nReses = 1;
  Preview = {50, 100, 800, 1100};  // top, left, bottom, right in 75-dpi preview pixels
  previewDpi = 75;
  ScanDlgItem(9);
  ScanDlgScan();
  EXPECT_EQ(g_fake.dpi, 300);
  EXPECT_EQ(g_fake.region[0], 1333);   // left
  EXPECT_EQ(g_fake.region[2], 666);    // top
  EXPECT_EQ(g_fake.region[1], 14666);  // right
  EXPECT_EQ(g_fake.region[3], 10666);  // bottom
}

// The menu still gets one entry when nothing is found, so it is never empty here. The scan must
// end before the scanner is prepared, and twainacqgoing has to be false on this way out too.
TEST_F(Scanning, NoScannerClosesTheDialogWithAMessage) {
  g_fake.names.clear();
  std::vector<std::u16string> menu;
  int selected = -1;
  EXPECT_FALSE(useSystemScanning(&menu, &selected));
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0], u"No scanner found");
  g_ScanningInterface = 1;
  ScanningFirstPage = true;
  ScanThread();
  EXPECT_TRUE(Shown(132, "No scanner was found"));
  EXPECT_EQ(g_fake.prepares, 0);
  EXPECT_FALSE(twainacqgoing);
}

// The list is full at 1024 scans, and the refusal has to come before the scanner is prepared.
TEST_F(Scanning, AFullScanListRefusesAScan) {
  nScans = 1024;
  ScanThread();
  EXPECT_TRUE(Shown(132, "1024"));
  EXPECT_EQ(g_fake.prepares, 0);
  nScans = 0;
}

// A result of -2 is a failure: the user gets a message and the transfers still pending drop from 3
// to 0. A result of -1 also makes ScanPage return false, but without a message.
TEST_F(Scanning, ADeviceFailingMidScanIsReported) {
  g_fake.performResult = -2;
  twPendingXfers = 3;
  g_ScannerInfo.canGrey = true;
  const int rect[4] = {0, 0, 8500, 11000};
  EXPECT_FALSE(ScanPage(true, 300, rect, 0));
  EXPECT_EQ(twPendingXfers, 0);
  EXPECT_TRUE(Shown(132));
  // An empty feeder (-1) ends quietly.
  g_alerts.clear();
  g_fake.performResult = -1;
  EXPECT_FALSE(ScanPage(true, 300, rect, 0));
  EXPECT_TRUE(g_alerts.empty());
}

// The answerer stands in for the user at the scan dialog. After Cancel the scanner must not have
// been prepared and the main buttons must be back.
TEST_F(Scanning, CancelEndsTheScanAndLogsIt) {
  g_ScanningInterface = 1;
  ScanningFirstPage = true;
  SetScanDialogAnswerer([](int) {
    ScanDialogAnswer a;
    a.button = ScanDialogAnswer::Cancel;
    return a;
  });
  ScanThread();
  EXPECT_EQ(g_fake.prepares, 0);
  EXPECT_FALSE(twainacqgoing);
  EXPECT_TRUE(CurrentScanIcons().mainButtons);
}

// A TWAIN picture as the source hands it over.
TwainPicture Picture(int width, int height, int bits, uint8_t fill) {
  TwainPicture p;
  p.width = width;
  p.height = height;
  p.bits = bits;
  // For 2 bits calcRowBytes gives 0, so that picture has no row data at all.
  p.rowBytes = calcRowBytes(width, bits);
  p.rows.assign(size_t(p.rowBytes) * size_t(height), fill);
  return p;
}

// 150 dpi is accepted for a preview only, and 700 dpi is too high for a page. The 2-bit case has a
// good resolution, so its refusal comes from the depth.
TEST_F(Scanning, TwainPicturesOutsideTheResolutionsOrDepthsAreRefused) {
  struct Case {
    int dpi, bits;
    bool preview, taken;
  } cases[] = {
      {150, 8, false, false}, {150, 8, true, true}, {300, 8, false, true},
      {700, 8, false, false}, {300, 2, false, false},
  };
  for (const Case& c : cases) {
    // A filled area is the sign that a picture was taken, so the one left by the case before must
    // go first.
    OpenedPage().scannedgreyArea.Free();
    PreviewMode = c.preview;
    gTwainImageFacts.xResolution = c.dpi;
    gTwainImageFacts.bitsPerPixel = c.bits;
    const TwainPicture p = Picture(16, 4, c.bits, 0);  // small: not pre-processed
    ScanFinished(&p);
    EXPECT_EQ(!OpenedPage().scannedgreyArea.empty(), c.taken) << c.dpi << " " << c.bits;
  }
  PreviewMode = false;
}

// The bit order within each byte is reversed on the way in: 0x80 in the source becomes 0x01 in the
// page. The set bit stays set and the first source row stays row 0.
TEST_F(Scanning, TwainOneBitPictureKeepsItsLeftmostInkAtTheLeft) {
  gTwainImageFacts.xResolution = 300;
  gTwainImageFacts.bitsPerPixel = 1;
  TwainPicture p = Picture(16, 4, 1, 0);
  p.rows[0] = 0x80;  // the system's leftmost pixel
  ScanFinished(&p);
  const imageinput::PageImage& page = OpenedPage().scannedgreyArea;
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.row(0)[0], 0x01);  // bit 0: the leftmost pixel, ink
  EXPECT_EQ(openScan.dpi, 300);
}

TEST_F(Scanning, OnePageAsksNothingAndStartsReading) {
  // Static, so that the lambdas below can count without capturing anything.
  static int reads, stores;
  reads = stores = 0;
  g_ScanLinks.setDpi = [] { ++stores; };
  g_ScanLinks.autoReadPages = [](bool) { ++reads; };
  gTwainImageFacts.xResolution = 300;
  gTwainImageFacts.bitsPerPixel = 8;
  ScanningOnePageOnly = true;
  const TwainPicture p = Picture(300, 300, 8, 0);  // white, big enough to be taken in
  ScanFinished(&p);
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(Shown(128));
  // A batch asks before the next page; Stop (2) ends it without reading on.
  reads = stores = 0;
  ScanningOnePageOnly = false;
  // Replaces the backend of SetUp, which would answer with the default item, by one that answers
  // 2. The page already scanned must still be stored once.
  host::SetAlertBackend([](const host::AlertRequest& r) {
    g_alerts.push_back(r);
    return 2;
  });
  ScanFinished(&p);
  EXPECT_TRUE(Shown(128));
  EXPECT_FALSE(g_ScanningAnotherPage);
  EXPECT_EQ(stores, 1);
}

// The size is 5 header words of 4 bytes plus 2 rows of 4. Pixel 9 is bit 6 of its source byte
// (0x40) and bit 1 in the page (0x02). The second row is all ones in the file, but only two bits
// of its second byte lie within the width of 10, hence 0x03.
TEST_F(Scanning, TransferFileIsReadIntoThePagePicture) {
  // 1 bit, 10 x 2: rows of 4 bytes, 28 bytes in all.
  WriteTransfer({1, 10, 2, 300, 0}, {0x80, 0x40, 0, 0, 0xff, 0xff, 0, 0});
  struct stat st;
  ASSERT_EQ(stat(TransferFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 28);
  ScanReceived();
  // A reference to the opened page's area, so it also shows the picture of the second file below.
  const imageinput::PageImage& page = OpenedPage().scannedgreyArea;
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.width(), 10);
  EXPECT_EQ(page.row(0)[0], 0x01);
  EXPECT_EQ(page.row(0)[1], 0x02);  // pixel 9
  EXPECT_EQ(page.row(1)[1], 0x03);  // pixels 8 and 9; the padding bits stay clear
  EXPECT_EQ(openScan.dpi, 300);

  // 8 bits all 0 (the system's white) becomes white: 255.
  WriteTransfer({8, 8, 4, 300, 0}, std::vector<uint8_t>(32, 0));
  ScanReceived();
  ASSERT_FALSE(page.empty());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(page.row(y)[x], 255);
}

// An 8 x 4 picture of 8 bits needs 32 bytes of rows, so 31 are refused. 30000 x 30000 would need
// 900 million bytes where 64 follow. Sizes of 0xffffffff check that the arithmetic on the header
// cannot wrap round to something that seems to fit.
TEST_F(Scanning, BadTransferFilesAreRefusedBeforeAnythingIsAllocated) {
  struct Case {
    std::vector<uint32_t> head;
    size_t bytes;
    const char* text;  // of the message shown
  } cases[] = {
      {{2, 8, 4, 300, 0}, 32, "colour depth"},                        // 2 bits: 568
      {{8, 8, 4, 300, 0}, 31, "could not be taken"},                  // one byte short: 579
      {{8, 30000, 30000, 300, 0}, 64, "could not be taken"},          // header larger than the file
      {{1, 0xffffffffu, 0xffffffffu, 300, 0}, 64, "could not be taken"},
      {{8, 8}, 0, "could not be taken"},                              // no whole header
  };
  for (const Case& c : cases) {
    g_alerts.clear();
    OpenedPage().scannedgreyArea.Free();
    WriteTransfer(c.head, std::vector<uint8_t>(c.bytes, 0));
    ScanReceived();
    EXPECT_TRUE(Shown(132, c.text)) << c.head[0] << " " << c.bytes;
    EXPECT_TRUE(OpenedPage().scannedgreyArea.empty());
  }
  // A file that is not there at all must give the same message as a damaged one.
  std::remove(TransferFilePath().c_str());
  g_alerts.clear();
  ScanReceived();
  EXPECT_TRUE(Shown(132, "could not be taken"));
}

TEST_F(Scanning, ScanProgramRequests) {
  // A stand-in program that leaves a mark when it runs.
  const std::string program = m_dir.Path("fake-scan");
  {
    // The inner block closes the stream before the program is started. Its text must be complete
    // by then, and Linux does not execute a file that is still open for writing.
    std::ofstream f(program);
    f << "#!/bin/sh\ntouch " << m_dir.Path("ran") << "\necho 'chosen: Second Scanner'\n";
  }
  chmod(program.c_str(), 0755);
  SetScanProgramPath(program);
  // Has to come before twainselect: the mark is not removed, so afterwards its absence could no
  // longer be checked.
  messageTallowmereScan("QUIT");
  EXPECT_FALSE(std::ifstream(m_dir.Path("ran")).good());  // quit starts nothing
  // The checks follow at once, so twainselect must not return before the program has run and its
  // "chosen: " line has been read.
  twainselect();
  EXPECT_TRUE(std::ifstream(m_dir.Path("ran")).good());
  EXPECT_EQ(g_ScanProgramOptions.device, "Second Scanner");  // the source chosen
  // The options are global, so the device chosen here is cleared again.
  g_ScanProgramOptions = ScanProgramOptions();

  SetScanProgramPath(m_dir.Path("missing"));
  messageTallowmereScan("ACQU");
  EXPECT_TRUE(Shown(132, "scan program is missing"));
  EXPECT_FALSE(PollScanProgram(true));
}

// The complete plug-in is loaded first. The second result therefore also shows that a library
// loaded earlier does not make an incomplete one pass.
TEST(ScanningPlugin, APlugInMissingAnEntryPointIsNotLoaded) {
  SetImageAcquisitionLibPath(TM_BINARY_DIR "/capture/ImageCapture.so");
  EXPECT_TRUE(InitialiseImageAcquisitionLib());
  SetImageAcquisitionLibPath(TM_BINARY_DIR "/tests/imageinput/CaptureWithoutResolutions.so");
  EXPECT_FALSE(InitialiseImageAcquisitionLib());
  SetImageAcquisitionLibPath("");
}

// The bytes looked at are 0, 8, 16 and so on to 120. Setting every sixteenth byte marks 8 of those
// 16, which gives 50. An empty picture counts as wholly black, 100.
TEST(ScanningPicture, BlackShareCountsEveryEighthByte) {
  imageinput::PageImage area;
  ASSERT_TRUE(area.Create(64, 2, 8, "scan"));  // 128 bytes, 16 looked at
  EXPECT_EQ(TWblackperc(area), 0);
  for (int i = 0; i < 128; i += 16) area.pixels()[i] = 1;
  EXPECT_EQ(TWblackperc(area), 50);
  imageinput::PageImage tiny;
  EXPECT_EQ(TWblackperc(tiny), 100);
}

TEST(ScanningPicture, ReadLineStopsAtTheFirstEndOfLine) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fputs("first\nsecond line", f);
  // Going back to the start is also what allows reading after writing on the same stream.
  std::rewind(f);
  char buf[8];
  // The end of line is kept in the buffer. The second call meets none within 7 bytes and stops
  // there, leaving "line" unread.
  readLine(f, buf, 8);
  EXPECT_STREQ(buf, "first\n");
  readLine(f, buf, 8);
  EXPECT_STREQ(buf, "second ");  // length - 1 bytes, then terminated
  std::fclose(f);
}

}  // namespace
