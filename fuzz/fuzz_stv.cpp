// Stave side files (".stv") beside an opened page: staves, systems found
// from the ink between them, and line tables.
#include <cstdint>

#include "FuzzSupport.h"
#include "document/PageRecord.h"
#include "imageinput/OpenQueue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  static const bool ready = [] {
    imageinput::ScanPage& page = OpenedPage().openScan;
    if (!page.image.Create(640, 480, 1)) return false;
    // A bar down the left end, so the join test finds ink to count.
    for (int y = 0; y < 480; ++y) page.image.row(y)[4] = 0xFF;
    page.imageName = "scanned";
    return true;
  }();
  if (!ready) return 0;
  openScan.dpi = 300;
  const std::u16string path = fuzz::Program(fuzz::WriteScratch("page.tif.stv", data, size));
  LoadStvFile(path.c_str());
  return 0;
}
