// progress: the engine's progress hooks. The application learns of engine
// failures through the results of the entry points and shows no progress
// of its own for them, so they do nothing.
#include "Code/Varden/Environ.h"
#include "Code/Varden/Ocrtext.h"

int progress_init() { return 1; }
void progress_showprogress(int) {}
void progress_end() {}
void progress_senderror(int) {}
