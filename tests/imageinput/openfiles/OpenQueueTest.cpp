// The open queue: order, kinds, multi-page TIFF files, the resolution
// check, stave side files, refused and bad files.
#include <gtest/gtest.h>

#include <filesystem>

#include "OpenFixture.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "imageinput/OpenDialogs.h"
#include "imageinput/OpenQueue.h"
#include "support/core/Files.h"

namespace openfiles {
namespace {

using OpenQueue = OpenFilesTest;

std::string Leaf(const std::string& head) { return head.substr(head.rfind(':') + 1); }

TEST_F(OpenQueue, OpensInPathOrderIgnoringCase) {
  WriteBmp(Path("A.bmp"), 300, 200, 300);
  WriteTiff(Path("b.TIF"), {320}, 200, 300);
  std::filesystem::copy_file(Pdf("three.pdf"), Path("c.pdf"));
  Open({Path("c.pdf"), Path("b.TIF"), Path("A.bmp")});
  ASSERT_EQ(m_stored.size(), 5u);
  EXPECT_EQ(Leaf(m_stored[0].head), "A.bmp");
  EXPECT_EQ(Leaf(m_stored[1].head), "b.TIF");
  EXPECT_EQ(Leaf(m_stored[2].head), "c page 1.pdf.bmp");
  EXPECT_EQ(Leaf(m_stored[4].head), "c page 3.pdf.bmp");
  EXPECT_EQ(g_NFilesToOpen, 0);
  EXPECT_FALSE(g_OpeningFiles);
  EXPECT_EQ(m_autoReads, 1);  // reading of the marked pages starts once, at the end
}

TEST_F(OpenQueue, PdfPagesGoRightBehindThePdf) {
  std::filesystem::copy_file(Pdf("three.pdf"), Path("a.pdf"));
  WriteBmp(Path("b.bmp"), 300, 200, 300);
  Open({Path("b.bmp"), Path("a.pdf")});
  ASSERT_EQ(m_stored.size(), 4u);
  EXPECT_EQ(Leaf(m_stored[0].head), "a page 1.pdf.bmp");
  EXPECT_EQ(Leaf(m_stored[2].head), "a page 3.pdf.bmp");
  EXPECT_EQ(Leaf(m_stored[3].head), "b.bmp");
}

TEST_F(OpenQueue, MultiPageTiffGivesEveryPageInOrder) {
  WriteTiff(Path("three.tif"), {300, 340, 380}, 420, 300);
  Open({Path("three.tif")});
  ASSERT_EQ(m_stored.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(m_stored[k].loaded);
    // Deskewing may add a pixel or two.
    EXPECT_NEAR(m_stored[k].width, 300 + 40 * k, 3) << "directory " << k;
    EXPECT_EQ(m_stored[k].dpi, 300);
  }
}

TEST_F(OpenQueue, ResolutionOutsideRangeIsAsked) {
  const struct {
    int dpi;
    bool asked;
    int proposed;  // what the dialog offered
  } cases[] = {{72, true, 150}, {1200, true, 600}, {139, true, 150},
               {140, false, 0}, {610, false, 0},   {611, true, 600}};
  for (const auto& c : cases) {
    m_stored.clear();
    imageinput::OpenDialogRecord() = imageinput::OpenDialogLog();
    const std::string file = Path("page" + std::to_string(c.dpi) + ".tif");
    WriteTiff(file, {300}, 200, c.dpi);
    Open({file});
    ASSERT_EQ(m_stored.size(), 1u) << c.dpi;
    const auto& proposed = imageinput::OpenDialogRecord().dpiProposed;
    if (c.asked) {
      ASSERT_EQ(proposed.size(), 1u) << c.dpi;
      EXPECT_EQ(proposed[0], c.proposed);
      EXPECT_EQ(m_stored[0].dpi, c.proposed);  // the default answer takes the proposal
    } else {
      EXPECT_TRUE(proposed.empty()) << c.dpi;
      EXPECT_EQ(m_stored[0].dpi, c.dpi);
    }
  }
}

TEST_F(OpenQueue, ResolutionAnswerOutOfRangeLoadsNothing) {
  WriteTiff(Path("low.tif"), {300}, 200, 72);
  imageinput::SetDpiDialogAnswers({100});
  Open({Path("low.tif")});
  EXPECT_TRUE(m_stored.empty());
  EXPECT_EQ(CountAlerts(MessageText(567)), 1);
}

// Side file records: lines, joined, x, y, width, height.
std::string SideFile(const std::vector<std::vector<int>>& records, int count) {
  std::string bytes;
  auto put = [&](int v) {
    for (int i = 0; i < 4; ++i) bytes += char((uint32_t(v) >> (8 * i)) & 0xFF);
  };
  put(count);
  for (const auto& r : records)
    for (int v : r) put(v);
  return bytes;
}

TEST_F(OpenQueue, SideFileGivesStavesSystemsAndLineTables) {
  WriteBmp(Path("page.bmp"), 400, 400, 300);
  testsupport::WriteFileText(Path("page.bmp.stv"),
             SideFile({{5, 0, 20, 40, 300, 40},      // system 1
                       {4, 0, 20, 80, 300, 30},      // top meets the bottom above: system 2
                       {3, 1, 20, 200, 300, 20},     // joined: still system 2
                       {6, 0, 20, 300, 300, 50},     // white gap: system 3
                       {1, 0, 20, 380, 300, 0}},     // one line
                      5));
  Open({Path("page.bmp")});
  ASSERT_EQ(m_stored.size(), 1u);
  EXPECT_EQ(m_sideFileStores, 1);
  ASSERT_EQ(openScan.nStaves, 5);
  const int systems[] = {1, 2, 2, 3, 4};
  const int kinds[] = {0, 1, 2, 1, 2};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(openScan.staves[i].system, systems[i]) << i;
    EXPECT_EQ(openScan.staves[i].kind, kinds[i]) << i;
    EXPECT_TRUE(openScan.hasLineTable[i]);
  }
  const StaveData& s = openScan.staves[0];
  EXPECT_EQ(s.right, 320);
  EXPECT_EQ(s.bottom, 80);
  EXPECT_EQ(s.midX, 170);
  EXPECT_EQ(s.gapStart, -1);
  const int offsets[] = {0, 10, 20, 30, 40};
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(openScan.lineTables[0][j][0], offsets[j]);
    EXPECT_EQ(openScan.lineTables[0][j][1023], offsets[j]);
  }
  EXPECT_EQ(openScan.lineTables[4][0][0], 0);
}

TEST_F(OpenQueue, SideFileStaveJoinedByInkStaysInItsSystem) {
  // A bar at the staves' left end inks every row between them.
  WriteBmp(Path("joined.bmp"), 400, 300, 300, 0, true);
  testsupport::WriteFileText(Path("joined.bmp.stv"),
             SideFile({{5, 0, 20, 40, 300, 40}, {5, 0, 20, 150, 300, 40}}, 2));
  Open({Path("joined.bmp")});
  ASSERT_EQ(openScan.nStaves, 2);
  EXPECT_EQ(openScan.staves[0].system, 1);
  EXPECT_EQ(openScan.staves[1].system, 1);
}

TEST_F(OpenQueue, SideFileCountsAreCheckedAgainstTheFile) {
  const struct {
    int count;
    int records;
    int expected;
  } cases[] = {{20, 20, 12}, {5, 2, 2}, {-3, 2, 0}, {1, 0, 0}};
  for (const auto& c : cases) {
    const std::string image = Path("p" + std::to_string(c.count) + "_" + std::to_string(c.records) + ".bmp");
    WriteBmp(image, 400, 300, 300);
    std::vector<std::vector<int>> records(size_t(c.records), std::vector<int>{5, 0, 10, 20, 100, 40});
    testsupport::WriteFileText(image + ".stv", SideFile(records, c.count));
    openScan.nStaves = 99;
    Open({image});
    EXPECT_EQ(openScan.nStaves, c.expected) << c.count << " " << c.records;
  }
}

TEST_F(OpenQueue, SideFileValuesKeepTheirLow16Bits) {
  WriteBmp(Path("odd.bmp"), 400, 300, 300);
  testsupport::WriteFileText(Path("odd.bmp.stv"),
             SideFile({{0x10005, 0, 0x7FFFFFFF, -5, 0x7FFFFFFF, 0x10028},  // values past 16 bits
                       {-1, 0, 20, 40, 100, 40}},                            // no lines at all
                      2));
  Open({Path("odd.bmp")});
  ASSERT_EQ(openScan.nStaves, 2);
  const StaveData& s = openScan.staves[0];
  EXPECT_EQ(s.lines, 5);
  EXPECT_EQ(s.left, -1);
  EXPECT_EQ(s.right, -2);
  EXPECT_EQ(s.top, -5);
  EXPECT_EQ(s.bottom, 35);
  EXPECT_EQ(openScan.lineTables[0][4][0], 40);
  EXPECT_EQ(openScan.staves[1].kind, 2);
}

// A stave whose line offsets would not fit their 16-bit table (from top
// -30000 to bottom 30000 the last line lies 60000 below the first) makes the
// side file unusable: it is refused with its message, the page still opens,
// and none of the file's staves are taken, not even the good one before it.
TEST_F(OpenQueue, SideFileWithOffsetsBeyond16BitsIsRefused) {
  const struct {
    const char* what;
    std::vector<int> record;
    bool refused;
  } cases[] = {
      {"60000 from top to bottom", {5, 0, 20, -30000, 300, 60000}, true},
      {"-60000 from top to bottom", {5, 0, 20, 30000, 300, -60000}, true},
      {"32767 from top to bottom", {5, 0, 20, -30000, 300, 32767}, false},
      {"only six of 100 lines held", {100, 0, 20, -30000, 300, 60000}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_stored.clear();
    m_alerts.clear();
    m_sideFileStores = 0;
    WriteBmp(Path("tall.bmp"), 400, 300, 300);
    testsupport::WriteFileText(Path("tall.bmp.stv"), SideFile({{5, 0, 20, 40, 300, 40}, c.record}, 2));
    Open({Path("tall.bmp")});
    ASSERT_EQ(m_stored.size(), 1u);
    EXPECT_TRUE(m_stored[0].loaded);
    EXPECT_EQ(CountAlerts(MessageText(728)), c.refused ? 1 : 0);
    EXPECT_EQ(m_sideFileStores, c.refused ? 0 : 1);
    if (!c.refused) {
      EXPECT_EQ(openScan.nStaves, 2);
    }
  }
}

TEST_F(OpenQueue, NoSideFileWhenTheResolutionWasAsked) {
  WriteTiff(Path("low.tif"), {300}, 200, 72);
  testsupport::WriteFileText(Path("low.tif.stv"), SideFile({{5, 0, 10, 20, 100, 40}}, 1));
  openScan.nStaves = 0;
  Open({Path("low.tif")});
  ASSERT_EQ(m_stored.size(), 1u);
  EXPECT_EQ(m_sideFileStores, 0);
  EXPECT_EQ(openScan.nStaves, 0);
}

TEST_F(OpenQueue, MidiIsRefusedAndTheOthersOpen) {
  testsupport::WriteFileText(Path("song.mid"), std::string("MThd\0\0\0\6\0\1\0\2\1\0", 14));
  testsupport::WriteFileText(Path("tune"), std::string("MThd\0\0\0\6\0\1\0\2\1\0", 14));
  WriteBmp(Path("page.bmp"), 300, 200, 300);
  Open({Path("song.mid"), Path("tune"), Path("page.bmp")});
  EXPECT_EQ(CountAlerts(MessageText(637)), 2);
  ASSERT_EQ(m_stored.size(), 1u);
  EXPECT_EQ(Leaf(m_stored[0].head), "page.bmp");
}

TEST_F(OpenQueue, FilesWithoutExtensionAreKnownByContents) {
  WriteTiff(Path("scan"), {300}, 200, 300);
  std::filesystem::copy_file(Pdf("vector.pdf"), Path("document"));
  WriteBmp(Path("picture.png"), 300, 200, 300);  // a BMP named as something else
  testsupport::WriteFileText(Path("score"), std::string("Manscrpt\5\0\0\0", 12));
  testsupport::WriteFileText(Path("Song.OPT"), "any score document");
  Open({Path("scan"), Path("document"), Path("picture.png"), Path("score"), Path("Song.OPT")});
  EXPECT_EQ(m_scores.size(), 2u);  // the extension, or the magic without one
  ASSERT_EQ(m_stored.size(), 2u);
  EXPECT_EQ(Leaf(m_stored[0].head), "document page 1.pdf.bmp");
  EXPECT_EQ(Leaf(m_stored[1].head), "scan");
  EXPECT_TRUE(m_alerts.empty());  // the ".png" is passed over without a word
}

TEST_F(OpenQueue, EveryBadFileOfAFullQueueGetsItsMessage) {
  WriteBmp(Path("000-good.bmp"), 300, 200, 300);
  std::vector<std::string> files = {Path("000-good.bmp")};
  for (int i = 1; i < kMaxFilesToOpen; ++i) {
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "bad%03d.bmp", i);
    testsupport::WriteFileText(Path(leaf), "this is not a picture");
    files.push_back(Path(leaf));
  }
  files.push_back(Path("000-good.bmp"));  // the 401st: no room
  Open(files);
  ASSERT_EQ(m_stored.size(), 1u);
  EXPECT_TRUE(m_stored[0].loaded);
  EXPECT_EQ(m_alerts.size(), size_t(kMaxFilesToOpen - 1));
  EXPECT_FALSE(QueueFileToOpen(nullptr, nullptr));
}

TEST_F(OpenQueue, PdfAtTheHeadOfAFullQueueSaysWhatItLeftOut) {
  // The PDF sorts first, so its pages find the queue full behind it.
  std::filesystem::copy_file(Pdf("three.pdf"), Path("000.pdf"));
  std::vector<std::string> files = {Path("000.pdf")};
  for (int i = 1; i < kMaxFilesToOpen; ++i) {
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "bad%03d.bmp", i);
    testsupport::WriteFileText(Path(leaf), "this is not a picture");
    files.push_back(Path(leaf));
  }
  Open(files);
  EXPECT_TRUE(m_stored.empty());
  // One word for the PDF's pages, then one for each bad picture.
  ASSERT_EQ(m_alerts.size(), size_t(kMaxFilesToOpen));
  EXPECT_NE(m_alerts[0].text.find("PDF"), std::string::npos) << m_alerts[0].text;
}

TEST_F(OpenQueue, QueueRefusesEntriesBeyondItsRoom) {
  for (int i = 0; i < kMaxFilesToOpen; ++i) ASSERT_TRUE(QueueFileToOpen(u":x.bmp", u""));
  EXPECT_FALSE(QueueFileToOpen(u":y.bmp", u""));
  EXPECT_EQ(g_NFilesToOpen, kMaxFilesToOpen);
  g_NFilesToOpen = 0;
  std::u16string tooLong(kMaxPathUnits, u'a');
  EXPECT_FALSE(QueueFileToOpen(tooLong.c_str(), u""));
}

}  // namespace
}  // namespace openfiles

namespace openfiles {
namespace {

// The program's own wiring: pages land in the page store as scans.
TEST_F(OpenQueue, PagesBecomeScansOfThePageStore) {
  setupScanned();
  const int before = nScans;
  UsePageStoreForOpenedPages();
  WriteBmp(Path("staves.bmp"), 400, 400, 300);
  testsupport::WriteFileText(Path("staves.bmp.stv"), SideFile({{5, 0, 20, 40, 300, 40}}, 1));
  std::filesystem::copy_file(Pdf("three.pdf"), Path("three.pdf"));
  Open({Path("three.pdf"), Path("staves.bmp")});
  ASSERT_EQ(nScans, before + 4);
  for (int i = before; i < nScans; ++i) EXPECT_EQ(ScanList[i].dpi, 300) << i;
  // Only the page with a side file has its staves from one.
  int fromSideFile = 0;
  for (int i = before; i < nScans; ++i)
    fromSideFile += (ScanList[i].flags & SCANFLAG_SIDE_FILE_STAVES) != 0;
  EXPECT_EQ(fromSideFile, 1);
  // The image (whose path sorts first) came before the PDF's pages, each
  // named after the PDF, its temporary file gone.
  EXPECT_TRUE(ScanList[before].flags & SCANFLAG_SIDE_FILE_STAVES);
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(Utf8(ScanList[before + n].scanName), "three page " + std::to_string(n) + ".pdf");
  EXPECT_TRUE(m_alerts.empty());
  g_PageStoreHooks = PageStoreHooks();
}

TEST_F(OpenQueue, ScansAlreadyStoredStayWhenLaterFilesFail) {
  setupScanned();
  const int before = nScans;
  UsePageStoreForOpenedPages();
  WriteBmp(Path("a.bmp"), 400, 400, 300);
  testsupport::WriteFileText(Path("b.pdf"), testsupport::ReadFileText(Pdf("three.pdf")).substr(0, 400));
  testsupport::WriteFileText(Path("c.bmp"), "BM this is not a picture");
  testsupport::WriteFileText(Path("d.tif"), std::string("II*\0\xff\xff\xff\x7f", 8));
  Open({Path("a.bmp"), Path("b.pdf"), Path("c.bmp"), Path("d.tif")});
  EXPECT_EQ(m_alerts.size(), 3u);
  ASSERT_EQ(nScans, before + 1);
  EXPECT_EQ(Utf8(ScanList[before].scanName), "a.bmp");
  // The page store's index on disk holds it too.
  setupScanned();
  ASSERT_EQ(nScans, before + 1);
  EXPECT_EQ(Utf8(ScanList[before].scanName), "a.bmp");
  g_PageStoreHooks = PageStoreHooks();
}

// A 16 x 16 grey TIFF at 300 dpi whose header reads but whose one strip
// lies past the end of the file.
std::string TiffWithPixelsMissing() {
  std::string b("II*\0\x08\0\0\0", 8);
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b += char((v >> (8 * i)) & 0xFF);
  };
  const uint32_t entries[][3] = {{256, 3, 16},  {257, 3, 16},     {258, 3, 8},   {259, 3, 1},
                                 {262, 3, 1},   {273, 4, 100000}, {277, 3, 1},   {278, 3, 16},
                                 {279, 4, 256}, {282, 5, 158},    {283, 5, 166}, {296, 3, 2}};
  put(12, 2);
  for (const auto& e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(1, 4);
    put(e[2], 4);
  }
  put(0, 4);
  put(300, 4), put(1, 4), put(300, 4), put(1, 4);  // the two resolutions
  return b;
}

TEST_F(OpenQueue, SideFileOfAPageThatDoesNotLoadTouchesNoOtherScan) {
  setupScanned();
  const int before = nScans;
  UsePageStoreForOpenedPages();
  WriteBmp(Path("a.bmp"), 400, 400, 300);
  testsupport::WriteFileText(Path("b.tif"), TiffWithPixelsMissing());
  testsupport::WriteFileText(Path("b.tif.stv"), SideFile({{5, 0, 20, 40, 300, 40}}, 1));
  Open({Path("a.bmp"), Path("b.tif")});
  EXPECT_EQ(m_alerts.size(), 1u);
  ASSERT_EQ(nScans, before + 1);
  EXPECT_EQ(Utf8(ScanList[before].scanName), "a.bmp");
  EXPECT_FALSE(ScanList[before].flags & SCANFLAG_SIDE_FILE_STAVES);
  g_PageStoreHooks = PageStoreHooks();
}

TEST_F(OpenQueue, SideFilePagesAreNamedOnFromTheStore) {
  // With no stem yet, pages with a side file are numbered under the
  // default stem: "Score1, Page 1", "Score1, Page 2" with the shipped texts.
  const std::string stem = MessageText(1188);
  ASSERT_FALSE(stem.empty()) << "the default scan-name stem is missing from the strings";
  setupScanned();
  const int before = nScans;
  UsePageStoreForOpenedPages();
  for (const char* leaf : {"a.bmp", "b.bmp"}) {
    WriteBmp(Path(leaf), 400, 400, 300);
    testsupport::WriteFileText(Path(leaf) + ".stv", SideFile({{5, 0, 20, 40, 300, 40}}, 1));
  }
  WriteBmp(Path("c.bmp"), 400, 400, 300);  // no side file: named after its file
  Open({Path("a.bmp"), Path("b.bmp"), Path("c.bmp")});
  ASSERT_EQ(nScans, before + 3);
  const std::string batch = stem + "1" + MessageText(1005) + MessageText(636);
  EXPECT_EQ(Utf8(ScanList[before].scanName), batch + "1");
  EXPECT_EQ(Utf8(ScanList[before + 1].scanName), batch + "2");
  EXPECT_EQ(Utf8(ScanList[before + 2].scanName), "c.bmp");
  g_PageStoreHooks = PageStoreHooks();
}

}  // namespace
}  // namespace openfiles
