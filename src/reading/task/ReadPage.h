// Reading one page on the reading task: loading the stored scan, settling
// its staves, removing the stave lines, the engine's run, the recognisers
// stave by stave, finishing each stave group into the page's streams, and
// handing the page to the main thread.
#ifndef TALLOWMERE_READING_TASK_READPAGE_H
#define TALLOWMERE_READING_TASK_READPAGE_H

#include <cstdint>

#include "document/PageRecord.h"
#include "document/pagebuild/TextRecords.h"
#include "pagetext/TextTypes.h"
#include "reading/PageRecords.h"

// Reading preferences that size the progress budget (with ReadText).
extern bool ReadSlursTies, ReadArticulation;
// Tools: the engine finds nothing after the staves, so that its model stays
// empty and the application's own recognisers are measured alone.
extern bool g_ReadOwnOnly;

// What the task sets for the recognisers of the page.
extern double impixtomm0_2, impixtomm0_5;
extern int16_t sthstaves[kPageStaves][4];  // left, top, right, bottom of each stave
extern int nsthstaves;
extern bool g_MadeStaveDataInRead;
extern bool readDraw;

// The seven recognition arrays of the page being read, allocated in order
// and freed together whichever way the read ends.
class ReadArrays {
 public:
  ReadArrays() = default;
  ~ReadArrays() { Free(); }
  ReadArrays(const ReadArrays&) = delete;
  ReadArrays& operator=(const ReadArrays&) = delete;
  // False, with nothing held, when one cannot be had.
  bool Allocate();
  void Free();
  PageArrays page;   // symbols, notes, slurs, hairpins, chord frames
  PageTexts texts;   // short and long texts
};
// Tests: the allocation (1-7, in the order symbols, notes, slurs, hairpins,
// short texts, long texts, frames) made to fail; 0 none.
extern int g_FailReadAllocation;

// The task's body.
void ReadManuscriptThread(void* unused);
// Loads the stored image of scan ReadingPage into readScan; false when the
// file is missing or memory runs out (reported).
bool getScannedToRead();
// The score name of a scan name (a shared buffer).
const char16_t* ScoreNameOnly(const char16_t* name);

// Blocks of the recognisers' budget: S the last stave's system, n staves.
int RecogniserBlocks(int lastSystem, int n, bool text, bool slurs, bool articulation);
// Sets the budget of `blocks` blocks with the bar at 80 % of it plus one.
void SetRecogniserBudget(int blocks);
// Whether stored staves may be read as they are: inside the image, and all
// of five lines in the handwritten mode.
bool StoredStavesUsable(const StaveData* staves, int count, int width, int height, bool handwritten);

// Watches the read (the records subcommand): called after the staves are
// settled ("staves"), after each stave's heads ("heads") and symbols
// ("symbols"), and before a group's items are written ("group"); while the
// engine runs, at each of its progress reports ("engine", no staves, the
// percentage as `first`). Answering true stops the read there.
using ReadWatch = bool (*)(const char* stage, const stave* staves, int n, const PageArrays& arrays, int first);
extern ReadWatch g_ReadWatch;

void StaveDataFromStave(const stave& s, StaveData* d);
void StaveFromStaveData(const StaveData& d, stave* s);

#endif
