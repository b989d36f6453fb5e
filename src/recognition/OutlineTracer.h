// The outline tracer: finds the boxes of the ink objects of an area by
// walking their outer boundaries with a step table, and the chord-frame
// reader built on it.
#ifndef TALLOWMERE_RECOGNITION_OUTLINETRACER_H
#define TALLOWMERE_RECOGNITION_OUTLINETRACER_H

#include <cstdint>
#include <string>

// The step table: 8 direction states x 256 neighbourhood patterns. All
// zero until loaded; an all-zero table traces nothing.
constexpr int kOutlineTableSize = 2048;
extern uint8_t outlTable[kOutlineTableSize];
// Loads the table from `path`; a missing or short file leaves it zero
// (logged) and answers false.
bool LoadOutlineTable(const std::string& path);

#endif
