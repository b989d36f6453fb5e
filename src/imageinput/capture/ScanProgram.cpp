// tallowmere-scan: the separate scan program. The program starts it with one
// request and waits for it to end:
//   tallowmere-scan ACQU --transfer FILE [--device NAME] [--dpi N] [--bits 1|8]
//     scans one page and writes FILE (the transfer file: five 32-bit
//     little-endian words - bits, width, height, dpi, 0 - then the rows,
//     each padded to 4 bytes; 8-bit rows with 0 white, 1-bit rows with the
//     leftmost pixel in the high bit and 1 ink);
//   tallowmere-scan SELE [--device NAME]   prints the scanners, one a line,
//     and then the one chosen (the named one, else the first);
//   tallowmere-scan QUIT                   ends at once.
// Exit status 0 on success, 1 when the scan failed, 2 for a bad request.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imageinput/capture/SaneDevice.h"

namespace {

int RowBytes(int width, int bits) {
  int n = bits == 1 ? (width + 7) / 8 : bits == 8 ? width : 0;
  return (n + 3) & ~3;
}

void Put32(std::FILE* f, uint32_t v) {
  const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, f);
}

bool WriteTransfer(const sanecap::Picture& p, const std::string& path) {
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return false;
  Put32(f, uint32_t(p.bits));
  Put32(f, uint32_t(p.width));
  Put32(f, uint32_t(p.height));
  Put32(f, uint32_t(p.dpi));
  Put32(f, 0);
  const int r = RowBytes(p.width, p.bits);
  std::vector<uint8_t> row(static_cast<size_t>(r));
  for (int y = 0; y < p.height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    const uint8_t* from = p.rows.data() + size_t(y) * size_t(p.bytesPerLine);
    const int n = std::min(r, p.bytesPerLine);
    for (int i = 0; i < n; ++i) row[size_t(i)] = p.bits == 8 ? uint8_t(255 - from[i]) : from[i];
    if (p.bits == 8)  // padding of an 8-bit row stays white in the system's convention
      for (int i = p.width; i < r; ++i) row[size_t(i)] = 0;
    std::fwrite(row.data(), 1, row.size(), f);
  }
  const bool ok = std::fflush(f) == 0 && !std::ferror(f);
  std::fclose(f);
  if (!ok || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tallowmere-scan ACQU|SELE|QUIT [options]\n");
    return 2;
  }
  const std::string request = argv[1];
  std::string transfer, device;
  int dpi = 300, bits = 8;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--transfer" && i + 1 < argc) transfer = argv[++i];
    else if (a == "--device" && i + 1 < argc) device = argv[++i];
    else if (a == "--dpi" && i + 1 < argc) dpi = std::atoi(argv[++i]);
    else if (a == "--bits" && i + 1 < argc) bits = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "tallowmere-scan: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (request == "QUIT") return 0;
  if (request != "ACQU" && request != "SELE") {
    std::fprintf(stderr, "tallowmere-scan: unknown request %s\n", request.c_str());
    return 2;
  }
  if (!sanecap::Init()) {
    std::fprintf(stderr, "tallowmere-scan: the scanner library cannot be started\n");
    return 1;
  }
  const std::vector<std::string> devices = sanecap::Devices();
  if (device.empty() && !devices.empty()) device = devices.front();
  if (request == "SELE") {
    for (const std::string& d : devices) std::printf("%s\n", d.c_str());
    std::printf("chosen: %s\n", device.c_str());
    sanecap::Close();
    return device.empty() ? 1 : 0;
  }
  int status = 1;
  sanecap::Picture picture;
  if (transfer.empty() || (bits != 1 && bits != 8) || dpi <= 0) {
    std::fprintf(stderr, "tallowmere-scan: ACQU needs --transfer FILE, --bits 1|8, --dpi N\n");
    status = 2;
  } else if (device.empty() || !sanecap::Open(device)) {
    std::fprintf(stderr, "tallowmere-scan: no scanner can be opened\n");
  } else if (!sanecap::Prepare(dpi, bits, 0, 0, 0, 0) || sanecap::Scan(&picture) != 0) {
    std::fprintf(stderr, "tallowmere-scan: the scan failed\n");
  } else {
    if (picture.dpi <= 0) picture.dpi = dpi;
    status = WriteTransfer(picture, transfer) ? 0 : 1;
    if (status) std::fprintf(stderr, "tallowmere-scan: cannot write %s\n", transfer.c_str());
  }
  // The device is closed, but the backends are left for the process's end
  // to unload: a backend whose reader thread was cancelled inside the
  // loader's lock makes unloading wait for ever.
  sanecap::Close();
  return status;
}
