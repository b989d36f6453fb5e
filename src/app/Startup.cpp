/*
 * Takes the program from its command line to its exit: ParseCommandLine fills the options, and
 * RunTallowmere carries them through numbered stages, the event loop and ShutDown. Some failures
 * go through EndAtOnce, which leaves with status 1 and saves no choices. Others set `quit`, which
 * lets the remaining start-up stages run, skips the loop and still goes through the whole
 * shut-down. Headless, a timer takes the user's place, sending the commands one by one and then
 * Quit.
 */
#include "app/Startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/Wiring.h"
#include "document/Backup.h"
#include "document/InstrumentFiles.h"
#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/RecentFiles.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "host/Alert.h"
#include "host/DialogAnswers.h"
#include "host/Clock.h"
#include "host/DisplayLayer.h"
#include "host/EventQueue.h"
#include "host/Events.h"
#include "host/ResourceFolder.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/ScanNames.h"
#include "imageinput/Scanning.h"
#include "pagetext/DirectionWords.h"
#include "pagetext/TextOutlines.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/Mem.h"
#include "platform/Menu.h"
#include "platform/Msgs.h"
#include "platform/NullEvents.h"
#include "platform/Preferences.h"
#include "platform/ReadingState.h"
#include "platform/WorkFolder.h"
#include "recognition/LineTemplates.h"
#include "recognition/OutlineTracer.h"
#include "recognition/ShapeSampling.h"
#include "recognition/SymbolTemplates.h"
#include "rendering/MusicFont.h"
#include "text/TextTemplates.h"
#include "ui/AppDispatch.h"
#include "ui/Choices.h"
#include "ui/DesktopDocuments.h"
#include "ui/Playback.h"
#include "ui/SecondStart.h"
#include "ui/Startup.h"
#include "ui/Toolbars.h"
#include "ui/WindowAnswers.h"
#include "ui/WindowStandIns.h"

char CurrentAnsiFilePath[261];

namespace {

bool g_Trace = false;
// The list lives inside the function, so it is built on first use and Trace can be called at any
// time.
std::vector<std::string>& TraceLines() {
  static std::vector<std::string> lines;
  return lines;
}
uint64_t g_TraceStart = 0;
// Each line with the time since start-up began, for bench/startup.
void Trace(const std::string& line) {
  // The line is kept even without --trace, and without its time; only the printed copy carries the
  // milliseconds.
  TraceLines().push_back(line);
  if (g_Trace)
    std::fprintf(stderr, "%s [%.2f ms]\n", line.c_str(),
                 double(host::MonotonicMicroseconds() - g_TraceStart) / 1000.0);
}
void Stage(int n, const char* what) { Trace("start-up " + std::to_string(n) + ": " + what); }
void Step(int n, const char* what) { Trace("DedaduzUV_Initialise " + std::to_string(n) + ": " + what); }
void Down(int n, const char* what) { Trace("shut-down " + std::to_string(n) + ": " + what); }

// The page-image areas of stage 13; each grows when its page is loaded.
void* g_ImageAreas[4] = {};
// Zero in either timer means none is installed, which ShutDown tests before removing it.
host::TimerId eventLoopTimer = 0;
host::TimerId g_IdleTimer = 0;

// A variable that is set but empty counts as no display.
bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// Accepts digits and commas only, with no sign or space. "23806,32017" gives two numbers; "1,,2"
// and an empty text are refused. The output is cleared first and may hold the leading numbers
// after a refusal.
bool ParseNumbers(const std::string& text, std::vector<int32_t>* out) {
  out->clear();
  size_t i = 0;
  // The `<=` lets the loop see an empty item after a last comma: for "1," the second pass starts
  // at 2, the text's size, finds nothing and refuses. For "1" the next start is 2, past the size
  // of 1, and the loop ends.
  while (i <= text.size()) {
    size_t j = text.find(',', i);
    if (j == std::string::npos) j = text.size();
    const std::string item = text.substr(i, j - i);
    // Nine digits give at most 999999999, which fits an int32_t, so the conversion below cannot
    // overflow.
    if (item.empty() || item.size() > 9) return false;
    for (char c : item)
      if (c < '0' || c > '9') return false;
    out->push_back(int32_t(std::stol(item)));
    i = j + 1;
  }
  return !out->empty();
}

// Stage 2: the resource folder stands for the application's folder.
bool FindApplicationFolder() {
  const std::string folder = host::ResourceFolder("XxXData");
  if (folder.empty()) return false;
  FSSpec spec;
  spec.path = folder;
  char16_t path[kMaxPathUnits + 1] = {};
  if (GetFullSemiPosixPath(&spec, path, kMaxPathUnits + 1) != 0) return false;
  const size_t n = std::char_traits<char16_t>::length(path);
  // The colon goes at index n and the terminator at n + 1, and the last index of `path` is
  // kMaxPathUnits.
  if (n + 1 > size_t(kMaxPathUnits)) return false;
  path[n] = u':';
  path[n + 1] = 0;
  std::memcpy(CurrentFilePath, path, sizeof(char16_t) * (n + 2));
  return true;
}

// Stage 3: the same folder as a classic path of bytes. One that does not
// fit in 258 bytes is refused: cut short it would name another folder.
bool FormAnsiPath() {
  const std::string folder = host::ResourceFolder("XxXData");
  if (folder.empty() || folder.size() > 258) return false;
  // A leading slash is dropped and the others become colons, so "/opt/data" gives "opt:data:". The
  // longest case, 258 bytes without a leading slash, takes 260 of the 261 bytes with its colon and
  // terminator.
  std::string classic = folder.substr(folder[0] == '/' ? 1 : 0);
  for (char& c : classic)
    if (c == '/') c = ':';
  classic += ':';
  std::memcpy(CurrentAnsiFilePath, classic.c_str(), classic.size() + 1);
  return true;
}

// The cheap tests come first; the icon hook is called only when they find nothing, and a non-zero
// answer from it means busy. With no hook installed that test is passed over.
bool Idle() {
  if (ReadingThread.load() != 0 || g_NFilesToOpen > 0 || host::PendingMainTasks() > 0) return false;
  const auto& busy = StartupHooksInUse().updateSelPageIcons;
  return !(busy && busy());
}

// The first time the program is idle is traced; headless, the commands
// then run one at a time, each once the program is idle again, and then
// the Quit command.
void WatchForIdle(bool headless, std::vector<int32_t> commands) {
  // The callback outlives this function and its captures are const, so what changes between ticks
  // is held through shared pointers.
  auto pending = std::make_shared<std::vector<int32_t>>(std::move(commands));
  auto next = std::make_shared<size_t>(0);
  auto idleTicks = std::make_shared<int>(0);
  auto seen = std::make_shared<bool>(false);
  g_IdleTimer = host::InstallLoopTimer(50000, 50000, [headless, pending, next, idleTicks, seen] {
    if (!Idle()) {
      *idleTicks = 0;
      return;
    }
    // Two idle ticks in a row are needed before anything happens, and a busy one starts the count
    // again. With windows, tick 2 writes the trace line and the count then rests at 3, so a long
    // idle spell is traced once. Headless, the count returns to 0, so every command waits for two
    // fresh idle ticks.
    if (*idleTicks < 3) ++*idleTicks;
    if (*idleTicks < 2) return;
    if (!headless) {
      // Each return to idle is traced (a script knows its reads are done).
      if (*idleTicks == 2) Trace(*seen ? "idle again" : "first idle");
      *seen = true;
      return;
    }
    *idleTicks = 0;
    if (!*seen) Trace("first idle");
    *seen = true;
    // Past the end of the list the command is Quit: with the single command 23806, the first idle
    // spell sends 23806 and the second sends Quit. An empty list quits at the first.
    const uint32_t command = *next < pending->size() ? uint32_t((*pending)[*next]) : kCommandQuit;
    // Moved on before the event is sent, so a tick that arrives while the command is still being
    // handled cannot send the same one twice.
    ++*next;
    host::Event e(kCommandClass, kEventCommandProcess);
    HICommand c;
    c.commandID = command;
    e.Set(kParamCommand, c);
    host::SendEvent(nullptr, e);
    if (command == kCommandQuit && !quit) {
      // Nobody is there to answer a refused quit: the program ends all the same.
      std::fprintf(stderr, "Tallowmere: the quit was refused; ending the headless run\n");
      quit = true;
      host::QuitLoop();
    }
  });
}

void FreeImageAreas() {
  for (void*& a : g_ImageAreas)
    if (a) Mem_Free(&a);
}

// Runs after a failed start too, when `quit` was set part of the way through DedaduzUV_Initialise.
// The freeing calls here must therefore accept tables and lists that were never built.
void ShutDown() {
  Down(1, "DedaduzUV_ClearUp");
  DedaduzUV_ClearUp();
  Down(2, "updateGChoices, saveChoices");
  updateGChoices();
  saveChoices();
  Down(3, "free the page-image areas");
  FreeImageAreas();
  Down(4, "free the tables, templates, instrument names and word lists");
  FreeSamplingTables();
  FreeOMRSymbols();
  FreeInstrumentFiles();
  FreeDirectionWords();
  FreeShapeTable();
  Down(5, "dispose of the score's item streams");
  for (int k = 0; k < kManSlots; ++k) {
    DisposeManHandle(k);
    DisposeManHandleT(k);
  }
  Down(6, "write the preferences");
  Prefs_Synchronise();
  Down(7, "remove the event-loop timer and the drop handler");
  if (eventLoopTimer) host::RemoveLoopTimer(eventLoopTimer);
  eventLoopTimer = 0;
  // Still zero when the event loop was skipped, because the idle watch is installed just before
  // the loop.
  if (g_IdleTimer) host::RemoveLoopTimer(g_IdleTimer);
  g_IdleTimer = 0;
  Down(8, "release colour tables, icons, cursors, pictures and strips");
  ReleaseStartupResources();
  Down(9, "delete the drawing lock");
  GFX_Closedown();
}

// Ends the program at once: no shut-down stage runs, so the choices are
// not written and the work folder is left as it is.
int EndAtOnce(int message) {
  // Stages 2 and 3 come here before the page store is claimed, and a headless run never started
  // the display layer, so both calls below must accept having nothing to undo.
  Msgs_Report(0, message);
  ReleasePageStore();
  host::StopDisplayLayer();
  return 1;
}

}  // namespace

// One shared object, handed out by reference; a test sets its fields before calling RunTallowmere.
StartupFaults& StartupFaultsInUse() {
  static StartupFaults faults;
  return faults;
}

const std::vector<std::string>& StartupTraceLines() { return TraceLines(); }

std::string UsageText() {
  return "usage: tallowmere [--headless] [--trace] [--commands=N,...] [--alert-answers=A,...]\n"
         "                  [--dialog-answers=FILE] [--help] [--version] [FILE...]\n"
         "  --headless          run without windows (also when there is no display)\n"
         "  --trace             write each stage of start-up and shut-down on standard error\n"
         "  --commands=N,...    headless: run these command numbers once idle, then quit\n"
         "  --alert-answers=... the item chosen in each alert, in order (headless)\n"
         "  --dialog-answers=F  the answers of the file and print dialogs (headless)\n"
         "  FILE...             TIFF, BMP, PDF files and score documents to open\n";
}

// The options are reset first, and a refusal leaves those read so far in place, so the caller
// should use them only after true. When an option is repeated, the last value replaces the earlier
// one.
bool ParseCommandLine(const std::vector<std::string>& args, StartupOptions* o, std::string* error) {
  *o = StartupOptions();
  bool filesOnly = false;
  for (const std::string& a : args) {
    // Matches by prefix and writes the rest to `out` only on a match. For "--commands=23806" the
    // name is 11 characters long and the value is "23806".
    auto value = [&](const char* name, std::string* out) {
      const size_t n = std::strlen(name);
      if (a.compare(0, n, name) != 0) return false;
      *out = a.substr(n);
      return true;
    };
    std::string v;
    // After "--" everything is a document, which is how a file whose name begins with a dash can
    // be opened.
    if (filesOnly || a.empty() || a[0] != '-') {
      o->documents.push_back(a);
    } else if (a == "--") {
      filesOnly = true;
    } else if (a == "--headless") {
      o->headless = true;
    } else if (a == "--trace") {
      o->trace = true;
    } else if (a == "--help" || a == "-h") {
      o->help = true;
    } else if (a == "--version") {
      o->version = true;
    } else if (value("--commands=", &v)) {
      if (!ParseNumbers(v, &o->commands)) {
        *error = "--commands takes command numbers such as 23806,32017";
        return false;
      }
    } else if (value("--alert-answers=", &v)) {
      // The numbers are parsed only to check them; the text itself is kept, as
      // SetScriptedAnswersFromText takes text.
      std::vector<int32_t> items;
      if (!ParseNumbers(v, &items)) {
        *error = "--alert-answers takes item numbers such as 1,2,1";
        return false;
      }
      o->alertAnswersGiven = true;
      o->alertAnswers = v;
    } else if (value("--dialog-answers=", &v)) {
      if (v.empty()) {
        *error = "--dialog-answers takes a file";
        return false;
      }
      o->dialogAnswers = v;
    } else {
      *error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

// Both failures set `quit` and return, leaving the later steps undone; the caller is expected to
// look at `quit`.
void DedaduzUV_Initialise() {
  Step(1, "shapeCoord");
  shapeCoord = nullptr;
  Step(2, "scfactors and outlTable");
  if (StartupFaultsInUse().failAllocationsAtStage == 17) Mem_FailAllocationsForTesting(0);
  const bool tables = BuildSamplingTables();
  // Switched back before the result is tested, so the forced failure covers the sampling tables
  // alone and not the way out.
  Mem_FailAllocationsForTesting(-1);
  if (!tables) {
    quit = true;
    return;
  }
  Step(3, "the score's streams, instrument names and page count");
  for (int k = 0; k < kManSlots; ++k) {
    DisposeManHandle(k);
    manuscriptPtr[k] = 0;
  }
  for (auto& name : StaveInstrument) name[0] = 0;
  openScan.nScoreStaves = 0;
  NumPages = 0;
  CurrentPage = 0;
  fillPageNum();
  Step(4, "scfactors and Darkness");
  Step(5, "createOMRSymbols, createLineData");
  createLineData();
  createOMRSymbols(host::ResourceFolder("XxXData"));
  Step(6, "Resources:otable");
  LoadOutlineTable(host::ResourceFolder("otable") + "/otable");
  Step(7, "export paths and names");
  for (char16_t* p : {manscrptPath, ManFileChecked, midiPath, xmlPath, niffPath, wavePath, qtmPath, aiffPath})
    p[0] = 0;
  imageinput::lastScName = u"!*Use*Default*!";
  Step(8, "setOutputSize, setupScanned, setupEditor, updateScanIcons, the icons, InitSymbols");
  outputSaved = false;
  ShownPage().dispWinSizeY = -1;
  setOutputSize(true);
  setupScanned();
  // LoadStartupData calls this function without installing the hooks itself, so each hook is
  // tested before it is called.
  if (StartupHooksInUse().setupEditor) StartupHooksInUse().setupEditor();
  updateScanIcons();
  if (StartupHooksInUse().updateSelPageIcons) StartupHooksInUse().updateSelPageIcons();
  updatePageIcons();
  CMusicFont::RegisterFont();
  CMusicFont::InitSymbols();
  Step(9, "claim the 33 fonts");
  Font2_ClaimStartupFonts();
  Step(10, "lastclef, getWaitScanned");
  for (int k = 0; k < kPageSlots; ++k) {
    lastclef[k] = 2;
    lastclefshift[k] = 0;
  }
  if (StartupHooksInUse().getWaitScanned) StartupHooksInUse().getWaitScanned();
  Step(11, "the six instrument-name files");
  char16_t resources[kMaxPathUnits + 1] = {};
  // The files are loaded only if the path could be formed; a failure of either stops the start
  // here, before the text data and the languages are loaded.
  if (!File_ProgramPath(host::ResourceFolder("instrtext"), resources, kMaxPathUnits + 1) ||
      !LoadInstrumentFiles(resources)) {
    quit = true;
    return;
  }
  Step(12, "loadNewTextDataFile, checkAvailableDRSLanguages");
  loadNewTextDataFile();
  LoadDirectionWordsAtStartup();
  checkAvailableDRSLanguages();
}

// Runs first in the shut-down, while the tables, the item streams and the drawing lock still
// exist.
void DedaduzUV_ClearUp() {
  deleteTempData();
  twainfinit();
  clearUpBackup();
  updateScanned();
  CMusicFont::DeleteSymbols();
  aboutpict.reset();
  char16_t pdf[kMaxPathUnits + 1] = {};
  MakeZodedUruraFileName(pdf, u"PDF");
  File_WipeDirectory(pdf);
}

// Clears the trace and `quit` first, so a second run in the same process does not inherit them.
// Besides 0 and 1 it answers 2 when the dialog answers cannot be loaded.
int RunTallowmere(const StartupOptions& o) {
  g_Trace = o.trace;
  g_TraceStart = host::MonotonicMicroseconds();
  TraceLines().clear();
  quit = false;
  bool headless = o.headless || !HaveDisplay();
  // Set before the first stage, since an alert can come as early as stage 2.
  if (o.alertAnswersGiven) host::SetScriptedAnswersFromText(o.alertAnswers);
  if (!o.dialogAnswers.empty()) {
    std::string why;
    if (!host::LoadDialogAnswers(o.dialogAnswers, &why)) {
      std::fprintf(stderr, "Tallowmere: %s\n", why.c_str());
      return 2;
    }
  }

  Stage(1, "the display, the signals, the event queue");
  if (!headless) {
    std::string why;
    if (!host::StartDisplayLayer(&why)) {
      std::fprintf(stderr, "Tallowmere: %s (--headless runs without windows)\n", why.c_str());
      return 1;
    }
  }
  // A quit signal from now on waits for the loop.
  InstallQuitSignals();
  host::DrainMainQueue();

  Stage(2, "the application folder");
  if (!FindApplicationFolder()) return EndAtOnce(638);
  Stage(3, "the application folder's classic path");
  if (!FormAnsiPath()) return EndAtOnce(638);

  Stage(4, "the work folder and the page store");
  // If the work folder cannot be set up, or its path cannot be formed, no claim is made and
  // start-up carries on.
  if (SetUpWorkFolder()) {
    // One program on a page store: a second start hands its documents to
    // the running one and ends.
    const std::u16string store = std::u16string(ZodedUruraPath) + u":ZodedUrura_v5";
    std::string folder, why;
    if (File_PosixPath(store.c_str(), &folder)) {
      // The two outcomes that end here stop the display layer but do not release the store, which
      // this start does not hold. Handing the documents over counts as success and answers 0.
      switch (ClaimPageStore(folder, o.documents, &why)) {
        case PageStoreClaim::Taken: break;
        case PageStoreClaim::HandedOver: host::StopDisplayLayer(); return 0;
        case PageStoreClaim::Refused:
          std::fprintf(stderr, "%s\n", why.c_str());
          host::StopDisplayLayer();
          return 1;
      }
    }
  }

  Stage(5, "the autosave backup");
  // The question is asked here, but the answer waits until stage 26, when the windows, the data
  // and the dispatcher are in place.
  const bool restore = AskToRestoreBackup();
  Stage(6, "hInst, the arrow pointer");
  Stage(7, "playback");
  CanPlaybackMIDI = IsQuickTimeInstalled();
  Stage(8, "the callbacks and the program's hooks");
  // Must come before stage 17, which calls the setupEditor and getWaitScanned hooks, and stage 27,
  // which calls SortViewPages; a hook still empty is passed over in silence.
  InstallProgramHooks();
  // The modal filter: alerts become the dialog kit's dialogs on a display.
  if (!headless) InstallDialogAlerts();
  Stage(9, "the system version");
  // A fault value of 0 selects kSystemVersion, 0x1040, which passes. A test value of 0x0850 is
  // below 0x0860 and ends the program with message 639.
  const uint32_t sysv = StartupFaultsInUse().systemVersion ? StartupFaultsInUse().systemVersion : kSystemVersion;
  if (sysv < 0x0860) return EndAtOnce(639);
  Stage(10, "the menu layout");
  usingSysX = true;
  Stage(11, "the preferences suite");
  Stage(12, "loadChoices, GFX_Setup, Event_Initialise, loadGChoices, CreateWindows, Screen_CacheModeInfo");
  loadChoices();
  // GFX_Setup makes the drawing lock that window updates take, so it comes before the windows are
  // created.
  GFX_Setup();
  Event_Initialise();
  loadGChoices();
  CreateWindows(0);
  Screen_CacheModeInfo();

  Stage(13, "the page-image areas");
  if (StartupFaultsInUse().failAllocationsAtStage == 13) Mem_FailAllocationsForTesting(0);
  // Each area starts at 4 bytes. A failure does not leave the loop, so with the fault for stage 13
  // set the message appears once for each of the four areas.
  for (void*& area : g_ImageAreas)
    if (!Mem_Alloc(&area, 4)) {
      Msgs_Report(0, 454);
      quit = true;
    }
  Mem_FailAllocationsForTesting(-1);

  Stage(14, "the view-pages pane");
  SetUpViewPagesPane();
  Stage(15, "the main toolbar");
  SetUpMainToolbar();
  Stage(16, "Preferences and Quit");
  if (usingSysX) {
    EnableMenuCommand(kCommandPreferences, true);
    EnableMenuCommand(kCommandQuit, true);
  }
  Stage(17, "DedaduzUV_Initialise");
  DedaduzUV_Initialise();
  Stage(18, "the splash");
  if (SplashScreen && !headless) ShowLoadingScreen(0);

  Stage(19, "free space");
  uint32_t space = 0;
  // Asked for only when the space is not already known.
  if (!freeDiscSpaceKnown(&space)) space = freeDiscSpace(nullptr);
  // 0xFFFFF (1048575) or less ends the program; above that and up to 0x3FFFFF (4194303) only
  // warns. A value of 2000000 shows message 451 and carries on. The splash is taken down here
  // because EndAtOnce does not do it.
  if (space <= 0xFFFFF) {
    clearLoader();
    CloseLoadingScreen();
    return EndAtOnce(449);
  }
  if (space <= 0x3FFFFF) Msgs_Report(0, 451);
  Stage(20, "deleteTempData, setSaved");
  deleteTempData();
  setSaved(true);
  if (SplashScreen) clearLoader();
  Stage(21, "the screen depth");
  // Sets `quit` instead of calling EndAtOnce, so the shut-down stages still run and the choices
  // are saved.
  if (screen_bpp < 8) {
    Msgs_Report(0, 444);
    quit = true;
  }
  Stage(22, "updatePageIcons, Hourglass_Off");
  updatePageIcons();
  Hourglass_Off();
  Stage(23, "the desktop's requests");
  Stage(24, "drops");
  InstallDropHandler();
  Stage(25, "Event_Dispatcher and EventLoopTimer");
  InstallAppDispatcher();
  eventLoopTimer = host::InstallLoopTimer(50000, 50000, [] { EventLoopTimer(nullptr, nullptr); });
  Stage(26, "loadBackup");
  if (restore) {
    Trace("loadBackup: restoring the backup");
    loadBackup();
  }
  Stage(27, "SortViewPages");
  if (g_PageStoreHooks.SortViewPages) g_PageStoreHooks.SortViewPages(true, -1);
  Stage(28, "the event loop");
  Trace(quit ? "the event loop is skipped" : "the event loop runs");
  // Stages 13, 17 and 21 can each have set `quit`. The loop is then skipped, but the shut-down
  // runs and the exit status is still 0.
  if (!quit) {
    // The command line's documents are the loop's first event.
    if (!o.documents.empty()) {
      const std::vector<std::string> docs = o.documents;
      host::PostToMain([docs] { HandleDesktopRequest(kDesktopOpenDocuments, docs); });
    }
    WatchForIdle(headless, o.commands);
    host::RunLoop();
  }
  Stage(29, "shut-down");
  ShutDown();
  // The store is released only after ShutDown has finished with the item streams and the "PDF"
  // folder; released sooner, a second start could claim it while this one was still clearing up.
  ReleasePageStore();
  host::StopDisplayLayer();
  return 0;
}
