// Rhythm correction of a bar: joins broken beams, assigns voices and, with
// a known time signature, searches small rhythm changes (each with a cost)
// for the cheapest variant whose voices fill the bar exactly. Also the
// judgements those changes rest on.
#ifndef TALLOWMERE_READING_RHYTHM_RHYTHM_H
#define TALLOWMERE_READING_RHYTHM_RHYTHM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reading/rhythm/TimeSlots.h"

namespace rhythm {

// The bar under correction: beats and beat code (-1 unknown), its length.
extern int Gtsigtop;
extern int Gtsigbot;
extern int Gbarbeats;
// Search nodes visited by the latest correction.
extern int nMNRCalls;

bool allowedTsig();

// The judgements of the changes tried on event (slot, cell). Tuplet unit
// and length are in 1/128 of a whole note; with `commit` a fingering digit
// read as the tuplet number is marked not to be written back.
bool canFitTuplet(SlotTable& t, int slot, int cell, int* cost, int* n, int* unitLength,
                  int* tupletLength, int* endSlot, bool commit);
void validateTuplets(SlotTable& t);
bool oddBeam(const SlotTable& t, int slot, int cell, int* newCode, int* cost);
bool dotandaThirdB(const SlotTable& t, int slot, int cell, int* cost, int* newCode);
bool dotandaThirdA(const SlotTable& t, int slot, int cell, int* cost);
bool solitaryNote(const SlotTable& t, int slot, int cell, int* cost);

// A beam of one chord followed by the start of another on the same side
// becomes one beam.
void attachBeams(SlotTable& t);

// Corrects [from, to) of `stream` and answers the new end; the stretch is
// left as it is (answer `to`) when storage cannot be had, it holds more
// than 256 slots, or the result would not fit `maxLength` bytes or the
// page's rectangle table. `bracket`: tuplets made show a bracket.
int32_t correctRhythm(std::vector<uint8_t>& stream, int32_t from, int32_t to, int version,
                      int objIndex, readscanattr* scan, int beats, int beatCode, int stave,
                      bool bracket, size_t maxLength);

// The inference form: joins beams, assigns voices and searches (also with
// an unknown time signature); gives the best variant's voice lengths and
// event-count value. The table keeps its joined beams and voices.
int makenewRhythm(SlotTable& t, int beats, int beatCode, int lengths[4], int* eventCount, int stave);

// One search node (exposed for tests): 0 when it did nothing.
int makenewRhythm(const SlotTable& t, int cost, int removals, int startSlot, int startCell, int depth,
                  int stave);

}  // namespace rhythm

#endif
