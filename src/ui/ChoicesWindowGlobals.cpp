// The windows' choices that the choices load and store and that the window
// code does not define itself.
#include "ui/Choices.h"
#include "ui/WindowChoices.h"

bool ViewPalette = true, ViewFullDetail = true, TranslucentWindows = true;
bool MoveOutImage = false;
int OutputDragMode = 0;
