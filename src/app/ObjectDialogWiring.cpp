/*
 * Connects the dialogs, the editor and the menu commands by filling shared hook tables with plain
 * functions and small lambdas. State such as editBlock and placeobject is read inside a lambda, so
 * each call sees the value of that moment, not the one at installation.
 */
#include "app/ObjectDialogWiring.h"

#include <cstring>

#include "document/ItemStream.h"
#include "editor/AfterEdit.h"
#include "editor/CreateItems.h"
#include "editor/Editor.h"
#include "editor/ItemDialogs.h"
#include "editor/Tuplets.h"
#include "platform/WindowLayer.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "ui/AppDispatch.h"
#include "ui/ObjectDialogs.h"

void InstallObjectDialogHooks() {
  ObjectDialogEditor& e = g_ObjectDialogEditor;
  e.CreateClef = CreateClef;
  e.CreateSymbol = CreateSymbol;
  e.CreateKeysig = CreateKeysig;
  e.CreateTimesig = CreateTimesig;
  e.CreateTuplet = CreateTuplet;
  e.CreateRest = CreateRest;
  e.applyTupletFormat = applyTupletFormat;
  e.editBlock = [] { return editBlock; };
  e.placing = [] { return placeobject; };
  e.applyEditBlock = [] {
    if (!editBlock) return;
    // OrigBytes is measured after updateEditor, so the size kept is that of the block as the
    // update left it.
    updateEditor(true, false, true, true, false);
    OrigBytes = getnumbytes(editBlock);
  };
  // A selection index outside 0 to ndrawn - 1 answers slot 0 and drawndata is not read.
  e.selectedSlot = [] { return selrectn >= 0 && selrectn < ndrawn ? int(drawndata[selrectn].stave) : 0; };
  e.maintainPitches = [] { return g_MaintainNotePitches; };
  e.redrawScore = [] {
    if (outputWin > 9) Window_ForceWholeRedraw(outputWin);
  };
  // The name must match exactly; an unknown one opens nothing and is not reported.
  g_OpenItemDialog = [](const char* name) {
    if (!std::strcmp(name, "OpenTextEditDlg")) ShowTextEditDlg();
    else if (!std::strcmp(name, "OpenFingeringDlg")) ShowFingeringDlg();
    else if (!std::strcmp(name, "OpenChordDiagramDlg")) ShowChordDiagramDlg();
  };
  AppCommandHooks& h = AppCommandHooksInUse();
  h.OpenClefDlg = OpenClefDlg;
  h.OpenSymbolDlg = OpenSymbolDlg;
  h.OpenTimesigDlg = OpenTimesigDlg;
  h.OpenKeysigDlg = OpenKeysigDlg;
  h.OpenMultirestDlg = OpenMultirestDlg;
}
