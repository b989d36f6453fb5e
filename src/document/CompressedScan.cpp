// The run-length code of scan files, writing and reading them, and making a
// stored scan the shown page.
#include "document/CompressedScan.h"

#include <cstring>
#include <vector>

#include "document/PageStoreLinks.h"
#include "document/PageStoreNames.h"
#include "document/ScanIndex.h"
#include "host/Thread.h"
#include "platform/File.h"
#include "platform/Helpers.h"
#include "platform/Hourglass.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/SafeFile.h"
#include "platform/Time.h"

// Packs and unpacks page images for the page store and changes which scan is shown. WriteScanFile
// measures the area with ScanAreaLength, codes it with CompressData and falls back on a BMP;
// ReadScanFile goes the other way and checks the unpacked area with ScanAreaLength again.
// loadScanned sets currScan, then either loads at once through RotateImage and getScanned, or
// notes the request in lSscann, lSUseScanStaves and loadScannedTime for the deferred load.
int currRotation = 0;
bool LSHOn = false;
uint32_t loadScannedTime = 0;
int lSscann = -1;
bool lSUseScanStaves = false;

namespace {

// The zero byte is part of the mark, so reader and writer both handle 11 bytes.
constexpr char kMagic[11] = {'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'e', 'd', 0};
// 11 bytes of mark and 4 of unpacked length; the code starts here.
constexpr int kHeaderBytes = 15;

// Appends to the code, never past its capacity.
struct CodeOut {
  unsigned char* p;
  int cap;
  int n = 0;
  // Writes both bytes or neither, so a full buffer never ends in half a pair.
  bool Pair(unsigned a, unsigned b) {
    if (n + 2 > cap) return false;
    p[n++] = (unsigned char)a;
    p[n++] = (unsigned char)b;
    return true;
  }
  // Bytes from..to of the input as they are, in pieces of at most 255.
  bool Literal(const unsigned char* in, int from, int to) {
    // An empty range writes nothing and succeeds. 600 bytes go out as pieces of 255, 255 and 90,
    // each with its two-byte head, 606 bytes in all.
    while (from < to) {
      const int piece = to - from > 255 ? 255 : to - from;
      if (n + 2 + piece > cap) return false;
      p[n++] = (unsigned char)piece;
      p[n++] = 0;
      std::memcpy(p + n, in + from, size_t(piece));
      n += piece;
      from += piece;
    }
    return true;
  }
};

// The reading task and the pane's thumbnails read scan files too: only the
// main thread may change the pointer.
void BusyOn() {
  if (host::IsMainThread()) Hourglass_On();
}
void BusyOff() {
  if (host::IsMainThread()) Hourglass_Off();
}

}  // namespace

// One pass with a pending literal: s is where the unwritten bytes start, r where the current run
// starts, k its length and c its byte. For a b b b b b c the run of five is met with s = 0 and r =
// 1, giving (1, 0) a, then (b, 5), and the end adds (c, 1).
bool CompressData(const char* inBytes, int len, char* outBytes, int* outLen) {
  if (len < 0 || !outLen || *outLen < 0) return false;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(inBytes);
  CodeOut out{reinterpret_cast<unsigned char*>(outBytes), *outLen};
  if (len == 0) {
    *outLen = 0;
    return true;
  }
  unsigned c = in[0];
  int r = 0, k = 1, s = 0;
  for (int i = 1; i < len; ++i) {
    // The closing pair is still to come, so a full buffer here can only end in failure.
    if (out.n >= out.cap) return false;
    const unsigned x = in[i];
    if (x == c) {
      // A count must fit in one byte: the 256th equal byte closes a run of 255 and starts a new
      // run of one, with c unchanged and no literal pending.
      if (++k == 256) {
        if (!out.Literal(in, s, r) || !out.Pair(c, 255)) return false;
        r = s = i;
        k = 1;
      }
    } else if (k >= 4) {
      // The pending bytes s..r stand before the run in the image, so they must be written first.
      if (!out.Literal(in, s, r) || !out.Pair(c, unsigned(k))) return false;
      c = x;
      r = s = i;
      k = 1;
    } else {
      // A short run waits with the bytes written as they are.
      c = x;
      // s stays where it is, so the short run just passed becomes part of the pending literal.
      r = i;
      k = 1;
    }
  }
  if (out.n >= out.cap) return false;
  // The last run goes out as a pair even when it is a single byte, after whatever literal was
  // still waiting.
  if (!out.Literal(in, s, r) || !out.Pair(c, unsigned(k))) return false;
  *outLen = out.n;
  return true;
}

bool DecompressData(const char* codeBytes, int len, char* outBytes, int capacity, int* written) {
  const unsigned char* code = reinterpret_cast<const unsigned char*>(codeBytes);
  unsigned char* out = reinterpret_cast<unsigned char*>(outBytes);
  int i = 0, o = 0;
  bool ok = true;
  while (i < len) {
    // A single byte left over cannot be a pair.
    if (len - i < 2) {
      ok = false;
      break;
    }
    const unsigned a = code[i], b = code[i + 1];
    i += 2;
    if (b != 0) {
      // Compared with the room left, not by adding to o first, so the sum cannot overflow.
      if (int(b) > capacity - o) {
        ok = false;
        break;
      }
      std::memset(out + o, int(a), b);
      o += int(b);
    } else {
      // A literal needs both its bytes in the code and room in the output. The pair (0, 0) passes
      // and adds nothing.
      if (int(a) > len - i || int(a) > capacity - o) {
        ok = false;
        break;
      }
      std::memcpy(out + o, code + i, a);
      o += int(a);
      i += int(a);
    }
  }
  // Set for damaged code too: it then tells how much was written before the stop.
  if (written) *written = o;
  return ok;
}

int64_t ScanAreaLength(const sprite_areainfo* area, int64_t areaBytes) {
  // The block must reach the start of the image before the header fields below may be read.
  if (!area || areaBytes < kSpriteImageStart) return -1;
  const sprite_header* h = reinterpret_cast<const sprite_header*>(
      reinterpret_cast<const unsigned char*>(area) + 16);
  // Just one layout is accepted: a single sprite whose header stands at 16, with its image 44
  // bytes further on.
  if (area->numsprites != 1 || area->firstoffset != 16 || h->imageoffset != 44) return -1;
  const int bits = Sprite_ModeBits(h->mode);
  if (bits == 0) return -1;
  // Every field in 64 bits and inside the page limits before it is used:
  // rows, words a row, and the unused bits at the end of a row (fewer than
  // one word, whole pixels, leaving at least one pixel).
  const int64_t words = int64_t(h->width) + 1, rows = int64_t(h->height) + 1;
  if (words < 1 || rows < 1 || rows > kSpriteMaxSide) return -1;
  if (h->padbits < 0 || h->padbits >= 32 || h->padbits % bits != 0) return -1;
  // Width and height are stored less one. At 1 bit a pixel, a width of 3 with 28 unused bits is 4
  // words, or 128 - 28 = 100 pixels; a height of 49 is 50 rows, and the length is 16 + 44 + 16 *
  // 50 = 860.
  const int64_t pixels = (words * 32 - h->padbits) / bits;
  if (pixels > kSpriteMaxSide || Sprite_RowBytes(bits, pixels) != words * 4) return -1;
  const int64_t length = int64_t(area->firstoffset) + h->imageoffset + words * 4 * rows;
  return length <= areaBytes ? length : -1;
}

bool WriteScanFile(int scanId, sprite_areainfo* area) {
  char16_t path[261];
  if (!area || !MakePageStoreName(path, scanId, PageStoreFile::Scan)) {
    Msgs_Report(0, 664);
    return false;
  }
  MakePageStoreFolder(scanId, false);
  const int64_t length = ScanAreaLength(area, Mem_Size(&area));
  // Leaves room for the 1024 spare bytes added below, so the sum stays inside an int.
  if (length < 0 || length > 0x7FFFFFFF - 1024) {
    Msgs_Report(0, 664);
    return false;
  }
  const int L = int(length);
  BusyOn();
  char* code = nullptr;
  // The capacity is L, although the block is larger: code that would grow past the image counts as
  // not packed and the BMP is written instead.
  int codeLen = L;
  const bool packed = Mem_Alloc2(&code, L + 1024, 472, 0) &&
                      CompressData(reinterpret_cast<const char*>(area), L, code, &codeLen);
  bool ok = false;
  if (packed) {
    CSafeFileWriter out(path, true);
    if (out.Stream()) {
      file_error* e = File_WriteBytes(out.Stream(), kMagic, sizeof kMagic);
      if (!e) e = File_Write32(out.Stream(), L);
      if (!e) e = File_WriteBytes(out.Stream(), code, codeLen);
      // Reached only when the three writes before it succeeded; until then the old scan file stays
      // in place.
      if (!e) e = out.Commit();
      if (e) Error_Report(0, e->errmess);
      ok = !e;
    }
  } else if (sprite_error* e = Sprite_Save(area, path)) {
    Error_Report(0, e->errmess);
  } else {
    ok = true;
  }
  Mem_Free(&code);
  BusyOff();
  return ok;
}

bool ReadScanFile(int scanId, ScanImage* dest, bool quiet) {
  char16_t path[261];
  if (!MakePageStoreName(path, scanId, PageStoreFile::Scan)) {
    if (!quiet) Msgs_Report(0, 665);
    return false;
  }
  FILE* f = File_Open(path, FILE_ACCESS_READ, !quiet);
  if (!f) return false;
  char head[11] = {};
  // The mark alone decides the form; a file without it is handed to Sprite_Load below.
  const bool compressed = File_ReadBytes(f, head, 11) == 0 && std::memcmp(head, kMagic, 11) == 0;
  const int fileLength = File_ReadExtent(f);
  g_ImageNumberInFile = 0;

  sprite_areainfo* area = nullptr;
  if (compressed) {
    const int stated = File_Read32(f);
    // A file of 1000 bytes holds 985 of code, at most 492 pairs, so a stated length above 492 *
    // 255 = 125460 is refused before memory is taken for it.
    const int64_t codeLen = int64_t(fileLength) - kHeaderBytes;
    // Two bytes of code give at most 255 bytes of image.
    if (fileLength < kHeaderBytes || fileLength > 0x7FFFFFFF - 1024 || File_ReadFailed(f) ||
        stated < kSpriteImageStart ||
        int64_t(stated) > codeLen / 2 * 255 || stated > 0x7FFFFFFF - 1024) {
      File_Close(f);
      if (!quiet) Msgs_Report(0, 667);
      return false;
    }
    char* code = nullptr;
    if (!Mem_Alloc2(&area, stated + 1024, 473, 1)) {
      File_Close(f);
      return false;
    }
    // 1009 is 1024 less the 15 header bytes, so this block has the same spare room after the code
    // as the other has after the image.
    if (!Mem_Alloc2(&code, fileLength + 1009, 473, 1)) {
      Mem_Free(&area);
      File_Close(f);
      return false;
    }
    const bool read = File_ReadBytes(f, code, int(codeLen)) == 0;
    File_Close(f);
    int written = 0;
    BusyOn();
    const bool expanded = read && DecompressData(code, int(codeLen), reinterpret_cast<char*>(area),
                                                 stated, &written);
    BusyOff();
    Mem_Free(&code);
    // The stated length, the bytes written and the length worked out from the unpacked header must
    // all agree.
    if (!expanded || written != stated || ScanAreaLength(area, stated) != stated) {
      Mem_Free(&area);
      if (!quiet) Msgs_Report(0, 667);
      return false;
    }
    // The area may say it has more room than this block: never let it.
    if (area->areasize > stated + 1024) area->areasize = stated + 1024;
  } else {
    File_Close(f);
    if (fileLength < 0 || fileLength > 0x7FFFFFFF - 1024) {
      if (!quiet) Msgs_Report(0, 667);
      return false;
    }
    if (!Mem_Alloc2(&area, fileLength + 1024, 470, 1)) return false;
    // Makes an empty area, with no sprites and the first due at 16, for Sprite_Load to fill; its
    // size is kept below that of the block.
    std::memset(area, 0, sizeof(sprite_areainfo));
    area->areasize = fileLength + 8;
    area->firstoffset = 16;
    if (sprite_error* e = Sprite_Load(area, path)) {
      (void)e;
      Mem_Free(&area);
      return false;
    }
  }
  // All failures have returned by now, so dest loses its old image only for a good one, and from
  // here it owns the area.
  FreeScanImage(dest);
  dest->image = area;
  Sprite_GetName(area, dest->imageName, 1);
  Sprite_ReadInfo(area, dest->imageName, &dest->imageInfo);
  return true;
}

// "page1.bmp" gives "page1". A longer extension stays, as in "scan.jpeg", and so does a name of
// four characters such as ".bmp", since n must be above 4.
void setDefaultSaveNames(const char16_t* scanName) {
  size_t n = 0;
  while (n < 259 && scanName[n]) ++n;
  std::memcpy(bmpPath, scanName, n * sizeof(char16_t));
  bmpPath[n] = 0;
  if (n > 4 && bmpPath[n - 4] == u'.') bmpPath[n - 4] = 0;
  std::memcpy(tiffPath, bmpPath, sizeof bmpPath);
}

bool getScanned(int index, bool useScanStaves) {
  if (index < 0 || index >= nScans) return false;
  const ScanRecord& scan = ScanList[index];
  if (PreviewMode && g_PageStoreHooks.PreviewOff) g_PageStoreHooks.PreviewOff(true);
  PreviewMode = false;
  std::memcpy(scannedFile, scan.scanName, sizeof scan.scanName);
  scannedFile[kScanNameUnits - 1] = 0;
  if (!ReadScanFile(scan.scanId, &openScanImage)) return false;
  // The resolution and currScan change only after the image has been read.
  openScan.dpi = scan.dpi;
  currScan = index;
  if (g_PageStoreHooks.Viewpages_ScrollToScan) g_PageStoreHooks.Viewpages_ScrollToScan(index);
  currRotation = 0;
  if (g_PageStoreHooks.makewhiteborder) g_PageStoreHooks.makewhiteborder();
  loadPageData(useScanStaves, useScanStaves);
  return true;
}

bool RotateImage(int rotation, bool useScanStaves) {
  // Other rotations are refused without a message.
  if (rotation != 0) return false;
  if (!getScanned(currScan, useScanStaves)) {
    Msgs_Report(0, 446);
    return false;
  }
  if (g_PageStoreHooks.TitleScannedWindow) g_PageStoreHooks.TitleScannedWindow();
  return true;
}

// With `later` the choice and its page data change at once but the image is left for the deferred
// load; without it the image is read before the return.
bool loadScanned(int index, bool later, bool useScanStaves) {
  if (index < 0 || index >= nScans) return false;
  const ScanRecord& scan = ScanList[index];
  if (later) {
    currScan = index;
    std::memcpy(scannedFile, scan.scanName, sizeof scan.scanName);
    openScan.dpi = scan.dpi;
    loadPageData(useScanStaves, useScanStaves);
    // The handler is started once. Further calls while it is on only replace the index, the flag
    // and the time. If the start is refused, LSHOn stays false and the next call tries again.
    if (!LSHOn) {
      if (g_PageStoreHooks.StartDeferredLoad && !g_PageStoreHooks.StartDeferredLoad()) return false;
      if (g_PageStoreHooks.TitleScannedWindow) g_PageStoreHooks.TitleScannedWindow();
      LSHOn = true;
    }
    loadScannedTime = Time_Monotonic();
    lSscann = index;
    lSUseScanStaves = useScanStaves;
    currRotation = 0;
    return true;
  }
  currRotation = 0;
  currScan = index;
  setDefaultSaveNames(scan.scanName);
  loadStaveData(nullptr, nullptr);
  // RotateImage loads whatever currScan names, so it must be set before this call.
  return RotateImage(0, useScanStaves);
}
