// The user's choices that only the document windows read. The choices
// (ui/Choices.h) load and store them with the others, keys and defaults
// there. Main thread only.
#ifndef TALLOWMERE_UI_WINDOWCHOICES_H
#define TALLOWMERE_UI_WINDOWCHOICES_H

// Whether the keypad palette and the detail window are shown, and whether
// the floating windows are translucent.
extern bool ViewPalette, ViewFullDetail, TranslucentWindows;

#endif
