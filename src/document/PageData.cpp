// Page-data files: encoding, decoding with every count checked, and the
// store and load operations of the shown page, the page being read and the
// pane's thumbnail.
#include "document/PageData.h"

#include <cmath>
#include <cstring>

#include "document/PageStoreLinks.h"
#include "document/PageStoreNames.h"
#include "document/RecentFiles.h"
#include "document/ScanIndex.h"
#include "host/ByteIO.h"
#include "platform/File.h"
#include "platform/Helpers.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "platform/SafeFile.h"

// Turns page records into page-data bytes and back, and moves those bytes between the records and
// the page store. Storing gathers a PageDataOut, encodes it whole in memory and only then writes a
// file; loading reads a whole file, decodes it into a PageDataIn and copies from there into a
// record, so damaged bytes never reach one. The store and load calls take a null record as
// openScan, and currScan, ReadingPage, CurrentPage or readPage then decides which scan's file is
// used. Stave positions in a file exclude the origin kept beside them, and loading adds it to the
// record's staves.
ScanImage openScanImage;
ScanImage readScanImage;
ScanImage previewScanImage;

ScanImage* ScanImageOf(const readscanattr* rec) {
  // The address picks the image, not the contents, so a copy of one of the records gets null.
  if (rec == &openScan) return &openScanImage;
  if (rec == &readScan) return &readScanImage;
  if (rec == &previewScan) return &previewScanImage;
  return nullptr;
}

void FreeScanImage(ScanImage* image) {
  if (!image) return;
  Mem_Free(&image->image);
  image->imageInfo = sprite_info{};
  std::memset(image->imageName, 0, sizeof image->imageName);
}

namespace {

constexpr int kMsgDamaged = 667;
constexpr int kMsgNotWritten = 664;
constexpr int kMsgReading = 1199;
constexpr uint32_t kLowSpace = 0x3FFFFF;

// The page-data fields over the host's bounded reader: 32-bit words low
// byte first (16-bit values stored in a word), line samples high byte first,
// reals as two words. Once a read fails all later ones fail.
class Cursor : public host::ByteReader {
 public:
  using host::ByteReader::ByteReader;
  uint32_t U32() { return U32LE(); }
  // Only the low 16 bits count, which undoes the sign extension of the writer: -1 is stored as
  // 0xFFFFFFFF and comes back as -1.
  int16_t Word16() { return int16_t(uint16_t(U32LE())); }
  uint8_t Byte() { return uint8_t(U8()); }
  int16_t Sample() { return int16_t(uint16_t(U16BE())); }
  double Double() {
    uint64_t bits = U32LE();
    // The high word is read in a statement of its own because the order of two reads inside one
    // expression is not fixed.
    bits |= uint64_t(U32LE()) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
};

// Page data is written in 32-bit words, low byte first; line samples high
// byte first.
void PutStave(host::ByteWriter& out, const StaveData& s, bool hasTable, bool irregular,
              const int16_t (*table)[kLineTableSamples]) {
  // The list gives the file's field order, which is not the member order of StaveData (there top
  // comes before right). ReadStave must take the fields in this same order.
  for (int16_t v : {s.left, s.right, s.top, s.bottom, s.spare, s.system, s.lines, s.thickness,
                    s.midX, s.midTop, s.rightTop, s.kind})
    out.U32LE(uint32_t(int32_t(v)));
  uint64_t bits;
  std::memcpy(&bits, &s.lineGap, sizeof bits);
  out.U32LE(uint32_t(bits));
  out.U32LE(uint32_t(bits >> 32));
  out.U32LE(hasTable ? 1 : 0);
  if (hasTable) {
    out.U32LE(irregular ? 1 : 0);
    // The table holds exactly s.lines rows and no row count of its own, so the reader relies on
    // the line count written above. EncodePageData has already limited it to the rows that exist.
    for (int l = 0; l < s.lines; ++l)
      for (int k = 0; k < kLineTableSamples; ++k) out.U16BE(uint16_t(table[l][k]));
  }
  out.U32LE(uint32_t(int32_t(s.gapStart)));
  out.U32LE(uint32_t(int32_t(s.gapEnd)));
}

// Gives thousandths with the rest cut off: 0.9876 becomes 987, and DecodePageData turns that back
// into 0.987. The upper limit is tested before the cast, since converting a double that does not
// fit is undefined.
uint32_t ConfidenceWord(float c) {
  const double v = std::trunc(double(c) * 1000.0);
  if (!(v > 0)) return 0;  // negative and NaN
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(v);
}

// One stave entry by the rules of `version`; a stave past the 13th is read
// into scratch space and dropped.
bool ReadStave(Cursor& in, int version, int i, PageDataIn* out) {
  // Fields that an older version lacks keep the defaults of StaveData, so a file before version 6
  // yields -1 for both gap fields.
  StaveData s;
  s.left = in.Word16();
  s.right = in.Word16();
  s.top = in.Word16();
  s.bottom = in.Word16();
  s.spare = in.Word16();
  s.system = in.Word16();
  // Read as a full word and checked before it is narrowed; cut to 16 bits first, a damaged count
  // of 65542 would pass as 6.
  const int32_t lines = int32_t(in.U32());
  s.thickness = in.Word16();
  s.midX = in.Word16();
  s.midTop = in.Word16();
  s.rightTop = in.Word16();
  if (!in.ok() || lines < 0 || lines > kMaxStaveLines) return false;
  s.lines = int16_t(lines);
  s.kind = version >= 1 ? in.Word16() : 0;
  if (version >= 3) s.lineGap = in.Double();
  bool hasTable = false, irregular = false;
  if (version >= 4) {
    hasTable = (version >= 6 ? in.U32() : in.Byte()) != 0;
    if (hasTable) {
      irregular = (version >= 6 ? in.U32() : in.Byte()) != 0;
      const int samples = version == 4 ? 256 : kLineTableSamples;
      // Has is asked for the whole table before any sample is taken. Six lines of 1024 samples
      // need 12,288 bytes.
      if (!in.Has(size_t(lines) * samples * 2)) return false;
      if (i < kMaxPageStaves) {
        for (int l = 0; l < lines; ++l)
          for (int k = 0; k < samples; ++k) out->lineTables[i][l][k] = in.Sample();
      } else {
        // A dropped stave's table must still be passed over, or the next field would be read from
        // the middle of its samples.
        in.Skip(size_t(lines) * samples * 2);
      }
    }
  }
  if (version >= 6) {
    s.gapStart = in.Word16();
    s.gapEnd = in.Word16();
  }
  if (!in.ok()) return false;
  if (i < kMaxPageStaves) {
    out->staves[i] = s;
    out->hasLineTable[i] = hasTable;
    out->irregular[i] = irregular;
  }
  return true;
}

bool ValidScanIndex(int i) { return i >= 0 && i < nScans; }
bool ValidPage(int page) { return page >= 1 && page <= kMaxPages; }

// ScoreId of the score page whose pageids entry is `globalId`; -1 when none.
int PageOfGlobalId(int32_t globalId) {
  // The answer is the zero-based index shared by pageids and ScoreId, not the id stored there.
  // When several pages carry the same global id the first one wins.
  for (int p = 0; p < NumPages && p < kMaxPages; ++p)
    if (pageids[p] == globalId) return p;
  return -1;
}

void CopyStaves(const PageDataIn& in, readscanattr* rec) {
  rec->nStaves = in.nStaves;
  for (int i = 0; i < in.nStaves; ++i) {
    rec->staves[i] = in.staves[i];
    rec->hasLineTable[i] = in.hasLineTable[i];
    rec->irregular[i] = in.irregular[i];
    // Only samplesRead entries of each line are copied, because the decoder fills no more than
    // that; the rest of its table is never set.
    if (in.hasLineTable[i])
      for (int l = 0; l < in.staves[i].lines; ++l)
        std::memcpy(rec->lineTables[i][l], in.lineTables[i][l],
                    sizeof(int16_t) * size_t(in.samplesRead));
  }
}

// The file's origin moves the record's staves (16-bit sums; rightTop stays).
void AddOrigin(readscanattr* rec, int32_t ox, int32_t oy) {
  // Call this once for each load, straight after CopyStaves, since every call shifts the staves
  // again. With an origin x of 20, a left of 100 becomes 120.
  for (int i = 0; i < rec->nStaves && i < kMaxPageStaves; ++i) {
    StaveData& s = rec->staves[i];
    s.left = int16_t(s.left + ox);
    s.right = int16_t(s.right + ox);
    s.midX = int16_t(s.midX + ox);
    s.top = int16_t(s.top + oy);
    s.bottom = int16_t(s.bottom + oy);
    s.midTop = int16_t(s.midTop + oy);
  }
}

void ReportFailure(file_error* e) {
  if (e) Error_Report(0, e->errmess);
}

}  // namespace

bool EncodePageData(const PageDataOut& page, std::vector<uint8_t>* out) {
  out->clear();
  if (page.nStaves < 0 || page.nStaves > kMaxPageStaves || page.nRects < 0 ||
      page.nRects > kMaxFileRects)
    return false;
  // PutStave uses the line count to index the table rows, so all staves are checked before the
  // first byte is produced.
  for (int i = 0; i < page.nStaves; ++i)
    if (page.staves[i].lines < 0 || page.staves[i].lines > kMaxStaveLines) return false;
  host::ByteWriter o;
  // The count sits in the low byte and the version in the next: two staves at version 6 give 2 +
  // 1536 = 1538, which DecodePageData splits again with a mask and a shift.
  o.U32LE(uint32_t(page.nStaves + kPageDataVersion * 256));
  for (int i = 0; i < page.nStaves; ++i) {
    const bool has = page.hasLineTable && page.lineTables && page.hasLineTable[i];
    PutStave(o, page.staves[i], has, has && page.irregular && page.irregular[i],
             has ? page.lineTables[i] : nullptr);
  }
  o.U32LE(uint32_t(page.nRects));
  for (int i = 0; i < page.nRects; ++i) {
    const ObjRect& r = page.rects[i];
    for (int16_t v : {r.x1, r.x2, r.y1, r.y2}) o.U32LE(uint32_t(int32_t(v)));
  }
  o.U32LE(uint32_t(page.scoreId));
  // One word goes out for each rectangle even without confidences, because the reader expects as
  // many confidences as rectangles.
  for (int i = 0; i < page.nRects; ++i)
    o.U32LE(page.confidence ? ConfidenceWord(page.confidence[i]) : 0);
  for (int32_t v : {page.pageWidth, page.pageHeight, page.originX, page.originY})
    o.U32LE(uint32_t(v));
  // The result is handed over only here, so a refused page leaves `out` empty.
  out->swap(o.Get());
  return true;
}

bool DecodePageData(const uint8_t* data, size_t size, bool stavesOnly, PageDataIn* out) {
  Cursor in(data, size);
  const uint32_t header = in.U32();
  if (!in.ok()) return false;
  out->fileStaves = int(header & 0xFF);
  out->version = int((header >> 8) & 0xFF);
  if (out->version > kPageDataVersion) return false;
  out->samplesRead = out->version == 4 ? 256 : out->version >= 5 ? kLineTableSamples : 0;
  // All staves in the header are walked, up to 255 of them, even though 13 are kept; only then
  // does the cursor stand at the rectangle count.
  for (int i = 0; i < out->fileStaves; ++i)
    if (!ReadStave(in, out->version, i, out)) return false;
  out->nStaves = out->fileStaves < kMaxPageStaves ? out->fileStaves : kMaxPageStaves;

  const uint32_t count = in.U32();
  // Each rectangle takes 16 bytes and, from version 2, 4 more of confidence.
  const uint64_t perRect = out->version >= 2 ? 20 : 16;
  // The product is taken in 64 bits: 268,435,456 rectangles of 16 bytes would wrap to 0 in 32 bits
  // and seem to fit. After this test the loops and skips below can trust the count.
  if (!in.ok() || count > 0x7FFFFFFF || uint64_t(count) * perRect > in.Left()) return false;
  out->fileRects = int(count);
  out->nRects = out->fileRects < kMaxFileRects ? out->fileRects : kMaxFileRects;
  if (stavesOnly) {
    out->nRects = 0;
    in.Skip(size_t(count) * 16);
  } else {
    for (int i = 0; i < out->nRects; ++i) {
      ObjRect& r = out->rects[i];
      r.x1 = in.Word16();
      r.x2 = in.Word16();
      r.y1 = in.Word16();
      r.y2 = in.Word16();
      // Versions before 2 carry no confidences, so the kept rectangles start at 0 and only later
      // versions overwrite it.
      out->confidence[i] = 0;
    }
    // Passes over the rectangles that were not kept. With 5,000 in the file, 904 are left over,
    // which is 14,464 bytes.
    in.Skip(size_t(count - uint32_t(out->nRects)) * 16);
  }
  out->scoreId = int32_t(in.U32());
  out->hasPageSize = out->version >= 2;
  if (out->hasPageSize) {
    if (stavesOnly) {
      in.Skip(size_t(count) * 4);
    } else {
      for (int i = 0; i < out->nRects; ++i) out->confidence[i] = float(in.U32()) / 1000.0f;
      in.Skip(size_t(count - uint32_t(out->nRects)) * 4);
    }
    out->pageWidth = int32_t(in.U32());
    out->pageHeight = int32_t(in.U32());
    out->originX = int32_t(in.U32());
    out->originY = int32_t(in.U32());
  }
  // A failed read makes all later ones fail, so this one test covers every field since the last
  // check. Bytes left after the origin are not looked at.
  return in.ok();
}

int ReadPageDataFile(int scanId, bool stavesOnly, PageDataIn* out) {
  char16_t path[261];
  // The second name is built in the same buffer, so `path` ends up naming the copy that exists. A
  // damaged working copy is reported as such; the stored copy is not tried in its place.
  if (!MakePageStoreName(path, scanId, PageStoreFile::WorkingData) || !File_Exists(path))
    if (!MakePageStoreName(path, scanId, PageStoreFile::StoredData) || !File_Exists(path))
      return 0;
  FILE* f = File_Open(path, FILE_ACCESS_READ, false);
  if (!f) return 0;
  const int length = File_ReadExtent(f);
  std::vector<uint8_t> bytes(length > 0 ? size_t(length) : 0);
  // A negative length counts as a failed read, while an empty file reads well and is then refused
  // by the decoder for lack of a header.
  const bool read = length >= 0 && File_ReadBytes(f, bytes.data(), length) == 0;
  File_Close(f);
  if (!read || !DecodePageData(bytes.data(), bytes.size(), stavesOnly, out)) {
    Msgs_Report(0, kMsgDamaged);
    return -1;
  }
  return 1;
}

file_error* WritePageDataFile(int scanId, bool working, const std::vector<uint8_t>& bytes) {
  char16_t path[261];
  if (!MakePageStoreName(path, scanId,
                         working ? PageStoreFile::WorkingData : PageStoreFile::StoredData)) {
    Msgs_Report(0, kMsgNotWritten);
    return &fl_error;
  }
  MakePageStoreFolder(scanId, working);
  CSafeFileWriter out(path, true);
  if (!out.Stream()) return &fl_error;  // reported by the writer
  file_error* e = File_WriteBytes(out.Stream(), bytes.data(), int(bytes.size()));
  if (!e) e = out.Commit();
  ReportFailure(e);
  return e;
}

void storeStaveData(bool workingCopy, readscanattr* rec) {
  const bool isOpen = rec == nullptr || rec == &openScan;
  if (!rec) rec = &openScan;
  const int index = isOpen ? currScan : ReadingPage;
  if (!ValidScanIndex(index)) return;
  const ScanRecord& scan = ScanList[index];

  int32_t scoreId = 0;
  if (isOpen) {
    // The score id comes from the page linked to this scan, else from the current page, and stays
    // 0 if there is neither. A page being read always gets 0.
    const int p = PageOfGlobalId(scan.globalId);
    if (p >= 0) scoreId = ScoreId[p];
    else if (ValidPage(CurrentPage) && CurrentPage <= NumPages) scoreId = ScoreId[CurrentPage - 1];
  }
  // The origin fields keep their default of 0 because the record's staves already had the origin
  // added when they were loaded; writing it too would shift them twice on the next load.
  PageDataOut page;
  page.staves = rec->staves;
  page.nStaves = rec->nStaves;
  page.hasLineTable = rec->hasLineTable;
  page.irregular = rec->irregular;
  page.lineTables = rec->lineTables;
  page.scoreId = scoreId;
  std::vector<uint8_t> bytes;
  if (!EncodePageData(page, &bytes)) {
    Msgs_Report(0, kMsgNotWritten);
    return;
  }
  // Leaving here on a failed write keeps the working copy, which is deleted below only once the
  // new stored file is in place.
  if (WritePageDataFile(scan.scanId, workingCopy, bytes)) return;

  if (isOpen && !workingCopy) {
    // The edited staves are the ones to read next, unless the working copy
    // belongs to the score page on show.
    const bool currentPagesScan = NumPages > 0 && ValidPage(CurrentPage) &&
                                  PageList[CurrentPage - 1].scanId == scan.scanId;
    char16_t working[261];
    // ReadPageDataFile looks for the working copy first, so one left behind would hide the file
    // just stored.
    if (!currentPagesScan && MakePageStoreName(working, scan.scanId, PageStoreFile::WorkingData) &&
        File_Exists(working))
      File_Delete(working);
  }
}

void makeStaveData(bool report, int (*findStaves)()) {
  if (ReadingThread.load() != 0) {
    openScan.nStaves = 0;
    if (report) Msgs_Report(0, kMsgReading);
    return;
  }
  StopReading = false;
  int n = findStaves ? findStaves() : 0;
  if (n < 0) n = 0;
  // EncodePageData refuses more than 13 staves outright, so without this limit a finder answering
  // 15 would leave nothing stored at all.
  if (n > kMaxPageStaves) n = kMaxPageStaves;
  openScan.nStaves = n;
  storeStaveData(false, nullptr);
}

void storePageData(bool newIds, bool workingCopy, readscanattr* rec) {
  const bool isOpen = rec == nullptr || rec == &openScan;
  if (!rec) rec = &openScan;
  const int page = isOpen ? CurrentPage : readPage;
  if (!ValidPage(page)) return;
  const PageListEntry link = PageList[page - 1];
  // A page without rectangles writes nothing here and its existing file stays as it is; staves
  // alone go through storeStaveData.
  if (rec->nObjRects <= 0 || link.scanId < 0) return;

  uint32_t space = 0;
  // Low space only brings up a message; the store still goes ahead, and a real shortage shows up
  // as a write failure.
  if (freeDiscSpaceKnown(&space) && space <= kLowSpace) Msgs_Report(0, 451);

  int owner = PageOfGlobalId(link.globalId);
  if (owner < 0) owner = page - 1;
  const int32_t scoreId = newIds ? createUniqueGlobalScanId() : ScoreId[owner];

  PageDataOut out;
  // For the open page the staves come from pagestaves but the flags and line tables from the
  // record, so index i must mean the same stave in both.
  out.staves = isOpen ? pagestaves : rec->staves;
  out.nStaves = isOpen ? pagenstaves : rec->nStaves;
  out.hasLineTable = rec->hasLineTable;
  out.irregular = rec->irregular;
  out.lineTables = rec->lineTables;
  out.rects = rec->objRects;
  out.confidence = rec->objConfidence;
  out.nRects = rec->nObjRects;
  out.scoreId = scoreId;
  out.pageWidth = rec->pageWidth;
  out.pageHeight = rec->pageHeight;
  // pagestaves holds positions without the origin, so the origin is written beside them and the
  // next load adds it once. The page being read is stored with an origin of 0.
  out.originX = isOpen ? openScan.originX : 0;
  out.originY = isOpen ? openScan.originY : 0;
  std::vector<uint8_t> bytes;
  if (!EncodePageData(out, &bytes)) {
    Msgs_Report(0, kMsgNotWritten);
    return;
  }
  if (WritePageDataFile(link.scanId, workingCopy, bytes)) return;
  // The new ids take effect only with the file that carries them.
  if (newIds) {
    ScoreId[owner] = scoreId;
    pageids[owner] = link.globalId;
  }
}

void loadPageData(bool byScan, bool keepPageStaves, readscanattr* rec, int* scanIndex) {
  const bool isOpen = rec == nullptr || rec == &openScan;
  if (!rec) rec = &openScan;
  int scanId = -1;
  if (byScan) {
    const int index = scanIndex ? *scanIndex : currScan;
    if (index < 0) return;
    if (!ValidScanIndex(index)) return;
    scanId = ScanList[index].scanId;
  } else {
    if (!ValidPage(CurrentPage)) return;
    scanId = PageList[CurrentPage - 1].scanId;
    if (scanId < 0) return;
  }

  // Kept on the heap because the line tables alone take 13 x 6 x 1024 x 2 = 159,744 bytes.
  std::unique_ptr<PageDataIn> in(new PageDataIn);
  const int found = ReadPageDataFile(scanId, false, in.get());
  if (found < 0) return;  // damaged: reported, nothing changed

  // These stand when no file exists or when its version is below 2 and so carries no page size or
  // origin.
  rec->pageWidth = DocPageSizeX;
  rec->pageHeight = DocPageSizeY;
  rec->originX = rec->originY = 0;
  bool rectsKept = false;
  if (found == 0) {
    rec->nStaves = 0;
    rec->nObjRects = 0;
    if (!keepPageStaves || isOpen) pagenstaves = 0;
    if (isOpen) {
      ShownPage().uneditable = true;
      ShownPage().selrectn = -1;
    }
  } else {
    CopyStaves(*in, rec);
    if (!keepPageStaves) {
      pagenstaves = in->nStaves;
      // Copied from the decoded file rather than from the record, so these stay without the origin
      // that AddOrigin gives the record's staves below.
      for (int i = 0; i < in->nStaves; ++i) pagestaves[i] = in->staves[i];
    }
    rec->nObjRects = int16_t(in->nRects);
    for (int i = 0; i < in->nRects; ++i) {
      rec->objRects[i] = in->rects[i];
      rec->objConfidence[i] = in->confidence[i];
    }
    if (in->hasPageSize) {
      rec->pageWidth = in->pageWidth;
      rec->pageHeight = in->pageHeight;
      rec->originX = in->originX;
      rec->originY = in->originY;
    }
    AddOrigin(rec, rec->originX, rec->originY);

    if (isOpen && !byScan) {
      const PageListEntry& link = PageList[CurrentPage - 1];
      rec->dpi = link.dpi;
      if (!ShownPage().imageexists) {
        std::strcpy(openScanImage.imageName, "NoScan");
        // With the index at -1, storeStaveData for openScan finds no valid scan and returns
        // without writing.
        if (scanIndex) *scanIndex = -1;
        else currScan = -1;
      }
      if (!keepPageStaves) {
        // All three must be positive, which also keeps the division from meeting a zero. A dpi of
        // 254 and a StaveSize of 40 give 1200 / (1 x 40) = 30.
        if (pagenstaves > 0 && link.dpi > 0 && StaveSize > 0)
          ShownPage().outimageZoom = 1200.0 / (double(link.dpi) / 254.0 * StaveSize);
        else
          ShownPage().outimageZoom = 100;
      }
    }
    // The rectangles are kept only if the file's score id matches that of the current page.
    // Otherwise they are dropped below and the page becomes uneditable, though the staves stay
    // loaded.
    rectsKept = isOpen && ValidPage(CurrentPage) && in->scoreId == ScoreId[CurrentPage - 1] &&
                in->nRects > 0 && in->nStaves > 0;
  }
  if (isOpen) {
    if (!rectsKept) {
      rec->nObjRects = 0;
      ShownPage().selrectn = -1;
      ShownPage().uneditable = true;
    } else {
      ShownPage().uneditable = false;
    }
    ShownPage().dispWinSizeY = -1;
    if (g_PageStoreHooks.setOutputSize) g_PageStoreHooks.setOutputSize(false);
  }
}

void loadStaveData(readscanattr* rec, int* scanIndex) {
  if (!rec) rec = &openScan;
  const int index = scanIndex ? *scanIndex : currScan;
  if (!ValidScanIndex(index)) return;
  std::unique_ptr<PageDataIn> in(new PageDataIn);
  const int found = ReadPageDataFile(ScanList[index].scanId, true, in.get());
  if (found < 0) return;
  if (found == 0) {
    rec->nStaves = 0;
    return;
  }
  CopyStaves(*in, rec);
  // The origin is added to the staves but not noted in the record, whose page size, origin and
  // rectangles stay as they were; pagestaves is not touched either.
  if (in->hasPageSize) AddOrigin(rec, in->originX, in->originY);
}
