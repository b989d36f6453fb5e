#include "reading/task/ReadingTask.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "Code/Varden/Environ.h"
#include "document/ManuscriptStore.h"
#include "document/ScanIndex.h"
#include "host/EventQueue.h"
#include "imageinput/OpenQueue.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "reading/StaveFinding.h"
#include "reading/task/CopyPage.h"
#include "reading/task/ReadPage.h"

std::atomic<int> FindingStaves{0};
std::atomic<int> greyblockn{0};
std::atomic<int> ngreyblocks{1};
std::atomic<int> ReadingGrey{0};
std::atomic<bool> g_ReadUsingHNP{false};
bool ShowHandwrittenWarning = true;
int QuickPrefsStage = 0;
ReaderHooks g_ReaderHooks;

namespace {

std::mutex g_threadLock;
std::thread g_worker;
bool g_shownHandwrittenWarning = false;
// The scan whose read last ended without a page on a stop or a failure:
// the read-next chain passes it over until a page is read, or it would be
// started again at once, and again.
int32_t g_passedOver = 0;
bool g_passOver = false;

void ClearReadingFlags() {
  ReadingThread.store(0);
  FindingStaves.store(0);
}

void EngineReaderEvent(int kind) { HandleReaderEvent(kind); }

}  // namespace

void JoinReadingTask() {
  std::lock_guard<std::mutex> hold(g_threadLock);
  if (g_worker.joinable()) g_worker.join();
}

void InstallReaderHooks() {
  environ_setclearflagshook(ClearReadingFlags);
  environ_setreadereventhook(EngineReaderEvent);
  g_ReadScanProgress.start = [] {
    greyblockn.store(0);
    ngreyblocks.store(100);
    updateGreyBlocks(0);
  };
  g_ReadScanProgress.report = updateGreyBlocks;
}

int ReaderCarryOn(int) { return MTcheck(1); }

void PostReaderEvent(int kind) {
  host::PostToMain([kind] { HandleReaderEvent(kind); });
}

int NextScanToRead() {
  if (NumPages >= kMaxPages) return -1;
  for (int i = 0; i < nScans; ++i)
    if ((ScanList[i].flags & SCANFLAG_READ_NEXT) && ScanList[i].status < SCAN_LINKED &&
        !(g_passOver && ScanList[i].globalId == g_passedOver))
      return i;
  return -1;
}

int HandleReaderEvent(int kind) {
  if (kind < kReaderFinished || kind > kReaderEngineFailed) return kEventNotHandled;
  if (g_ReaderHooks.onEvent) g_ReaderHooks.onEvent(kind);
  switch (kind) {
    case kReaderFinished:
      JoinReadingTask();
      // A read the task itself ended leaves its scan being read (or, on a
      // refusal, as it was, with the stop set).
      if (ReadingPage >= 0 && ReadingPage < nScans &&
          (StopReading.load() || ScanList[ReadingPage].status == SCAN_BEING_READ)) {
        g_passOver = true;
        g_passedOver = ScanList[ReadingPage].globalId;
      } else if (readsome) {
        g_passOver = false;
      }
      FinishedRead();
      if (g_ReaderHooks.redrawReadingTint) g_ReaderHooks.redrawReadingTint();
      break;
    case kReaderPageRead:
      JoinReadingTask();
      CopyReadPageToOutput();
      break;
    case kReaderProgress:
      if (g_ReaderHooks.redrawPane) g_ReaderHooks.redrawPane();
      if (g_ReaderHooks.redrawReadingTint) g_ReaderHooks.redrawReadingTint();
      break;
    case kReaderReadNext:
      autoReadPages(true);
      break;
    case kReaderEngineFailed:
      JoinReadingTask();
      Msgs_Report(0, 1244);
      break;
  }
  return 0;
}

int ReadManuscript(int page, bool) {
  // One read at a time: a second would wait here for the first, which may
  // itself be waiting for this thread to answer an alert.
  if (ReadingThread.load() != 0) return -1;
  ngreyblocks.store(1);
  greyblockn.store(0);
  ReadingPage = page;
  QuickPrefsStage = 0;
  if (g_ReadUsingHNP.load()) ShowHandwrittenWarningMessage();
  return BeginMultitasking();
}

int BeginMultitasking() {
  ReadingGrey.store(0);
  ReadingThread.store(1);
  FindingStaves.store(0);
  JoinReadingTask();
  // A thread has no queue or weight to set up; the failure texts keep
  // their order so that a failed start reads as before.
  static const char16_t* const kTexts[3] = {u"BeginMultitasking: Could not create queue",
                                            u"BeginMultitasking: Could not create task",
                                            u"BeginMultitasking: Could not set task weight"};
  int failed = g_ReaderHooks.failStartStep;
  if (failed != 1 && failed != 2) {
    try {
      std::lock_guard<std::mutex> hold(g_threadLock);
      // The default stack of a thread here is the process's (8 MiB), above
      // the 1 MiB the recognisers need.
      g_worker = std::thread([] { ReadManuscriptThread(nullptr); });
    } catch (const std::system_error&) {
      failed = 2;
    }
  }
  if (failed < 0 || failed > 3) failed = 0;
  if (failed == 0) return 0;
  for (int k = failed - 1; k < 3; ++k) Error_Report(0, kTexts[k]);
  // A task that never started must not leave the program believing a page
  // is being read: it could never quit or open a score again. (Only the
  // weight comes after the task is running.)
  if (failed != 3) ClearReadingFlags();
  return failed;
}

void EndMultitasking() {
  ClearReadingFlags();
  PostReaderEvent(kReaderFinished);
}

void updateGreyBlocks(int n) {
  if (n == -1) greyblockn.fetch_add(1);
  else greyblockn.store(int((int64_t(n) * ngreyblocks.load()) / 100));
  if (!g_OpeningFiles.load()) PostReaderEvent(kReaderProgress);
}

void updateGreyBlocks_HNP(int n) { updateGreyBlocks(n / 2 + 50); }

void autoReadPages(bool now) {
  if (!now) {
    PostReaderEvent(kReaderReadNext);
    return;
  }
  if (g_ReaderHooks.ViewpagesTestReadNextsForReading) {
    g_ReaderHooks.ViewpagesTestReadNextsForReading();
    return;
  }
  if (ReadingThread.load() != 0) return;
  const int next = NextScanToRead();
  if (next >= 0) ReadManuscript(next, false);
}

void ShowHandwrittenWarningMessage() {
  if (!ShowHandwrittenWarning) return;
  if (g_ReaderHooks.EndDrag) g_ReaderHooks.EndDrag();
  if (g_shownHandwrittenWarning) return;
  g_shownHandwrittenWarning = true;
  if (g_ReaderHooks.ShowHandwrittenWarningModalDlg) g_ReaderHooks.ShowHandwrittenWarningModalDlg();
}

bool ReadingAllowsQuit() {
  if (ReadingThread.load() == 0) return true;
  Msgs_Report(0, 1226);
  return false;
}

void ForgetPassedOverScan() { g_passOver = false; }

bool HandwrittenWarningShown() { return g_shownHandwrittenWarning; }
void ResetHandwrittenWarningForTesting() { g_shownHandwrittenWarning = false; }
