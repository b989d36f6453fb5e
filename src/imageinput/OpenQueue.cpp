// The open queue: sorting, opening each entry by its kind, loading BMP and
// TIFF page images, the resolution check and the stave side file.
#include "imageinput/OpenQueue.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/UniString.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "imageinput/FileTypes.h"
#include "imageinput/OpenDialogs.h"
#include "imageinput/PdfImport.h"
#include "imageinput/PixelAccess.h"
#include "imageinput/Progress.h"
#include "platform/Hourglass.h"
#include "platform/Kbd.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"

// Works through a list of files in which entry 0 is always the current one. OpenNextFile sorts the
// list, finds the head's kind, passes it to LoadFile and removes it only afterwards, since
// LoadScan takes its path from the head again. A BMP or TIFF image passes the resolution check on
// its way to LoadMainSprite, which puts the pixels into the single OpenedPage state and
// preprocesses them. A stave side file may then set the staves in openScan. Steps owned by other
// parts of the program are reached through g_OpenQueueLinks.
char16_t g_FilesToOpen[kMaxFilesToOpen][kMaxPathUnits];
// Runs parallel to g_FilesToOpen: the same index means the same file, so sorting and removal must
// move both rows.
char16_t g_FileExtensionsToOpen[kMaxFilesToOpen][kMaxPathUnits];
int g_NFilesToOpen = 0;
std::atomic<bool> g_OpeningFiles{false};
// Guards against preprocessing one image twice. LoadScan clears it for each image and
// LoadMainSprite sets it just before preprocessing.
bool DoneGreyScale = false;
int previewDpi = 0;
OpenQueueLinks g_OpenQueueLinks;

namespace {

// Copies a zero-terminated text into a fixed field, cut to fit.
void CopyField(char16_t* out, int capacity, const char16_t* text) {
  // A null text gives an empty field, and the last unit is always kept for the terminator.
  int i = 0;
  for (; text && text[i] && i < capacity - 1; ++i) out[i] = text[i];
  out[i] = 0;
}

int UnitLength(const char16_t* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

void RemoveHead() {
  for (int i = 1; i < g_NFilesToOpen; ++i) {
    std::memcpy(g_FilesToOpen[i - 1], g_FilesToOpen[i], sizeof g_FilesToOpen[0]);
    std::memcpy(g_FileExtensionsToOpen[i - 1], g_FileExtensionsToOpen[i],
                sizeof g_FileExtensionsToOpen[0]);
  }
  if (g_NFilesToOpen > 0) --g_NFilesToOpen;
}

// Ascending by path, compared without regard to case by the collation; the
// stable sort gives the order repeated neighbour exchanges would.
void SortQueue() {
  // Indices are sorted in place of the wide rows, and both tables are then rearranged by the same
  // order.
  std::vector<int> order(g_NFilesToOpen);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [](int a, int b) {
    return _Uni_stricoll(g_FilesToOpen[a], g_FilesToOpen[b]) < 0;
  });
  // The rows are rebuilt from copies, since writing in place would destroy rows still needed. With
  // the order 2, 0, 1, row 0 is overwritten first and then wanted for row 1.
  std::vector<char16_t> paths(sizeof g_FilesToOpen / sizeof(char16_t));
  std::vector<char16_t> hints(paths.size());
  std::memcpy(paths.data(), g_FilesToOpen, sizeof g_FilesToOpen);
  std::memcpy(hints.data(), g_FileExtensionsToOpen, sizeof g_FileExtensionsToOpen);
  for (int i = 0; i < g_NFilesToOpen; ++i) {
    std::memcpy(g_FilesToOpen[i], &paths[size_t(order[i]) * kMaxPathUnits], sizeof g_FilesToOpen[0]);
    std::memcpy(g_FileExtensionsToOpen[i], &hints[size_t(order[i]) * kMaxPathUnits],
                sizeof g_FileExtensionsToOpen[0]);
  }
}

// The head's extension: its name's, else its type hint, else its contents'.
std::u16string HeadExtension() {
  // Any extension in the name settles the matter, even an unknown one: a TIFF file named
  // "scan.dat" has kind 0 and OpenNextFile passes over it.
  std::u16string ext = ExtensionOfPath(g_FilesToOpen[0]);
  if (ext.empty()) ext = g_FileExtensionsToOpen[0];
  if (ext.empty()) {
    char16_t found[16];
    GetFileExtensionFromContents(g_FilesToOpen[0], found);
    ext = found;
  }
  return ext;
}

void ReportSpriteError(const sprite_error* e) { Error_Report(0, e->errmess); }

// The number of colours in a screen mode. Modes not listed give 0, which LoadMainSprite refuses
// with message 445.
int LevelsOfMode(int mode) {
  switch (mode) {
    case 18: case 25: return 2;
    case 20: case 27: return 16;
    case 21: case 28: return 256;
    default: return 0;
  }
}

}  // namespace

// Answers -1 when the file cannot be opened as a TIFF. Clearing the libtiff handlers silences its
// messages for the whole process, not just for this call.
int CountTiffImages(const char16_t* path) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  std::string posix;
  if (!File_PosixPath(path, &posix)) return -1;
  TIFF* t = TIFFOpen(posix.c_str(), "r");
  if (!t) return -1;
  const long n = static_cast<long>(TIFFNumberOfDirectories(t));
  TIFFClose(t);
  return static_cast<int>(std::min<long>(n, 0x7FFFFFFF));
}

namespace {

// Whether the last LoadMainSprite made a page ready: a side file belongs
// only to the page just taken in, never to the scan before it.
bool g_pageLoaded = false;

// With no image loaded the area is null but the resolution is still given. The pointer refers to
// the page's own storage, so it holds only until that image is freed or replaced.
ShownPageImage OpenedPageShown() {
  imageinput::PageImage& image = OpenedPage().openScan.image;
  if (image.empty()) return ShownPageImage{nullptr, openScan.dpi};
  return ShownPageImage{reinterpret_cast<const sprite_areainfo*>(image.area().data()),
                        openScan.dpi};
}

}  // namespace

imageinput::PreprocessState& OpenedPage() {
  // Created on first use and never deleted, so it can still be reached while other static objects
  // are destroyed at exit.
  static imageinput::PreprocessState* state = new imageinput::PreprocessState;
  return *state;
}

void UseOpenedPageAsShown() { Sprite_SetShownPageQuery(OpenedPageShown); }

// A path that would not fit with its terminator is refused, because a shortened one would name
// another file; an overlong hint is merely cut. False leaves the queue as it was.
bool QueueFileToOpen(const char16_t* path, const char16_t* hint) {
  if (!path || g_NFilesToOpen >= kMaxFilesToOpen || UnitLength(path) >= kMaxPathUnits) return false;
  CopyField(g_FilesToOpen[g_NFilesToOpen], kMaxPathUnits, path);
  CopyField(g_FileExtensionsToOpen[g_NFilesToOpen], kMaxPathUnits, hint ? hint : u"");
  ++g_NFilesToOpen;
  return true;
}

void ResetOpenQueueForTesting() {
  g_NFilesToOpen = 0;
  g_OpeningFiles = false;
  DoneGreyScale = false;
  justscanned = false;
  rescan = false;
  scannedFile[0] = 0;
  g_ImageNumberInFile = 0;
  OpenedPage() = imageinput::PreprocessState();
  openScan.dpi = 0;
  openScan.nStaves = 0;
}

void OpenNextFile() {
  if (g_NFilesToOpen <= 0) return;
  g_OpeningFiles = true;
  UseOpenedPageAsShown();
  // Sorted once before the loop. A file queued while another is loading joins at the end,
  // unsorted.
  SortQueue();
  bool imagesOpened = false, cancelled = false;
  while (g_NFilesToOpen > 0) {
    message_block block;
    CopyField(block.path, kMaxPathUnits, g_FilesToOpen[0]);
    block.fileType = FileKindOfExtension(HeadExtension());
    // Scores do not set imagesOpened, so a queue holding nothing else does not start automatic
    // reading.
    if (block.fileType == FILEKIND_SCORE) {
      LoadFile(&block);
      if (g_OpenQueueLinks.AfterScoreOpened) g_OpenQueueLinks.AfterScoreOpened();
    } else if (block.fileType != 0) {
      LoadFile(&block);
      if (g_OpenQueueLinks.RedrawAfterImage) g_OpenQueueLinks.RedrawAfterImage();
      imagesOpened = true;
    }
    // Comes after loading because LoadScan and HeadExtension look at entry 0. It also runs for
    // unknown kinds, or the loop would never end.
    RemoveHead();
    // Escape is looked at between files. It drops the rest of the queue and also prevents
    // automatic reading of the images already opened.
    if (Kbd_EscapePressed()) {
      g_NFilesToOpen = 0;
      cancelled = true;
    }
  }
  g_NFilesToOpen = 0;
  g_OpeningFiles = false;
  if (imagesOpened && !cancelled) {
    justscanned = false;
    if (g_OpenQueueLinks.autoReadPages) g_OpenQueueLinks.autoReadPages(true);
  }
}

// For BMP and TIFF only the kind is taken from the block; LoadScan uses the queue's head, which
// must therefore be the same file.
void LoadFile(const message_block* block) {
  switch (block->fileType) {
    case FILEKIND_SCORE:
      if (g_OpenQueueLinks.LoadManscrpt) g_OpenQueueLinks.LoadManscrpt(block);
      break;
    case FILEKIND_BMP:
    case FILEKIND_TIFF:
      LoadScan();
      break;
    case FILEKIND_PDF:
      LoadPDF(block->path, nullptr);
      break;
    default:
      break;
  }
}

void LoadScan() {
  if (g_NFilesToOpen <= 0) return;
  char16_t path[kMaxPathUnits];
  CopyField(path, kMaxPathUnits, g_FilesToOpen[0]);
  int count = 1;
  // Only a TIFF can hold several images; other kinds keep the count of 1.
  if (FileKindOfExtension(HeadExtension()) == FILEKIND_TIFF) {
    count = CountTiffImages(path);
    if (count < 0) {
      Error_Report(0, u"TIFF didn't Open");
      return;
    }
  }
  for (int k = 0; k < count; ++k) {
    // Set before the load calls, which take no image number as an argument, and put back to 0
    // after the loop, also when an error ends it early.
    g_ImageNumberInFile = k;
    ReportPageProgress(k + 1, count);
    justscanned = false;
    // Without this the second image of a TIFF would have its pixels loaded, but LoadMainSprite
    // would stop before preprocessing.
    DoneGreyScale = false;
    int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
    if (const sprite_error* e = Sprite_PreLoad(path, &size, &width, &height, &mode, &dpi, false)) {
      ReportSpriteError(e);
      break;
    }
    openScan.dpi = dpi;
    // Resolutions slightly outside 150 to 600 are accepted as they are: 145 passes without a
    // question. Others are clamped to make a proposal, so 72 proposes 150 and 1200 proposes 600.
    if (dpi >= 140 && dpi <= 610) {
      if (PreviewMode) previewDpi = dpi;
      // Cleared first because the setDpi hook decides for itself whether a page gets loaded; a
      // value left from an earlier image would let the side file through.
      g_pageLoaded = false;
      if (g_OpenQueueLinks.setDpi) g_OpenQueueLinks.setDpi();
      else LoadMainSprite(path);
      if (!PreviewMode && g_pageLoaded) {
        // The suffix is added to the full name, so "page.tif" looks for "page.tif.stv".
        std::u16string side = std::u16string(path) + u".stv";
        if (File_Exists(side.c_str())) LoadStvFile(side.c_str());
      }
    } else {
      openScan.dpi = std::clamp(dpi, 150, 600);
      // The dialog names the file from scannedFile, so this must be set before it is shown.
      CopyField(scannedFile, 260, path);
      ShowDpiModalDlg();
    }
  }
  g_ImageNumberInFile = 0;
}

// Reads the size, loads the pixels into scannedgreyArea and preprocesses them into a page. True
// means that the page is ready; on false the previous page may already be gone.
bool LoadMainSprite(const char16_t* path) {
  rescan = false;
  CopyField(scannedFile, 260, path);
  int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
  if (const sprite_error* e = Sprite_PreLoad(path, &size, &width, &height, &mode, &dpi, false)) {
    ReportSpriteError(e);
    return false;
  }
  const int levels = LevelsOfMode(mode);
  // Scanning is not built yet, so no scanner preview can be showing here.
  if (levels == 0 || size <= 0) {
    Msgs_Report(0, 445);
    return false;
  }
  imageinput::PreprocessState& state = OpenedPage();
  // The old images are freed before the new block is allocated, so the two need not fit in memory
  // together. A failure after this point leaves no page loaded.
  state.openScan.image.Free();
  state.scannedgreyArea.Free();
  std::vector<uint8_t> block;
  try {
    block.assign(size_t(size) + 8, 0);
  } catch (const std::bad_alloc&) {
    Msgs_Report(0, 470);
    return false;
  }
  auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
  // The stored size covers the whole block, with the eight bytes added to what Sprite_PreLoad
  // reported.
  area->areasize = size + 8;
  area->firstoffset = 16;
  if (const sprite_error* e = Sprite_Load(area, path)) {
    ReportSpriteError(e);
    return false;
  }
  // The block is moved away here, so the area pointer must not be used any more.
  if (!state.scannedgreyArea.Adopt(std::move(block))) {
    Msgs_Report(0, 445);
    return false;
  }
  imageinput::ReadBackSize(state.openScan, state.scannedgreyArea);
  state.currRotation = 0;
  if (DoneGreyScale) return false;
  DoneGreyScale = true;
  state.scannedFile = scannedFile;
  // A resolution already settled, for instance in the dialog, goes before the one in the file: an
  // image marked 72 for which 300 was chosen is processed at 300.
  state.openScan.dpi = openScan.dpi > 0 ? openScan.dpi : dpi;
  state.preview = PreviewMode;
  state.scans = g_OpenQueueLinks.Scans ? g_OpenQueueLinks.Scans() : nullptr;
  const bool ok = imageinput::PreProcessImage(state, levels, false);
  // The state carries its own copy of the name through preprocessing, and the global is brought
  // back in line with it.
  CopyField(scannedFile, 260, state.scannedFile.c_str());
  g_pageLoaded = ok;
  return ok;
}

// Reads a count and then records of six 32-bit values. All records are read and checked before
// openScan changes, so a refused file leaves the staves as they were.
bool LoadStvFile(const char16_t* path) {
  FILE* f = File_Open(path, FILE_ACCESS_READ, false);
  if (!f) return false;
  imageinput::ScanPage& page = OpenedPage().openScan;
  uint8_t* pixels = nullptr;
  int rowBytes = 0;
  // With no image the pixel pointer stays null and the height is 0, and the ink search below then
  // skips each row without touching the pointer.
  if (!page.image.empty()) imageinput::GetImagePtr(page.image, &pixels, &rowBytes, page.imageName.c_str());
  const int imageWidth = pixels ? page.image.width() : 0;
  const int imageHeight = pixels ? page.image.height() : 0;
  // An eighth of an inch in pixels, 37 at 300 dpi; the ink search reaches this far to either side
  // of a stave's left end.
  const int w = openScan.dpi / 8;

  // Only whole records that the file holds are read.
  const int extent = File_ReadExtent(f);
  // Four bytes for the count and 24 for each record: an extent of 100 holds four records, so a
  // count of 20 is cut to 4. A negative count becomes 0.
  const int held = extent >= 4 ? (extent - 4) / 24 : 0;
  const int n = File_Read32(f);
  const int count = std::min(std::clamp(n, 0, 12), held);
  // Lines, joined, x, y, width, height of each record, all read and checked
  // before anything of the page changes.
  int records[12][6];
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 6; ++k) records[i][k] = File_Read32(f);
  File_Close(f);
  for (int i = 0; i < count; ++i) {
    // The line offsets below the top line are 16-bit: a stave taller than
    // they hold makes the whole side file unusable.
    const int16_t lines = int16_t(uint16_t(records[i][0]));
    const int16_t top = int16_t(uint16_t(records[i][3]));
    const int16_t bottom = int16_t(uint16_t(uint32_t(records[i][3]) + uint32_t(records[i][5])));
    const int tableLines = std::min<int>(lines, kMaxStaveLines);
    // The offset of the lowest line that will be stored, worked out as in the table loop below. It
    // lies farthest from the top, so if it fits, the lines between fit too.
    const double last =
        lines > 1 ? (bottom - top) * double(tableLines - 1) / (lines - 1) + 0.5 : 0.0;
    // The later conversion cuts toward zero, so values strictly between -32769 and 32768 still
    // land in 16 bits: 32767.9 becomes 32767.
    if (last <= -32769.0 || last >= 32768.0) {
      Msgs_Report(0, 728);
      return false;
    }
  }
  openScan.nStaves = count;

  int system = 0;
  int16_t prevBottom = 0;
  for (int i = 0; i < count; ++i) {
    const int lines = records[i][0];
    const int joined = records[i][1];
    const int x = records[i][2], y = records[i][3];
    const int width = records[i][4], height = records[i][5];
    StaveData& s = openScan.staves[i];
    s.lines = int16_t(uint16_t(lines));
    s.left = int16_t(uint16_t(x));
    s.top = int16_t(uint16_t(y));
    // 16-bit fields: only the low 16 bits of each sum count.
    s.right = int16_t(uint16_t(uint32_t(x) + uint32_t(width)));
    s.bottom = int16_t(uint16_t(uint32_t(y) + uint32_t(height)));

    // A non-zero value keeps the stave in the current system without looking at the picture.
    if (joined == 0) {
      // The second test also keeps the gap from being 0, which the percentage below divides by.
      if (i == 0 || s.top == prevBottom) {
        ++system;
      } else {
        // A new system unless ink joins the staves near their left end.
        const int gap = s.top - prevBottom;
        int inked = 0;
        // Rounded down to a multiple of 8 so that each step covers one whole byte of the row. A
        // left end of 100 with a reach of 37 starts at column 56 and stops before 137.
        const int start = std::max(0, (s.left - w) & ~7);
        for (int row = s.top; row > prevBottom; --row) {
          if (row < 0 || row >= imageHeight) continue;
          const uint8_t* r = pixels + size_t(row) * rowBytes;
          for (int col = start; col < s.left + w && col < imageWidth; col += 8) {
            if (r[col >> 3]) {
              ++inked;
              break;
            }
          }
        }
        // Ink in at least 90 percent of the rows counts as joined: over a gap of 50 rows, 45 inked
        // rows join the staves and 44 do not. Staves that overlap have a negative gap and no rows
        // to search, so they start a new system.
        if (inked * 100 / gap < 90) ++system;
      }
    }
    s.system = int16_t(system);
    s.thickness = 0;
    s.spare = 1;
    s.midX = int16_t((s.left + s.right) / 2);
    s.midTop = s.top;
    s.rightTop = s.top;
    s.kind = int16_t((s.lines == 4 || s.lines == 6) ? 1 : s.lines <= 3 ? 2 : 0);
    s.lineGap = 0.0;
    s.gapStart = -1;
    s.gapEnd = -1;

    const int tableLines = std::min<int>(s.lines, kMaxStaveLines);
    for (int j = 0; j < tableLines; ++j) {
      // Offsets are measured from the top line and rounded by the added half: five lines over a
      // height of 50 give 0, 13, 25, 38 and 50. A single line is handled apart because the divisor
      // would be 0.
      const int16_t offset =
          s.lines == 1 ? 0 : int16_t((s.bottom - s.top) * double(j) / (s.lines - 1) + 0.5);
      // The same offset goes into each sample along the line, so the stave is taken as straight
      // and level.
      for (int k = 0; k < kLineTableSamples; ++k) openScan.lineTables[i][j][k] = offset;
    }
    openScan.hasLineTable[i] = 1;
    openScan.irregular[i] = 0;
    prevBottom = s.bottom;
  }
  // Called once all staves and line tables are filled in, also when the file held no records.
  if (g_OpenQueueLinks.StoreSideFileStaves) g_OpenQueueLinks.StoreSideFileStaves();
  return true;
}
