// Neither partner program (the notation program, the guitar program)
// exists on this system.
#include "ui/Choices.h"

bool CantavelInstalled() { return false; }
bool Q4Installed() { return false; }
