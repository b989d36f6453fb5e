// The window tests' probe: with TALLOWMERE_TEST_DUMP=DIR in the environment,
// every SIGUSR1 makes the main loop write DIR/NNN-state.json (the shown page,
// the page count, the zoom, the score window's scroll offsets, the pointer
// shape, the saved state, the title, how often a page was laid out, the
// edit item, multi-selection and chosen notes, the drawn objects' and the
// instrument buttons' middles in the score window, the edit item's stored
// bytes, the beeps, a hash of the item streams, the pointer tracking's
// state and the performance view's sections) and the backing surface of
// every shown window as DIR/NNN-WINDOW.png (NNN counts the dumps from 001).
// SIGUSR2 first draws the score window again from scratch, then dumps in
// the same way. The signals are taken by GLib sources: nothing runs in the
// signal handlers themselves. Main thread only.
#ifndef TALLOWMERE_UI_TESTDUMP_H
#define TALLOWMERE_UI_TESTDUMP_H

#include <string>

// Installs the probe when the variable names a folder; nothing otherwise.
void InstallTestDump();
// Writes one dump into `folder`; false when a file could not be written.
bool WriteTestDump(const std::string& folder, int number);

#endif
