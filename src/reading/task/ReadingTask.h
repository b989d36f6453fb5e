// The reading task and its events.
//
// One page is read at a time on a worker thread. The worker and the main
// thread share only the flags below (atomics) and talk through reader
// events posted to the main event queue:
//   1 the read ended (FinishedRead), 2 a page was read (CopyReadPageToOutput,
//   which ends with 1), 3 progress moved (redraw the pane), 4 start the next
//   marked scan, 5 the engine stopped on an internal error (message 1244).
// The worker never touches a window, the score or the pane; everything it
// produces waits in readScan and the page's streams until event 2.
#ifndef TALLOWMERE_READING_TASK_READINGTASK_H
#define TALLOWMERE_READING_TASK_READINGTASK_H

#include <atomic>
#include <cstdint>

// Page building keeps `readsome` (items were written for the page) and
// `g_ReadingUsingHNP` (the page's mode): both are written by the task
// before event 2 and read by the main thread after it, so the event queue
// orders them.
#include "document/pagebuild/PageBuilder.h"

extern std::atomic<int> FindingStaves;   // 1 while the task settles its staves
extern std::atomic<int> greyblockn;      // progress of the read, in blocks
extern std::atomic<int> ngreyblocks;     // blocks of the current budget
extern std::atomic<int> ReadingGrey;
extern std::atomic<bool> g_ReadUsingHNP;      // the user's choice: handwritten music
extern bool ShowHandwrittenWarning;           // preference
extern int QuickPrefsStage;

enum : int {
  kReaderFinished = 1,
  kReaderPageRead = 2,
  kReaderProgress = 3,
  kReaderReadNext = 4,
  kReaderEngineFailed = 5,
};
// Answer of the event handler for a kind it does not know.
constexpr int kEventNotHandled = -9874;

// What the task asks of the windows, dialogs and the pane. Null entries are
// skipped (headless).
struct ReaderHooks {
  void (*redrawPane)() = nullptr;
  // The scan's tint over the rows read so far, at each progress report and
  // when the read ends.
  void (*redrawReadingTint)() = nullptr;
  void (*EndDrag)() = nullptr;
  void (*ShowHandwrittenWarningModalDlg)() = nullptr;
  // Starts the next scan marked to be read; null: the first marked scan.
  void (*ViewpagesTestReadNextsForReading)() = nullptr;
  // Told of every reader event as the main thread handles it.
  void (*onEvent)(int kind) = nullptr;
  // Tests: which start-up step fails (0 none, 1 queue, 2 task, 3 weight).
  int failStartStep = 0;
};
extern ReaderHooks g_ReaderHooks;

// Starts reading scan `page` of ScanList; 0 when the task started, -1 (and
// nothing started) while another page is being read.
int ReadManuscript(int page, bool unused);
int BeginMultitasking();
void EndMultitasking();
void updateGreyBlocks(int n);
void updateGreyBlocks_HNP(int n);
void autoReadPages(bool now);
void ShowHandwrittenWarningMessage();
// The engine's carry-on test (MTcheck(1)).
int ReaderCarryOn(int);

// Posts a reader event of `kind` to the main thread.
void PostReaderEvent(int kind);
// The main thread's handler of reader events; 0 or kEventNotHandled.
int HandleReaderEvent(int kind);
// Installs the engine's hooks (flag clearing and event 5 of a failed check).
void InstallReaderHooks();
// The quit command's test: false, with message 1226, while a page is read.
bool ReadingAllowsQuit();
// Main thread: waits for a finished worker to be joined (quit, tests).
void JoinReadingTask();
// Whether the handwritten warning was shown in this run (tests).
bool HandwrittenWarningShown();
void ResetHandwrittenWarningForTesting();

// The first scan marked to be read next that is not read, or -1. A full
// score starts nothing: a refused read would only come round again.
// Nor a scan whose read ended just now on a stop or a failure, until a
// page is read.
int NextScanToRead();
void ForgetPassedOverScan();

#endif
