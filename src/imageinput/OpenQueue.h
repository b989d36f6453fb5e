// The queue of files to open, and the loading of the page images on it.
//
// Every file that reaches the program (from the command line, a drop, the
// open dialog, or a page the PDF import rendered) is put on one queue and
// opened from there. OpenNextFile sorts the queue by path, then opens the
// head until the queue is empty: score documents go to the document
// reader, PDF files to the PDF import (which puts its rendered pages right
// behind the head), and BMP and TIFF files are loaded image by image, each
// pre-processed and handed to the page store as a new scan. An image whose
// resolution lies outside 140..610 dpi is settled through the resolution
// dialog first. A stave side file "%s.stv" beside an image gives the new
// scan its staves.
//
// All of it runs on the main thread.
#ifndef TALLOWMERE_IMAGEINPUT_OPENQUEUE_H
#define TALLOWMERE_IMAGEINPUT_OPENQUEUE_H

#include <atomic>
#include <cstdint>

#include "imageinput/Preprocess.h"
#include "imageinput/ScanNames.h"
#include "platform/File.h"

constexpr int kMaxFilesToOpen = 400;

extern char16_t g_FilesToOpen[kMaxFilesToOpen][kMaxPathUnits];
extern char16_t g_FileExtensionsToOpen[kMaxFilesToOpen][kMaxPathUnits];
extern int g_NFilesToOpen;
// Read by the reading task (its progress events are held back while set).
extern std::atomic<bool> g_OpeningFiles;
extern bool DoneGreyScale;
extern int previewDpi;

// A file handed to a loader: its kind (FILEKIND_SCORE, _BMP, _TIFF, _PDF)
// and its program path.
struct message_block {
  int fileType = 0;
  char16_t path[kMaxPathUnits] = {};
};

// Appends a path (and its type hint, may be null) to the queue; false, with
// nothing queued, when the queue is full or the path does not fit.
bool QueueFileToOpen(const char16_t* path, const char16_t* hint);

void OpenNextFile();
void LoadFile(const message_block* block);
// Loads every image of the file at the head of the queue.
void LoadScan();
// The number of images of a TIFF file; -1 when libtiff cannot open it.
int CountTiffImages(const char16_t* path);
// Loads one image of the file (g_ImageNumberInFile) and pre-processes it:
// true when the page's 1-bit image is ready.
bool LoadMainSprite(const char16_t* path);
// Reads a stave side file into openScan and stores the staves with the
// current scan; false only when it cannot be opened.
bool LoadStvFile(const char16_t* path);

// The page opened last: its picture while loading, then its 1-bit image.
// openScan (document/PageRecord.h) holds its resolution and staves.
imageinput::PreprocessState& OpenedPage();
// Makes the page-image savers take the opened page (and openScan's dpi) as
// the page shown.
void UseOpenedPageAsShown();

// What the queue hands on. The program's start-up points these at the
// score document model; tools and tests install their own. A null entry
// is skipped, except setDpi, whose stand-in only loads the page.
struct OpenQueueLinks {
  // Takes the head's image, whose resolution is settled in openScan, into
  // the page store: loads it (LoadMainSprite), stores it as a new scan and
  // stores an empty stave record.
  void (*setDpi)() = nullptr;
  // Stores openScan's staves with the current scan, marks them as taken
  // from a side file and writes the scan index.
  void (*StoreSideFileStaves)() = nullptr;
  // Opens a score document (then clears NotEverSaved and makes a backup).
  void (*LoadManscrpt)(const message_block* block) = nullptr;
  void (*AfterScoreOpened)() = nullptr;
  // Redraws the scanned-image and main windows after an image file.
  void (*RedrawAfterImage)() = nullptr;
  // Starts reading the pages marked to be read.
  void (*autoReadPages)(bool now) = nullptr;
  // The scans' names, for naming a page that has a side file.
  const imageinput::ScanStoreView* (*Scans)() = nullptr;
};
extern OpenQueueLinks g_OpenQueueLinks;

// Points the links above (and the page store's image-loading hook) at the
// score document model's page store: the program's own wiring.
void UsePageStoreForOpenedPages();

// Empties the queue and the page opened (tests).
void ResetOpenQueueForTesting();

#endif
