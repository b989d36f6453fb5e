// One scanner reached through libsane, as the capture plug-in and the scan
// program both use it: the device list, what the open device offers, and
// one picture read into memory.
#ifndef TALLOWMERE_IMAGEINPUT_CAPTURE_SANEDEVICE_H
#define TALLOWMERE_IMAGEINPUT_CAPTURE_SANEDEVICE_H

#include <cstdint>
#include <string>
#include <vector>

namespace sanecap {

// A scanned picture: 1 bit (most significant bit leftmost, 1 ink) or 8 bits
// (0 black), rows of bytesPerLine bytes.
struct Picture {
  int width = 0, height = 0, bits = 0, bytesPerLine = 0, dpi = 0;
  std::vector<uint8_t> rows;
};

bool Init();
void Exit();
std::vector<std::string> Devices();
bool Open(const std::string& name);
void Close();
bool IsOpen();
std::string OpenName();

// Bits per pixel the "mode" list offers: Lineart 1, Gray 8 (a grey mode
// whose "depth" list holds 1 offers 1 as well).
std::vector<int> Depths();
// The "resolution" word list, or its range stepped by 50.
std::vector<int> Resolutions();
// Scan area in thousandths of an inch, from the br-x/br-y maxima.
unsigned PageWidth();
unsigned PageHeight();
bool HasFeeder();

// Sets mode, depth, resolution and area (thousandths of an inch; a zero
// bottom is the whole area) for the next scan.
bool Prepare(int dpi, int bits, long left, long right, long top, long bottom);
// Scans one picture: 0 taken, 1 no document left, -1 the device failed.
int Scan(Picture* out);

// Writes a picture as an uncompressed TIFF file with its resolution.
bool WriteTiff(const Picture& picture, const std::string& path);

}  // namespace sanecap

#endif
