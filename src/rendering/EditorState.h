// The editor's state as the page drawing reads it: the selection, the
// current stave and the item tests, the view switches and the unit factors
// of the shown page.
//
// The editor sits above the drawing, so the state both of them share lives
// here; the editor sets it and the drawing pass only reads it. Main thread
// only.
#ifndef TALLOWMERE_RENDERING_EDITORSTATE_H
#define TALLOWMERE_RENDERING_EDITORSTATE_H

#include <cstdint>

// HLightCol, ShadeUnhighlightedObjects, g_PerformanceMode, WinSizeX and
// mm0_1topix are the renderer's.
#include "rendering/ScoreRenderer.h"

constexpr int kMaxMultiSelect = 1024;
constexpr int kSelectedNoteFlags = 32;

// Selection: drawn-object indices, -1 none.
extern int editrectn;
extern int selrectn;
extern int16_t editmultn[kMaxMultiSelect];
extern int16_t nedmults;  // 0: single selection
extern uint8_t selectedNote[kSelectedNoteFlags];
// Drawn stave of the caret; -2 page level, other negatives none.
extern int currStave;
extern bool placeobject;
// The cursor rectangle (document units, depths), the button under the
// pointer (-1 none) and the far corner of a selection drag (document units,
// depths; DragSel, Dragmx and Dragmy, its start corner, are the window
// layer's).
extern int crectx1, crecty1, crectx2, crecty2;
extern int overinst;
extern int32_t Dragmx2, Dragmy2;
// The colour of the selection drag's band, drawn in exclusive-or.
constexpr int kRubberBandColour = 56;

// View switches and preferences the drawing follows.
extern bool ShowChannels;
extern bool DrawAttachment;
extern bool DrawBeatCount;
extern int g_PerformanceCurrentSection;
constexpr int kPerformanceSections = 64;
extern int g_PerformanceStartStave[kPerformanceSections];
extern int g_PerformanceEndStave[kPerformanceSections];
// Time signature in force at the start of the shown page.
extern int Pnbeats;
extern int Pbeattype;

// Document units per unit of the offsets of attached texts; mm0_1topix
// (the renderer's) per stored unit of stave positions and page texts.
extern double mm0_5topix;
// Sets both from the score's stave size; a size of 0 (a score not read
// yet) takes the size of an ordinary 8 mm stave instead of dividing by it.
void SetUnitFactors();

// Item tests. `p` points at an item's first byte; `available` is how many
// bytes of it may be read (at least 1).
bool objectVisible(const uint8_t* p, int available);
bool objectDeleted(const uint8_t* p, int available);
// Every note of the chord at `p` is selected (31 notes when `p` is not a
// chord).
bool allNotesSelected(const uint8_t* p);

// Start-up values of everything above.
void ResetEditorState();

#endif
