// The user's choices: the two groups kept in the preferences store
// (platform/Preferences.h) and the exchange with the preferences dialog.
//
//   loadChoices / saveChoices      the reading and scanning choices
//   loadGChoices / updateGChoices  the display, window, warning and file choices
//   setupChoices / updateChoices / cancelChoices   the preferences dialog
//
// Start-up loads both groups; the dialog's OK runs updateChoices (which ends
// with saveChoices), switching the reading mode runs saveChoices, and
// shut-down runs updateGChoices, saveChoices and Prefs_Synchronise. A yes/no
// choice is stored as "True" or "False" and is on when the stored text
// equals its comparison text without regard to case; numbers outside what
// their globals can hold, and texts longer than them, are brought within.
//
// Main thread only.
#ifndef TALLOWMERE_UI_CHOICES_H
#define TALLOWMERE_UI_CHOICES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/CarbonWindow.h"

// ---- Choices the window code reads (declared here until the windows'
// own header declares them; defined in ChoicesWindowGlobals.cpp) ----
extern bool ViewPalette, ViewFullDetail, TranslucentWindows, MoveOutImage;
extern int OutputDragMode;  // 0 or 1

// ---- Choices kept by this module ----
extern bool AutoRotate, QuickPrefs, SplashScreen, ReadSmallNotes, ReadGuitarFrames;
extern int Language, instLang;  // the instrument-name language
extern uint8_t OpenFilter, SaveFilter;
extern char16_t OpenDir[260], SaveDir[260];
extern char16_t WebBrowserFile[512];
extern bool ShowBWWarning, ShowPBWarning, ShowBadStavesWarning, BracketTuplet, InstallForMacOS9,
    ShowTWAINWarning, ShowTigerScanWarning, DefaultGrey, ShowScannedPageWarning;
extern int g_TMViewPagesPaneSizeX;

// The partner programs the keypad layout's default asks after (ui/Help.h:
// neither is ever found here).
bool CantavelInstalled();
bool Q4Installed();

void loadChoices();
void saveChoices();
// Answers the view-pages pane width it read.
int loadGChoices();
void updateGChoices();

// The texts the two writers would store for the present globals, in the
// order shut-down writes them (updateGChoices, then saveChoices); nothing is
// stored.
std::vector<std::pair<std::u16string, std::u16string>> ChoicesAsStored();

void setupChoices();
void updateChoices();
void cancelChoices();

// What updateChoices asks of the windows, installed by the wiring (each may
// be null: that step is skipped).
struct ChoicesHooks {
  // The keypad palette exists and the layout changed: make its keypad
  // again (createKeypad), give the chosen voice's button state 6 and show
  // the current keypad page (ShowCavPal(CurrCavGrid)).
  void (*remakeKeypad)() = nullptr;
  // Creates the score window again (CreateOutput) after the choices
  // disposed of it and its companions.
  void (*createOutput)() = nullptr;
};
extern ChoicesHooks g_ChoicesHooks;

#endif
