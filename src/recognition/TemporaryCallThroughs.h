// TEMPORARY: stand-ins for passes that land from other branches; removed
// when they are merged.
#ifndef TALLOWMERE_RECOGNITION_TEMPORARYCALLTHROUGHS_H
#define TALLOWMERE_RECOGNITION_TEMPORARYCALLTHROUGHS_H
#include <cstdlib>
#include "reading/PageRecords.h"
enum : unsigned { kMaskKeySignatures = 8 };
inline int Varden_RectWithinVardenObject(const stave*, int, int, int, int, int, int, unsigned) { return -1; }
inline bool UsingEngineResults() { return !std::getenv("TM_OWN_TMP"); }
#endif
