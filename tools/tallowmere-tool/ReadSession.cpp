#include "ReadSession.h"

#include <chrono>
#include <filesystem>

#include "ToolCommand.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/ScanIndex.h"
#include "host/EventQueue.h"
#include "imageinput/OpenDocuments.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Progress.h"
#include "platform/ReadingState.h"
#include "platform/WorkFolder.h"
#include "document/PageRecord.h"
#include "reading/task/ReadingTask.h"

namespace tool {
namespace {

ReadSession* g_session = nullptr;

void Observe(int kind) {
  if (!g_session) return;
  // Progress comes in runs: one 3 stands for each run.
  if (kind != kReaderProgress || g_session->events.empty() || g_session->events.back() != kReaderProgress)
    g_session->events.push_back(kind);
  if (kind == kReaderProgress) ++g_session->progressEvents;
  if (kind == kReaderFinished || kind == kReaderEngineFailed) {
    ReadOutcome o;
    o.scan = ReadingPage;
    if (ReadingPage >= 0 && ReadingPage < int(g_session->scanImages.size())) o.image = g_session->scanImages[size_t(ReadingPage)];
    if (kind == kReaderEngineFailed) o.status = "failed";
    else if (NumPages >= kMaxPages && StopReading.load() && !readsome.load()) o.status = "refused";
    else if (StopReading.load()) o.status = "stopped";
    else o.status = readsome.load() ? "read" : "nothing";
    o.readPage = o.status == "read" ? readPage : 0;
    if (ReadingPage >= 0 && ReadingPage < nScans && (ScanList[ReadingPage].flags & SCANFLAG_STAVE_MESSAGE))
      o.reason = int((ScanList[ReadingPage].flags >> 8) & 0xFF);
    o.staves = g_session->pendingStaves;
    o.systems = g_session->pendingSystems;
    g_session->pendingStaves = g_session->pendingSystems = 0;
    g_session->outcomes.push_back(o);
  } else if (kind == kReaderPageRead) {
    g_session->pendingStaves = readScan.nStaves;
    int systems = 0;
    for (int s = 0; s < readScan.nStaves; ++s)
      if (s == 0 || readScan.staves[s].system != readScan.staves[s - 1].system) ++systems;
    g_session->pendingSystems = systems;
  }
}

}  // namespace

bool ReadSession::Open(const std::vector<std::string>& images, const std::string& out, std::string* error) {
  if (!session.Start(images.front(), out, error)) return false;
  initialiseZodedUruraFolder();
  setupScanned();
  EmptyManuscriptStore();
  imageinput::ProgressRecord().quiet = true;
  UsePageStoreForOpenedPages();
  g_OpenQueueLinks.autoReadPages = nullptr;  // the reads start once all are in
  InstallReaderHooks();
  std::vector<std::string> absolute;
  for (const std::string& image : images) {
    std::error_code ec;
    absolute.push_back(std::filesystem::absolute(image, ec).lexically_normal().string());
    if (!std::filesystem::is_regular_file(absolute.back(), ec)) {
      *error = image + ": no such file";
      return false;
    }
  }
  // One image at a time, so that each scan knows its image.
  for (size_t i = 0; i < absolute.size(); ++i) {
    const int before = nScans;
    HandleDocuments({absolute[i]});
    for (int k = before; k < nScans; ++k) scanImages.push_back(images[i]);
    if (nScans == before) {
      *error = images[i] + ": " + (session.firstMessage.empty() ? "the image could not be opened" : session.firstMessage);
      return false;
    }
  }
  for (int i = 0; i < nScans; ++i) ScanList[i].flags |= SCANFLAG_READ_NEXT;
  return true;
}

void ReadSession::ReadAll() {
  g_session = this;
  g_ReaderHooks.onEvent = Observe;
  autoReadPages(true);
  for (;;) {
    host::DrainMainQueue();
    if (ReadingThread.load() == 0 && host::PendingMainTasks() == 0) break;
    host::WaitForMainTask(std::chrono::milliseconds(20));
  }
  JoinReadingTask();
  host::DrainMainQueue();
  g_ReaderHooks.onEvent = nullptr;
  g_session = nullptr;
}

std::string RecordsJson(const char* stage, const stave* staves, int n, const PageArrays& a, int first) {
  std::string st = "[", sy = "[", no = "[";
  for (int s = 0; s < n; ++s) {
    const stave& v = staves[s];
    st += (s ? "," : "") + Json()
                               .Int("xst", v.xst).Int("xen", v.xen).Int("y1", v.y1).Int("y2", v.y2)
                               .Int("nlines", v.nlines).Int("group", v.group).Int("ingroup", v.ingroup)
                               .Int("kind", v.kind).Text();
  }
  for (int i = 0; i < a.symbolCount; ++i) {
    const symbol& y = a.symbols[i];
    sy += (i ? "," : "") + Json()
                               .Int("code", y.code).Int("value", y.value).Int("stave", y.stave).Int("x1", y.x1)
                               .Int("x2", y.x2).Int("topPos", y.topPos).Int("bottomPos", y.bottomPos)
                               .Int("certainty", y.certainty).Int("dubiousness", y.dubiousness)
                               .Int("ownBonus", y.ownBonus).Text();
  }
  for (int i = 0; i < a.noteCount; ++i) {
    const note& m = a.notes[i];
    no += (i ? "," : "") + Json()
                               .Int("stave", m.stave).Int("x1", m.x1).Int("x2", m.x2).Int("y1", m.y1).Int("y2", m.y2)
                               .Int("pos", m.pos).Int("type", m.type).Int("dots", m.dots)
                               .Int("certainty", m.certainty).Int("dodgy", m.dodgy).Int("bonus", m.bonus)
                               .Int("tailDown", m.tailDown).Int("items", m.nItems).Text();
  }
  return Json()
      .Str("stage", stage)
      .Int("first", first)
      .Raw("staves", st + "]")
      .Raw("symbols", sy + "]")
      .Raw("notes", no + "]")
      .Int("slurs", a.slurCount)
      .Int("hairpins", a.hairpinCount)
      .Text();
}

}  // namespace tool
