// Recent files and small document utilities.
#include "document/RecentFiles.h"

#include "Code/Unicode/Utils/UniPrintf.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "host/FreeSpace.h"
#include "platform/File.h"
#include "platform/WorkFolder.h"

#include <cstdio>
#include <cstring>
#include <string>

char16_t g_RecentFileList[kRecentFiles][260];
int g_NRecentFiles = 0;
int16_t CurrentVRefNum = 0;

namespace {

constexpr size_t kUnits = 260;

size_t Length(const char16_t* s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

// Copies at most 259 units and adds the terminator, so a longer text is cut to fit a 260-unit
// buffer. `from` need not be terminated at n, which lets callers pass a piece from the middle of a
// path.
void CopyCut(char16_t* out, const char16_t* from, size_t n) {
  if (n > kUnits - 1) n = kUnits - 1;
  std::memmove(out, from, n * sizeof(char16_t));
  out[n] = 0;
}

} // namespace

// With A, B, C in the list, adding C takes C out, closes the gap, moves A and B down and puts C
// first.
void addRecentFile(const char16_t* path) {
  if (!path) return;
  if (g_NRecentFiles < 0) g_NRecentFiles = 0;
  if (g_NRecentFiles > kRecentFiles) g_NRecentFiles = kRecentFiles;
  for (int k = 0; k < g_NRecentFiles; ++k) {
    if (_Uni_stricmp(g_RecentFileList[k], path) != 0) continue;
    for (int j = k; j + 1 < g_NRecentFiles; ++j)
      std::memcpy(g_RecentFileList[j], g_RecentFileList[j + 1], sizeof g_RecentFileList[j]);
    --g_NRecentFiles;
    break;
  }
  // A full list keeps its count, and the shift below then overwrites the oldest entry.
  if (g_NRecentFiles < kRecentFiles) ++g_NRecentFiles;
  for (int j = g_NRecentFiles - 1; j > 0; --j)
    std::memcpy(g_RecentFileList[j], g_RecentFileList[j - 1], sizeof g_RecentFileList[j]);
  CopyCut(g_RecentFileList[0], path, Length(path));
}

void makeRecentFileMenuItem(unsigned i, char16_t* text) {
  if (!text) return;
  text[0] = 0;
  if (g_NRecentFiles <= 0 || i >= static_cast<unsigned>(g_NRecentFiles)) return;
  char16_t name[256], ext[256];
  _wsplitpath(g_RecentFileList[i], nullptr, nullptr, name, ext);
  _Uni_sprintf(text, 263, u"%d %s%s", static_cast<int>(i + 1), name, ext);
}

void copyFilenameOnlyTo(char16_t* out, const char16_t* path) {
  if (!out) return;
  const size_t n = Length(path);
  size_t start = 0;
  for (size_t k = n; k > 0; --k)
    if (path[k - 1] == u':') {
      start = k;
      break;
    }
  // "Disc:a.b.mus" gives "a.b", while "song.score" stays whole because its '.' is followed by five
  // units.
  size_t end = n;
  // The last '.' among the leaf's last five units ends the name.
  for (size_t k = n; k > start && k + 5 > n; --k)
    if (path[k - 1] == u'.') {
      end = k - 1;
      break;
    }
  CopyCut(out, path + start, end - start);
}

void splitMacPath(const char16_t* path, char16_t* folder, char16_t* leaf) {
  const size_t n = Length(path);
  size_t colon = 0;
  // The first unit is not tested, so ":name" has no folder and is all leaf. That also leaves 0
  // free to mean that no ':' was found.
  for (size_t k = n; k > 1; --k)
    if (path[k - 1] == u':') {
      colon = k - 1;
      break;
    }
  if (colon == 0) {
    if (folder) folder[0] = 0;
    if (leaf) CopyCut(leaf, path ? path : u"", n);
    return;
  }
  if (folder) CopyCut(folder, path, colon);
  if (leaf) CopyCut(leaf, path + colon + 1, n - colon - 1);
}

bool freeDiscSpaceKnown(uint32_t* bytes) {
  std::string folder;
  if (!File_PosixPath(ZodedUruraPath[0] ? ZodedUruraPath : u":", &folder)) return false;
  const int64_t free = host::FreeBytes(folder);
  if (free < 0) return false;
  // From 2 GiB up a fixed 0x40000000 is answered, so the result also fits a signed 32-bit number.
  if (bytes) *bytes = free >= 0x80000000LL ? 0x40000000u : static_cast<uint32_t>(free);
  return true;
}

uint32_t freeDiscSpace(const char16_t*) {
  uint32_t bytes = 0;
  if (freeDiscSpaceKnown(&bytes)) return bytes;
  std::fprintf(stderr, "tallowmere: the free space of the work folder cannot be measured\n");
  return 0x40000000u;
}

// Walks the items of each live slot and stops at the first hit.
bool scoreUsesVoices34() {
  const int version = CurrentScoreVersion.load();
  for (int slot = 0; slot < kMaxScoreSlots; ++slot) {
    const uint8_t* s = manuscriptArea[slot];
    const int32_t length = manuscriptPtr[slot];
    if (!s || length <= 0) continue;
    for (int32_t at = 0; at < length;) {
      const int n = ItemLengthAt(s, length, at, version);
      // An item without a length would hold the walk in place, so the rest of that slot is passed
      // over.
      if (n <= 0) break;
      const uint8_t* item = s + at;
      int voice = -1;
      // The voice lies in two bits whose place depends on the kind: 0x10 in byte 4 of a kind 4
      // item reads (0x10 >> 3) & 3 = 2. The length tests keep each read inside the item.
      switch (ItemKindOf(item[0])) {
        case 4: if (n > 4) voice = (item[4] >> 3) & 3; break;
        case 5: if (n > 1) voice = item[1] >> 6; break;
        case 6: if (n > 2) voice = item[2] >> 6; break;
        default: break;
      }
      if (voice >= 2 && !IsStructureMarker(item[0])) return true;
      at += n;
    }
  }
  return false;
}
