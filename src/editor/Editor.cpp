/*
 * Holds the editor's shared variables and the few calls that reach the windows or the page layout.
 * The edit block and paste code write these variables directly, so values stay until the next load
 * or reset. ResetEditor leaves editBlock, g_MaintainNotePitches and the hook table alone.
 */
#include "editor/Editor.h"

#include "document/ScoreFile.h"
#include "rendering/PagePass.h"

uint8_t* editBlock = nullptr;
int OrigBytes = 0;
bool InsertBefore = false;
int editstave = -1;
int editMode = 0;
int currNLine = -1;
int placeposx = 0;
int pagedatax1 = 0, pagedatax2 = 0, pagedatay1 = 0, pagedatay2 = 0;
int edimagex = 0, edimagey = 0;
int hlimagex1 = 0, hlimagex2 = 0, hlimagey1 = 0, hlimagey2 = 0;
int hloutputx1 = 0, hloutputx2 = 0, hloutputy1 = 0, hloutputy2 = 0;
int editcrectx1 = 0, editcrecty1 = 0, editcrectx2 = 0, editcrecty2 = 0;
bool g_MaintainNotePitches = false;

EditorWindowHooks g_EditorWindows;

int EditorVoice() {
  const int v = g_EditorWindows.keypadVoice ? g_EditorWindows.keypadVoice() : 0;
  // The voice is shifted into two-bit fields of the templates, so an answer such as 4 or -1
  // becomes 0.
  return v >= 0 && v <= 3 ? v : 0;
}

void EditorSetSaved(bool saved) {
  if (g_EditorWindows.setSaved) g_EditorWindows.setSaved(saved);
  else outputSaved = saved;
}

void LayOutShownPage() {
  BlankDraw = 1;
  RedrawOutput(1, 1, nullptr, nullptr, false, nullptr);
}

void ResetEditor() {
  OrigBytes = 0;
  InsertBefore = false;
  editstave = -1;
  editMode = 0;
  currNLine = -1;
  placeposx = 0;
  pagedatax1 = pagedatax2 = pagedatay1 = pagedatay2 = 0;
  edimagex = edimagey = 0;
  hlimagex1 = hlimagex2 = hlimagey1 = hlimagey2 = 0;
  hloutputx1 = hloutputx2 = hloutputy1 = hloutputy2 = 0;
  editcrectx1 = editcrecty1 = editcrectx2 = editcrecty2 = 0;
}
