// The image-capture plug-in: the program's 20 capture entry points over
// libsane. Built as a shared object and loaded by name at run time, so the
// program runs (without system scanning) where libsane is missing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imageinput/capture/SaneDevice.h"

namespace {

sanecap::Picture g_last;
std::string g_folder, g_leaf;
int g_dpi = 0, g_bits = 8;
long g_left = 0, g_right = 0, g_top = 0, g_bottom = 0;
bool g_prepared = false;
bool g_pending = false;  // a feeder batch is under way: the session stays open

std::string ImageFolder() {
  if (!g_folder.empty()) return g_folder;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tallowmere-capture-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  if (mkdtemp(buf.data())) g_folder = buf.data();
  return g_folder;
}

int CopyInts(const std::vector<int>& from, int* to, int max) {
  int n = 0;
  for (int v : from) {
    if (n >= max) break;
    if (to) to[n] = v;
    ++n;
  }
  return n;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int Initialise() { return sanecap::Init() ? 1 : 0; }

__attribute__((visibility("default"))) void Finalise() {
  if (g_pending) return;
  sanecap::Exit();
  g_prepared = false;
}

__attribute__((visibility("default"))) int GetScannerList() { return 0; }
__attribute__((visibility("default"))) int GetScannerList2() { return 0; }

__attribute__((visibility("default"))) int GetScannerList1(char (*names)[256], int max) {
  const std::vector<std::string> list = sanecap::Devices();
  int n = 0;
  for (const std::string& name : list) {
    if (n >= max) break;
    std::snprintf(names[n], 256, "%s", name.c_str());
    ++n;
  }
  return n;
}

__attribute__((visibility("default"))) int OpenScanner(const char* name) {
  if (!name) return 0;
  if (g_pending && sanecap::OpenName() == name) return 1;
  g_pending = false;
  return sanecap::Open(name) ? 1 : 0;
}

__attribute__((visibility("default"))) int GetColourDepthsSupported() { return 0; }
__attribute__((visibility("default"))) int GetColourDepthsSupported1(int* depths, int max) {
  return CopyInts(sanecap::Depths(), depths, max);
}

__attribute__((visibility("default"))) int GetResolutionsSupported() { return 0; }
__attribute__((visibility("default"))) int GetResolutionsSupported1(int* resolutions, int max) {
  return CopyInts(sanecap::Resolutions(), resolutions, max);
}

__attribute__((visibility("default"))) unsigned GetPageWidth() { return sanecap::PageWidth(); }
__attribute__((visibility("default"))) unsigned GetPageHeight() { return sanecap::PageHeight(); }
__attribute__((visibility("default"))) int HasAutoDocumentFeeder() {
  return sanecap::HasFeeder() ? 1 : 0;
}

__attribute__((visibility("default"))) int GetImageBitDepth() { return g_last.bits; }
__attribute__((visibility("default"))) int GetImageResolution() { return g_last.dpi; }

__attribute__((visibility("default"))) int PrepareForScanOfRegion(int dpi, int bits, int left,
                                                                  int right, int top, int bottom,
                                                                  int) {
  g_dpi = dpi;
  g_bits = bits;
  g_left = left;
  g_right = right;
  g_top = top;
  g_bottom = bottom;
  g_prepared = sanecap::Prepare(dpi, bits, left, right, top, bottom);
  return g_prepared ? 1 : 0;
}

__attribute__((visibility("default"))) int PrepareForScan(int dpi, int bits, int flags) {
  return PrepareForScanOfRegion(dpi, bits, 0, 0, 0, 0, flags);
}

// Scans one picture into an image file; the number of pictures that may
// follow (a feeder goes on until it reports no document), -1 when there is
// no document to scan, -2 when the device failed.
__attribute__((visibility("default"))) int PerformScan() {
  g_leaf.clear();
  if (!g_prepared) return -1;
  g_last = sanecap::Picture();
  const int got = sanecap::Scan(&g_last);
  if (got != 0) {
    g_pending = false;
    return got == 1 ? -1 : -2;  // -1 the feeder is empty, -2 the device failed
  }
  if (g_last.dpi <= 0) g_last.dpi = g_dpi;
  const std::string folder = ImageFolder();
  if (folder.empty()) return -2;
  static int counter = 0;
  char leaf[64];
  std::snprintf(leaf, sizeof leaf, "scan-%d-%d.tif", int(getpid()), ++counter);
  if (!sanecap::WriteTiff(g_last, folder + "/" + leaf)) return -2;
  g_leaf = leaf;
  g_pending = sanecap::HasFeeder();
  return g_pending ? 1 : 0;
}

// The folder of the scanned image file, as a terminated path.
__attribute__((visibility("default"))) void GetImageLocation(char* folder, int size) {
  if (folder && size > 0) std::snprintf(folder, size_t(size), "%s", ImageFolder().c_str());
}

__attribute__((visibility("default"))) const char* GetImageName() { return g_leaf.c_str(); }

}  // extern "C"
