// Storing a 300-dpi A4 page in the page store and loading it back: the scan
// file (coded and written through a temporary file, then read and expanded)
// and the page data of 13 staves with their line tables. The goal is well
// under 200 ms for the round trip.
//
// usage: pagestore_bench [PAGE.pgm [ROUNDS]]   (default: the page drawn at build time)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/CompressedScan.h"
#include "document/PageData.h"
#include "document/ScanIndex.h"
#include "platform/File.h"
#include "platform/Mem.h"
#include "platform/WorkFolder.h"
#include "support/core/Pgm.h"

namespace {

// Set by ReadPage and read again only for the printed summary.
int g_Width = 0, g_Height = 0;

// The grey page thresholded at 128 into a 1-bit page-image area.
sprite_areainfo* ReadPage(const std::string& path) {
  // Gives back an area from Mem_Alloc that the caller must release with Mem_Free, or null when the
  // page cannot be read or the area cannot be made.
  testsupport::GreyPage grey;
  if (!testsupport::ReadPgm(path, &grey)) return nullptr;
  const int w = grey.width, h = grey.height;
  g_Width = w;
  g_Height = h;
  const int64_t rowBytes = Sprite_RowBytes(1, w);
  const int size = int(rowBytes * h + kSpriteImageStart + 1024);
  sprite_areainfo* area = nullptr;
  if (!Mem_Alloc(&area, size)) return nullptr;
  area->areasize = size;
  area->firstoffset = 16;
  // A nonzero result means failure here, the reverse of ReadPgm and Mem_Alloc above.
  if (Sprite_Create(area, "scanned", w, h, SPRITE_MODE_1BPP)) return nullptr;
  // Only dark pixels are written, so the loop relies on the new image starting at zero. The
  // leftmost pixel is the lowest bit: x = 10 sets 0x04 in byte 1.
  for (int y = 0; y < h; ++y) {
    unsigned char* row = Sprite_Image(area) + y * rowBytes;
    for (int x = 0; x < w; ++x)
      if (grey.row(y)[x] < 128) row[x / 8] |= uint8_t(1u << (x % 8));
  }
  return area;
}

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string pagePath = argc > 1 ? argv[1] : TM_BENCH_PAGE;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  sprite_areainfo* page = ReadPage(pagePath);
  if (!page) {
    std::fprintf(stderr, "cannot read %s\n", pagePath.c_str());
    return 1;
  }
  char tmpl[] = "/tmp/tm-pagestore-bench-XXXXXX";
  const std::filesystem::path root = mkdtemp(tmpl);
  std::filesystem::create_directories(root / "Morvantic" / "ZodedUrura_v5");
  File_ProgramPath((root / "Morvantic").string(), ZodedUruraPath, 261);

  // One scan with id 0, made the current one; the same 0 is passed to the write and read calls
  // below and shows in the name Scan0000.
  ScanList[0].scanId = 0;
  nScans = 1;
  currScan = 0;
  openScan.nStaves = 13;
  // The staves are 250 rows apart: the last, i = 12, runs from 3150 to 3230, still on a page of
  // 3508 rows.
  for (int i = 0; i < 13; ++i) {
    StaveData& s = openScan.staves[i];
    s.left = 100;
    s.right = 2380;
    s.top = int16_t(150 + 250 * i);
    s.bottom = int16_t(s.top + 80);
    s.lines = 5;
    openScan.hasLineTable[i] = 1;
  }

  // The allocation has 1024 spare bytes, so the comparison goes by this length and not by the
  // block's size. The page is not changed in the rounds, so once is enough.
  const int64_t L = ScanAreaLength(page, Mem_Size(&page));
  std::vector<double> scan, data;
  bool identical = true;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    if (!WriteScanFile(0, page)) return 1;
    ScanImage back;
    if (!ReadScanFile(0, &back)) return 1;
    scan.push_back(Since(t0));
    // Compared after the time is taken, so the check costs the figure nothing. One differing round
    // keeps the flag false for good.
    identical = identical && std::memcmp(back.image, page, size_t(L)) == 0;
    // Each round reads into a new ScanImage, which must be freed here or the copies would pile up.
    FreeScanImage(&back);

    // The clock restarts so that the comparison and the freeing above are not counted as page data
    // time.
    t0 = std::chrono::steady_clock::now();
    storeStaveData(false, nullptr);
    int index = 0;
    loadStaveData(nullptr, &index);
    data.push_back(Since(t0));
  }
  // After sorting, the middle entry is the median and the last the worst; of 20 rounds the median
  // is entry 10, the upper of the middle two.
  std::sort(scan.begin(), scan.end());
  std::sort(data.begin(), data.end());
  // The size has to be taken before the folder is removed below.
  const auto fileSize = std::filesystem::file_size(root / "Morvantic/ZodedUrura_v5/Dir0000/Scan0000");
  std::printf("page %dx%d, area %lld bytes, scan file %llu bytes (%.1f%%), %s\n",
              g_Width, g_Height,
              (long long)L, (unsigned long long)fileSize, 100.0 * double(fileSize) / double(L),
              identical ? "reloaded identical" : "RELOADED DIFFERENT");
  std::printf("scan store+reload:      median %.2f ms, worst %.2f ms (%d rounds)\n",
              scan[scan.size() / 2], scan.back(), rounds);
  std::printf("page data store+reload: median %.2f ms, worst %.2f ms\n", data[data.size() / 2],
              data.back());
  std::filesystem::remove_all(root);
  Mem_Free(&page);
  return identical ? 0 : 1;
}
