// The scan table, its index file, unique ids, and adding, replacing and
// removing scans.
#include "document/ScanIndex.h"

#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "Code/Unicode/Utils/UniString.h"
#include "document/CompressedScan.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/PageStoreNames.h"
#include "host/ByteIO.h"
#include "platform/File.h"
#include "platform/Helpers.h"
#include "platform/Hourglass.h"
#include "platform/Msgs.h"
#include "platform/SafeFile.h"
#include "platform/WorkFolder.h"

ScanRecord ScanList[kMaxScans];
int nScans = 0;
int currScan = -1;
int32_t topId = 0;
// Indexes into ScanList, not store numbers, so removeScanned has to renumber them.
int DodgyPage[kMaxScans];
int nDodgyPages = 0;

namespace {

// 4 bytes of scanId, 80 of name, 4 of dpi, 1 of status, 4 of flags and 4 of globalId. The first
// version's name takes 40 bytes instead of 80, which gives 57.
constexpr int kEntryV2 = 97;
constexpr int kEntryV1 = 57;


// Answers `max` when no terminator lies within the field, which callers use to tell a text without
// an end.
size_t Length(const char16_t* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

void IndexPath(char16_t* out) { MakeZodedUruraFileName(out, u"!Index"); }

// Fields common to every version from 2 on: the first 97 bytes of an entry.
// The caller has checked that the entry is whole.
bool ReadEntryStart(host::ByteReader& in, ScanRecord* r) {
  const int32_t id = int32_t(in.U32LE());
  // The file holds 32 bits and the record 16. Testing before the narrowing keeps 0x10000 from
  // passing as scan 0.
  if (id < 0 || id > kMaxStoreNumber) return false;
  r->scanId = int16_t(id);
  for (int i = 0; i < kScanNameUnits; ++i) r->scanName[i] = char16_t(in.U16BE());
  r->scanName[kScanNameUnits - 1] = 0;
  r->dpi = int16_t(in.U32LE());
  r->status = uint8_t(in.U8());
  r->flags = in.U32LE();
  r->globalId = int32_t(in.U32LE());
  return in.ok();
}

bool ReadEntryV2(const uint8_t* e, ScanRecord* r) {
  host::ByteReader in(e, kEntryV2);
  return ReadEntryStart(in, r);
}

bool ReadEntryV3(const uint8_t* e, ScanRecord* r) {
  host::ByteReader in(e, kIndexEntryBytes);
  if (!ReadEntryStart(in, r)) return false;
  in.Read(r->reserved, sizeof r->reserved);
  bool ended = false;
  // All 130 units are read even after the terminator, because docPage follows the whole field.
  for (int i = 0; i < kDocPathUnits; ++i) {
    r->docPath[i] = char16_t(in.U16LE());
    if (r->docPath[i] == 0) ended = true;
  }
  r->docPage = int16_t(in.U16LE());
  // A path without its end cannot name the document: the scan keeps no
  // link (as for a document that no longer exists) rather than a cut one.
  if (!ended) {
    std::memset(r->docPath, 0, sizeof r->docPath);
    r->docPage = 0;
  }
  return in.ok();
}

bool ReadEntryV1(const uint8_t* e, ScanRecord* r) {
  host::ByteReader in(e, kEntryV1);
  const int32_t id = int32_t(in.U32LE());
  if (id < 0 || id > kMaxStoreNumber) return false;
  r->scanId = int16_t(id);
  // One byte more than the field, so a name that fills all 40 bytes is still terminated for the
  // conversion.
  char name[kScanNameUnits + 1] = {};
  in.Read(name, kScanNameUnits);
  const char16_t* wide = AnsiToUnicodeAlways(name);
  size_t n = 0;
  while (wide && wide[n] && n < size_t(kScanNameUnits - 1)) {
    r->scanName[n] = wide[n];
    ++n;
  }
  r->scanName[n] = 0;
  r->dpi = int16_t(in.U32LE());
  r->status = uint8_t(in.U8());
  r->flags = in.U32LE();
  r->globalId = int32_t(in.U32LE());
  return in.ok();
}


// The leaf of a program path.
const char16_t* Leaf(const char16_t* path) {
  const char16_t* leaf = path;
  for (const char16_t* p = path; *p; ++p)
    if (*p == u':') leaf = p + 1;
  return leaf;
}

// A scanned image takes scannedFile as its name unchanged. An opened file takes its leaf name,
// followed by the page number when the image is not the file's first: "Suite.pdf" with
// g_ImageNumberInFile 2 becomes "Suite.pdf 3".
void MakeScanName(char16_t* out) {
  std::memset(out, 0, sizeof(char16_t) * kScanNameUnits);
  if (justscanned) {
    const size_t n = Length(scannedFile, kScanNameUnits - 1);
    std::memcpy(out, scannedFile, n * sizeof(char16_t));
    return;
  }
  const bool multiPage = g_ImageNumberInFile != 0;
  // Cutting the leaf at 36 units leaves three of the 39 usable ones for a space and two digits.
  const size_t cut = multiPage ? 36 : kScanNameUnits;
  char16_t name[kMaxPathUnits + 16] = {};
  const char16_t* leaf = Leaf(scannedFile);
  const size_t n = Length(leaf, cut);
  std::memcpy(name, leaf, n * sizeof(char16_t));
  ConvertUTFUnicodeToStandardUnicode(name, int(cut) + 1);
  // The length is taken again here because the conversion can change it.
  std::u16string text(name, Length(name, cut));
  if (multiPage) {
    const std::string number = " " + std::to_string(g_ImageNumberInFile + 1);
    text.append(number.begin(), number.end());
  }
  if (text.size() > size_t(kScanNameUnits - 1)) text.resize(kScanNameUnits - 1);
  std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
}

// Numbers of removed scans are used again: with 0, 1 and 3 taken the answer is 2. removeScanned
// deletes the scan file and stored data of the number it frees, so a new scan does not inherit
// them.
int SmallestFreeScanId() {
  std::vector<bool> used(kMaxScans + 1, false);
  for (int i = 0; i < nScans; ++i)
    if (ScanList[i].scanId >= 0 && ScanList[i].scanId <= kMaxScans) used[ScanList[i].scanId] = true;
  int id = 0;
  while (used[size_t(id)]) ++id;  // nScans < 1024, so one of 0..1024 is free
  return id;
}

void DeleteIfThere(int scanId, PageStoreFile kind) {
  char16_t path[261];
  if (MakePageStoreName(path, scanId, kind) && File_Exists(path)) File_Delete(path);
}

}  // namespace

// The order and widths here must match ReadEntryStart and ReadEntryV3. The result is 13 + 383 * n
// bytes, so two scans make 779.
std::vector<uint8_t> EncodeScanIndex(const ScanRecord* scans, int n, int32_t top) {
  host::ByteWriter o;
  o.U32LE(kIndexMarker);
  o.U8(3);
  o.U32LE(uint32_t(n));
  o.U32LE(uint32_t(top));
  for (int s = 0; s < n; ++s) {
    const ScanRecord& r = scans[s];
    o.U32LE(uint32_t(int32_t(r.scanId)));
    for (int i = 0; i < kScanNameUnits; ++i) o.U16BE(i < kScanNameUnits - 1 ? r.scanName[i] : 0);
    o.U32LE(uint32_t(int32_t(r.dpi)));
    o.U8(r.status);
    o.U32LE(r.flags);
    o.U32LE(uint32_t(r.globalId));
    o.Bytes(r.reserved, sizeof r.reserved);
    // Only a path that ends inside its field is written (see ReadEntryV3).
    const bool ended = Length(r.docPath, kDocPathUnits) < size_t(kDocPathUnits);
    for (char16_t u : r.docPath) o.U16LE(ended ? u : 0);
    o.U16LE(uint16_t(r.docPage));
  }
  return std::move(o.Get());
}

// Works out the version and entry size from the first bytes, then checks every entry into a local
// table. One bad entry refuses the whole index.
bool DecodeScanIndex(const uint8_t* data, size_t size, std::vector<ScanRecord>* scans,
                     int32_t* top) {
  host::ByteReader in(data, size);
  const uint32_t first = in.U32LE();
  if (!in.ok()) return false;
  size_t entry = 0;
  int version = 1;
  if (first == kIndexMarker) {
    const uint32_t stored = in.U8();
    if (!in.ok() || stored < 2) return false;
    version = stored >= 3 ? 3 : 2;
    entry = version == 3 ? kIndexEntryBytes : kEntryV2;
  } else if (first == kIndexMarkerV2) {
    version = 2;
    // The first version has no marker, so its first four bytes are the count itself. Both markers
    // are far above 1,024 and cannot be mistaken for a count that would be accepted.
    entry = kEntryV2;
  } else {
    in = host::ByteReader(data, size);  // the first version starts with its counts
    entry = kEntryV1;
  }
  const int32_t n = int32_t(in.U32LE());
  const int32_t t = int32_t(in.U32LE());
  if (!in.ok()) return false;
  // Tested before the table is allocated and the entries are addressed. The product is 64-bit so
  // it cannot wrap; two version 3 entries need 766 bytes.
  if (n < 0 || n > kMaxScans || uint64_t(n) * entry > in.Left()) return false;
  const uint8_t* entries = in.Here();

  std::vector<ScanRecord> out(static_cast<size_t>(n));
  std::vector<bool> seen(kMaxStoreNumber + 1, false);
  for (int s = 0; s < n; ++s) {
    const uint8_t* e = entries + size_t(s) * entry;
    ScanRecord& r = out[size_t(s)];
    const bool ok = version == 3 ? ReadEntryV3(e, &r)
                    : version == 2 ? ReadEntryV2(e, &r)
                                   : ReadEntryV1(e, &r);
    // Two entries with one store number would share their files, and removing one scan would
    // delete the other's image.
    if (!ok || seen[size_t(r.scanId)]) return false;
    seen[size_t(r.scanId)] = true;
    // For the older versions only the low eight flag bits are kept.
    if (version < 3) r.flags &= 0xFF;
    // No scan is queued or selected at start-up.
    r.flags &= ~(SCANFLAG_READ_NEXT | SCANFLAG_SELECTED);
  }
  // The outputs change only here, after the last entry has passed.
  scans->swap(out);
  *top = t;
  return true;
}

bool updateScanned() {
  char16_t path[600];
  IndexPath(path);
  const std::vector<uint8_t> bytes = EncodeScanIndex(ScanList, nScans, topId);
  CSafeFileWriter out(path, true);
  if (!out.Stream()) return false;
  file_error* e = File_WriteBytes(out.Stream(), bytes.data(), int(bytes.size()));
  // The new bytes take the old index's place at Commit, which is reached only when all of them
  // were written.
  if (!e) e = out.Commit();
  if (e) Error_Report(0, e->errmess);
  return !e;
}

void setupScanned() {
  nScans = 0;
  currScan = -1;
  topId = 0;
  char16_t path[600];
  IndexPath(path);
  // The table was emptied above, so this writes an index with no scans, which the read below then
  // finds.
  if (!File_Exists(path)) updateScanned();
  if (FILE* f = File_Open(path, FILE_ACCESS_READ, false)) {
    const int length = File_ReadExtent(f);
    std::vector<uint8_t> bytes(length > 0 ? size_t(length) : 0);
    // An empty file passes this test but fails in DecodeScanIndex, and so is treated as damaged.
    const bool read = length >= 0 && File_ReadBytes(f, bytes.data(), length) == 0;
    File_Close(f);
    std::vector<ScanRecord> scans;
    int32_t top = 0;
    if (read && DecodeScanIndex(bytes.data(), bytes.size(), &scans, &top)) {
      for (size_t i = 0; i < scans.size(); ++i) ScanList[i] = scans[i];
      nScans = int(scans.size());
      topId = top;
    } else {
      // Keep the damaged index for inspection before a write replaces it.
      char16_t keep[600];
      MakeZodedUruraFileName(keep, u"!Index.damaged");
      File_Copy(path, keep);
      Msgs_Report(0, 667);
    }
  }
  if (g_PageStoreHooks.SetViewPagesExtent) g_PageStoreHooks.SetViewPagesExtent();
}

// Joins the clock's seconds, shifted six bits up, with a tick count from 0 to 63: 1000 seconds and
// 130 ticks give 64000 + 2 = 64002. The sum is kept to 32 bits and may come out negative. When a
// score page or scan already has the id, the loop tries again until the clocks have moved on.
int32_t createUniqueGlobalScanId() {
  for (;;) {
    const int64_t seconds = int64_t(std::time(nullptr));
    const int64_t ticks = int64_t(std::clock());
    const int32_t candidate =
        int32_t(uint32_t(uint64_t(seconds) << 6) + uint32_t(ticks % 64));
    bool taken = candidate == -1;  // -1 means "no scan" in the page links
    for (int p = 0; p < NumPages && p < kMaxPages && !taken; ++p)
      taken = pageids[p] == candidate || PageList[p].globalId == candidate;
    for (int s = 0; s < nScans && !taken; ++s) taken = ScanList[s].globalId == candidate;
    if (!taken) return candidate;
  }
}

// The record of a new scan is made in `fresh` and enters the table only after its image file is
// written, so a failed write leaves ScanList and nScans as they were. On success currScan is the
// stored scan.
bool storeScanned(bool newScan) {
  ScanRecord fresh;
  if (newScan) {
    if (nScans >= kMaxScans) {
      Msgs_Report(0, 447, kMaxScans);
      return false;
    }
    fresh.scanId = int16_t(SmallestFreeScanId());
    MakeScanName(fresh.scanName);
    setDefaultSaveNames(fresh.scanName);
    fresh.dpi = int16_t(openScan.dpi);
    fresh.status = SCAN_NOT_READ;
    fresh.flags = g_AutoReadAfterScan ? uint32_t(SCANFLAG_READ_NEXT) : 0u;
    fresh.globalId = createUniqueGlobalScanId();
  } else if (currScan < 0 || currScan >= nScans) {
    return false;
  }
  // Either way the number names the file to write: a free one for a new scan, the scan's own for a
  // replaced one, whose globalId and page links therefore stay good.
  const int scanId = newScan ? fresh.scanId : ScanList[currScan].scanId;
  if (!WriteScanFile(scanId, openScanImage.image)) return false;
  if (newScan) {
    ScanList[nScans] = fresh;
    ++nScans;
    updateScanned();
    currScan = nScans - 1;
  }
  // The new image does not come from the document page the old one was linked to.
  ScanList[currScan].docPath[0] = 0;
  ScanList[currScan].docPage = 0;
  // Sorting moves entries, so currScan must be taken from the answer or it would name another
  // scan.
  if (g_PageStoreHooks.SortViewPages) currScan = g_PageStoreHooks.SortViewPages(false, currScan);
  if (g_PageStoreHooks.MakeListDlg) g_PageStoreHooks.MakeListDlg();
  return true;
}

void setDpi() {
  Hourglass_On();
  bool loaded = true;
  // A scanned image is already in memory, whereas an opened file has to be loaded first. Without
  // the hook the image counts as loaded.
  if (!justscanned) loaded = !g_PageStoreHooks.LoadMainSprite || g_PageStoreHooks.LoadMainSprite();
  if (loaded) {
    if (!PreviewMode) {
      // storeScanned(false) writes over currScan, so the scan to be replaced has to be current
      // before the call.
      if (rescan) currScan = origCurrScan;
      if (storeScanned(!rescan)) {
        // The stave count still belongs to the image before, so it is cleared before the stave
        // data are stored.
        openScan.nStaves = 0;
        storeStaveData(false, nullptr);
      }
      inoutput = false;
    } else if (g_PageStoreHooks.openImage) {
      g_PageStoreHooks.openImage(true);
    }
  }
  Hourglass_Off();
}

// Deletes the scan's files, closes the gap in the table and then mends what refers to scans by
// index: DodgyPage and currScan. Indexes above `index` that a caller holds are one too high
// afterwards.
int removeScanned(int index, bool ask) {
  if (index < 0 || index >= nScans) return 0;
  if (ask && Msgs_ReportErrorR(514) != 1) return 0;
  const int scanId = ScanList[index].scanId;
  DeleteIfThere(scanId, PageStoreFile::Scan);
  DeleteIfThere(scanId, PageStoreFile::StoredData);
  for (int i = index; i + 1 < nScans; ++i) ScanList[i] = ScanList[i + 1];
  --nScans;
  ScanList[nScans] = ScanRecord();

  int kept = 0;
  // Drops the removed scan and moves the higher indexes down: removing 3 turns 1, 3, 5 into 1, 4.
  for (int i = 0; i < nDodgyPages; ++i) {
    if (DodgyPage[i] == index) continue;
    DodgyPage[kept++] = DodgyPage[i] > index ? DodgyPage[i] - 1 : DodgyPage[i];
  }
  nDodgyPages = kept;

  const bool wasShown = index == currScan;
  if (wasShown) {
    if (g_PageStoreHooks.ReCalculateOutimageHeight) g_PageStoreHooks.ReCalculateOutimageHeight();
    if (g_PageStoreHooks.RedrawScoreWindows) g_PageStoreHooks.RedrawScoreWindows();
    FreeScanImage(&openScanImage);
    if (g_PageStoreHooks.CloseScannedWindow) g_PageStoreHooks.CloseScannedWindow();
    ShownPage().imageexists = false;
    currScan = -1;
  } else if (index < currScan) {
    // The shown scan has moved down one place, so its image stays and only its index changes.
    --currScan;
    if (g_PageStoreHooks.TitleScannedWindow) g_PageStoreHooks.TitleScannedWindow();
  }
  return 1;
}

void clearReadnextFlags() {
  if (g_AutoReadAfterScan) {
    for (int i = 0; i < nScans; ++i) ScanList[i].flags &= ~SCANFLAG_READ_NEXT;
    updateScanned();
    if (g_PageStoreHooks.MakeListDlg) g_PageStoreHooks.MakeListDlg();
  }
  // The list is emptied whether or not pages are read automatically.
  nDodgyPages = 0;
}

// Scans are matched to score pages by globalId, since indexes and positions change. A page without
// a scan holds -1, an id createUniqueGlobalScanId does not give out.
void setScanStatusOutputSaved() {
  for (int p = 0; p < NumPages && p < kMaxPages; ++p)
    for (int s = 0; s < nScans; ++s)
      if (ScanList[s].globalId == pageids[p]) ScanList[s].status = SCAN_SAVED;
  updateScanned();
  if (g_PageStoreHooks.MakeListDlg) g_PageStoreHooks.MakeListDlg();
}

void deleteFilePages() {
  // Runs from the end because removeScanned moves the later entries down; those still to be
  // visited keep their indexes.
  for (int s = nScans - 1; s >= 0; --s) {
    bool onPage = false;
    for (int p = 0; p < NumPages && p < kMaxPages && !onPage; ++p)
      onPage = ScanList[s].globalId == pageids[p];
    if (onPage) removeScanned(s, false);
  }
  if (g_PageStoreHooks.ReCalculateOutimageHeight) g_PageStoreHooks.ReCalculateOutimageHeight();
}

// Wipes the "TDir" folders, which hold the working page data of the score pages, so this belongs
// to emptying the score. The stored scans in the "Dir" folders are not touched.
void deleteTempData() {
  char16_t path[600];
  MakeZodedUruraFileName(path, u"TDir");
  File_WipeNumberedDirs(path);
  MakeZodedUruraFileName(path, u"ScanData");
  if (File_Exists(path)) File_Delete(path);
  MakeZodedUruraFileName(path, u"Transfers");
  File_WipeDirectory(path);
  if (g_PageStoreHooks.resetUndoBuffer) g_PageStoreHooks.resetUndoBuffer();
}

bool setScanDocument(int index, const char16_t* path, int page) {
  if (index < 0 || index >= nScans || !path) return false;
  const size_t n = Length(path, kDocPathUnits);
  // A path of 129 units is the longest that leaves room for the terminator.
  if (n >= size_t(kDocPathUnits)) return false;
  ScanRecord& r = ScanList[index];
  // The whole field goes into the index, so the tail of a longer earlier path must not stay behind
  // the new one.
  std::memset(r.docPath, 0, sizeof r.docPath);
  std::memcpy(r.docPath, path, n * sizeof(char16_t));
  r.docPage = int16_t(page);
  return true;
}
