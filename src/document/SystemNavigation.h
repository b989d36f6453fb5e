// Finding one's way through the live score's item streams by system: where
// a system starts (on a page, or counted through the whole stream), the
// range of its items, how many a page holds, whether it holds music, and the
// durations of notes and bars in MIDI ticks (a quarter is 32). Shared by the
// channel moves and the MIDI writer. Every walk is bounded by the stream's
// length and stops at an item that runs past it.
#ifndef TALLOWMERE_DOCUMENT_SYSTEMNAVIGATION_H
#define TALLOWMERE_DOCUMENT_SYSTEMNAVIGATION_H

#include <cstdint>

#include "document/ManuscriptStore.h"

// The format version the live streams' items are read in.
inline int ItemVersion() { return CurrentScoreVersion.load(); }

// Offset at which system `sys` of `page` starts in `slot`; sys may equal the
// page's system count (the page's 0x88). -1 when the slot has no such system.
int32_t SystemStart(int slot, int page, int sys);
// The items of one system, closing 0x80 excluded; false when the slot has no
// such system on the page.
bool SystemRange(int slot, int page, int sys, int32_t* start, int32_t* end);
// Systems (0x80 marks) of `page` in `slot`.
int SystemsOnPage(int slot, int page);

// Offset just after the k-th end-of-system mark of `slot` (and any page
// marks after it): the start of system k (0-based) counted through the
// whole stream; -1 when the stream has fewer systems.
int32_t SystemStartInScore(int slot, int k);
// End-of-system marks before `offset` of `slot`.
int SystemIndexAt(int slot, int32_t offset);
// Does the system starting at `from` hold a chord or a rest? `*end` gets the
// offset of its closing mark.
bool SystemHasMusic(int slot, int32_t from, int32_t* end);

// A duration code (0 the 128th) with its dots, and a bar of `beats` of
// `beatCode`, in ticks.
int DurationTicks(int code, int dots);
int BarTicks(int beats, int beatCode);

#endif
