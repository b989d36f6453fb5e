// tallowmere-tool read on pages a user opens by mistake or scans badly: no
// music at all (blank, only text, a photograph), a page upside down, a page
// at 100 dpi. Each ends with a clear outcome and never a crash, and in a
// document of several pages the good pages around it are still read.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/Json.h"
#include "pagegen/lib/StavePage.h"
#include "pagegen/lib/TextPage.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// A page as the test writes it: 1-bit ink, or 8-bit grey (0 black) when
// `grey` is filled.
struct Page {
  pagegen::Bitmap ink;
  int width = 0, height = 0, dpi = 300;
  std::vector<uint8_t> grey;
};

Page InkPage(const pagegen::Bitmap& b, int dpi) {
  Page p;
  p.ink = b;
  p.width = b.width;
  p.height = b.height;
  p.dpi = dpi;
  return p;
}

// Writes the pages as one TIFF, a directory a page.
bool WritePages(const std::string& path, const std::vector<Page>& pages) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  bool ok = true;
  for (const Page& p : pages) {
    const bool grey = !p.grey.empty();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, grey ? 8 : 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, grey ? COMPRESSION_NONE : COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, float(p.dpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, float(p.dpi));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(p.height));
    std::vector<uint8_t> row(size_t(grey ? p.width : (p.width + 7) / 8));
    for (int y = 0; y < p.height && ok; ++y) {
      if (grey) {
        std::copy(p.grey.begin() + long(y) * p.width, p.grey.begin() + long(y + 1) * p.width, row.begin());
      } else {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < p.width; ++x)
          if (p.ink.get(y, x)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      }
      ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return ok;
}

// A small page of two staves in one system, as the good pages around the
// bad ones.
pagegen::StaveOptions Music(int dpi) {
  pagegen::StaveOptions o;
  o.seed = 7;
  o.staves = 2;
  o.systems = 1;
  o.symbols = true;
  o.dpi = dpi;
  o.spacing = 20.0 * dpi / 300;
  o.thickness = dpi >= 200 ? 2 : 1;
  o.width = 1400 * dpi / 300;
  o.height = 900 * dpi / 300;
  return o;
}

Page MusicPage() { return InkPage(pagegen::MakeStavePage(Music(300)).page, 300); }

Page Blank() { return InkPage(pagegen::Bitmap(2480, 3508), 300); }

// The texts of a page of music without the music: a title, names, lyrics
// and words where they would stand.
Page TextOnly() {
  pagegen::TextPageOptions o;
  o.seed = 3;
  o.staves = 6;
  pagegen::TextPage tp;
  std::string error;
  EXPECT_TRUE(pagegen::MakeTextPage(o, &tp, &error)) << error;
  return InkPage(tp.text, 300);
}

// A grey picture: soft light and dark patches, a dark frame and grain, as a
// photograph scanned by mistake.
Page Photograph() {
  Page p;
  p.width = 1700;
  p.height = 2200;
  p.dpi = 200;
  p.grey.resize(size_t(p.width) * size_t(p.height));
  pagegen::Random grain(11);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      double v = 128 + 70 * std::sin(x / 97.0) * std::cos(y / 131.0) + 40 * std::sin((x + 2 * y) / 53.0);
      if (x < 60 || y < 60 || x >= p.width - 60 || y >= p.height - 60) v = 20;
      v += grain.below(41) - 20;
      p.grey[size_t(y) * size_t(p.width) + size_t(x)] = uint8_t(std::max(0.0, std::min(255.0, v)));
    }
  return p;
}

Page UpsideDown() {
  const pagegen::Bitmap up = pagegen::MakeStavePage(Music(300)).page;
  pagegen::Bitmap down(up.width, up.height);
  for (int y = 0; y < up.height; ++y)
    for (int x = 0; x < up.width; ++x)
      if (up.get(y, x)) down.set(up.height - 1 - y, up.width - 1 - x);
  return InkPage(down, 300);
}

Page Coarse() { return InkPage(pagegen::MakeStavePage(Music(100)).page, 100); }

pagegen::JsonValue Parse(const std::string& out) {
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(out, &v, &error)) << error << "\n" << out;
  return v;
}

struct BadCase {
  const char* name;
  std::function<Page()> make;
  const char* status;  // what the read says of the page
  int reason;          // its stave message (-1 none)
};

// A blank page gives no page; a page of ink without staves no page and
// the no-staves message; an upside-down page is read as it stands (the
// user turns it); a 100-dpi page is read at the resolution the opening
// settles (150) with the resolution message.
const BadCase kCases[] = {
    {"blank", Blank, "nothing", -1},
    {"text only", TextOnly, "nothing", 0},
    {"photograph", Photograph, "nothing", 0},
    {"upside down", UpsideDown, "read", -1},
    {"100 dpi", Coarse, "read", 5},
};

// Reads the document `image` as one score: each page's outcome in order,
// and the score exported.
void ExpectRead(const testsupport::TempFolder& dir, const std::string& image, const std::vector<std::string>& status,
                const std::vector<int>& reasons) {
  auto r = testsupport::RunProgram(TM_TOOL, {"read", image, dir.Path("s.opt")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const pagegen::JsonValue j = Parse(r.out);
  ASSERT_EQ(j["pages"].items.size(), status.size()) << r.out;
  int read = 0;
  for (size_t i = 0; i < status.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const auto& page = j["pages"].items[i];
    EXPECT_EQ(page["status"].text, status[i]) << r.out;
    read += status[i] == "read";
    EXPECT_EQ(page.num("page"), status[i] == "read" ? read : 0);
    const auto& said = page["reasons"].items;
    if (reasons[i] < 0) EXPECT_TRUE(said.empty()) << r.out;
    else EXPECT_TRUE(said.size() == 1 && said[0].number == reasons[i]) << r.out;
  }
  EXPECT_EQ(j.num("numPages"), read);
  auto xml = testsupport::RunProgram(TM_TOOL, {"export", "musicxml", dir.Path("s.opt"), dir.Path("s.xml")});
  EXPECT_EQ(xml.status, 0) << xml.out << xml.err;
}

TEST(BadPagesRead, EachEndsClearlyAndTheGoodPagesAroundItAreRead) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  // One document: a good page, every bad page, and a good page again.
  std::vector<Page> pages = {MusicPage()};
  std::vector<std::string> status = {"read"};
  std::vector<int> reasons = {-1};
  for (const BadCase& c : kCases) {
    pages.push_back(c.make());
    status.push_back(c.status);
    reasons.push_back(c.reason);
  }
  pages.push_back(pages.front());
  status.push_back("read");
  reasons.push_back(-1);
  ASSERT_TRUE(WritePages(dir.Path("document.tif"), pages));
  ExpectRead(dir, dir.Path("document.tif"), status, reasons);
}

TEST(BadPagesRead, APdfPageWithoutMusicAmongGoodOnes) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  ASSERT_TRUE(WritePages(dir.Path("document.tif"), {MusicPage(), TextOnly(), MusicPage()}));
  auto pdf = testsupport::RunProgram("/usr/bin/tiff2pdf", {"-o", dir.Path("document.pdf"), dir.Path("document.tif")});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  ExpectRead(dir, dir.Path("document.pdf"), {"read", "nothing", "read"}, {-1, 0, -1});
}

}  // namespace
