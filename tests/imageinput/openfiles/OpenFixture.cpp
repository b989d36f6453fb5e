/*
 * Runs the open queue while recording what it hands on. SetUp puts the work folder inside the
 * test's temporary folder, points file-level pointers at the running test and replaces four of the
 * queue's links with recorders. Open then works the queue through, and the recorders and the alert
 * observer fill the fixture members that tests check afterwards. TearDown removes the recorders
 * and the observer. The writers at the end make the page images to be opened.
 */
#include "OpenFixture.h"

#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/PageRecord.h"
#include "host/Alert.h"
#include "host/Keys.h"
#include "imageinput/OpenDialogs.h"
#include "imageinput/OpenDocuments.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/PageImage.h"
#include "imageinput/PixelAccess.h"
#include "imageinput/Progress.h"
#include "imageinput/ScanNames.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"
#include "platform/WorkFolder.h"
#include "support/core/Files.h"

namespace openfiles {
namespace {

OpenFilesTest* g_test = nullptr;
std::vector<StoredPage>* g_stored = nullptr;
int* g_sideStores = nullptr;

long InkOf(imageinput::PageImage& image) {
  long n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += imageinput::IsInk(image.row(y), x);
  return n;
}

// The page store's side of setDpi: load the head, remember what came.
void RecordingSetDpi() {
  StoredPage page;
  page.head = Utf8(g_FilesToOpen[0]);
  // The image is measured after this call. A page that fails to load still gets its entry, with
  // loaded false and ink 0.
  page.loaded = LoadMainSprite(g_FilesToOpen[0]);
  page.dpi = openScan.dpi;
  imageinput::PageImage& image = OpenedPage().openScan.image;
  page.width = image.width();
  page.height = image.height();
  if (page.loaded) page.ink = InkOf(image);
  g_stored->push_back(page);
}

void CountSideFileStore() { ++*g_sideStores; }
void CountAutoRead(bool) { ++g_test->m_autoReads; }
void RecordScore(const message_block* block) { g_test->m_scores.push_back(Utf8(block->path)); }

const sprite_areainfo* g_writeArea = nullptr;
int g_writeDpi = 0;
ShownPageImage WrittenPage() { return ShownPageImage{g_writeArea, g_writeDpi}; }

}  // namespace

std::string Utf8(const char16_t* text) { return UnicodeToUTF8(text); }

void OpenFilesTest::SetUp() {
  ASSERT_TRUE(m_folder.Made());
  m_dir = m_folder.Path();
  std::filesystem::create_directories(m_dir + "/data");
  // Has to come before SetUpWorkFolder, so that the work folder is made under the test's folder
  // and not the user's own.
  setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
  ASSERT_TRUE(SetUpWorkFolder());
  ResetOpenQueueForTesting();
  imageinput::SetLastScName(imageinput::kUseDefaultStem);  // no scan named yet
  imageinput::ProgressRecord().quiet = true;
  imageinput::OpenDialogRecord() = imageinput::OpenDialogLog();
  imageinput::SetDpiDialogAnswers({});
  imageinput::SetPasswordSource(nullptr);
  host::SetScriptedAnswers({});
  host::ReleaseAllKeys();
  g_test = this;
  g_stored = &m_stored;
  g_sideStores = &m_sideFileStores;
  // Starts from default links, so a link set by an earlier test and not replaced below does not
  // stay.
  g_OpenQueueLinks = OpenQueueLinks();
  g_OpenQueueLinks.setDpi = RecordingSetDpi;
  g_OpenQueueLinks.StoreSideFileStaves = CountSideFileStore;
  g_OpenQueueLinks.autoReadPages = CountAutoRead;
  g_OpenQueueLinks.LoadManscrpt = RecordScore;
  // The observer holds this, so TearDown has to remove it before the test object goes. Password
  // dialogs are left out, so m_alerts holds just the messages.
  host::SetAlertObserver([this](const host::AlertRequest& r, int) {
    if (r.id != kPasswordDialog) m_alerts.push_back({r.text});
  });
}

void OpenFilesTest::TearDown() {
  host::SetAlertObserver(nullptr);
  host::ReleaseAllKeys();
  g_OpenQueueLinks = OpenQueueLinks();
  ResetOpenQueueForTesting();
  g_test = nullptr;
}

std::string OpenFilesTest::Pdf(const std::string& leaf) {
  return std::string(TM_OPENFILES_PDFS) + "/" + leaf;
}

void OpenFilesTest::Open(const std::vector<std::string>& files) { HandleDocuments(files); }

std::string OpenFilesTest::MessageText(int id) {
  char16_t text[512];
  Msgs_Lookup(int16_t(id), text, 512);
  return Utf8(text);
}

int OpenFilesTest::CountAlerts(const std::string& text) const {
  int n = 0;
  for (const Alerted& a : m_alerts) n += a.text == text;
  return n;
}

std::vector<uint8_t> MakePage(int width, int height, int boxes, bool leftBar) {
  imageinput::PageImage page;
  EXPECT_TRUE(page.Create(width, height, 1));
  // Line k covers row 40 + 12k and the next, the last one rows 88 and 89. Rows are not checked
  // against the height, so a page needs at least 90.
  for (int k = 0; k < 5; ++k)
    for (int y = 40 + 12 * k; y < 42 + 12 * k; ++y)
      for (int x = 20; x < width - 20; ++x) imageinput::SetInk(page.row(y), x);
  // Box b starts at column 30 + 40b: 30..49, then 70..89. Boxes are cut off at the right edge.
  for (int b = 0; b < boxes; ++b)
    for (int y = height - 40; y < height - 20; ++y)
      for (int x = 30 + 40 * b; x < 50 + 40 * b && x < width; ++x) imageinput::SetInk(page.row(y), x);
  if (leftBar)
    for (int y = 0; y < height; ++y)
      for (int x = 16; x < 24; ++x) imageinput::SetInk(page.row(y), x);
  return page.TakeArea();
}

void WriteBmp(const std::string& path, int width, int height, int dpi, int boxes, bool leftBar) {
  std::vector<uint8_t> area = MakePage(width, height, boxes, leftBar);
  auto* a = reinterpret_cast<sprite_areainfo*>(area.data());
  g_writeArea = a;
  g_writeDpi = dpi;
  Sprite_SetShownPageQuery(WrittenPage);
  char16_t p[kMaxPathUnits];
  ASSERT_TRUE(File_ProgramPath(path, p, kMaxPathUnits));
  const sprite_error* e = Sprite_Save(a, p);
  // The query and the pointer both go before the error is checked, so after a failed save nothing
  // points into area, which ends with this function.
  Sprite_SetShownPageQuery(nullptr);
  g_writeArea = nullptr;
  ASSERT_EQ(e, nullptr) << path;
}

void WriteTiff(const std::string& path, const std::vector<int>& widths, int height, int dpi) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  for (int width : widths) {
    // TIFFWriteDirectory ends a directory and the next starts without its fields, so they are set
    // again for each width.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dpi));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    std::vector<uint8_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
      // Staves of five lines every 120 rows, like a page of music.
      const bool line = y >= 40 && (y - 40) % 120 < 60 && (y - 40) % 12 < 2 && y < height - 40;
      // Lines are two rows thick at 40, 52, 64, 76 and 88, and the next stave starts at 160. With
      // height 200 the last 40 rows stay white, so there is one stave; with 420 there are three. 0
      // is ink, as MINISBLACK makes it black.
      for (int x = 0; x < width; ++x) row[size_t(x)] = (line && x >= 20 && x < width - 20) ? 0 : 255;
      ASSERT_EQ(TIFFWriteScanline(t, row.data(), uint32_t(y), 0), 1);
    }
    ASSERT_TRUE(TIFFWriteDirectory(t));
  }
  TIFFClose(t);
}

}  // namespace openfiles
