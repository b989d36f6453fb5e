// Beams of one beamed group: the beam line fitted through the stem ends,
// the stems lengthened to it, the marks waiting at the stem ends and the
// beams and hooks as filled bands. Document units, y upwards.
#ifndef TALLOWMERE_RENDERING_BEAMGEOMETRY_H
#define TALLOWMERE_RENDERING_BEAMGEOMETRY_H

#include <cstdint>

// Chords a group holds, and marks a group's list holds.
constexpr int kBeamChords = 1024;
constexpr int kBeamMarks = 1024;

// Least-squares line y = slope x + intercept through the points, worked in
// halved integer steps about the point of smallest magnitude, its slope
// limited (to 1/3, flat below 1/6 when steep; else 1/6, flat below 1/12)
// about the group's middle. True when a limit changed the slope. Points
// that share one x give slope 0 and intercept 0 (and false).
bool getbestfitline(const double* x, const double* y, int16_t count, double* slope,
                    double* intercept, bool steep);

// Draws the group of *count chords and empties it (*count = 0). One chord
// gets hooks (to the right with hookRight); two or more a fitted beam line,
// the stems lengthened to it and the waiting marks near each stem moved to
// its end (marks drawn take x = -100 and leave the list). Hidden chords
// draw nothing. beamColour is the colour of beams and hooks; the map and
// the last two arguments have no effect.
void drawlastbeams(const double* stemX, const double* stemY, const int* beams,
                   const bool* stemDown, bool hookRight, int* count, const int* colours,
                   const bool* hidden, int* markX, int* markY, int* markValue, int* markCount,
                   const char* map, int beamColour, int, int);

#endif
