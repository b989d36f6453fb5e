// Scan files: a page image kept as the raw bytes of its page-image area,
// packed with a byte run-length code, or as a BMP file when it does not
// pack.
//
// Compressed form: "Compressed", a zero byte, the unpacked length L
// (32-bit little-endian), then the code. L covers the area from its first
// byte through the last byte of the image rows.
//
// The code is a sequence of pairs: (b, n) with n 1-255 stands for n copies
// of b; (n, 0) is followed by n bytes taken as they are. Runs of four or
// more equal bytes become run pairs; shorter runs wait with the bytes taken
// as they are; the last pair of a code is always a run pair.
//
// The expander never writes past L: code that would, a literal that passes
// the end of the code, or code that stops short of L is damaged. A stated L
// that this much code could not reach (each two bytes give at most 255) or
// that does not match the image header it unpacks to is refused before
// anything is allocated or changed (message 667).
#ifndef TALLOWMERE_DOCUMENT_COMPRESSEDSCAN_H
#define TALLOWMERE_DOCUMENT_COMPRESSEDSCAN_H

#include <cstdint>

#include "document/PageData.h"

// Codes `len` bytes into `out`. *outLen holds the capacity on entry and the
// code's length on success. False when the code would not fit.
bool CompressData(const char* in, int len, char* out, int* outLen);
// Expands `len` bytes of code into `out`, which holds `capacity` bytes; the
// number of bytes written goes to *written. False when the code is damaged
// (it would pass `capacity`, or a literal passes the end of the code).
bool DecompressData(const char* code, int len, char* out, int capacity, int* written);

// Bytes of the area that the compressed form holds (headers and rows), or
// -1 when the headers do not describe an image that fits `areaBytes`.
int64_t ScanAreaLength(const sprite_areainfo* area, int64_t areaBytes);

// Writes the image as the scan file of `scanId` (compressed, or BMP when it
// does not pack), replacing an old file only once the new one is whole.
// False when nothing could be written (reported).
bool WriteScanFile(int scanId, sprite_areainfo* area);
// Loads scan file `scanId` into `dest` (its old image freed only once the new
// one has been read). False on failure, reported: 665 via the file layer,
// 470 or 473 for memory, 667 for a damaged file. `quiet` reports nothing
// (a preview of a missing or damaged scan just shows no image).
bool ReadScanFile(int scanId, ScanImage* dest, bool quiet = false);

extern int currRotation;
extern bool LSHOn;              // the deferred-load handler is installed
extern uint32_t loadScannedTime;
extern int lSscann;
extern bool lSUseScanStaves;

// Loads the scan at `index` as openScan's image and makes it current.
bool getScanned(int index, bool useScanStaves);
// Only rotation 0: reloads the current scan (message 446 on failure).
bool RotateImage(int rotation, bool useScanStaves);
bool loadScanned(int index, bool later, bool useScanStaves);
// bmpPath and tiffPath from the scan name less a three-letter extension.
void setDefaultSaveNames(const char16_t* scanName);

#endif
