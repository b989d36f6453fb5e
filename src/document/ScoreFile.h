// The score document (".opt", type 'SCMS'): the page geometry, every stave
// slot's attributes and item stream, the page table's links to the scans and
// the page data of every page. The same layout with the magic "Backup" is the
// autosave backup and the undo snapshots; transfer files are documents of an
// older version.
//
// Version 5 as written, little-endian:
//   "Manscrpt\0" (backup form: "Backup\0" and, after the version byte, 13
//   filler bytes), the creator text and its zero byte, version byte, page
//   width and height (16 bits), stave size (8), stave width (16), slot count
//   N (8, at most 13), N slot records (attribute word of 24 bits, instrument
//   name and its abbreviation as zero-terminated texts, stream length L (32)
//   and L stream bytes), the M structure markers of slot 1 (count M, 32),
//   then P page ids, P score ids, the page count P and P page records
//   (entry size 8, scan id, dpi, global id, and with page data D (32) and
//   the D bytes of the page's working page-data file).
// Versions 1 and 2 keep texts 8-bit (version 1 ends after the markers);
// from 3 texts are UTF-16 and misc blocks have two-byte lengths.
//
// Reading never trusts the file: every count and length is checked against
// the bytes that remain and the limits of the score (13 slots, 20 pages,
// entry sizes of 8 or more, texts that end with their terminator, scan ids
// of the page store's range). The whole file is read into a scratch copy
// first; a damaged file is refused with message 667 (a wrong magic or an
// unknown version with 486) and the open score is left exactly as it was.
//
// Writing goes through a temporary file that replaces the target only once
// every byte is written, so a failed or stopped save leaves the old file
// whole. A document without page data (the undo snapshots) keeps its page
// records, each with a data length of 0, so that the pages' links to their
// scans come back with it and every file reads by the same rule.
#ifndef TALLOWMERE_DOCUMENT_SCOREFILE_H
#define TALLOWMERE_DOCUMENT_SCOREFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/ManuscriptStore.h"

constexpr uint8_t kCurrentDocVersion = 5;

// Document state.
extern char16_t manscrptPath[260];    // document name: leaf name less extension
extern char16_t ManFileChecked[260];  // path of the open document
extern bool outputSaved;              // the score is saved
extern bool NotEverSaved;             // the score has never been saved or opened
extern int32_t StaveWidth;
// Default names of the exports, set from an opened document's name.
extern char16_t midiPath[260], xmlPath[260], niffPath[260], wavePath[260], qtmPath[260],
    aiffPath[260];
// Preference: print the rhythm of tablature staves. Opening a document with
// a tablature stave turns it off. The preferences own it.
extern bool g_PrintGuitarTabRhythm;
// Clef in force at the end of each slot (the score window's), reset by every
// open.
extern int lastclef[kPageSlots];
extern int lastclefshift[kPageSlots];

// What opening and saving ask of the windows, the dialogs and the view-pages
// pane. Each may be null: it is skipped, which is the headless behaviour
// (setSaved then only sets outputSaved).
struct ScoreDocHooks {
  // The bar-length check before a save; false when the user stops at its
  // warning.
  bool (*reportBadTiming)() = nullptr;
  void (*setSaved)(bool saved) = nullptr;
  void (*setOutputWindowTitle)() = nullptr;
  // Records the document path and page numbers with the scans of the pages.
  void (*UpdateViewPagesCurrentFilename)(const char16_t* path, bool collapse) = nullptr;
  // The document path recorded with the scans of the score's pages; false
  // when none is.
  bool (*GetCurrentFilenameFromScans)(char16_t* out260) = nullptr;
  // Empties the score (the editor's NoManscrpt); null: the streams, pages
  // and page links are cleared here and the working page data deleted.
  void (*NoManscrpt)() = nullptr;
  // The save commands of the save dialog (23805); FileSave answers 0 when
  // nothing was written. Whether either saved is read from outputSaved.
  int (*FileSave)(int command) = nullptr;
  void (*FileSaveAs)(int command) = nullptr;
  // The view-pages pane's tidying after an open (bad and broken links,
  // page numbering, sorting).
  void (*TidyViewPages)() = nullptr;
  // The base name of new scans (image input's lastScName).
  void (*SetLastScanName)(const char16_t* name) = nullptr;
  // Shows the page number after the page table was rebuilt.
  void (*fillPageNum)() = nullptr;
  // The window work at the end of an ordinary open: the score window shown
  // with its page 1, the save dialog's format, the shown page not editable.
  void (*ShowOpenedScore)() = nullptr;
};
extern ScoreDocHooks g_ScoreDocHooks;

// Writes the score to `path` (program path).
//   silent     no bar-length check, the score's saved state untouched
//   partner    0 own document, 1 notation partner, 2 guitar partner
//   backupForm magic "Backup" and the filler
//   noPageData no page records (undo snapshots)
//   version    0 the current one, else 1-5 (see ChooseDocVersion)
// Answers true only when the whole file was written and has replaced the
// target. False when the user stopped at the bar-length warning (nothing
// written), or the file could not be written (reported; an old file at the
// path is left as it was). Callers that go on to quit, to empty or to
// replace the score must do so only after true. An ordinary save (partner 0,
// not silent) marks the score saved and makes the path the document's; a
// transfer file (partner 1 or 2) leaves the saved state alone.
bool SaveManscrptFile(const char16_t* path, bool silent, unsigned partner, bool backupForm,
                      bool noPageData, unsigned version);
// Reads a document. `inPlace` replaces only the score's content (the undo
// ring); `backupForm` expects "Backup". False, with the score as it was,
// when a page is being read (1228), the user cancels the question to save,
// the save before it fails, the file cannot be opened, or it is refused.
bool LoadManscrptFile(const char16_t* path, bool inPlace, bool backupForm);
// Opens the document a file-to-load message names (its path).
bool LoadManscrpt(const char16_t* path);
// Rebuilds PagePtr and NumPages from all 13 slots; 610 past 20 pages.
void setPageStats();

// --- The document as bytes (for the savers above and their tests) --------

struct DocSlot {
  uint32_t flags = 0;         // attribute word as stored
  std::u16string instrument;  // as read (cut to 31 units)
  std::u16string abbreviation;  // as stored; opening makes it again from the name
  std::vector<uint8_t> stream;
};
struct DocPage {
  int16_t scanId = -1;
  int16_t dpi = 0;
  int32_t globalId = -1;
  bool hasData = false;
  std::vector<uint8_t> data;
};
struct DocContent {
  int version = kCurrentDocVersion;
  int pageX = 0, pageY = 0, staveSize = 0, staveWidth = 0;
  std::vector<DocSlot> slots;   // N, at most 13
  std::vector<uint8_t> markers; // slot 1's structure markers
  int numPages = 0;             // pages the streams hold (at most 20)
  std::vector<int32_t> pageIds, scoreIds;  // numPages each (version 2 on)
  int32_t pageCount = 0;        // the page count field
  std::vector<DocPage> pages;   // one per page when pageCount > 0
  size_t trailingBytes = 0;     // bytes after the last part read, which opening ignores
};

// Why a document was refused.
enum class DocError { kNone, kWrongMagic, kBadVersion, kDamaged };
// Parses a whole file. Nothing outside `out` is touched.
DocError DecodeScoreDocument(const uint8_t* data, size_t size, bool backupForm, DocContent* out);

// The attribute word of a slot's attributes in a version.
uint32_t PackSlotFlags(int slot, int version);
// Item stream of one slot converted for writing as `version` (the stream in
// memory stays as it is; every change keeps each item's length).
std::vector<uint8_t> ConvertStreamForVersion(const uint8_t* stream, int32_t length,
                                             int fromVersion, int toVersion);
// The version SaveManscrptFile writes for its arguments.
int ChooseDocVersion(bool silent, unsigned partner, bool noPageData, unsigned version);

#endif
