// Instrument names left of the drawn stave rows, the instrument buttons of
// the score window built from the rows the drawing pass registered, and
// the frame of the scan strip.
//
// A row shows the full name where its stave appears for the first time and
// the abbreviation on later systems; rows of a joined group share one name
// drawn with the group's brace. Main thread only.
#ifndef TALLOWMERE_RENDERING_STAFFNAMES_H
#define TALLOWMERE_RENDERING_STAFFNAMES_H

#include <cstdint>

#include "rendering/DrawnObjects.h"
#include "rendering/ScoreRenderer.h"

constexpr int BRACKET_WIDTH_PIXELS = 10;
constexpr int kButtonLabelUnits = 64;

// Button rectangles in window pixels and their labels, for buttons
// 0 .. oninstbutts - 1.
struct InstButtonRect {
  int16_t top = 0, left = 0, bottom = 0, right = 0;
};
extern InstButtonRect instbuttrect[kInstButtonTable];
extern char16_t instbuttstr[kInstButtonTable][kButtonLabelUnits];

// Draws every row's name, then draws and pops every record of `brackets`
// (whose group names come through ShowStaffName). Answers 1.
int ShowStaffNames(font2_block font1, font2_block font2, StaffBracketStack* brackets);
// ShowStaffName (rendering/ScoreRenderer.h) draws one name: a row's own
// when y is 0, else a group's name at document y.

// Rebuilds the rectangles and labels of the registered buttons (at most
// 128) and sets oninstbutts. Answers 1.
int SetupInstrumentButtons();
// Makes SetupInstrumentButtons the score window's button builder.
void InstallInstrumentButtons();

// Frames the scan strip whose top-left corner is at window (x, y).
void drawoutimageBorder(int x, int y);

#endif
