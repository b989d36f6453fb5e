// A page store in a temporary work folder, a recording stand-in for the
// document model behind the open queue, and small page-image files.
#ifndef TALLOWMERE_TESTS_IMAGEINPUT_OPENFILES_OPENFIXTURE_H
#define TALLOWMERE_TESTS_IMAGEINPUT_OPENFILES_OPENFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/core/TempFolder.h"
#include "support/core/Files.h"

namespace openfiles {

// What reached the page store, one entry per page taken in.
struct StoredPage {
  std::string head;  // the queue's head when it was taken (UTF-8 program path)
  bool loaded = false;
  int dpi = 0;
  int width = 0, height = 0;
  long ink = 0;      // ink pixels of the 1-bit page
};

struct Alerted {
  std::string text;
};

class OpenFilesTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // A file in the test's own folder.
  std::string Path(const std::string& leaf) const { return m_dir + "/" + leaf; }
  static std::string Pdf(const std::string& leaf);
  // Queues the files (file-system paths) and works the queue through.
  void Open(const std::vector<std::string>& files);
  // The text of message `id`, as the alert shows it.
  static std::string MessageText(int id);
  int CountAlerts(const std::string& text) const;

  testsupport::TempFolder m_folder{"openfiles"};  // removed after TearDown
  std::string m_dir;
  std::vector<StoredPage> m_stored;
  std::vector<Alerted> m_alerts;
  int m_sideFileStores = 0;
  int m_autoReads = 0;
  std::vector<std::string> m_scores;  // score documents handed to the reader
};

// A 1-bit page of `width` x `height` with a five-line stave near the top
// and, when `boxes` > 0, that many 20 x 20 filled boxes; with `leftBar`, a
// bar over columns 16..23 from top to bottom.
std::vector<uint8_t> MakePage(int width, int height, int boxes = 0, bool leftBar = false);
// Writes it as a 1-bit BMP file at `dpi`.
void WriteBmp(const std::string& path, int width, int height, int dpi, int boxes = 0,
              bool leftBar = false);
// Writes a TIFF with one 8-bit grey directory per width given, all at `dpi`.
void WriteTiff(const std::string& path, const std::vector<int>& widths, int height, int dpi);
std::string Utf8(const char16_t* text);

}  // namespace openfiles

#endif
