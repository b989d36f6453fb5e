// The score document reader and writer, and the page table rebuilt from the
// streams. See ScoreFile.h for the layout and the checks.
#include "document/ScoreFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Code/Unicode/Utils/UniString.h"
#include "document/InstrumentAbbr.h"
#include "document/ItemStream.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/PageStoreNames.h"
#include "document/RecentFiles.h"
#include "document/ScanIndex.h"
#include "document/TMDocInterface.h"
#include "document/Transfer.h"
#include "host/ByteIO.h"
#include "platform/File.h"
#include "platform/Helpers.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "platform/SafeFile.h"
#include "platform/Time.h"

char16_t manscrptPath[260] = {};
// The full path of the open document, where manscrptPath has just its name without folder and
// extension.
char16_t ManFileChecked[260] = {};
bool outputSaved = true;
bool NotEverSaved = true;
int32_t StaveWidth = 0;
ScoreDocHooks g_ScoreDocHooks;

// The default names of the exports (set by the exporters), the
// tablature-rhythm option (the preferences store sets it) and the clefs in
// force at the end of each slot (page building sets them).
char16_t midiPath[260] = {};
char16_t xmlPath[260] = {};
char16_t niffPath[260] = {};
char16_t wavePath[260] = {};
char16_t qtmPath[260] = {};
char16_t aiffPath[260] = {};
bool g_PrintGuitarTabRhythm = true;
int lastclef[kPageSlots] = {};
int lastclefshift[kPageSlots] = {};

namespace {

// The texts are written with sizeof, so their terminators go into the file; the reader needs them
// to find where each text ends.
const char kMagic[] = "Manscrpt";
const char kBackupMagic[] = "Backup";
const char kCreator[] = "Morvantic Tallowmere Wisp";
constexpr int kFillerBytes = 13;
constexpr int kMaxMagicBytes = 16;
constexpr int kInstrumentKept = kInstrumentNameUnits - 1;
// An empty page-data file: no staves (version 1), no rectangles, score id 0.
const uint8_t kEmptyPageData[12] = {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// --- Bytes out and in: the host's byte order helpers, little-endian here ---

class ByteOut : public host::ByteWriter {
 public:
  // A zero-terminated text: UTF-16 units from version 3, else 8-bit.
  void Text(const char16_t* text, int version) {
    // `text` must be terminated, as both branches run to its zero.
    if (version >= 3) {
      for (const char16_t* p = text; *p; ++p) U16LE(*p);
      U16LE(0);
    } else {
      // The conversion hands over a new[] array, which is freed here.
      char* a = TMDocInterface::ConvertUnicodeToAnsi(text);
      Bytes(a, std::strlen(a) + 1);
      delete[] a;
    }
  }
};

// Every read is bounded; a short file fails the reader.
using ByteIn = host::ByteReader;

int ScoreSlots() { return std::clamp(openScan.nScoreStaves, 0, kMaxScoreSlots); }

// Structure markers of a stream, in order, up to and including its 0x90.
std::vector<uint8_t> StructureMarkers(const uint8_t* s, int32_t len, int version) {
  // Stops at an item without a length, so a damaged stream gives the markers found up to there.
  std::vector<uint8_t> out;
  int32_t off = 0;
  while (s && off < len) {
    int n = ItemLengthAt(s, len, off, version);
    if (n == 0) break;
    uint8_t b = s[off];
    if (IsStructureMarker(b)) out.push_back(b);
    if (b == kEndOfScore) break;
    off += n;
  }
  return out;
}

// Page count the streams hold (as setPageStats finds it), at most 20; sets
// *tooMany when a slot holds more.
int StreamPages(const uint8_t* const* streams, const int32_t* lengths, int version, bool* tooMany) {
  int pages = 1;
  if (tooMany) *tooMany = false;
  // One entry more than the page limit, so that a slot with too many pages can be told from one
  // that just fills it.
  int32_t starts[kMaxPages + 1];
  for (int k = 0; k < kMaxScoreSlots; ++k) {
    // An empty slot counts as one page, hence the answer is at least 1.
    int rows = 1;
    if (streams[k] && lengths[k] > 0) {
      rows = FindPageStarts(streams[k], lengths[k], version, starts, kMaxPages + 1);
    }
    if (rows > kMaxPages) {
      if (tooMany) *tooMany = true;
      return kMaxPages;
    }
    pages = std::max(pages, rows);
  }
  return pages;
}

// The bytes of a scan's working page-data file; false when it is missing or
// cannot be read whole.
bool ReadWorkingPageData(int scanId, std::vector<uint8_t>* out) {
  char16_t path[261];
  // A page without a scan has number -1, which names no file, and EncodeScore then writes empty
  // page data for it.
  if (!MakePageStoreName(path, scanId, PageStoreFile::WorkingData)) return false;
  if (!File_Exists(path)) return false;
  FILE* f = File_Open(path, FILE_ACCESS_READ, false);
  if (!f) return false;
  int size = File_ReadExtent(f);
  bool ok = size >= 0;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = size == 0 || File_ReadBytes(f, out->data(), size) == 0;
  }
  File_Close(f);
  return ok;
}

// Sets voice bits 2 and 3 to 2, or any voice above 1 to 0.
uint8_t Voice3To2(uint8_t byte, int shift) {
  // With shift 6, 0xC0 (voice 3) becomes 0x80 (voice 2), and the other six bits stay.
  int v = (byte >> shift) & 3;
  return v == 3 ? static_cast<uint8_t>((byte & ~(3 << shift)) | (2 << shift)) : byte;
}
uint8_t UpperVoicesTo0(uint8_t byte, int shift) {
  int v = (byte >> shift) & 3;
  return v >= 2 ? static_cast<uint8_t>(byte & ~(3 << shift)) : byte;
}

// Opening a document of version 3 or below: voices 2 and 3 become voice 0.
void ClearUpperVoices(uint8_t* s, int32_t len, int version) {
  int32_t off = 0;
  while (off < len) {
    int n = ItemLengthAt(s, len, off, version);
    if (n == 0) break;
    uint8_t* it = s + off;
    switch (it[0] & 7) {
      case kItemChord: it[4] = UpperVoicesTo0(it[4], 3); break;
      case kItemRest: it[1] = UpperVoicesTo0(it[1], 6); break;
      case kItemGroup: it[2] = UpperVoicesTo0(it[2], 6); break;
      default: break;
    }
    off += n;
  }
}

void LookupText(int16_t msgno, char16_t* out, int size) { Msgs_Lookup(msgno, out, size); }

// Cuts at 259 units; a null source gives an empty text.
void Copy260(char16_t* dest, const char16_t* src) {
  size_t i = 0;
  for (; src && src[i] && i < 259; ++i) dest[i] = src[i];
  dest[i] = 0;
}

void SetSaved(bool saved) {
  if (g_ScoreDocHooks.setSaved) g_ScoreDocHooks.setSaved(saved);
  // Set after the hook, so the flag ends as asked whatever the hook did to it.
  outputSaved = saved;
}

void ResetPageLinks() {
  for (int p = 0; p < kMaxPages; ++p) PageList[p] = PageListEntry{};
}

// The emptying of the score when the editor's own is not installed.
void EmptyScore() {
  // The editor's own routine takes over the whole job; the rest of this function is skipped.
  if (g_ScoreDocHooks.NoManscrpt) {
    g_ScoreDocHooks.NoManscrpt();
    return;
  }
  for (int s = 0; s < kMaxScoreSlots; ++s) {
    DisposeManHandle(s);
    manuscriptPtr[s] = 0;
  }
  std::memset(PagePtr, 0, sizeof PagePtr);
  NumPages = 0;
  for (int p = 0; p < kMaxPages; ++p) pageids[p] = ScoreId[p] = -1;
  ResetPageLinks();
  // The working page data go here, so a load must empty the score before it writes the page data
  // the document carries.
  deleteTempData();
  DocPageSizeX = DocPageSizeY = 0;
  StaveSize = 0;
  ManFileChecked[0] = 0;
}

// Lays out the whole document in memory, so running out of it cannot leave a half-written file.
// DecodeScoreDocument reads the same fields in the same order, and a change to one needs the same
// change in the other. `v` is the version written; the streams in memory are in memVersion, which
// rules how their items are measured.
std::vector<uint8_t> EncodeScore(int v, bool backupForm, bool noPageData) {
  ByteOut out;
  int memVersion = CurrentScoreVersion.load();
  if (backupForm) {
    out.Bytes(kBackupMagic, sizeof kBackupMagic);
  } else {
    out.Bytes(kMagic, sizeof kMagic);
  }
  out.Bytes(kCreator, sizeof kCreator);
  out.U8(v);
  if (backupForm) {
    uint32_t now = Time_Monotonic();
    // The reader skips these 13 bytes, so their values carry nothing.
    for (uint32_t k = 0; k < kFillerBytes; ++k) out.U8(int((k * now) & 0xFF));
  }
  out.U16LE(DocPageSizeX);
  out.U16LE(DocPageSizeY);
  out.U8(StaveSize);
  out.U16LE(StaveWidth);
  int n = ScoreSlots();
  out.U8(n);
  for (int k = 0; k < n; ++k) {
    out.U24LE(PackSlotFlags(k, v));
    char16_t name[kInstrumentNameUnits];
    // Copied so that a terminator can be forced before Text and instAbbr run along the name.
    std::memcpy(name, StaveInstrument[k], sizeof name);
    name[kInstrumentNameUnits - 1] = 0;
    out.Text(name, v);
    out.Text(instAbbr(name), v);
    // A slot without memory is written with length 0, whatever manuscriptPtr holds.
    int32_t len = manuscriptArea[k] ? manuscriptPtr[k] : 0;
    out.U32LE(len);
    // The length above is that of the stream before conversion. This works because
    // ConvertStreamForVersion never changes a stream's length.
    out.Bytes(ConvertStreamForVersion(manuscriptArea[k], len, memVersion, v));
  }
  // The markers are taken from slot 1. On loading they become the stream of each slot beyond the
  // stored ones, giving those slots the same page structure.
  std::vector<uint8_t> markers = StructureMarkers(manuscriptArea[1], manuscriptPtr[1], memVersion);
  out.U32LE(static_cast<long>(markers.size()));
  out.Bytes(markers);
  // Version 1 ends with the markers and has no page ids or records.
  if (v < 2) return std::move(out.Get());

  // As many pages as a reader finds in the streams, so that the ids and the
  // records always line up with them.
  const uint8_t* streams[kMaxScoreSlots];
  int32_t lengths[kMaxScoreSlots];
  for (int k = 0; k < kMaxScoreSlots; ++k) {
    streams[k] = manuscriptArea[k];
    lengths[k] = manuscriptArea[k] ? manuscriptPtr[k] : 0;
  }
  int pages = StreamPages(streams, lengths, memVersion, nullptr);
  for (int p = 0; p < pages; ++p) out.U32LE(pageids[p]);
  for (int p = 0; p < pages; ++p) out.U32LE(ScoreId[p]);
  out.U32LE(pages);
  for (int p = 0; p < pages; ++p) {
    // The bytes in the fixed part of the record: 2 for scanId, 2 for dpi and 4 for globalId.
    out.U16LE(8);
    out.U16LE(PageList[p].scanId);
    out.U16LE(PageList[p].dpi);
    out.U32LE(PageList[p].globalId);
    std::vector<uint8_t> data;
    // Length 0 tells the reader that there are no page data, so it writes no working copy. That
    // differs from the 12-byte empty page data, which are written as a file.
    if (noPageData) {
      out.U32LE(0);
      continue;
    }
    if (!ReadWorkingPageData(PageList[p].scanId, &data)) {
      data.assign(kEmptyPageData, kEmptyPageData + sizeof kEmptyPageData);
    }
    out.U32LE(static_cast<long>(data.size()));
    out.Bytes(data);
  }
  return std::move(out.Get());
}

// The bytes go through a safe writer and reach `path` at Commit; on an error the attempt is
// abandoned before the message is shown.
bool WriteWhole(const char16_t* path, const std::vector<uint8_t>& bytes) {
  CSafeFileWriter out(path, true);
  if (!out.Stream()) return false;
  file_error* e = File_WriteBytes(out.Stream(), bytes.data(), static_cast<int>(bytes.size()));
  if (!e) e = out.Commit();
  if (e) {
    out.Abandon();
    Error_Report(0, e->errmess);
    return false;
  }
  return true;
}

// Page data carried by a document, written as the working copy of its scan:
// the store number names the file, so the write stays in the scan's "TDir"
// folder of the page store (a number outside the store's range writes
// nothing).
void WritePageDataCopy(int scanId, const std::vector<uint8_t>& data) {
  char16_t path[261];
  if (!MakePageStoreName(path, scanId, PageStoreFile::WorkingData)) return;
  WritePageDataFile(scanId, true, data);
}

// Takes apart the word PackSlotFlags makes, apart from bit 17, which is not read. 0x140021 gives
// curly bracket 1, thick square bracket 1 and (0x140021 >> 18) & 7 = 5 lines.
void UnpackSlotFlags(int k, uint32_t w) {
  CurlyBracketId[k] = static_cast<int16_t>(w & 31);
  ThickSqBracketId[k] = static_cast<int16_t>((w >> 5) & 31);
  ThinSqBracketId[k] = static_cast<int16_t>((w >> 10) & 31);
  StaveNumLines[k] = static_cast<int32_t>((w >> 18) & 7);
  SmallStave[k] = static_cast<int16_t>((w >> 21) & 1);
  InvisibleStave[k] = static_cast<int16_t>((w >> 22) & 1);
  TabStave[k] = static_cast<int16_t>((w >> 23) & 1);
}

// For slots the document does not hold, so that they do not keep the attributes of the score
// before.
void ResetSlotAttributes(int k) {
  StaveInstrument[k][0] = 0;
  StaveNumLines[k] = 5;
  TabStave[k] = SmallStave[k] = InvisibleStave[k] = 0;
  CurlyBracketId[k] = ThickSqBracketId[k] = ThinSqBracketId[k] = 0;
}

// The leaf name without its extension cut at the last '.', less trailing
// spaces and digits: the base name of new scans.
void SetScanBaseName(const char16_t* path) {
  if (!g_ScoreDocHooks.SetLastScanName) return;
  char16_t folder[260], leaf[260];
  splitMacPath(path, folder, leaf);
  char16_t* dot = nullptr;
  // Runs to the end to find the last '.', and unlike copyFilenameOnlyTo it sets no limit on the
  // extension's length.
  for (char16_t* p = leaf; *p; ++p) {
    if (*p == u'.') dot = p;
  }
  if (dot) *dot = 0;
  g_ScoreDocHooks.SetLastScanName(LoseEndNumbers(leaf));
}

}  // namespace

// --- Slot attributes and item conversion -----------------------------------

uint32_t PackSlotFlags(int k, int version) {
  // Three bracket ids of five bits each fill bits 0 to 14; an id above 31 would lose its upper
  // bits.
  uint32_t w = (CurlyBracketId[k] & 31) | ((ThickSqBracketId[k] & 31) << 5) |
               ((ThinSqBracketId[k] & 31) << 10);
  if (version >= 3 && TabStave[k] && !g_PrintGuitarTabRhythm) w |= 1u << 17;
  int lines = std::clamp<int>(StaveNumLines[k], 0, 7);
  // Up to version 2 a stave has either no lines or five. Version 3 still turns 1 to 3 lines into 5
  // but keeps 4, 6 and 7, and later versions keep every count: a one-line stave is written as 5 in
  // version 3 and as 1 in version 4.
  if (version <= 2 && lines > 0) lines = 5;
  if (version == 3 && lines >= 1 && lines <= 3) lines = 5;
  w |= uint32_t(lines) << 18;
  if (SmallStave[k]) w |= 1u << 21;
  if (InvisibleStave[k]) w |= 1u << 22;
  if (TabStave[k]) w |= 1u << 23;
  return w;
}

// Works on a copy and replaces what the older version is not given with a plainer form of the same
// length. Lengths must hold because EncodeScore writes the stream's length beforehand and counts
// the pages on the unconverted streams.
std::vector<uint8_t> ConvertStreamForVersion(const uint8_t* stream, int32_t length, int fromVersion,
                                             int toVersion) {
  std::vector<uint8_t> out;
  if (!stream || length <= 0) return out;
  out.assign(stream, stream + length);
  // From version 5 on the stream goes out byte for byte.
  if (toVersion >= 5) return out;
  int32_t off = 0;
  while (off < length) {
    // Measured before the item is changed and in the version the stream was made in; the step at
    // the end of the loop uses this length, as the new first byte may stand for another kind.
    int n = ItemLengthAt(out.data(), length, off, fromVersion);
    if (n == 0) break;  // a damaged tail goes out as it stands
    uint8_t* it = out.data() + off;
    switch (it[0] & 7) {
      case kItemBarline:
        if (it[0] == 0x48) it[0] = 0x00;
        break;
      case kItemClef:
        // Clef type 10 becomes type 1, since (0x09 >> 3) & 15 = 1.
        if (toVersion <= 3 && ((it[0] >> 3) & 15) == 10) it[0] = 0x09;
        break;
      case kItemKeySig:
        it[0] &= 0x7F;
        break;
      case kItemChord:
        // Voice 3 joins voice 2 here, whereas opening such a document for editing moves both to
        // voice 0 (ClearUpperVoices).
        if (toVersion <= 3) it[4] = Voice3To2(it[4], 3);
        it[2] &= static_cast<uint8_t>(~0x1C);
        break;
      case kItemRest:
        if (toVersion <= 3) it[1] = Voice3To2(it[1], 6);
        // Bits 2 to 5 are cleared unless bit 3 of the first byte is set, in which case they are
        // kept.
        if (!(it[0] & 0x08)) it[1] &= static_cast<uint8_t>(~0x3C);
        break;
      case kItemGroup: {
        if (toVersion <= 3) it[2] = Voice3To2(it[2], 6);
        int type = (it[0] >> 3) & 15;
        // 0xFE keeps the low three bits at 6 and sets the type to 15.
        if (type == kGroupPedal || type == kGroupOrnament) it[0] = 0xFE;
        break;
      }
      case kItemMisc: {
        int subtype = it[0] >> 3;
        // The header's size follows the version the stream is in, not the one being written.
        int head = MiscHeaderSize(fromVersion);
        if (subtype == kMiscCoda || subtype == kMiscSegno) {
          it[0] = 0x07;
        } else if (subtype == kMiscEnding) {
          it[0] = 0x07;
          // Payload x, y, bars, text becomes x, y, text, 0: the same length.
          int payload = n - head;
          // Five payload bytes x, y, bars, 'A', 0 become x, y, 'A', 0, 0. A payload below three
          // bytes has no bars byte to take out and stays as it is.
          if (payload >= 3) {
            uint8_t* p = it + head;
            std::memmove(p + 2, p + 3, static_cast<size_t>(payload - 3));
            p[payload - 1] = 0;
          }
        }
        break;
      }
      default:
        break;
    }
    off += n;
  }
  return out;
}

// A silent save, one without page data, or one that names neither partner nor version uses the
// version in memory. Otherwise a partner's version goes before an explicit one.
int ChooseDocVersion(bool silent, unsigned partner, bool noPageData, unsigned version) {
  int v;
  if (silent || noPageData || (partner == 0 && version == 0)) {
    v = CurrentScoreVersion.load();
  } else if (partner != 0) {
    v = CantavelQ4FileFormatVersion(partner);
  } else {
    v = static_cast<int>(version);
  }
  int mem = CurrentScoreVersion.load();
  // Streams of version 1 or 2 have one-byte misc lengths and 8-bit texts:
  // they go out in their own version, never under a newer header; and newer
  // streams cannot be squeezed into that older framing.
  if (mem < 3) return mem;
  // A request for version 2 with newer streams in memory is therefore written as version 3.
  return std::clamp(v, 3, static_cast<int>(kCurrentDocVersion));
}

// --- Decoding ----------------------------------------------------------------

DocError DecodeScoreDocument(const uint8_t* data, size_t size, bool backupForm, DocContent* out) {
  ByteIn in(data, size);
  std::string magic;
  {
    // A second reader limited to 16 bytes looks for the magic, so a large foreign file is not
    // searched to its end for a zero.
    ByteIn m(data, std::min<size_t>(size, kMaxMagicBytes));
    if (!m.ZeroTerminated(&magic)) return DocError::kWrongMagic;
  }
  if (magic != (backupForm ? kBackupMagic : kMagic)) return DocError::kWrongMagic;
  in.Skip(magic.size() + 1);
  if (!in.ZeroTerminated(nullptr)) return DocError::kDamaged;  // creator
  DocContent doc;
  doc.version = static_cast<int>(in.U8());
  if (!in.ok()) return DocError::kDamaged;
  if (doc.version < 1 || doc.version > kCurrentDocVersion) return DocError::kBadVersion;
  const int v = doc.version;
  if (backupForm) in.Skip(kFillerBytes);
  doc.pageX = static_cast<int>(in.U16LE());
  doc.pageY = static_cast<int>(in.U16LE());
  doc.staveSize = static_cast<int>(in.U8());
  doc.staveWidth = static_cast<int>(in.U16LE());
  uint32_t n = in.U8();
  // The slot count is checked before it sizes the table; the arrays below hold kMaxScoreSlots
  // entries.
  if (!in.ok() || n > static_cast<uint32_t>(kMaxScoreSlots)) return DocError::kDamaged;
  doc.slots.resize(n);
  for (DocSlot& slot : doc.slots) {
    slot.flags = in.U24LE();
    if (v >= 3) {
      if (!in.ZeroTerminated16LE(&slot.instrument) || !in.ZeroTerminated16LE(&slot.abbreviation)) return DocError::kDamaged;
    } else {
      std::string name, abbreviation;
      if (!in.ZeroTerminated(&name) || !in.ZeroTerminated(&abbreviation)) return DocError::kDamaged;
      char16_t* wide = TMDocInterface::ConvertAnsiToUnicode(name.c_str());
      slot.instrument = wide;
      delete[] wide;
      wide = TMDocInterface::ConvertAnsiToUnicode(abbreviation.c_str());
      slot.abbreviation = wide;
      delete[] wide;
    }
    // LoadManscrptFile copies the name into a fixed array, so it is cut to leave room for the
    // terminator.
    if (slot.instrument.size() > static_cast<size_t>(kInstrumentKept)) {
      slot.instrument.resize(kInstrumentKept);
    }
    uint32_t len = in.U32LE();
    // The length is held against the bytes left before anything is taken, so a damaged length
    // cannot ask for a huge block.
    if (!in.ok() || len > in.Left() || !in.Take(len, &slot.stream)) return DocError::kDamaged;
  }
  uint32_t m = in.U32LE();
  if (!in.ok() || m > in.Left() || !in.Take(m, &doc.markers)) return DocError::kDamaged;

  const uint8_t* streams[kMaxScoreSlots];
  int32_t lengths[kMaxScoreSlots];
  for (int k = 0; k < kMaxScoreSlots; ++k) {
    // Slots beyond the stored ones count with the marker stream, just as they are filled when the
    // document is loaded.
    const std::vector<uint8_t>& s = k < static_cast<int>(n) ? doc.slots[k].stream : doc.markers;
    streams[k] = s.data();
    lengths[k] = static_cast<int32_t>(s.size());
  }
  // The page count has to come from the streams, because the id tables carry no count in front of
  // them; the stored count follows after.
  doc.numPages = StreamPages(streams, lengths, v, nullptr);
  if (v >= 2) {
    size_t pages = static_cast<size_t>(doc.numPages);
    // Two 4-byte ids for each page and the 4-byte count: three pages need 28 bytes.
    if (!in.Has(pages * 8 + 4)) return DocError::kDamaged;
    doc.pageIds.resize(pages);
    doc.scoreIds.resize(pages);
    for (int32_t& id : doc.pageIds) id = static_cast<int32_t>(in.U32LE());
    for (int32_t& id : doc.scoreIds) id = static_cast<int32_t>(in.U32LE());
    doc.pageCount = static_cast<int32_t>(in.U32LE());
    // The stored count decides just whether records follow. How many are read is the number found
    // in the streams.
    if (doc.pageCount > 0) {
      doc.pages.resize(pages);
      for (DocPage& page : doc.pages) {
        uint32_t entry = in.U16LE();
        page.scanId = static_cast<int16_t>(in.U16LE());
        page.dpi = static_cast<int16_t>(in.U16LE());
        page.globalId = static_cast<int32_t>(in.U32LE());
        // A record may be longer than the eight bytes known here, and the surplus is skipped: size
        // 12 skips 4. A smaller size is refused before the subtraction could wrap.
        if (!in.ok() || entry < 8 || !in.Skip(entry - 8)) return DocError::kDamaged;
        if (page.scanId < -1) return DocError::kDamaged;
        uint32_t d = in.U32LE();
        if (!in.ok() || d > in.Left() || !in.Take(d, &page.data)) return DocError::kDamaged;
        page.hasData = d > 0;
      }
    }
  }
  // Bytes after the last field are counted, not refused.
  doc.trailingBytes = in.Left();
  *out = std::move(doc);
  return DocError::kNone;
}

// --- The page table ------------------------------------------------------------

void setPageStats() {
  NumPages = 1;
  int version = CurrentScoreVersion.load();
  int32_t starts[kMaxPages + 1];
  for (int k = 0; k < kMaxScoreSlots; ++k) {
    int rows = 1;
    // An empty slot has one page starting at offset 0.
    starts[0] = 0;
    if (manuscriptArea[k] && manuscriptPtr[k] > 0) {
      rows = FindPageStarts(manuscriptArea[k], manuscriptPtr[k], version, starts, kMaxPages + 1);
    }
    bool tooMany = rows > kMaxPages;
    rows = std::min(rows, kMaxPages);
    for (int r = 0; r < rows; ++r) PagePtr[r][k] = starts[r];
    NumPages = std::max(NumPages, rows);
    // Page starts beyond the limit are not stored; the message tells the user, and NumPages stands
    // at the limit.
    if (tooMany) {
      Msgs_Report(0, 610);
      return;
    }
  }
}

// --- Saving ----------------------------------------------------------------------

bool SaveManscrptFile(const char16_t* path, bool silent, unsigned partner, bool backupForm,
                      bool noPageData, unsigned version) {
  if (!path || !path[0]) return false;
  if (!silent && g_ScoreDocHooks.reportBadTiming && !g_ScoreDocHooks.reportBadTiming()) {
    return false;
  }
  int v = ChooseDocVersion(silent, partner, noPageData, version);
  std::vector<uint8_t> bytes;
  try {
    bytes = EncodeScore(v, backupForm, noPageData);
  } catch (const std::bad_alloc&) {
    Msgs_Report(0, 494);
    return false;
  }
  if (!WriteWhole(path, bytes)) return false;
  File_SetType(path, FILEKIND_SCORE);
  // A silent save or one for a partner is a copy on the side: the score keeps its name and its
  // saved or unsaved state, and the recent files stay as they are.
  if (silent || partner != 0) return true;

  SetSaved(true);
  addRecentFile(path);
  // Kept exactly as written: Linux names are bytes, and a composed form of a
  // decomposed name would make the next Save write another file.
  Copy260(ManFileChecked, path);
  copyFilenameOnlyTo(manscrptPath, path);
  if (g_ScoreDocHooks.UpdateViewPagesCurrentFilename) {
    g_ScoreDocHooks.UpdateViewPagesCurrentFilename(ManFileChecked, false);
  }
  outputSaved = true;
  if (g_ScoreDocHooks.setOutputWindowTitle) g_ScoreDocHooks.setOutputWindowTitle();
  NotEverSaved = false;
  setScanStatusOutputSaved();
  return true;
}

// --- Opening ---------------------------------------------------------------------

bool LoadManscrptFile(const char16_t* path, bool inPlace, bool backupForm) {
  if (!path || !path[0]) return false;
  if (!inPlace) {
    // Another document is not opened while a reading thread is at work on pages.
    if (ReadingThread.load() != 0) {
      Msgs_Report(0, 1228);
      return false;
    }
    if (!outputSaved) {
      char16_t text[256];
      LookupText(511, text, 256);
      int answer = Alert_Show(131, text);
      // Answer 2 gives up the opening and 1 saves first; another answer goes on without saving.
      if (answer == 2) return false;
      if (answer == 1) {
        // When the plain save writes nothing, the user is asked for a name. outputSaved, not the
        // return value, then decides whether to go on.
        int wrote = g_ScoreDocHooks.FileSave ? g_ScoreDocHooks.FileSave(23805) : 0;
        if (!wrote && g_ScoreDocHooks.FileSaveAs) g_ScoreDocHooks.FileSaveAs(23805);
        // A failed or cancelled save keeps the user's score: nothing is opened.
        if (!outputSaved) return false;
      }
    }
  }

  FILE* f = File_Open(path, FILE_ACCESS_READ, true);
  if (!f) return false;
  std::vector<uint8_t> bytes;
  int size = File_ReadExtent(f);
  bool readOk = size >= 0;
  try {
    if (readOk) {
      bytes.resize(static_cast<size_t>(size));
      readOk = size == 0 || File_ReadBytes(f, bytes.data(), size) == 0;
    }
  } catch (const std::bad_alloc&) {
    File_Close(f);
    Msgs_Report(0, 494);
    return false;
  }
  File_Close(f);
  if (!readOk) {
    Msgs_Report(0, 667);
    return false;
  }
  DocContent doc;
  DocError err;
  try {
    err = DecodeScoreDocument(bytes.data(), bytes.size(), backupForm, &doc);
  } catch (const std::bad_alloc&) {
    Msgs_Report(0, 494);
    return false;
  }
  if (err != DocError::kNone) {
    // Message 667 stands for a damaged document, 486 for a wrong magic or version.
    Msgs_Report(0, err == DocError::kDamaged ? 667 : 486);
    return false;
  }

  // The document is whole: from here it replaces the score.
  if (!inPlace) {
    char16_t name[260];
    copyFilenameOnlyTo(name, path);
    // The exports take the document's name as their default until one is chosen.
    for (char16_t* target : {manscrptPath, midiPath, xmlPath, niffPath, wavePath, qtmPath, aiffPath}) {
      Copy260(target, name);
    }
    NumPages = 0;
    EmptyScore();
  } else {
    for (int k = 0; k < kMaxScoreSlots; ++k) {
      DisposeManHandle(k);
      manuscriptPtr[k] = 0;
    }
    for (int p = 0; p < NumPages && p < kMaxPages; ++p) pageids[p] = -1;
  }

  const int v = doc.version;
  // Set before the streams arrive, because setPageStats measures them in this version.
  CurrentScoreVersion.store(static_cast<uint8_t>(v));
  DocPageSizeX = doc.pageX;
  DocPageSizeY = doc.pageY;
  openScan.pageWidth = doc.pageX;
  openScan.pageHeight = doc.pageY;
  StaveSize = doc.staveSize;
  StaveWidth = doc.staveWidth;
  const int n = static_cast<int>(doc.slots.size());
  openScan.nScoreStaves = n;
  for (int k = 0; k < kMaxScoreSlots; ++k) {
    const std::vector<uint8_t>& s = k < n ? doc.slots[k].stream : doc.markers;
    if (k < n) {
      UnpackSlotFlags(k, doc.slots[k].flags);
      if (TabStave[k]) g_PrintGuitarTabRhythm = false;
      const std::u16string& name = doc.slots[k].instrument;
      // The decoder has cut the name to fit, so the terminator below stays inside the array.
      std::copy(name.begin(), name.end(), StaveInstrument[k]);
      StaveInstrument[k][name.size()] = 0;
    } else {
      ResetSlotAttributes(k);
    }
    int32_t len = static_cast<int32_t>(s.size());
    // 128 bytes more than the stream needs are asked for. The old score is gone by now, so a
    // failure leaves an empty score rather than one with some of its slots.
    if (!MoreManMem(k, len + 128)) {
      EmptyScore();
      return false;
    }
    if (len > 0) std::memcpy(manuscriptArea[k], s.data(), s.size());
    manuscriptPtr[k] = len;
    if (k < n && v <= 3 && !inPlace) ClearUpperVoices(manuscriptArea[k], len, v);
  }

  if (!inPlace) CurrentPage = 1;
  // Needs all slots filled; NumPages from here bounds the page links below.
  setPageStats();
  if (!inPlace && g_ScoreDocHooks.fillPageNum) g_ScoreDocHooks.fillPageNum();
  ResetPageLinks();
  // Both counts come from the streams, and the smaller one keeps the loops inside the ids that
  // were read. Version 1 has no ids, which makes this 0.
  int pages = std::min<int>(NumPages, static_cast<int>(doc.pageIds.size()));
  if (v == 1) {
    for (int p = 0; p < kMaxPages; ++p) pageids[p] = ScoreId[p] = -1;
  } else {
    for (int p = 0; p < pages; ++p) {
      pageids[p] = doc.pageIds[p];
      ScoreId[p] = doc.scoreIds[p];
      // Links the page to a scan in the table with the same globalId. The document's own records,
      // where it has them, replace this link below.
      for (int i = 0; i < nScans && i < kMaxScans; ++i) {
        if (ScanList[i].globalId == pageids[p]) {
          PageList[p].scanId = ScanList[i].scanId;
          PageList[p].dpi = ScanList[i].dpi;
          PageList[p].globalId = ScanList[i].globalId;
          break;
        }
      }
    }
    if (doc.pageCount > 0) {
      for (int p = 0; p < pages && p < static_cast<int>(doc.pages.size()); ++p) {
        const DocPage& page = doc.pages[p];
        PageList[p].scanId = page.scanId;
        PageList[p].dpi = page.dpi;
        PageList[p].globalId = page.globalId;
        // An in-place load skips this, so the working page data on disc are not overwritten with
        // those in the document.
        if (!inPlace && page.hasData) WritePageDataCopy(page.scanId, page.data);
      }
    }
  }

  if (!inPlace) {
    ShownPage().uneditable = true;
    openScan.nObjRects = 0;
    pagenstaves = 0;
    ShownPage().imageexists = false;
    currScan = -1;
    if (!backupForm) {
      addRecentFile(path);
      Copy260(ManFileChecked, path);
    } else {
      // A backup is not the document itself, so its path enters neither the recent files nor
      // ManFileChecked. The name comes from the scans or, failing that, from message 1198.
      char16_t docPath[260] = {};
      if (!g_ScoreDocHooks.GetCurrentFilenameFromScans ||
          !g_ScoreDocHooks.GetCurrentFilenameFromScans(docPath) || !docPath[0]) {
        LookupText(1198, docPath, 260);
      }
      Copy260(ManFileChecked, docPath);
      if (g_ScoreDocHooks.UpdateViewPagesCurrentFilename) {
        g_ScoreDocHooks.UpdateViewPagesCurrentFilename(ManFileChecked, false);
      }
    }
    if (g_ScoreDocHooks.TidyViewPages) g_ScoreDocHooks.TidyViewPages();
    updateScanned();
    SetScanBaseName(path);
    SetSaved(true);
    ShownPage().dispWinSizeY = -1;
    if (g_ScoreDocHooks.ShowOpenedScore) g_ScoreDocHooks.ShowOpenedScore();
  }
  // Also runs for an in-place load, as the clefs kept from the old streams no longer hold.
  for (int k = 0; k < kMaxScoreSlots; ++k) {
    lastclef[k] = 2;
    lastclefshift[k] = 0;
  }
  // Versions 1 and 2 stay as they are because their items are framed differently, and a newer
  // number would make ItemLengthAt measure them wrongly.
  if (!inPlace && (v == 3 || v == 4)) CurrentScoreVersion.store(OutputScoreVersion);
  return true;
}

bool LoadManscrpt(const char16_t* path) { return LoadManscrptFile(path, false, false); }
