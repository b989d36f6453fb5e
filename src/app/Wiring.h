// The one place where the program installs the hooks that join its
// libraries: each library keeps a working default for every hook it
// declares, and start-up puts the program's own implementations in place.
#ifndef TALLOWMERE_APP_WIRING_H
#define TALLOWMERE_APP_WIRING_H

// Installs every hook of the program; called once by start-up, on the main
// thread, before any document is opened.
void InstallProgramHooks();

// Loads the data files start-up reads before any page is read: the
// character templates of the glyph reader ("Resources:TextChrs"; a missing
// file shows its alert and leaves the reader without templates), the
// recognisers' data, the direction word lists and the music font (joined
// to the program's font set; one message when it is missing) with its
// symbol table.
void LoadStartupData();

// The clear-up at quit: frees the music font's symbol table.
void ReleaseStartupData();

#endif
