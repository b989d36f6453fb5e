/*
 * Builds the program paths of a scan's files and folders from its store number, and creates the
 * folder such a path lies in. MakePageStoreFolder takes its name from MakePageStoreName, so the
 * range check there covers both.
 */
#include "document/PageStoreNames.h"

#include <cstring>
#include <string>

#include "platform/File.h"
#include "platform/Helpers.h"
#include "platform/WorkFolder.h"

bool MakePageStoreName(char16_t* out, int scanId, PageStoreFile kind) {
  out[0] = 0;
  if (scanId < 0 || scanId > kMaxStoreNumber) return false;
  char16_t folderHex[5], fileHex[5];
  // Number 37 (hex 25) gives folder 37 / 32 = 1, so its scan file is "Dir0001:Scan0025".
  HexIntToString(folderHex, scanId / 32);
  HexIntToString(fileHex, scanId);
  const bool working = kind == PageStoreFile::WorkFolder || kind == PageStoreFile::WorkingData;
  std::u16string name = working ? u"TDir" : u"Dir";
  name += folderHex;
  if (kind == PageStoreFile::Scan) name += std::u16string(u":Scan") + fileHex;
  if (kind == PageStoreFile::StoredData || kind == PageStoreFile::WorkingData)
    name += std::u16string(u":Data") + fileHex;
  char16_t full[600];
  MakeZodedUruraFileName(full, name.c_str());
  size_t n = 0;
  while (full[n]) ++n;
  // Measured in the larger buffer first, so an overlong path leaves `out` empty rather than cut.
  if (n > size_t(kMaxPathUnits)) return false;
  std::memcpy(out, full, (n + 1) * sizeof(char16_t));
  return true;
}

bool MakePageStoreFolder(int scanId, bool working) {
  char16_t folder[261];
  if (!MakePageStoreName(folder, scanId, working ? PageStoreFile::WorkFolder
                                                 : PageStoreFile::ScanFolder))
    return false;
  if (File_Exists(folder)) return true;
  // File_NewDir answers null on success.
  return File_NewDir(folder) == nullptr;
}
