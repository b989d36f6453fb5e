// The one place where the program installs the hooks that join its
// libraries: each library keeps a working default for every hook it
// declares, and start-up puts the program's own implementations in place.
#ifndef TALLOWMERE_APP_WIRING_H
#define TALLOWMERE_APP_WIRING_H

// Installs every hook of the program; called once by start-up, on the main
// thread, before any document is opened.
void InstallProgramHooks();

// The drawing set-up and the program's data (DedaduzUV_Initialise): the
// tables, the recognisers' data, the character templates, the direction
// word lists, the music font with its symbol table, the fonts and the
// instrument names.
void LoadStartupData();

// The clear-up at quit: frees the music font's symbol table.
void ReleaseStartupData();

#endif
