// The windows' choices that the choices load and store; the window code
// reads them.
#include "ui/Choices.h"

bool ViewPalette = true;
bool ViewFullDetail = true;
bool TranslucentWindows = true;
bool MoveOutImage = false;
int OutputDragMode = 0;
