// The one place where the program installs the hooks that join its
// libraries: each library keeps a working default for every hook it
// declares, and start-up puts the program's own implementations in place.
#ifndef TALLOWMERE_APP_WIRING_H
#define TALLOWMERE_APP_WIRING_H

// Installs every hook of the program; called once by start-up, on the main
// thread, before any document is opened.
void InstallProgramHooks();

#endif
