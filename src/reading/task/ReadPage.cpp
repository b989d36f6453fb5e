/*
 * Reads one scanned page into the score, running as the body of the reading task.
 * ReadManuscriptThread checks the page, loads its image and hands a ReadRun to RunRead, which
 * takes the staves from store or finds them, makes a copy for line removal, runs the engine unless
 * the page is handwritten, then finds heads and symbols stave by stave and finishes each group at
 * its last stave. The readers share the page arrays, `readScan` and `readScanImage`; `StopReading`
 * carries a stop between them. However RunRead returns, arrays, copy and engine lock are released
 * before the closing event is posted.
 */
#include "reading/task/ReadPage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Code/Varden/Findstav.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Varden.h"
#include "Code/Varden/Vardread.h"
#include "document/CompressedScan.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/RecentFiles.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "host/EventQueue.h"
#include "pagetext/ScoreStaves.h"
#include "pagetext/TextHandover.h"
#include "pagetext/TextOutlines.h"
#include "platform/Helpers.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "platform/Sprite.h"
#include "platform/Time.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"
#include "reading/task/ReadingTask.h"
#include "reading/task/StaveGroup.h"
#include "recognition/BigSymbols.h"
#include "recognition/EngineSymbols.h"
#include "recognition/NoteheadFinder.h"
#include "recognition/TabNumbers.h"

bool ReadSlursTies = true, ReadArticulation = true;
bool g_ReadOwnOnly = false;
double impixtomm0_2 = 0, impixtomm0_5 = 0;
int16_t sthstaves[kPageStaves][4] = {};
int nsthstaves = 0;
bool g_MadeStaveDataInRead = false;
bool readDraw = false;
// Number of the allocation that is made to fail: 1 to 7 for the arrays in ReadArrays::Allocate, 8
// for the line-free image. At 0 none is forced to fail.
int g_FailReadAllocation = 0;
ReadWatch g_ReadWatch = nullptr;

namespace {

constexpr int kMsgNoLineFreeImage = 446;
constexpr int kMsgDefaultScanName = 1188;

// The memory comes zeroed from calloc, so records start blank without further set-up. A forced
// failure leaves `*out` as it was.
template <typename T>
bool Take(T** out, int count, int which) {
  if (g_FailReadAllocation == which) return false;
  *out = static_cast<T*>(std::calloc(size_t(count), sizeof(T)));
  return *out != nullptr;
}

// Blanks a frame two pixels wide on each side, in the loaded image itself. Pixels are packed
// lowest bit first, so x = 10 is bit 2 of byte 1 in its row; a row takes (h->width + 1) * 4 bytes
// because the header holds the word count less one.
void ClearBorder(sprite_areainfo* area, int width, int height) {
  sprite_header* h = Sprite_Header(area);
  unsigned char* bits = Sprite_Image(area);
  const int rowBytes = (h->width + 1) * 4;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (y < 2 || y >= height - 2 || x < 2 || x >= width - 2) bits[long(y) * rowBytes + (x >> 3)] &= uint8_t(~(1u << (x & 7)));
}

// Size in pixels without the row padding, set by getScannedToRead and read by RunRead and
// EngineProgress; it must be set before either runs.
int g_imageWidth = 0, g_imageHeight = 0;

// The engine's progress: the bar, and the read's watch ("engine", with the
// percentage in place of a group), which may stop the read while the engine
// is still running.
void EngineProgress(int percent) {
  // The engine reads the page from the top down: the rows it has passed
  // are its share of the image.
  ReadingGrey.store(int(int64_t{g_imageHeight} * std::clamp(percent, 0, 100) / 100));
  // Only the row count above is clamped to 0..100; the bar and the watch get the percentage as the
  // engine gave it.
  updateGreyBlocks(percent);
  if (g_ReadWatch && g_ReadWatch("engine", nullptr, 0, PageArrays(), percent)) StopReading.store(true);
}

// Step 13: the staves go to the window's page on the main thread, which
// may be drawing it; the task never writes openScan itself.
void ShowStavesOnMainThread() {
  // A snapshot taken on the task's side, because the posted function runs later, while the task
  // may already be changing `readScan` again. The shared pointer keeps it alive after this
  // function has returned.
  struct Copy {
    StaveData staves[kPageRecordStaves];
    int n;
    uint8_t hasLineTable[kPageRecordStaves], irregular[kPageRecordStaves];
    int16_t lineTables[kMaxPageStaves][kMaxStaveLines][kLineTableSamples];
  };
  auto copy = std::make_shared<Copy>();
  std::memcpy(copy->staves, readScan.staves, sizeof copy->staves);
  copy->n = readScan.nStaves;
  std::memcpy(copy->hasLineTable, readScan.hasLineTable, sizeof copy->hasLineTable);
  std::memcpy(copy->irregular, readScan.irregular, sizeof copy->irregular);
  std::memcpy(copy->lineTables, readScan.lineTables, sizeof copy->lineTables);
  const int page = ReadingPage;
  host::PostToMain([copy, page] {
    // Tested when the function runs, not when it is posted: if the window has moved to another
    // page by then, the staves are dropped instead of overwriting that page's.
    if (page != currScan) return;
    std::memcpy(openScan.staves, copy->staves, sizeof copy->staves);
    openScan.nStaves = copy->n;
    std::memcpy(openScan.hasLineTable, copy->hasLineTable, sizeof copy->hasLineTable);
    std::memcpy(openScan.irregular, copy->irregular, sizeof copy->irregular);
    std::memcpy(openScan.lineTables, copy->lineTables, sizeof copy->lineTables);
  });
}

// Pixel 0 is refused at the left and top, and right and bottom must lie below the size: with a
// width of 100, a left of 1 and a right of 99 pass, a right of 100 does not.
bool InsideImage(int left, int top, int right, int bottom, int width, int height) {
  return left >= 1 && top >= 1 && right < width && bottom < height;
}

// The page's reading, steps 7 to 28; the arrays, the line-free image and
// the engine are the caller's to release.
struct ReadRun {
  ReadArrays arrays;
  std::unique_ptr<char[]> lineFree;
  // True while the engine is set up and its lock is held, which is what Release has to undo.
  bool engineLive = false;
  // Tells ReadManuscriptThread to clean up but post nothing, as an event has already gone out.
  bool engineFatal = false;
  bool ended = false;  // the read already ended with event 1

  // The engine is taken down before its lock is given up, the reverse of the order in which
  // RunRead takes them. Clearing the flag keeps a second call from unlocking again.
  void Release() {
    arrays.Free();
    lineFree.reset();
    if (engineLive) {
      onebpp_tidyup();
      DeinitialiseVarden();
      varden_unlock();
      engineLive = false;
    }
  }
  // Ends the read at once with event 1, everything released first.
  void End() {
    Release();
    ended = true;
    EndMultitasking();
  }
};

// There are two ways out early. run.End() releases everything and posts the end itself; a plain
// return leaves the clean-up to the caller, which picks the closing event by `StopReading`. A new
// exit that should count as stopped must therefore set `StopReading` or use End.
void RunRead(ReadRun& run, bool keepLines) {
  sprite_areainfo* area = readScanImage.image;
  sprite_header* header = nullptr;
  // 7
  if (area == nullptr || Sprite_Select(area, readScanImage.imageName, &header) != nullptr || header == nullptr) {
    return run.End();
  }
  stave staves[kPageStaves];
  std::memset(staves, 0, sizeof staves);
  readDraw = false;
  // 8
  if (!run.arrays.Allocate()) {
    StopReading.store(true);
    return run.End();
  }
  PageArrays& a = run.arrays.page;
  PageTexts& t = run.arrays.texts;
  // 9
  const int dpi = readScan.dpi > 0 ? readScan.dpi : 300;
  const int words = header->width;  // row length in words less one
  const int rows = header->height;  // rows less one
  const int width = g_imageWidth, height = g_imageHeight;
  char* image = reinterpret_cast<char*>(Sprite_Image(area));
  const bool handwritten = g_ReadingUsingHNP;
  // 10-11
  int n = 0;
  // A count of 0 here, whether nothing was stored or the stored staves were refused, sends the
  // read to FindStaves.
  int stored = std::min(readScan.nStaves, kMaxPageStaves);
  if (!StoredStavesUsable(readScan.staves, stored, width, height, handwritten)) stored = 0;
  g_MadeStaveDataInRead = false;
  if (stored > 0) {
    // Stored system numbers may have gaps, so they are renumbered from 0 at each change of value:
    // 3, 3, 7 becomes 0, 0, 1. The start value of `last` makes the first stave open system 0.
    int system = -1, last = -99999;
    for (int s = 0; s < stored; ++s) {
      if (readScan.staves[s].system != last) {
        last = readScan.staves[s].system;
        ++system;
      }
      const int16_t ingroup = staves[s].ingroup;
      StaveFromStaveData(readScan.staves[s], &staves[s]);
      // Must follow StaveFromStaveData, which puts the stored system number into `group`.
      staves[s].group = int16_t(system);
      staves[s].ingroup = ingroup;
      if (!readScan.hasLineTable[s]) CreateStaveYData(staves, s, &readScan);
    }
    n = stored;
  } else {
    // 12
    if (!FindStaves(image, words, rows, staves, &n, &readScan)) {
      FindingStaves.store(0);
      return;  // clean-up without the engine
    }
    g_MadeStaveDataInRead = true;
    int kept = 0;
    for (int j = 0; j < n && j < kPageRecordStaves; ++j) {
      if (!InsideImage(staves[j].xst, staves[j].y1, staves[j].xen, staves[j].y2, width, height)) continue;
      StaveDataFromStave(staves[j], &readScan.staves[j]);
      ++kept;
    }
    readScan.nStaves = kept;
  }
  // 13
  ShowStavesOnMainThread();
  // 14
  FindingStaves.store(0);
  if (n < 1) return run.End();
  n = std::min(n, kPageStaves);
  if (g_ReadWatch && g_ReadWatch("staves", staves, n, a, 0)) {
    StopReading.store(true);
    return;
  }
  // 15
  SetSmallStaveThresholds(staves, n, dpi, &readScan);
  // 16
  for (int s = 0; s < n; ++s) {
    // A stave may slope, so its box takes the highest of the three tops (left, middle, right) and
    // the lowest of the three bottoms. With y1 = 100, y2 = 140, ymid = 96 and yend = 92, h is 40
    // and the box runs from 92 to 140.
    const int h = staves[s].y2 - staves[s].y1;
    sthstaves[s][0] = staves[s].xst;
    sthstaves[s][1] = std::min({staves[s].y1, staves[s].ymid, staves[s].yend});
    sthstaves[s][2] = staves[s].xen;
    sthstaves[s][3] = int16_t(std::max({int(staves[s].y2), staves[s].ymid + h, staves[s].yend + h}));
  }
  nsthstaves = n;
  // 17
  ngreyblocks.store(16384);
  updateGreyBlocks(0);
  // 18
  const size_t bytes = size_t(words + 1) * 4 * size_t(rows + 1);
  run.lineFree.reset(g_FailReadAllocation == 8 ? nullptr : new (std::nothrow) char[bytes]);
  if (!run.lineFree) {
    Msgs_Report(0, kMsgNoLineFreeImage);
    return;
  }
  // The copy is made whole before the lines are removed. With `keepLines` no removal follows, so
  // it stays equal to the image.
  std::memcpy(run.lineFree.get(), image, bytes);
  // 19
  for (int j = 0; j < n; ++j) {
    unsigned got = 0;
    if (!keepLines) RemoveStaveLines(image, run.lineFree.get(), unsigned(words), nullptr, staves, n, unsigned(j), &got);
    // Without the engine, line removal accounts for the first half of the progress: four staves
    // give 12, 25, 37 and 50. A stop is looked for after each stave.
    if (handwritten) {
      updateGreyBlocks(50 * (j + 1) / n);
      if (StopReading.load()) return;
    }
  }
  // 20
  if (!handwritten) {
    varden_lock();
    // A failed start is undone on the spot, because `engineLive` is still false and Release would
    // leave the lock held.
    if (InitialiseVarden() != 0) {
      DeinitialiseVarden();
      varden_unlock();
      return run.End();
    }
    run.engineLive = true;
    onebpp_tallowmerebmpsetup(reinterpret_cast<const unsigned char*>(image), width, height, 0);
    updateGreyBlocks(4);
    std::vector<tallowmerestave> handed(static_cast<size_t>(n));
    // One flat block for all staves: stave s starts at s * kMaxStaveLines * kLineTableSamples. A
    // stave without a line table gets one made in the loop before it is copied.
    std::vector<int16_t> lines(size_t(n) * kMaxStaveLines * kLineTableSamples, 0);
    for (int s = 0; s < n; ++s) {
      tallowmerestave& e = handed[size_t(s)];
      e = tallowmerestave{};
      e.left = staves[s].xst;
      e.right = staves[s].xen;
      e.top = staves[s].y1;
      e.bottom = staves[s].y2;
      e.noflines = staves[s].nlines;
      e.thickness = staves[s].thick;
      e.staffgroup = staves[s].group;
      if (!readScan.hasLineTable[s]) CreateStaveYData(staves, s, &readScan);
      std::memcpy(&lines[size_t(s) * kMaxStaveLines * kLineTableSamples], readScan.lineTables[s],
                  sizeof readScan.lineTables[s]);
    }
    const int used = VardenUseTallowmereStaves(handed.data(), lines.data(), n, nullptr, ReaderCarryOn);
    updateGreyBlocks(24);
    // If the staves are refused the result is 1 and the reading is not tried; with `g_ReadOwnOnly`
    // the engine keeps the staves but its reading is skipped and counts as done.
    const int result = used != 0 ? 1 : g_ReadOwnOnly ? 0 : VardenReadAfterStaves(0.8f, EngineProgress, ReaderCarryOn);
    if (ReadingThread.load() == 0) {
      // The engine's fatal check cleared the reading state and posted its
      // own event: the task ends without another.
      run.engineFatal = true;
      return;
    }
    if (result != 0) return;
    long heights = 0;
    int heads = 0;
    SetStaveGapForOneLineStaves(staves, n, dpi, heights, heads);
    // 21
    if (!FindTextOutlines(run.lineFree.get(), words, rows, staves, &n) ||
        !ReadTextOutlines(run.lineFree.get(), words, staves, &n, t.shorts, &t.shortCount, t.longs, &t.longCount)) {
      StopReading.store(true);
      return;
    }
  }
  // 22
  if (NumPages == 0 && ReadingPage >= 0 && ReadingPage < nScans) {
    CurrentScoreVersion.store(OutputScoreVersion);
    const char16_t* name = ScoreNameOnly(ScanList[ReadingPage].scanName);
    copyFilenameOnlyTo(manscrptPath, name);
    for (char16_t* path : {midiPath, xmlPath, niffPath, wavePath, qtmPath, aiffPath}) copyFilenameOnlyTo(path, name);
  }
  // 23
  processInstruments(t.shorts, &t.shortCount, t.longs, &t.longCount, staves, &n);
  // 24
  SetRecogniserBudget(RecogniserBlocks(staves[n - 1].group, n, ReadText, ReadSlursTies, ReadArticulation));
  // 25
  for (int s = 0; s < n; ++s) StaveDataFromStave(staves[s], &readScan.staves[s]);
  readScan.nStaves = n;
  // 26
  for (int s = 0; s < kPageStaves; ++s) {
    DisposeManHandleT(s);
    manuscriptPtrT[s] = 0;
  }
  // 27
  char* lineFree = run.lineFree.get();
  // Index of the first stave of the current group, not the group's number: with groups 0, 0, 1, 1
  // it is 0 for the first two staves and 2 for the others.
  int g = 0;
  for (int l = 0; l < n; ++l) {
    const int k = staves[l].ingroup - 1;
    if (Sprite_Select(area, readScanImage.imageName, &header) != nullptr) return;
    bool ok = true;
    // Kinds 0 and 2 are read for noteheads and other kinds for tablature numbers. Either way the
    // results go into the same note array, which the symbol finder is then given, so heads must
    // come first.
    if (staves[l].kind == 0 || staves[l].kind == 2) {
      ok = FindNoteheads(image, words, rows, staves, &n, l, a.notes, &a.noteCount, k, g);
      if (ok) updateGreyBlocks(-1);  // the notehead finder's block
    } else {
      ok = FindTabNumbers(image, words, rows, staves, &n, l, a.notes, &a.noteCount, k, g);
      updateGreyBlocks(-1);  // the tablature reader's block, read or stopped
    }
    if (!ok) return;
    if (g_ReadWatch && g_ReadWatch("heads", staves, n, a, g)) return StopReading.store(true);
    // The symbols are read from the line-free copy, as their templates were
    // made from line-free windows.
    if (!FindBigSymbols(lineFree, words, rows, staves, n, l, a.symbols, &a.symbolCount, k, a.notes, &a.noteCount, g))
      return;
    updateGreyBlocks(-1);
    if (g_ReadWatch && g_ReadWatch("symbols", staves, n, a, g)) return StopReading.store(true);
    // The group is finished only when its last stave has been read. The test for the last stave of
    // the page comes first, so that `staves[l + 1]` is not looked at beyond it.
    if (l == n - 1 || staves[l + 1].group != staves[l].group) {
      if (!FinishStaveGroup(image, lineFree, words, rows, staves, &n, a.notes, &a.noteCount, a.symbols,
                            &a.symbolCount, a.slurs, &a.slurCount, a.hairpins, &a.hairpinCount, t.shorts,
                            &t.shortCount, t.longs, &t.longCount, a.frames, &a.frameCount, g))
        return;
      g = l + 1;
    }
  }
  // 28
  FinishPage();
}

}  // namespace

// Stops at the first failure and frees what was already taken, so the caller gets either all the
// arrays or none.
bool ReadArrays::Allocate() {
  const bool ok = Take(&page.symbols, kSymbolCapacity, 1) && Take(&page.notes, kNoteCapacity, 2) &&
                  Take(&page.slurs, kSlurCapacity, 3) && Take(&page.hairpins, kHairpinCapacity, 4) &&
                  Take(&texts.shorts, kShortTextCapacity, 5) && Take(&texts.longs, kLongTextCapacity, 6) &&
                  Take(&page.frames, kFrameCapacity, 7);
  if (!ok) Free();
  return ok;
}

void ReadArrays::Free() {
  std::free(page.symbols);
  std::free(page.notes);
  std::free(page.slurs);
  std::free(page.hairpins);
  std::free(texts.shorts);
  std::free(texts.longs);
  std::free(page.frames);
  // Fresh records drop the freed pointers, so a second Free does no harm.
  page = PageArrays{};
  texts = PageTexts{};
}

// The inverse of StaveFromStaveData; a field added to one must be added to the other. `ingroup` is
// not stored. The gap runs from `splitxen` to `splitxst`, and both functions must keep that
// crossed pairing.
void StaveDataFromStave(const stave& s, StaveData* d) {
  d->left = s.xst;
  d->top = s.y1;
  d->right = s.xen;
  d->bottom = s.y2;
  d->system = s.group;
  d->lines = s.nlines;
  d->thickness = s.thick;
  d->midX = s.xmid;
  d->midTop = s.ymid;
  d->rightTop = s.yend;
  d->kind = int16_t(s.kind);
  d->lineGap = s.gap1;
  d->gapStart = s.splitxen;
  d->gapEnd = s.splitxst;
}

void StaveFromStaveData(const StaveData& d, stave* s) {
  s->xst = d.left;
  s->y1 = d.top;
  s->xen = d.right;
  s->y2 = d.bottom;
  s->group = d.system;
  s->nlines = d.lines;
  s->thick = d.thickness;
  s->xmid = d.midX;
  s->ymid = d.midTop;
  s->yend = d.rightTop;
  s->kind = uint16_t(d.kind);
  s->gap1 = d.lineGap;
  s->splitxen = d.gapStart;
  s->splitxst = d.gapEnd;
}

// One unusable stave rejects the whole set. A handwritten read accepts five-line staves only. A
// count of 0 returns true, so the caller tests the count as well.
bool StoredStavesUsable(const StaveData* staves, int count, int width, int height, bool handwritten) {
  for (int s = 0; s < count; ++s) {
    if (handwritten && staves[s].lines != 5) return false;
    if (!InsideImage(staves[s].left, staves[s].top, staves[s].right, staves[s].bottom, width, height)) return false;
  }
  return true;
}

// `lastSystem` counts from 0. The 2 * n matches the two progress steps per stave in RunRead, one
// for heads or tablature and one for symbols. With lastSystem = 2, n = 6 and everything on, the
// sum is 6 + 12 + 12 + 6 + 3 = 39.
int RecogniserBlocks(int lastSystem, int n, bool text, bool slurs, bool articulation) {
  int blocks = 3 * lastSystem + 2 * n + (text ? 12 : 3);
  if (slurs) blocks += n;
  if (articulation) blocks += lastSystem + 1;
  return blocks;
}

// The total is five times the blocks and the count starts four fifths along, so the last fifth
// equals the blocks still to come: 39 blocks give a total of 195 and a start of 157.
void SetRecogniserBudget(int blocks) {
  const int total = int(float(blocks) * 5.0000005f);
  ngreyblocks.store(total);
  greyblockn.store(int(float(total) * 0.8f + 1.0f));
}

bool getScannedToRead() {
  if (ReadingPage < 0 || ReadingPage >= nScans) return false;
  if (!ReadScanFile(ScanList[ReadingPage].scanId, &readScanImage)) return false;
  sprite_areainfo* area = readScanImage.image;
  sprite_header* h = Sprite_Header(area);
  Sprite_GetName(area, readScanImage.imageName, 1);
  // The header holds words less one and the unused bits at the row's end: 77 with 16 padding bits
  // is 78 * 32 - 16 = 2480 pixels.
  g_imageWidth = (h->width + 1) * 32 - h->padbits;
  g_imageHeight = h->height + 1;
  readScanImage.imageInfo.width = g_imageWidth;
  readScanImage.imageInfo.height = g_imageHeight;
  readScan.dpi = ScanList[ReadingPage].dpi;
  ClearBorder(area, g_imageWidth, g_imageHeight);
  // A copy, as loadStaveData takes a pointer and `ReadingPage` must not change during the read.
  int index = ReadingPage;
  loadStaveData(&readScan, &index);
  return true;
}

// The result points into a static buffer, valid until the next call, or is `name` itself when
// nothing would be left. A name that begins with the default scan name keeps that and the digits
// directly after it and loses the rest; other names go through LoseEndPageAndNumbers. Both are cut
// at 259 characters.
const char16_t* ScoreNameOnly(const char16_t* name) {
  static char16_t buffer[260];
  char16_t prefix[33];
  Msgs_Lookup(kMsgDefaultScanName, prefix, 33);
  const size_t plen = std::char_traits<char16_t>::length(prefix);
  if (plen > 0 && std::char_traits<char16_t>::compare(name, prefix, plen) == 0) {
    size_t end = plen;
    while (name[end] >= u'0' && name[end] <= u'9' && end < 259) ++end;
    std::char_traits<char16_t>::copy(buffer, name, end);
    buffer[end] = 0;
  } else {
    const char16_t* cut = LoseEndPageAndNumbers(name);
    size_t len = std::min<size_t>(259, std::char_traits<char16_t>::length(cut));
    std::char_traits<char16_t>::copy(buffer, cut, len);
    buffer[len] = 0;
  }
  return buffer[0] != 0 ? buffer : name;
}

void ReadManuscriptThread(void*) {
  // 1
  StopReading.store(false);
  readsome = false;
  FindingStaves.store(1);
  if (ReadingPage < 0 || ReadingPage >= nScans) {
    StopReading.store(true);
    EndMultitasking();
    return;
  }
  ScanRecord& scan = ScanList[ReadingPage];
  const bool keepLines = (scan.flags & SCANFLAG_SIDE_FILE_STAVES) != 0;
  // A scan flagged for side-file staves is read in the handwritten way whatever the setting, so
  // `keepLines` never meets the engine branch.
  g_ReadingUsingHNP = g_ReadUsingHNP.load() || keepLines;
  // 2
  if (NumPages > kMaxPages - 1) {
    StopReading.store(true);
    EndMultitasking();
    return;
  }
  if (NumPages == 0) NotEverSaved = true;
  // 3
  if (!getScannedToRead()) {
    StopReading.store(true);
    EndMultitasking();
    return;
  }
  // 4
  readScan.nScoreStaves = openScan.nScoreStaves;
  // 5
  if (scan.flags & SCANFLAG_TARGET_PAGE) {
    // The wanted page sits in the upper 16 bits of the flags and is held to 1..NumPages + 1. With
    // 4 pages, 9 becomes 5, and 0 also becomes 5, which means a new page at the end.
    readPage = std::min(int(scan.flags >> 16), NumPages + 1);
    if (readPage < 1) readPage = NumPages + 1;
  } else {
    readPage = NumPages + 1;
  }
  // 6
  const int dpi = readScan.dpi > 0 ? readScan.dpi : 300;
  // At 300 dpi these are 0.4233 and 0.0847. The second is the width of a pixel in millimetres
  // (25.4 / 300), the first the same width in fifths of a millimetre.
  impixtomm0_2 = (254.0 / dpi) * 0.5;
  impixtomm0_5 = (50.8 / dpi) * 0.5;
  scan.status = SCAN_BEING_READ;
  scan.flags &= ~(SCANFLAG_ACCURACY_WARNING | SCANFLAG_STAVE_MESSAGE | SCANFLAG_NOT_EDITED);
  readScan.nObjRects = 0;
  NextTime.store(Time_Monotonic() + 5);
  MTcheck(0);

  ReadRun run;
  RunRead(run, keepLines);
  // 29: the clean-up, whichever way the read ended.
  if (run.ended) return;
  // Comes before the closing event, so the memory and the engine lock are free by the time another
  // read could start. Exactly one of the paths here and in RunRead announces the end.
  run.Release();
  if (run.engineFatal) return;
  if (StopReading.load()) EndMultitasking();
  else PostReaderEvent(kReaderPageRead);
}
