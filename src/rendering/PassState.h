// The state of one drawing pass over a page, shared by the handlers of the
// item kinds (private to the rendering library).
#ifndef TALLOWMERE_RENDERING_PASSSTATE_H
#define TALLOWMERE_RENDERING_PASSSTATE_H

#include <cstdint>

#include "document/ManuscriptStore.h"

namespace pagepass {

struct KeyMemory {
  bool sharps = false;
  int count = -1;  // -1: no key signature yet
};

struct PassState {
  // Page and pass.
  int slots = 0;  // stave slots of the score, slot 0 included
  int32_t start[kManSlots] = {};
  int32_t end[kManSlots] = {};
  int32_t pos[kManSlots] = {};
  bool hasRects = false;
  bool ground = false;   // the ground pass of the screen
  bool single = false;   // everything in one pass (print, layout, performance view)
  bool secondPass = false;
  bool printing = false;
  int version = 5;

  // Walk.
  int slot = 1;
  int32_t walkStart = 0;
  int objn = 0;  // object counter
  int x = 0;
  int staveTopY = 60;
  int staveLeftX = 60;
  int staveWidth = 600;
  int system = 0;
  int clefType = 1;
  KeyMemory keys[kManSlots];
  int timeBeats = 4, timeCode = 5;
  int savedBeats = 4, savedCode = 5;
  int firstSlot = 0;  // first slot that ended a part of this system, 0 none
  bool systemStarted = false;
  int systemLeftX = 60, systemTopY = 60, systemWidth = 600;
  int barIndex = 0;
  int buttonCounter = 0;
  int lastBarlineX = 0;
  double lastBarlineNextX = 0;
  int lastBarlineType = -1;
  int baseColour = 7;
  int colour = 7;
  int secondaryColour = 3;
  bool visible = true;  // the stave shows in the performance view
  int dstave = -1;      // drawn stave of the items walked, -1 past the table
  int uncountedStaves = 0;
  bool buttonsChanged = false;
  // Chord memory for rests and chords at the same time.
  int lastChordX = 0;
  int lastChordLow = 14, lastChordHigh = 14;

  // Metrics of the slot being walked.
  int gap = 6;       // g
  double half = 3;   // h
  int tabGap = 9;
  int lineSpacing = 6;  // L
  int lines = 5;
  int middle = 12;      // stave middle below its top
  int height = 24;      // stave height
};

// The byte walk of slot `slot` from pos[slot]; handlers below.
void WalkSlot(PassState& st);

// Stave frame (stave positions, system ends, clefs, keys, times).
void StavePosition(PassState& st, const uint8_t* item, int32_t offset);
// Answers true when the walk of the slot ends here.
bool SystemEnd(PassState& st, const uint8_t* stream, int32_t offset);
void ClefItem(PassState& st, const uint8_t* item, int avail, int32_t offset);
void KeyItem(PassState& st, const uint8_t* item, int32_t offset);
void TimeItem(PassState& st, const uint8_t* item, int avail, int32_t offset);

// Barline items other than the markers.
struct BarlineResult {
  double x = 0;      // x before the advance (0 for a marker)
  double nextX = 0;  // where lines up to the barline stop
  int type = -1;
};
BarlineResult drawBarline(PassState& st, const uint8_t* stream, int32_t streamEnd, int32_t offset,
                          bool draw);

// Depth of the middle of the stave being walked.
int StaveMiddle(const PassState& st);

}  // namespace pagepass

#endif
