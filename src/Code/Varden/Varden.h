// varden: the engine's entry points.
//
// For one page: InitialiseVarden; onebpp_tallowmerebmpsetup; either
// VardenFindFiveLineStaves (finding staves) or VardenUseTallowmereStaves
// (the application's own staves); the stave queries (Findstav.h);
// onebpp_tidyup; DeinitialiseVarden.
//
// The engine keeps its state in its modules and has one instance a
// process. A caller holds the engine lock (varden_lock) from
// InitialiseVarden to DeinitialiseVarden; every running entry point checks
// that its thread holds it (a failed check that leaves the engine alone,
// since it may be another thread's). A failed check or a failed allocation inside an
// entry point tidies the engine, posts the reader event (kind 5, for a
// check) and makes the entry point answer its failure result, on whatever
// thread it runs; the process and the user's score stay.
//
// Long runs report progress (rising percentages) and ask carry-on(1) after
// each step: a 0 answer stops the run at once with result 1 and no further
// progress. Results: 0 done, 1 stopped or an early step failed, 9999 the
// finishing step failed.
#ifndef TALLOWMERE_CODE_VARDEN_VARDEN_H
#define TALLOWMERE_CODE_VARDEN_VARDEN_H

#include <cstdint>

#include "Code/Varden/Findstav.h"

using varden_progress = void (*)(int percent);
using varden_carryon = int (*)(int);

// The engine lock: one process-wide mutex.
void varden_lock();
void varden_unlock();
int varden_lockheld();  // 1 when the calling thread holds it

// Tidies every module, then sets up from the data folder; 0 ready, 1 a step
// failed (its tag went to vardenerror; varden_lasttag says which).
int InitialiseVarden();
int DeinitialiseVarden();  // 0; every module's state is freed (under the lock)
const char* varden_lasttag();

// The staves of 5 lines (and of 6 when `six` is non-zero).
int VardenFindFiveLineStaves(int six, varden_progress progress, varden_carryon carryon);
// The staves of every line count: 5, 6, 4, 3, 2, 1.
int VardenFindStaves(varden_progress progress, varden_carryon carryon);
// Takes the application's staves (1 to 390, each of 1 to 6 lines) with their
// line tables in place of the finder's; 9999, with nothing changed, for
// staves out of that range. Rows off the page are taken at its edges.
int VardenUseTallowmereStaves(const tallowmerestave* staves, const int16_t* lines, int count,
                              varden_progress progress, varden_carryon carryon);

int vardencost_to_percentagecertainty(int cost);
int vardenpercentage_to_tallowmerepercentagecertainty(int percentage);
int vardencost_to_tallowmerepercentagecertainty(int cost);

const char* vardenengineinit();
void vardentidyup();
void vardenerror(const char* tag);
// The allocators' fail functions: the tag to vardenerror, then the run
// unwinds (the page fails, the process stays).
[[noreturn]] void heapoutofmemory(void** handle, int size);
[[noreturn]] void sheapoutofmemory(void** handle, int size);

#endif
