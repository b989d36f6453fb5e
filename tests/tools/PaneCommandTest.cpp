// tallowmere-tool pane: a page store's pane driven by a script of pointer
// and reader events, headless.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/CompressedScan.h"
#include "document/ScanIndex.h"
#include "platform/Mem.h"
#include "platform/Sprite.h"
#include "platform/WorkFolder.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// A page store of unread scans "s0", "s1" ... with no scan files; `edit`
// may change the entries before the index is written.
std::string MakeStore(testsupport::TempFolder& dir, int n,
                      void (*edit)(std::vector<ScanRecord>&, const std::string& folder) = nullptr) {
  std::vector<ScanRecord> scans(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    ScanRecord& r = scans[size_t(i)];
    r.scanId = int16_t(i + 1);
    r.scanName[0] = u's';
    const std::string digits = std::to_string(i);
    for (size_t k = 0; k < digits.size(); ++k) r.scanName[1 + k] = char16_t(digits[k]);
    r.dpi = 300;
    r.globalId = 500 + i;
  }
  const std::string store = dir.Path("w/ZodedUrura_v5");
  std::filesystem::create_directories(store);
  if (edit) edit(scans, dir.Path());
  testsupport::WriteFileBytes(store + "/!Index", EncodeScanIndex(scans.data(), n, n + 1));
  return store;
}

// The event line that puts the pointer over row `row`'s read-next box (a
// move to hover the row, a move to find the box, then the action).
std::string OnBox(int row, const std::string& action) {
  const std::string y = std::to_string(57 + 16 * row + 8 + 2);
  return "move 231 " + y + "\nmove 231 " + y + "\n" + action + " 231 " + y + "\n";
}

TEST(PaneCommand, TheQueueReadsInListOrder) {
  testsupport::TempFolder dir("tm-pane");
  const std::string store = MakeStore(dir, 4);
  const std::string events = dir.Path("events");
  // Mark s2 (read at once), then s3 (queued), then s0 (stops s2, read first).
  testsupport::WriteFileText(events, OnBox(2, "click") + OnBox(3, "click") + OnBox(0, "click") +
                                         "progress 40 100\nend\nend\nend\nend\n");
  const auto r = testsupport::RunProgram(TM_TOOL, {"pane", store, "--events", events});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\"reads\":[\"s2\",\"s0\",\"s3\"]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"reading\":false"), std::string::npos) << r.out;
  // s2 was stopped: unread again and unmarked; s0 and s3 read.
  EXPECT_NE(r.out.find("{\"name\":\"s1\",\"status\":0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"name\":\"s2\",\"status\":0,\"flags\":0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"name\":\"s0\",\"status\":3"), std::string::npos) << r.out;
  // The store given is never written.
  EXPECT_EQ(testsupport::ReadFileBytes(store + "/!Index").size(), size_t(13 + 4 * 383));
}

TEST(PaneCommand, DrawsAManyScanListAndRefusesBadInput) {
  testsupport::TempFolder dir("tm-pane");
  const std::string store = MakeStore(dir, 1024);
  const std::string events = dir.Path("events");
  testsupport::WriteFileText(events, "move 100 100\ndrag 100 446 100 100\n");
  const auto r = testsupport::RunProgram(TM_TOOL, {"pane", store, "--events", events, "--png", dir.Path("p.png"),
                                                   "--size", "300,900"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"divider\":98"), std::string::npos) << r.out.substr(r.out.size() - 300);
  EXPECT_FALSE(testsupport::ReadFileBytes(dir.Path("p.png")).empty());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"pane", dir.Path("none")}, {"pane", store, "--size", "0,5"},
        {"pane", store, "--events", dir.Path("none")}}) {
    const auto bad = testsupport::RunProgram(TM_TOOL, args);
    EXPECT_NE(bad.status, 0) << args.back();
    EXPECT_NE(bad.out.find("\"ok\":false"), std::string::npos);
  }
  testsupport::WriteFileText(events, "jump 1 2\n");
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"pane", store, "--events", events}).status, 1);
}

// Pixels of two PNG files that differ; -1 when either cannot be read or
// their sizes differ.
long DifferentPixels(const std::string& a, const std::string& b) {
  cairo_surface_t* sa = cairo_image_surface_create_from_png(a.c_str());
  cairo_surface_t* sb = cairo_image_surface_create_from_png(b.c_str());
  long n = -1;
  if (cairo_surface_status(sa) == CAIRO_STATUS_SUCCESS && cairo_surface_status(sb) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(sa) == cairo_image_surface_get_width(sb) &&
      cairo_image_surface_get_height(sa) == cairo_image_surface_get_height(sb)) {
    cairo_surface_flush(sa);
    cairo_surface_flush(sb);
    n = 0;
    const int w = cairo_image_surface_get_width(sa), h = cairo_image_surface_get_height(sa);
    for (int y = 0; y < h; ++y) {
      const auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(sa) + y * cairo_image_surface_get_stride(sa));
      const auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(sb) + y * cairo_image_surface_get_stride(sb));
      for (int x = 0; x < w; ++x) n += (ra[x] & 0xFFFFFF) != (rb[x] & 0xFFFFFF);
    }
  }
  cairo_surface_destroy(sa);
  cairo_surface_destroy(sb);
  return n;
}

// Scans of a mixed list: s2 with a deferred message, s3 and s4 read into
// "Sonatas.opt" (which exists).
void MixedList(std::vector<ScanRecord>& scans, const std::string& folder) {
  testsupport::WriteFileText(folder + "/Sonatas.opt", "");
  const std::u16string doc = testsupport::ProgramPath(folder + "/Sonatas.opt");
  scans[2].flags |= SCANFLAG_STAVE_MESSAGE;
  for (int i : {3, 4}) {
    scans[size_t(i)].status = SCAN_READ;
    std::copy(doc.begin(), doc.end(), scans[size_t(i)].docPath);
    scans[size_t(i)].docPage = int16_t(i - 2);
    scans[size_t(i)].flags |= SCANFLAG_NOT_EDITED;
  }
}

// s0 unread and s1 read as page 1 of "Sonatas.opt", each with a stored
// image: a 400 x 560 page of ruled rows.
void WithImages(std::vector<ScanRecord>& scans, const std::string& folder) {
  testsupport::WriteFileText(folder + "/Sonatas.opt", "");
  scans[1].status = SCAN_READ;
  const std::u16string doc = testsupport::ProgramPath(folder + "/Sonatas.opt");
  std::copy(doc.begin(), doc.end(), scans[1].docPath);
  scans[1].docPage = 1;
  const std::u16string work = testsupport::ProgramPath(folder + "/w");
  std::copy(work.begin(), work.end(), ZodedUruraPath);
  ZodedUruraPath[work.size()] = 0;
  const int w = 400, h = 560;
  const int64_t rowBytes = Sprite_RowBytes(1, w);
  const int size = int(kSpriteImageStart + rowBytes * h);
  sprite_areainfo* area = nullptr;  // the page store writes blocks of its memory layer
  ASSERT_TRUE(Mem_Alloc(&area, size));
  std::fill_n(reinterpret_cast<uint8_t*>(area), size, 0);
  area->areasize = size;
  area->firstoffset = 16;
  ASSERT_EQ(Sprite_Create(area, "scan", w, h, SPRITE_MODE_1BPP), nullptr);
  for (int row = 60; row < h - 60; row += 12)
    for (int k = 0; k < 2; ++k) std::fill_n(Sprite_Image(area) + (row + k) * rowBytes + 5, rowBytes - 10, 0xFF);
  for (int id : {1, 2}) EXPECT_TRUE(WriteScanFile(int16_t(id), area));
  Mem_Free(&area);
}

// Drawings against the committed pictures: the fills and lines are exact,
// so a small budget of pixels covers the glyphs' anti-aliasing only.
// TM_UPDATE_GOLDENS=1 writes the pictures again.
TEST(PaneCommand, DrawingsMatchTheirPictures) {
  struct Case {
    const char* name;
    int scans;
    void (*edit)(std::vector<ScanRecord>&, const std::string&);
    std::string events;
  } cases[] = {
      {"empty", 0, nullptr, ""},
      // The group of Sonatas.opt starts collapsed (not the current score):
      // its box opens it. s1 is selected.
      {"mixed", 5, MixedList, "move 10 327\nclick 10 327\nmove 60 83\nclick 60 83\nmove 60 42\n"},
      {"reading", 3, nullptr, OnBox(1, "click") + "progress 40 100\nmove 60 42\n"},
      {"stopping", 3, nullptr,
       OnBox(1, "click") + "progress 40 100\nwait 100\n" + OnBox(1, "click") + "move 60 42\n"},
      {"finding", 3, nullptr, OnBox(1, "click") + "progress 40 100\nfinding 1\nmove 60 42\n"},
      // The previews of an unread scan and of a read page.
      {"preview-unread", 2, WithImages, "move 60 62\n"},
      {"preview-read", 2, WithImages, "move 10 327\nclick 10 327\nmove 60 345\n"},
  };
  for (const Case& c : cases) {
    testsupport::TempFolder dir("tm-pane");
    const std::string store = MakeStore(dir, c.scans, c.edit);
    testsupport::WriteFileText(dir.Path("events"), c.events);
    const std::string png = dir.Path("pane.png");
    const auto r = testsupport::RunProgram(TM_TOOL, {"pane", store, "--events", dir.Path("events"), "--png", png});
    ASSERT_EQ(r.status, 0) << c.name << r.out << r.err;
    const std::string golden = std::string(TM_TEST_DATA) + "/pane/" + c.name + ".png";
    if (std::getenv("TM_UPDATE_GOLDENS")) std::filesystem::copy_file(png, golden, std::filesystem::copy_options::overwrite_existing);
    const long differ = DifferentPixels(png, golden);
    EXPECT_GE(differ, 0) << c.name;
    EXPECT_LE(differ, 150) << c.name;
  }
}

}  // namespace
