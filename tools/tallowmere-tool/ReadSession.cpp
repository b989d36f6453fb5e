/*
 * Runs the program's own reading of page images without its window and records what happened. Open
 * starts the session, loads the program's data and opens the images as scans; ReadAll then starts
 * the reads and works the main queue until they are done. While it does so, Observe receives the
 * reader's events and turns them into the session's event list and outcomes. Much of the state is
 * global, such as the scan list, readScan and the hooks, so one session can read at a time. The
 * functions at the end write staves and page records as JSON.
 */
#include "ReadSession.h"

#include <chrono>
#include <filesystem>

#include "ToolCommand.h"
#include "app/Wiring.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/ScanIndex.h"
#include "editor/EditBlock.h"
#include "editor/ReadPageFlags.h"
#include "host/EventQueue.h"
#include "imageinput/OpenDocuments.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Progress.h"
#include "platform/Fonts.h"
#include "platform/ReadingState.h"
#include "platform/WorkFolder.h"
#include "document/PageRecord.h"
#include "reading/task/CopyPage.h"
#include "reading/task/ReadingTask.h"
#include "rendering/EditorState.h"
#include "rendering/MusicFont.h"
#include "rendering/OutimageHeight.h"
#include "rendering/PassDrawing.h"
#include "ui/ViewPages.h"

namespace tool {
namespace {

// The event hook is a plain function without a session argument, so ReadAll leaves its session
// here for the length of the reads.
ReadSession* g_session = nullptr;

// A page's events build on each other: the page-read event stores the counts, and the event that
// ends the scan uses them for its outcome. The events progress, progress, page read, progress are
// kept as three entries, while progressEvents counts all 3 progress calls.
void Observe(int kind) {
  if (!g_session) return;
  // Progress comes in runs: one 3 stands for each run.
  if (kind != kReaderProgress || g_session->events.empty() || g_session->events.back() != kReaderProgress)
    g_session->events.push_back(kind);
  if (kind == kReaderProgress) ++g_session->progressEvents;
  if (kind == kReaderFinished || kind == kReaderEngineFailed) {
    // Called before the outcome is put together, so it still finds the reader's globals as the
    // read left them, and outcomes does not yet hold this scan.
    if (g_session->afterRead) g_session->afterRead();
    ReadOutcome o;
    o.scan = ReadingPage;
    // The bounds are tested because ReadingPage can lie outside the images known to the session;
    // the image name then stays empty.
    if (ReadingPage >= 0 && ReadingPage < int(g_session->scanImages.size())) o.image = g_session->scanImages[size_t(ReadingPage)];
    // The order of these tests matters. A refusal for want of page space also has StopReading set,
    // so it must be recognised before the plain "stopped".
    if (kind == kReaderEngineFailed) o.status = "failed";
    else if (NumPages >= kMaxPages && StopReading.load() && !readsome) o.status = "refused";
    else if (StopReading.load()) o.status = "stopped";
    else o.status = readsome ? "read" : "nothing";
    // readPage counts as a result of this scan when something was read; for any other status 0 is
    // given.
    o.readPage = o.status == "read" ? readPage : 0;
    if (ReadingPage >= 0 && ReadingPage < nScans && (ScanList[ReadingPage].flags & SCANFLAG_STAVE_MESSAGE))
      o.reason = int((ScanList[ReadingPage].flags >> 8) & 0xFF);
    o.staves = g_session->pendingStaves;
    o.systems = g_session->pendingSystems;
    // Cleared once used, so that a following scan that ends without a page-read event does not
    // report this one's staves.
    g_session->pendingStaves = g_session->pendingSystems = 0;
    g_session->outcomes.push_back(o);
  } else if (kind == kReaderPageRead) {
    // Taken down now, from readScan, because the outcome is made at a later event.
    g_session->pendingStaves = readScan.nStaves;
    int systems = 0;
    for (int s = 0; s < readScan.nStaves; ++s)
      if (s == 0 || readScan.staves[s].system != readScan.staves[s - 1].system) ++systems;
    g_session->pendingSystems = systems;
  }
}

}  // namespace

// On failure the message is in *error and the set-up done so far stays in place. On success
// scanImages has one entry for each scan opened here, and each scan is marked for reading, which
// ReadAll then starts.
bool ReadSession::Open(const std::vector<std::string>& images, const std::string& out, std::string* error) {
  if (!session.Start(images.front(), out, error)) return false;
  // The recognisers' data, loaded as the program loads it at start-up.
  static bool loaded = false;
  // This data belongs to the process, not to the session, so a second session skips it. The steps
  // after the block are repeated for each session.
  if (!loaded) {
    LoadStartupData();
    // A page copied into the score is laid out once, without drawing, for
    // its same-time flags, as the program does.
    Font2_ClaimStartupFonts();
    CMusicFont::RegisterFont();
    CMusicFont::InitSymbols();
    InstallPageDrawing();
    setupEditor();
  }
  loaded = true;
  SetUnitFactors();
  passdraw::SetZoomFactor(1.0);
  // Each page copied into the score gets its same-time flags worked out at once through this hook.
  g_CopyPageHooks.pageCopied = [](int page) { UpdateSameTimeFlagsOfPage(page); };
  initialiseZodedUruraFolder();
  setupScanned();
  EmptyManuscriptStore();
  imageinput::ProgressRecord().quiet = true;
  UsePageStoreForOpenedPages();
  g_OpenQueueLinks.autoReadPages = nullptr;  // the reads start once all are in
  InstallReaderHooks();
  // The reads go through the pane's queue, in list order, as in the program.
  g_ReaderHooks.ViewpagesTestReadNextsForReading = ViewpagesTestReadNextsForReading;
  // All the files are checked before the first is opened, so a mistyped name ends the call with no
  // scan added.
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
    // A document can add more than one scan, and each is given the name of its image, so that
    // scanImages can be indexed by scan number. A file of three pages followed by one of a single
    // page gives the first name three times and then the second.
    for (int k = before; k < nScans; ++k) scanImages.push_back(images[i]);
    // No new scan means that the document failed to open. The session's first message, when there
    // is one, gives the reason.
    if (nScans == before) {
      *error = images[i] + ": " + (session.firstMessage.empty() ? "the image could not be opened" : session.firstMessage);
      return false;
    }
  }
  // Marked once all the images are in, so the queue sees the complete list when reading begins.
  for (int i = 0; i < nScans; ++i) ScanList[i].flags |= SCANFLAG_READ_NEXT;
  return true;
}

// Needs a successful Open first. Returns when all the reads have ended, with their results in
// events and outcomes.
void ReadSession::ReadAll() {
  // The session is set before the hook is connected, and the hook is disconnected before the
  // session is cleared, so an event does not find one without the other.
  g_session = this;
  g_ReaderHooks.onEvent = Observe;
  autoReadPages(true);
  for (;;) {
    host::DrainMainQueue();
    // Both conditions are needed: with no reading thread running, a waiting task may still start
    // the next scan, and with an empty queue a running thread may still post to it.
    if (ReadingThread.load() == 0 && host::PendingMainTasks() == 0) break;
    // The time limit makes the loop look at the thread again even when no task arrives.
    host::WaitForMainTask(std::chrono::milliseconds(20));
  }
  JoinReadingTask();
  // Runs what the thread posted just before it ended, while Observe is still connected; otherwise
  // those last events would be lost.
  host::DrainMainQueue();
  g_ReaderHooks.onEvent = nullptr;
  g_session = nullptr;
}

namespace {

std::string Items(const appenditure* items, int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    const appenditure& a = items[i];
    out += (i ? "," : "") + Json()
                                .Int("x1", a.x1).Int("x2", a.x2).Int("y1", a.y1).Int("y2", a.y2).Int("code", a.code)
                                .Int("dubiousness", a.dubiousness).Int("stave", a.stave).Int("value", a.value)
                                .Int("source", a.source).Text();
  }
  return out + "]";
}

}  // namespace

// The names are those that pagejson::ReadStave takes, so a stave written here can be read back
// from the same fields.
std::string StavesJson(const stave* staves, int n) {
  std::string out = "[";
  for (int s = 0; s < n; ++s) {
    const stave& v = staves[s];
    out += (s ? "," : "") + Json()
                                .Int("xst", v.xst).Int("xen", v.xen).Int("y1", v.y1).Int("y2", v.y2)
                                .Int("nlines", v.nlines).Int("thick", v.thick).Int("slope", v.slope)
                                .Int("group", v.group).Int("ingroup", v.ingroup).Int("xmid", v.xmid)
                                .Int("ymid", v.ymid).Int("yend", v.yend).Int("kind", v.kind).Num("gap1", v.gap1)
                                .Int("splitxen", v.splitxen).Int("splitxst", v.splitxst).Text();
  }
  return out + "]";
}

// pageStaves may be null; otherwise it needs one entry for each note, in the order of the notes.
// Some fields, such as "part", "layer" and "spread", are for the reader of the dump and are not
// taken in again by the pagejson functions.
std::string GroupJson(const PageArrays& a, const int* pageStaves) {
  std::string sy = "[", no = "[", sl = "[", ha = "[";
  for (int i = 0; i < a.symbolCount; ++i) {
    const symbol& y = a.symbols[i];
    sy += (i ? "," : "") + Json()
                               .Int("code", y.code).Int("value", y.value).Int("topPos", y.topPos)
                               .Int("bottomPos", y.bottomPos).Int("x1", y.x1).Int("x2", y.x2)
                               .Int("dubiousness", y.dubiousness).Int("itemFlag", y.itemFlag).Int("stave", y.stave)
                               .Int("certainty", y.certainty).Int("part", y.part).Int("ownBonus", y.ownBonus).Int("refY", y.refY)
                               .Int("gap", y.gap).Raw("items", Items(y.items, y.itemCount)).Text();
  }
  for (int i = 0; i < a.noteCount; ++i) {
    const note& m = a.notes[i];
    std::string len = "[", off = "[";
    // All four stem slots are written whether in use or not, so the position in the list is the
    // slot number. Of each tailX pair the first element is given, as ReadNote expects.
    for (int k = 0; k < 4; ++k) {
      len += (k ? "," : "") + std::to_string(m.tailLen[k]);
      off += (k ? "," : "") + std::to_string(m.tailX[k][0]);
    }
    Json j;
    if (pageStaves) j.Int("pageStave", pageStaves[i]);
    no += (i ? "," : "") + j
                               .Int("x1", m.x1).Int("x2", m.x2).Int("y1", m.y1).Int("y2", m.y2).Int("pos", m.pos)
                               .Int("type", m.type).Int("dots", m.dots).Int("dodgy", m.dodgy).Int("stave", m.stave)
                               .Int("ledgerRead", m.ledgerRead).Int("certainty", m.certainty).Int("bonus", m.bonus).Int("tailDown", m.tailDown)
                               .Int("tailRight", m.tailRight).Int("beamed", m.beamed).Int("beamRight", m.beamRight)
                               .Int("beamTop", m.beamTop).Int("beamBottom", m.beamBottom).Int("layer", m.layer)
                               .Raw("tailLen", len + "]").Raw("tailX", off + "]").Int("voice", m.voice)
                               .Int("fret", m.fret).Int("small", m.small).Int("crossHead", m.crossHead)
                               .Int("tupletCount", m.tupletCount).Int("tupletNormal", m.tupletNormal)
                               .Int("tupletId", m.tupletId).Int("groupId", m.groupId)
                               .Raw("items", Items(m.items, m.nItems)).Text();
  }
  for (int i = 0; i < a.slurCount; ++i) {
    const slurtie& v = a.slurs[i];
    sl += (i ? "," : "") + Json()
                               .Int("x1", v.x1).Int("y1", v.y1).Int("x2", v.x2).Int("y2", v.y2)
                               .Int("centre", v.centre).Int("height", v.height).Text();
  }
  for (int i = 0; i < a.hairpinCount; ++i) {
    const hairpin& v = a.hairpins[i];
    ha += (i ? "," : "") + Json()
                               .Int("x1", v.x1).Int("y1", v.y1).Int("x2", v.x2).Int("y2", v.y2)
                               .Int("stavemid", v.stavemid).Int("spread", v.spread).Int("flags", v.flags).Text();
  }
  return Json()
      .Raw("symbols", sy + "]")
      .Raw("notes", no + "]")
      .Raw("slurs", sl + "]")
      .Raw("hairpins", ha + "]")
      .Text();
}

// The resolution comes from the global readScan and not from the arguments, so call this while
// readScan still describes the page that the staves belong to. The stage and first values are
// passed through unchanged.
std::string RecordsJson(const char* stage, const stave* staves, int n, const PageArrays& a, int first,
                        const int* pageStaves) {
  return Json()
      .Str("stage", stage)
      .Int("first", first)
      .Int("dpi", readScan.dpi)
      .Raw("staves", StavesJson(staves, n))
      .Raw("group", GroupJson(a, pageStaves))
      .Text();
}

}  // namespace tool
