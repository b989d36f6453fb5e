// The engine's own readings of a stave taken into the page records: its
// clefs, key and time signatures, rests and barlines as symbols, and its
// noteheads as notes. Records from the engine carry a bonus of 100 (symbols'
// `ownBonus`, notes' `bonus`), so that the clean-up passes can weigh them
// against the application's own finds.
#ifndef TALLOWMERE_RECOGNITION_ENGINESYMBOLS_H
#define TALLOWMERE_RECOGNITION_ENGINESYMBOLS_H

#include <cstdint>

#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mscript.h"
#include "reading/PageRecords.h"

// Which classes are taken from the engine; fixed for a run of the program.
extern bool g_UseVardenForPercussionStaves;  // on
extern bool g_UseVardenKeysigs;              // on
extern bool g_UseVardenAccidentals;          // on
extern bool g_UseVardenStems;                // on

constexpr int16_t kEngineBonus = 100;

// Copies the engine's symbols of page stave `n` (place `engineStave` in its
// system) into `symbols` from *count on, tagged with `staveNumber`. False,
// nothing added, when the engine has no such system or stave.
bool Varden_FindBigSymbols(const stave* staves, int engineStave, symbol* symbols, int* count,
                           int staveNumber, int n);
// Clears record `count` and fills its box, positions and certainty from
// `moi` (null: none); the caller sets the code and advances the count.
void Varden_SetUpBigSymbol(symbol* symbols, int count, const MusicObjectIndex* moi, int staveNumber,
                           int engineStave);
// One bar's records of one class; `absStave` is the page stave.
void Varden_AddClefsInBarToBigSymbols(int system, int engineStave, int bar, symbol* symbols, int* count,
                                      int staveNumber, int absStave);
// A key of no accidentals is taken only with `keepNone` (a change from a
// key in force on the line, written with naturals); otherwise it is none.
void Varden_AddKeysigsInBarToBigSymbols(int system, int engineStave, int bar, symbol* symbols, int* count,
                                        int staveNumber, int absStave, bool keepNone = false);
void Varden_AddTimesigsInBarToBigSymbols(int system, int engineStave, int bar, symbol* symbols, int* count,
                                         int staveNumber, int absStave);
void Varden_AddRestsInBarToBigSymbols(int system, int engineStave, int bar, symbol* symbols, int* count,
                                      int staveNumber, int absStave);
void Varden_AddBarlinesInBarToBigSymbols(int system, int engineStave, int bar, symbol* symbols, int* count,
                                         int staveNumber, int absStave);
// Attaches the chord's appenditure object number `itemCount` of the symbol
// (codes 144-159, fewer than ten items); false, nothing changed, otherwise.
bool addVardenAppenditureToSymbol(int16_t code, symbol* symbols, int index, const MScriptChord& chord, int);

// Symbol code of an engine clef shape (a C or F clef by its line's pitch
// position `position`, 0 the middle line), its octave shift (the clef
// symbol's value: 1 an octave down, 2 up), rest shape (value: dots) and
// barline.
int EngineClefCode(int shape, int position);
int EngineClefShift(int shape);
int EngineRestCode(int shape);
int EngineBarlineCode(int type);

// Appends one note record per engine notehead of page stave `s` (place
// `staveInSystem`), tagged `noteStave`. False, nothing added, when the
// engine has no such system or stave.
bool Varden_FindNoteheads(const stave* staves, int staveInSystem, note* notes, int* noteCount, int noteStave,
                          int s);
// The attached-item code of an engine accidental (128 natural, 129 sharp,
// 130 flat, 131 double sharp, 132 double flat); 0 none.
int EngineAccidentalCode(int accid);
// Attaches accidental `code` (128-134) of note slot `slot` of `chord` to
// note i; false, nothing changed, when it already has ten items.
bool addVardenAppenditureToNote(int16_t code, note* notes, int i, const MScriptChord* chord, int slot);

// The value and beam fields of a crotchet head from the chord's flags and
// beams (type 5 in; down to 0, a 128th note, with five beams or flags).
void EngineHeadValue(int flags, int beamsLeft, int beamsRight, note* n);

// An attached item of the engine's: its box (as the engine gives it), code,
// dubiousness from the engine's cost, stave and the engine's bonus.
appenditure EngineAppenditure(const geometry_box& box, int16_t code, int cost, int16_t stave);

#endif
