// The windows' choices that the choices load and store and that the window
// code does not declare itself (the others are in ui/WindowChoices.h).
#include "ui/Choices.h"

bool MoveOutImage = false;
int OutputDragMode = 0;
