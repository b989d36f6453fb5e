// varden: set-up, release, the stave-finding runs and the certainty scale.
#include "Code/Varden/Varden.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Barcalcs.h"
#include "Code/Varden/Candlist.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findhpin.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Findtupb.h"
#include "Code/Varden/Fssatoms.h"
#include "Code/Varden/Fssdecom.h"
#include "Code/Varden/Fssrecog.h"
#include "Code/Varden/Makemocg.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Outstage.h"
#include "Code/Varden/Slurtext.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Config.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mclassif.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Ocrtext.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Pixerase.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Tclassif.h"
#include "Code/Varden/Textfeat.h"
#include "Code/Varden/Textlref.h"
#include "Code/Varden/Userdict.h"
#include "Code/Varden/Vertsegs.h"

namespace {

std::mutex enginelock;
// Holds the default id while nobody has the lock. It is atomic because varden_lockheld reads it
// without taking the mutex.
std::atomic<std::thread::id> lockowner{std::thread::id()};
std::once_flag exitregistration;
// Keeps the pointer itself and no copy, so a tag has to outlive the call that passed it in.
const char* lasttag = nullptr;

void tidyatexit() { vardentidyup(); }

// Runs `body` as an entry point: the lock must be held, and an unwinding
// tidies the engine and answers `failure`.
template <class F>
int entrypoint(int failure, F body) {
  if (!varden_lockheld()) {
    // The failed check without the tidy-up: the engine may be another
    // thread's, in the middle of its page.
    try {
      environ_tm_insist(__FILE__, __LINE__);
    } catch (const VardenUnwind&) {
    }
    return failure;
  }
  // Starts as the failure answer, since an unwinding leaves the body before it can give a result.
  int result = failure;
  // Registered ahead of the protected run, so that the tidy-up is already in place if the body's
  // very first step unwinds.
  environ_registerruntidyup(vardentidyup);
  int how = environ_protect([&] { result = body(); });
  return how == ENVIRON_DONE ? result : failure;
}

// One step's check: carry on, or stop.
bool stop(varden_carryon carryon) { return carryon != nullptr && carryon(1) == 0; }
void report(varden_progress progress, int v) {
  if (progress != nullptr) progress(v);
}

}  // namespace

// The owner is stored once the mutex is taken, so a waiting thread cannot overwrite the holder's
// id. The mutex is not recursive: a thread that already holds it must not call this again.
void varden_lock() {
  enginelock.lock();
  lockowner.store(std::this_thread::get_id());
}

// The owner is cleared while the mutex is still held. Cleared after the release, it could wipe the
// id the next holder had just stored, and that thread's entry points would then refuse to run.
void varden_unlock() {
  tm_insist(varden_lockheld());
  lockowner.store(std::thread::id());
  enginelock.unlock();
}

// A thread's own id is stored and cleared by that thread alone, so the answer cannot change under
// the caller through what other threads do.
int varden_lockheld() { return lockowner.load() == std::this_thread::get_id() ? 1 : 0; }

const char* varden_lasttag() { return lasttag; }

// ---------------------------------------------------------------- set-up

void vardentidyup() {
  // Every module's tidy-up, in one fixed order; each tolerates any number
  // of calls, also on a module never used.
  ambigres_tidyup();
  makemocg_tidyup();
  mocgraph_tidyup();
  barcalcs_tidyup();
  candlist_tidyup();
  mclassif_tidyup();
  concmpts_tidyup();
  edgefeat_tidyup();
  exptniff_tidyup();
  exptutil_tidyup();
  findbeam_tidyup();
  findhead_tidyup();
  findhpin_tidyup();
  findbarl_tidyup();
  findledg_tidyup();
  findslur_tidyup();
  findstav_tidyup();
  findtext_tidyup();
  findstem_tidyup();
  fssatoms_tidyup();
  fxdszsym_tidyup();
  lnheadpt_tidyup();
  merger_tidyup();
  mergerec_tidyup();
  mscript_tidyup();
  muslref_tidyup();
  ocrtext_tidyup();
  onebpp_tidyup();
  pixerase_tidyup();
  findtupb_tidyup();
  fssrecog_tidyup();
  fssdecom_tidyup();
  slurtext_tidyup();
  spell_tidyup();
  tclassif_tidyup();
  textfeat_tidyup();
  textlref_tidyup();
  userdict_tidyup();
  vertsegs_tidyup();
}

// Records the tag first, then passes it on as the configuration asks: an event, a warning, a line
// in the error log. It returns normally, so stopping the run is up to the caller.
void vardenerror(const char* tag) {
  lasttag = tag;
  if (config_senderrorsflag()) environ_sendtagerror(tag);
  if (config_reporterrorsflag()) environ_tagwarn();
  const char* log = config_errorlogfilepath();
  // A path of one character or none counts as no log file.
  if (log != nullptr && std::char_traits<char>::length(log) > 1) environ_logerror(log, config_imagefilepath(), tag);
}

// The tag is recorded before environ_outofmemory, because control does not come back from that
// call.
void heapoutofmemory(void**, int) {
  vardenerror("Xheapmem");
  environ_outofmemory("Xheapmem");
}

void sheapoutofmemory(void**, int) {
  vardenerror("Xsheapmem");
  environ_outofmemory("Xsheapmem");
}

// Answers the tag of the first step that fails, or null when all are ready. Steps after a failed
// one do not run, so the modules may be left partly set up.
const char* vardenengineinit() {
  // Once a process: a tidy-up per set-up would pile up exit handlers.
  std::call_once(exitregistration, [] { std::atexit(tidyatexit); });
  environ_mtask();
  // The fail functions go in before the modules' own set-ups, so that an allocation failing there
  // is reported and unwinds.
  heapmem_registerfailfunction(heapoutofmemory);
  sheapmem_registerfailfunction(sheapoutofmemory);
  environ_mtask();
  intmath_init();
  environ_mtask();
  if (const char* tag = edgefeat_init()) return tag;
  environ_mtask();
  if (const char* tag = muslref_init()) return tag;
  environ_mtask();
  if (const char* tag = ocrtext_init(config_lyriclanguage())) return tag;
  environ_mtask();
  return nullptr;
}

// The last tag is cleared before the lock check, so it does not carry over from an earlier set-up.
// An environ_init that fails answers 1 without setting a tag.
int InitialiseVarden() {
  lasttag = nullptr;
  return entrypoint(1, [] {
    // The folder's path has no length limit of its own here.
    const std::string folder = getfpath_resourcesdatafolder();
    tm_insist(!folder.empty());
    if (!environ_init(folder.c_str())) return 1;
    // Frees what an earlier page left behind, so that the set-up below starts from tidied modules.
    vardentidyup();
    if (const char* tag = vardenengineinit()) {
      vardenerror(tag);
      return 1;
    }
    return 0;
  });
}

// Runs outside entrypoint and so does not check the lock. The caller must still hold it while the
// modules are being freed.
int DeinitialiseVarden() {
  vardentidyup();
  return 0;
}

// ---------------------------------------------------------------- the runs

int VardenFindFiveLineStaves(int six, varden_progress progress, varden_carryon carryon) {
  // Five-line staves go through merge, models and refinement before six-line ones begin. The
  // carry-on question follows each step, and a stop leaves before the next progress report.
  return entrypoint(1, [&]() -> int {
    report(progress, 0);
    if (vertsegs_find(carryon) != VERTSEGS_DONE) return 1;
    if (stop(carryon)) return 1;
    report(progress, 10);
    if (findstav_lookatbareparts(carryon) != 0) return 1;
    if (stop(carryon)) return 1;
    report(progress, 25);
    findstav_findmergelineelements(5);
    if (stop(carryon)) return 1;
    findstav_makemodels(5);
    if (stop(carryon)) return 1;
    report(progress, 75);
    findstav_refinemodels(5);
    if (stop(carryon)) return 1;
    report(progress, 85);
    if (six != 0) {
      findstav_findmergelineelements(6);
      if (stop(carryon)) return 1;
      findstav_makemodels(6);
      if (stop(carryon)) return 1;
      findstav_refinemodels(6);
      if (stop(carryon)) return 1;
      // Settles the two line counts against each other's results, so it needs both passes complete
      // and is left out when six is zero.
      findstav_finishfor56();
      if (stop(carryon)) return 1;
      report(progress, 95);
    }
    // The tag is held while carry-on is asked: a stop here answers 1 even if finishing failed.
    // Progress reaches 100 also when the answer is 9999.
    const char* tag = findstav_finishjob();
    if (stop(carryon)) return 1;
    report(progress, 100);
    return tag != nullptr ? 9999 : 0;
  });
}

// Five and six lines are finished together before four down to one are tried. Unlike the five-line
// run, a failing vertsegs_find answers 9999 here, and so does one that was stopped.
int VardenFindStaves(varden_progress progress, varden_carryon carryon) {
  return entrypoint(1, [&]() -> int {
    report(progress, 0);
    if (vertsegs_find(carryon) != VERTSEGS_DONE) return 9999;
    if (stop(carryon)) return 1;
    report(progress, 10);
    if (findstav_lookatbareparts(carryon) != 0) return 1;
    report(progress, 25);
    if (stop(carryon)) return 1;
    findstav_findmergelineelements(5);
    report(progress, 50);
    if (stop(carryon)) return 1;
    findstav_makemodels(5);
    if (stop(carryon)) return 1;
    findstav_refinemodels(5);
    report(progress, 60);
    if (stop(carryon)) return 1;
    findstav_findmergelineelements(6);
    if (stop(carryon)) return 1;
    findstav_makemodels(6);
    if (stop(carryon)) return 1;
    findstav_refinemodels(6);
    if (stop(carryon)) return 1;
    findstav_finishfor56();
    report(progress, 65);
    // Indexed by 4 - n: four lines report 65 again, three 70, two 75 and one 90, so the
    // percentages do not fall.
    static const int after[] = {65, 70, 75, 90};
    for (int n = 4; n >= 1; --n) {
      if (stop(carryon)) return 1;
      findstav_findmergelineelements(n);
      if (stop(carryon)) return 1;
      findstav_makemodels(n);
      if (stop(carryon)) return 1;
      findstav_refinemodels(n);
      report(progress, after[4 - n]);
    }
    if (stop(carryon)) return 1;
    const char* tag = findstav_finishjob();
    if (stop(carryon)) return 1;
    report(progress, 100);
    return tag != nullptr ? 9999 : 0;
  });
}

int VardenUseTallowmereStaves(const tallowmerestave* staves, const int16_t* lines, int count,
                              varden_progress progress, varden_carryon carryon) {
  // Checked before anything is touched: the page keeps what it had.
  if (!findstav_checktallowmerestaves(staves, lines, count)) return 9999;
  // The failure answer is 9999 here, so a missing lock or an unwinding looks the same to the
  // caller as refused staves.
  return entrypoint(9999, [&]() -> int {
    findstav_converttallowmerestaves(staves, lines, count, carryon);
    static const int after[] = {30, 50, 60, 70, 80, 90};
    static const int order[] = {5, 6, 4, 3, 2, 1};
    for (int i = 0; i < 6; ++i) {
      // Reported before the refinement it belongs to: 30 ahead of the five-line staves, 90 ahead
      // of the one-line ones.
      report(progress, after[i]);
      findstav_refinemodels(order[i]);
    }
    if (findstav_finishjobtmsystems(staves, count) != 0) return 9999;
    report(progress, 100);
    return 0;
  });
}

// ---------------------------------------------------------------- certainty

int vardencost_to_percentagecertainty(int cost) {
  // Exponential decay, rounded to the nearest whole: cost 0 gives 100, 1024 gives 50, and costs
  // above about 7830 give 0. A negative cost would give more than 100.
  return static_cast<int>(std::floor(std::exp(-static_cast<double>(cost) / 1477.3) * 100.0 + 0.5));
}

int vardenpercentage_to_tallowmerepercentagecertainty(int percentage) {
  // Squeezes 0 to 100 into 90 to 100 by closing nine tenths of the gap to 100: 0 becomes 90, 50
  // becomes 95 and 100 stays.
  return static_cast<int>(std::floor(percentage + 0.5 + (100 - percentage) * 0.9));
}

int vardencost_to_tallowmerepercentagecertainty(int cost) {
  // Cost 1024 becomes 50 on the first scale and 95 on this one.
  return vardenpercentage_to_tallowmerepercentagecertainty(vardencost_to_percentagecertainty(cost));
}
