// The performance view: the score full screen for playing from it, the page
// as large as fits (at most 1.5 times the normal zoom) and shown in
// sections of whole systems that each fit the screen, centred. While it is
// on, outputWin names the full-screen window and the pointer is not
// followed. Leaving makes the score window and its companions again and
// puts back the page, the scroll, the title and the zoom. Main thread only.
#ifndef TALLOWMERE_UI_PERFORMANCEVIEW_H
#define TALLOWMERE_UI_PERFORMANCEVIEW_H

#include "platform/WindowLayer.h"

// At most this many sections a page.
constexpr int kPerformanceMaxSections = 8;
extern int g_PerformanceSectionsInPage;
// The score window, page, scroll offsets and zoom to put back on leaving.
extern WindowRef origOutputWin;
extern int origPage, origVScroll, origHScroll;
extern double origZoomFactor;

// Enters the view (nothing when it is on, when the score has no pages, or
// when its stave size is not known: that is reported).
void performanceModeOn();
// Leaves it (nothing when it is off).
void performanceModeOff();
// Lays the shown page out for the view and shows its first section
// (action 1) or its last (action -1).
void setupNewPageForPerformance(int action);
// Action 1 or -1: the page's sections afresh, showing the first or the
// last; 2 and -2: the next or the previous section, false when there is
// none. True when a section is shown.
bool setUpPerformanceParametersForCurrentPage(int action);

#endif
