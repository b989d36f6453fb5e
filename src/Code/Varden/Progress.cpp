// progress: the progress reporter's error hook. The application learns of
// engine failures through the results of the entry points, so it does nothing.
#include "Code/Varden/Environ.h"

void progress_senderror(int) {}
